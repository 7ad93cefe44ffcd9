// Another player on the network, played by a child process, connects, greets and floods this
// player's exchange on loopback. Whatever it sends, this player's descriptors and memory stay
// bounded and the genuine peer that was there first is still served.

#include "network/tests/DiscoveryTestSupport.h"
#include "network/tests/HostilePeerSupport.h"
#include "core/tests/TestSupport.h"
#include "network/discovery/HostController.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/DirectoryServerMessage.h"
#include "network/exchange/Network.h"
#include "network/exchange/PacketStream.h"
#include "network/exchange/Service.h"
#include "network/exchange/ServiceServer.h"
#include "network/exchange/SocketRegistry.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>

using veyNetworkExchange::DirectoryServerMessage;
using veyNetworkExchange::DirectorySocket;

namespace {

// Smaller than any random local id: the local server announces its services to it.
const QUuid genuineId("{00000000-0000-4000-8000-000000000001}");
constexpr qint64 MiB = 1024 * 1024;

DirectoryServerMessage make(qint32 type, const QUuid& uuid)
{
    DirectoryServerMessage m;
    m.type = type;
    m.uuid = uuid;
    return m;
}

QByteArray greeting(const QUuid& uuid, const QString& service)
{
    DirectoryServerMessage m = make(DirectoryServerMessage::kServiceInfo, uuid);
    m.serviceId = service;
    m.port = 1;
    return veyNetworkExchange::encodeDirectoryServerMessage(m);
}

QByteArray frame(const QByteArray& payload)
{
    uchar header[4];
    qToBigEndian<qint32>(payload.size(), header);
    return QByteArray(reinterpret_cast<const char*>(header), 4) + payload;
}

// This player's exchange on the test's thread, with a genuine peer already attached to it.
class HostilePeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        exchange->directoryServer()->setExchange(vey::WeakRef<veyNetworkExchange::NetworkExchange>(exchange));
        port = exchange->listen();
        ASSERT_NE(port, 0);
        genuine.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(genuine.waitForConnected(5000));
        send(make(DirectoryServerMessage::kWhois, genuineId));
        greet();
        // The genuine peer greets once a second, as players do, so discovery keeps it.
        QObject::connect(&greetings, &QTimer::timeout, [this] { greet(); });
        greetings.start(1000);
        ASSERT_TRUE(qm25test::waitUntil([&] { return host() && host()->numberOfDirectorySockets() == 1; }));
        ASSERT_TRUE(served());
    }
    void TearDown() override
    {
        genuine.abort();
        qm25test::waitUntil([&] { return server()->handshakeCount() == 0; });
    }

    void greet()
    {
        discoverer->controller.addHost(genuineId, QHostAddress("127.0.0.1"), "genuine", 1, "QM25", "1.0");
    }
    veyNetworkExchange::DirectoryServer* server() const { return exchange->directoryServer().get(); }
    quint16 servicePort(const QString& name) const
    {
        for (const auto& s : exchange->serviceServers())
            if (s->name() == name)
                return s->serverPort();
        return 0;
    }
    vey::refptr<veyNetworkExchange::Host> host() const
    {
        for (const auto& h : server()->hosts())
            if (h->peerIdentifier() == genuineId)
                return h;
        return {};
    }
    void send(const DirectoryServerMessage& message)
    {
        genuine.write(veyNetworkExchange::encodeDirectoryServerMessage(message));
        genuine.flush();
    }
    // The genuine peer's ping comes back answered on its own connection.
    bool served()
    {
        DirectoryServerMessage ping = make(DirectoryServerMessage::kPing, genuineId);
        ping.timestamp = ++m_pings;
        send(ping);
        return qm25test::waitUntil([&] {
            m_received += genuine.readAll();
            QBuffer buffer(&m_received);
            buffer.open(QIODevice::ReadOnly);
            DirectoryServerMessage m;
            bool answered = false;
            while (readDirectoryServerMessage(&buffer, m) == veyNetworkExchange::MessageRead::Complete)
                answered = answered || (m.type == DirectoryServerMessage::kPing && m.timestamp == m_pings &&
                                        m.responderUuid == discoverer->uuid());
            return answered;
        });
    }
    // The sockets this player holds went back to what they were.
    bool socketsBackTo(int accepted)
    {
        return qm25test::waitUntil([&] { return DirectorySocket::acceptedCount() <= accepted; },
                                   std::chrono::seconds(15));
    }

    vey::refptr<FakeDiscoverer> discoverer = vey::makeRefcounted<FakeDiscoverer>();
    vey::refptr<veyNetworkExchange::NetworkExchange> exchange =
        vey::makeRefcounted<veyNetworkExchange::NetworkExchange>(
            discoverer,
            QList<veyNetworkExchange::ServiceEntry>{
                {"BeatInfo", true}, {"FileTransfer", true}, {"StateMap", false}},
            QHostAddress(QHostAddress::LocalHost));
    quint16 port = 0;
    QTcpSocket genuine;
    QTimer greetings;

private:
    qint64 m_pings = 0;
    QByteArray m_received;
};

} // namespace

// Connections that open and close at once, on every port, leave no socket, descriptor or
// memory behind (each one kept about 6 KB for good).
TEST_F(HostilePeer, ConnectsThatCloseAtOnceLeaveNothing)
{
    const int accepted = DirectorySocket::acceptedCount();
    const int descriptors = hostile::openDescriptors();
    const qint64 resident = hostile::residentBytes();
    for (quint16 target :
         {port, servicePort("BeatInfo"), servicePort("FileTransfer"), servicePort("StateMap")}) {
        hostile::Plan plan;
        plan.port = target;
        plan.connections = 1500;
        plan.closeEach = true;
        hostile::Flood flood(plan);
        ASSERT_TRUE(flood.waitDone());
        ASSERT_TRUE(flood.finish());
        EXPECT_TRUE(socketsBackTo(accepted)) << "port " << target << ": " << DirectorySocket::acceptedCount();
    }
    EXPECT_EQ(server()->handshakeCount(), 0);
    EXPECT_LE(hostile::openDescriptors(), descriptors + 4);
    EXPECT_LT(hostile::residentBytes() - resident, 12 * MiB) << "6 000 connections kept 36 MB before";
    EXPECT_TRUE(served());
}

// A thousand idle connections on each of three ports: the player holds at most its limit of
// accepted connections, closes those that never say who they are, and serves its peer meanwhile.
TEST_F(HostilePeer, IdleConnectionsAreLimitedAndTimedOut)
{
    server()->setHandshakeTimeout(1500);
    const int accepted = DirectorySocket::acceptedCount();
    const int descriptors = hostile::openDescriptors();
    std::vector<std::unique_ptr<hostile::Flood>> floods;
    for (quint16 target : {port, servicePort("FileTransfer"), servicePort("StateMap")}) {
        hostile::Plan plan;
        plan.port = target;
        plan.connections = 1000;
        floods.push_back(std::make_unique<hostile::Flood>(plan));
    }
    int most = 0;
    for (const auto& flood : floods)
        ASSERT_TRUE(qm25test::waitUntil(
            [&] {
                most = std::max(most, hostile::openDescriptors() - descriptors);
                return flood->waitDone(std::chrono::milliseconds(1));
            },
            std::chrono::seconds(30)));
    EXPECT_LE(most, veyNetworkExchange::Server::MaxAcceptedConnections + 8)
        << "descriptors held at the worst moment";
    EXPECT_LE(DirectorySocket::acceptedCount(), veyNetworkExchange::Server::MaxAcceptedConnections);
    EXPECT_LE(server()->handshakeCount(), veyNetworkExchange::DirectoryServer::MaxHandshakes);
    EXPECT_TRUE(served()) << "the genuine peer during the flood";

    // Nobody said who they are: all of them are closed, while the flood still holds its ends.
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return server()->handshakeCount() == 0; }, std::chrono::seconds(15)));
    EXPECT_TRUE(socketsBackTo(accepted));
    // Each flood's pipes are the test's own.
    EXPECT_LE(hostile::openDescriptors(), descriptors + 4 + 2 * int(floods.size()));
    EXPECT_TRUE(served());
    for (const auto& flood : floods)
        EXPECT_TRUE(flood->finish());
}

// Whois messages for ever new players keep nothing: a connection waits for one player at a
// time, one player has few waiting connections, and a connection that waits too long goes.
TEST_F(HostilePeer, WhoisForMadeUpPlayersKeepsNothing)
{
    server()->setHandshakeTimeout(1000);
    // Ten connections, 3 000 whois each, every one for a player nobody has heard of.
    std::vector<QByteArray> many(10);
    for (QByteArray& whois : many)
        for (int i = 0; i < 3000; ++i)
            whois += veyNetworkExchange::encodeDirectoryServerMessage(
                make(DirectoryServerMessage::kWhois, QUuid::createUuid()));
    const qint64 resident = hostile::residentBytes();
    hostile::Plan plan;
    plan.port = port;
    plan.connections = 10;
    plan.payloads = many;
    hostile::Flood flood(plan);
    ASSERT_TRUE(flood.waitDone());
    EXPECT_TRUE(qm25test::waitUntil([&] { return server()->pendingWhoisCount() == 10; }))
        << server()->pendingWhoisCount();

    // Many connections naming one player that discovery has not heard: only a few wait.
    const QUuid unheard = QUuid::createUuid();
    hostile::Plan same;
    same.port = port;
    same.connections = 20;
    same.payloads = {
        veyNetworkExchange::encodeDirectoryServerMessage(make(DirectoryServerMessage::kWhois, unheard))};
    hostile::Flood crowd(same);
    ASSERT_TRUE(crowd.waitDone());
    EXPECT_TRUE(qm25test::waitUntil([&] {
        return server()->pendingWhoisCount() ==
               10 + veyNetworkExchange::DirectoryServer::MaxPendingWhoisPerPlayer;
    })) << server()->pendingWhoisCount();
    EXPECT_TRUE(served());

    EXPECT_TRUE(
        qm25test::waitUntil([&] { return server()->pendingWhoisCount() == 0; },
                            qm25test::stageDeadline(std::chrono::seconds(10))));
    EXPECT_LT(hostile::residentBytes() - resident, 8 * MiB);
    EXPECT_TRUE(flood.finish());
    EXPECT_TRUE(crowd.finish());
}

// A known peer greets for services of every name: only the services this player offers exist,
// each with few streams; the genuine connections stay.
TEST_F(HostilePeer, AKnownPeerMakesNoServicesOfItsOwnNaming)
{
    std::vector<QByteArray> names;
    for (int i = 0; i < 1759; ++i)
        names.push_back(greeting(genuineId, QStringLiteral("Service%1").arg(i)));
    const qint64 resident = hostile::residentBytes();
    const int accepted = DirectorySocket::acceptedCount();
    hostile::Plan plan;
    plan.port = servicePort("FileTransfer");
    plan.connections = int(names.size());
    plan.payloads = names;
    plan.closeEach = true;
    hostile::Flood flood(plan);
    ASSERT_TRUE(flood.waitDone());
    ASSERT_TRUE(flood.finish());
    EXPECT_TRUE(socketsBackTo(accepted));
    EXPECT_TRUE(host()->services().isEmpty()) << host()->services().join(',').toStdString();
    EXPECT_LT(hostile::residentBytes() - resident, 8 * MiB);

    // Greetings for the service of the port: one service, at most its streams.
    hostile::Plan right;
    right.port = servicePort("FileTransfer");
    right.connections = 20;
    right.payloads = {greeting(genuineId, "FileTransfer")};
    hostile::Flood again(right);
    ASSERT_TRUE(again.waitDone());
    EXPECT_TRUE(qm25test::waitUntil([&] { return host()->services() == QStringList{"FileTransfer"}; }));
    const vey::refptr<veyNetworkExchange::Service> service = host()->service("FileTransfer").lock();
    ASSERT_TRUE(service);
    EXPECT_TRUE(qm25test::waitUntil(
        [&] { return service->streamSockets().size() <= veyNetworkExchange::Service::MaxStreams; }));
    EXPECT_TRUE(service->isReady());
    EXPECT_TRUE(served());
    EXPECT_TRUE(again.finish());
}

// Packets of a service that nobody reads: the stream stops taking them, TCP holds the peer
// back, and the player's memory does not follow what the peer would send.
TEST_F(HostilePeer, UnreadPacketsHoldThePeerBack)
{
    hostile::Plan plan;
    plan.port = servicePort("BeatInfo");
    plan.connections = 1;
    plan.payloads = {greeting(genuineId, "BeatInfo")};
    plan.packet = frame(QByteArray(60000, 'p'));
    plan.packets = 3000; // 180 MB
    plan.sendSeconds = 3.0;
    const qint64 resident = hostile::residentBytes();
    hostile::Flood flood(plan);
    qint64 most = 0;
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            most = std::max(most, hostile::residentBytes() - resident);
            return flood.waitDone(std::chrono::milliseconds(1));
        },
        std::chrono::seconds(30)));
    EXPECT_LT(flood.sent(), 100 * MiB) << "the peer was held back";
    EXPECT_LT(most, 16 * MiB);
    const vey::refptr<veyNetworkExchange::Service> service = host()->service("BeatInfo").lock();
    ASSERT_TRUE(service);
    // What waits is there, whole, and reading it lets the peer go on.
    int read = 0;
    while (service->packetsAvailable() && read < 100) {
        EXPECT_EQ(service->readPacket().size(), 60000);
        ++read;
    }
    EXPECT_GT(read, 0);
    EXPECT_TRUE(served());
    EXPECT_TRUE(flood.finish());
}

// A peer asks and asks and reads none of the answers: they do not pile up here, its connection
// ends, and the genuine peer is served.
TEST_F(HostilePeer, AnswersNobodyReadsDoNotPileUp)
{
    QByteArray pings;
    for (int i = 0; i < 2000; ++i) {
        DirectoryServerMessage ping = make(DirectoryServerMessage::kPing, QUuid::createUuid());
        ping.timestamp = i;
        pings += veyNetworkExchange::encodeDirectoryServerMessage(ping);
    }
    hostile::Plan plan;
    plan.port = port;
    plan.connections = 1;
    plan.packet = pings;
    plan.packets = 400; // 800 000 pings, 35 MB of answers
    plan.sendSeconds = 3.0;
    const qint64 resident = hostile::residentBytes();
    hostile::Flood flood(plan);
    qint64 most = 0;
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            most = std::max(most, hostile::residentBytes() - resident);
            return flood.waitDone(std::chrono::milliseconds(1));
        },
        std::chrono::seconds(30)));
    EXPECT_LT(most, 16 * MiB);
    EXPECT_TRUE(served());
    EXPECT_TRUE(flood.finish());
}

// Greetings of ever new players at 2 000 a second: discovery keeps at most its limit, never
// pushing out a player that was heard first, and announces only those it keeps.
TEST(HostileDiscovery, MadeUpPlayersDoNotPushOutThoseHeardFirst)
{
    veyDiscoverer::HostController controller(QUuid::createUuid());
    int added = 0;
    QObject::connect(&controller, &veyDiscoverer::HostController::hostAdded, [&] { ++added; });
    const QUuid first = QUuid::createUuid();
    ASSERT_TRUE(controller.addHost(first, QHostAddress("192.168.1.20"), "booth", 4000, "QM25", "1.0"));
    for (int i = 0; i < 3000; ++i) {
        // From one address, and from ever new ones.
        controller.addHost(QUuid::createUuid(), QHostAddress("192.168.1.66"), "fake", 4000, "QM25", "1.0");
        controller.addHost(QUuid::createUuid(), QHostAddress(quint32(0x0a000000 + i)), "fake", 4000, "QM25",
                           "1.0");
        // The genuine player goes on greeting and is renewed, from a further path too.
        controller.addHost(first, QHostAddress(i % 2 ? "192.168.1.20" : "10.200.0.1"), "booth", 4000, "QM25",
                           "1.0");
    }
    const QList<vey::refptr<veyDiscoverer::Host>> hosts = controller.hosts();
    EXPECT_EQ(hosts.size(), veyDiscoverer::HostController::MaxHosts);
    EXPECT_EQ(added, veyDiscoverer::HostController::MaxHosts);
    int fromOne = 0;
    bool firstKept = false;
    for (const auto& host : hosts) {
        fromOne += host->addresses().contains(QHostAddress("192.168.1.66"));
        firstKept = firstKept || host->uuid() == first;
    }
    EXPECT_TRUE(firstKept);
    EXPECT_EQ(fromOne, veyDiscoverer::HostController::MaxHostsPerAddress);
    // A player's addresses are few too.
    for (int i = 0; i < 100; ++i)
        controller.addHost(first, QHostAddress(quint32(0xc0a80200 + i)), "booth", 4000, "QM25", "1.0");
    for (const auto& host : controller.hosts()) {
        if (host->uuid() == first) {
            EXPECT_EQ(host->addresses().size(), veyDiscoverer::Host::MaxAddresses);
        }
    }
}

// Made-up players at four addresses, each greeting on and never answering, hold every place.
// Once they have had their time to answer, a new player is taken and the one taken first gives
// way; the new one keeps its place while it has its own time, and for good once it answered.
// A full address makes room only from its own players.
TEST(HostileDiscovery, PlayersThatNeverAnswerGiveWayToANewOne)
{
    using veyDiscoverer::HostController;
    constexpr int AnswerMs = 1000;
    // Before the controllers: their ends report every player gone.
    QList<QUuid> gone, otherGone;
    HostController controller(QUuid::createUuid());
    controller.setAnswerTime(AnswerMs);
    QObject::connect(&controller, &HostController::hostRemoved,
                     [&](vey::refptr<veyDiscoverer::Host> host) { gone << host->uuid(); });
    std::vector<QUuid> squatters;
    for (int i = 0; i < HostController::MaxHosts; ++i)
        squatters.push_back(QUuid::createUuid());
    const auto squat = [&] {
        for (int i = 0; i < HostController::MaxHosts; ++i)
            controller.addHost(squatters[size_t(i)], QHostAddress(quint32(0x7f000002 + i % 4)), "fake", 1,
                               "QM25", "1.0");
    };
    const auto held = [&](const QUuid& uuid) {
        const auto hosts = controller.hosts();
        return std::any_of(hosts.begin(), hosts.end(), [&](const auto& h) { return h->uuid() == uuid; });
    };
    squat();
    ASSERT_EQ(controller.hosts().size(), HostController::MaxHosts);
    const QUuid genuine = QUuid::createUuid();
    const QHostAddress booth("192.168.1.20");
    EXPECT_FALSE(controller.addHost(genuine, booth, "booth", 4000, "QM25", "1.0"))
        << "they still have their time";

    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            squat();
            return controller.addHost(genuine, booth, "booth", 4000, "QM25", "1.0");
        },
        std::chrono::milliseconds(AnswerMs * 5)));
    QElapsedTimer since;
    since.start();
    ASSERT_EQ(gone.size(), 1);
    EXPECT_NE(std::find(squatters.begin(), squatters.end(), gone.first()), squatters.end());
    EXPECT_EQ(controller.hosts().size(), HostController::MaxHosts);
    // The one that gave way greets as a new player and takes the place of the next: never the
    // new player's while it has its time.
    squat();
    if (since.elapsed() < AnswerMs) {
        EXPECT_TRUE(held(genuine));
        EXPECT_GT(gone.size(), 1);
    }
    for (const auto& host : controller.hosts())
        if (host->uuid() == genuine)
            host->setAnswered();
    // Past its time, answered: the squat goes on around it.
    const int before = gone.size();
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            squat();
            return since.elapsed() > 2 * AnswerMs && gone.size() > before + 1;
        },
        std::chrono::milliseconds(AnswerMs * 10)));
    EXPECT_TRUE(held(genuine));
    EXPECT_FALSE(gone.contains(genuine));
    EXPECT_LE(controller.hosts().size(), HostController::MaxHosts);

    // A full address: the player that gives way is one of its own, though others were taken earlier.
    HostController other(QUuid::createUuid());
    other.setAnswerTime(0);
    QObject::connect(&other, &HostController::hostRemoved,
                     [&](vey::refptr<veyDiscoverer::Host> host) { otherGone << host->uuid(); });
    const QHostAddress first("10.0.0.1"), second("10.0.0.2");
    for (const QHostAddress& at : {first, second})
        for (int i = 0; i < HostController::MaxHostsPerAddress; ++i)
            ASSERT_TRUE(other.addHost(QUuid::createUuid(), at, "fake", 1, "QM25", "1.0"));
    ASSERT_TRUE(other.addHost(QUuid::createUuid(), second, "new", 1, "QM25", "1.0"));
    ASSERT_EQ(otherGone.size(), 1);
    int atFirst = 0;
    for (const auto& host : other.hosts())
        atFirst += host->addresses().contains(first);
    EXPECT_EQ(atFirst, HostController::MaxHostsPerAddress) << "the other address keeps all of its players";
}
