#include "network/tests/DiscoveryTestSupport.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "network/discovery/Discoverer.h"
#include "network/discovery/HostController.h"
#include "network/discovery/Interfaces.h"
#include "network/discovery/Sender.h"
#include "network/exchange/DirectoryServer.h"
#include "network/exchange/HostEnumerator.h"
#include "network/exchange/Network.h"
#include "network/exchange/Service.h"
#include "network/remotestate/AdapterHost.h"
#include "network/remotestate/StateMapNetworkAdapter.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/MappingTranslators.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using veyNetworkExchange::Host;
using veyNetworkExchange::Service;

namespace {

const QStringList services{"BeatInfo", "FileTransfer", "StateMap"};

quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

// One player: discovery on its own port and the exchange with two services.
struct Player
{
    Player(const QUuid& uuid, quint16 discoveryPort)
        : discoverer(vey::makeRefcounted<veyDiscoverer::Discoverer>(uuid)),
          network(veyNetworkExchange::makeNetwork(
              discoverer, {{"BeatInfo", true}, {"FileTransfer", true}, {"StateMap", false}}))
    {
        discoverer->setPort(discoveryPort);
    }
    vey::refptr<Host> peer() const
    {
        const QList<vey::refptr<Host>> hosts = network->hosts();
        return hosts.size() == 1 ? hosts.first() : vey::refptr<Host>();
    }
    vey::refptr<Service> service(const QString& name) const
    {
        const vey::refptr<Host> host = peer();
        return host ? host->service(name).lock() : vey::refptr<Service>();
    }
    bool ready() const
    {
        for (const QString& name : services) {
            const vey::refptr<Service> s = service(name);
            if (!s || !s->isReady())
                return false;
        }
        return true;
    }
    veyNetworkExchange::DirectoryServer* directoryServer() const
    {
        return network->threadHelper()->exchange()->directoryServer().get();
    }

    vey::refptr<veyDiscoverer::Discoverer> discoverer;
    vey::refptr<veyNetworkExchange::Network> network;
};

class TwoPlayers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        const quint16 portA = freeUdpPort();
        quint16 portB = freeUdpPort();
        while (portB == portA)
            portB = freeUdpPort();
        veyDiscoverer::setLoopbackTargets(
            {{QHostAddress(QHostAddress::LocalHost), portA}, {QHostAddress(QHostAddress::LocalHost), portB}});
        smaller = std::make_unique<Player>(uuidFor(1), portA);
        greater = std::make_unique<Player>(uuidFor(2), portB);
    }
    void TearDown() override
    {
        smaller.reset();
        greater.reset();
        veyDiscoverer::setLoopbackTargets({});
    }

    QTemporaryDir settings;
    std::unique_ptr<Player> smaller, greater;
};

} // namespace

// Discovery on loopback brings the two exchanges together: one directory connection,
// every service ready on both sides, packets both ways, pings, and the end when one goes.
TEST_F(TwoPlayers, ConnectExchangeAndPart)
{
    // Recorded on the exchange thread, where the signals come, and read here under the lock.
    std::mutex recorded;
    auto locked = [&](auto read) {
        std::lock_guard<std::mutex> lock(recorded);
        return read();
    };
    QList<vey::refptr<Host>> removed;
    QObject::connect(smaller->network.get(), &veyNetworkExchange::AbstractNetwork::hostRemoved,
                     [&](vey::refptr<Host> h) { locked([&] { removed << h; }); });
    veyNetworkExchange::HostEnumerator plain(smaller->network, {"FileTransfer"});
    veyNetworkExchange::HostEnumerator sticky(smaller->network, {"FileTransfer"}, true);
    QStringList plainEvents, stickyEvents;
    QObject::connect(&plain, &veyNetworkExchange::HostEnumerator::hostAdded,
                     [&] { locked([&] { plainEvents << "added"; }); });
    QObject::connect(&plain, &veyNetworkExchange::HostEnumerator::hostRemoved,
                     [&] { locked([&] { plainEvents << "removed"; }); });
    QObject::connect(&plain, &veyNetworkExchange::HostEnumerator::hostEnumeratorEmpty,
                     [&] { locked([&] { plainEvents << "empty"; }); });
    QObject::connect(&sticky, &veyNetworkExchange::HostEnumerator::hostRemoved, [&] {
        const QString event = "removed:" + QString::number(smaller->network->hosts().size());
        locked([&] { stickyEvents << event; });
    });
    plain.start();
    sticky.start();
    qm25test::MessageCapture log(qm25test::MessageCapture::TextOnly, "vey.network.directory.debug=true");
    smaller->network->start();
    greater->network->start();
    EXPECT_NE(smaller->network->port(), 0);
    EXPECT_EQ(smaller->discoverer->announcedPort(), smaller->network->port()) << "greetings advertise it";

    ASSERT_TRUE(
        qm25test::waitUntil([&] { return smaller->ready() && greater->ready(); }, std::chrono::seconds(20)));
    EXPECT_EQ(smaller->peer()->peerIdentifier(), uuidFor(2));
    EXPECT_EQ(greater->peer()->peerIdentifier(), uuidFor(1));
    EXPECT_EQ(smaller->peer()->numberOfDirectorySockets(), 1);
    EXPECT_EQ(greater->peer()->numberOfDirectorySockets(), 1);
    EXPECT_EQ(smaller->peer()->services(), services);
    EXPECT_EQ(smaller->directoryServer()->numberOfDirectorySockets(), 1);
    EXPECT_TRUE(log.contains("added: Outgoing DirectoryServer connection to "));
    EXPECT_TRUE(log.contains("added: Outgoing BeatInfo connection to "));

    // A worker thread writes; the peer reads it, and the answer comes back.
    bool sent = false;
    std::thread worker([&] { sent = smaller->service("BeatInfo")->writePacket("from the smaller"); });
    worker.join();
    EXPECT_TRUE(sent);
    QByteArray got;
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return !(got = greater->service("BeatInfo")->readPacket()).isEmpty(); }));
    EXPECT_EQ(got, "from the smaller");
    EXPECT_TRUE(greater->service("FileTransfer")->writePacket("back"));
    EXPECT_TRUE(qm25test::waitUntil(
        [&] { return !(got = smaller->service("FileTransfer")->readPacket()).isEmpty(); }));
    EXPECT_EQ(got, "back");

    QMetaObject::invokeMethod(smaller->directoryServer(), "onPingTimerTimeout", Qt::QueuedConnection);
    EXPECT_TRUE(qm25test::waitUntil([&] {
        const auto sockets = smaller->peer()->directorySockets();
        return !sockets.isEmpty() && sockets.first().ping >= 0;
    }));
    EXPECT_TRUE(qm25test::waitUntil([&] { return smaller->peer()->ping() >= 0; }));

    // The greater player goes quiet: discovery lets it expire and the exchange follows.
    const vey::refptr<Host> gone = smaller->peer();
    const vey::refptr<Service> beat = smaller->service("BeatInfo");
    greater->discoverer->stop();
    ASSERT_TRUE(qm25test::waitUntil([&] { return locked([&] { return !removed.isEmpty(); }); },
                                    std::chrono::seconds(20)));
    EXPECT_EQ(locked([&] { return removed.first(); }), gone);
    EXPECT_TRUE(smaller->network->hosts().isEmpty());
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return gone->numberOfDirectorySockets() == 0 && !beat->isReady(); }));
    EXPECT_TRUE(gone->services().isEmpty());
    EXPECT_TRUE(qm25test::waitUntil([&] { return locked([&] { return plainEvents.size() >= 3; }); }));
    EXPECT_EQ(locked([&] { return plainEvents; }), (QStringList{"added", "removed", "empty"}));
    EXPECT_TRUE(qm25test::waitUntil([&] { return locked([&] { return !stickyEvents.isEmpty(); }); }));
    EXPECT_EQ(locked([&] { return stickyEvents; }), QStringList{"removed:0"})
        << "the sticky one lets go only when the network does";
}

// Each player's state map mirrors the other's over the real exchange: the adapters live on
// the main threads, their services and enumerators on each player's exchange thread.
TEST_F(TwoPlayers, RemoteStateCrossesTheExchangeThreads)
{
    registerMappingTranslators();
    const vey::refptr<TesselStateMap> mine = statetreetest::makeMap();
    const vey::refptr<TesselStateMap> theirs = statetreetest::makeMap();
    // A deck property peers may set.
    const QByteArray value("/Engine/Deck1/Track/CurrentLoopInPosition");
    theirs->createProperty(value, StateValue::makeDouble(), true);
    const auto setLoopIn = [&](double position) {
        QJsonObject json{{"value", position}};
        theirs->findProperty(value)->translator()->fromJson(json);
    };
    setLoopIn(1.5);
    auto ownAdapter = vey::makeRefcounted<StateMapNetworkAdapter>(mine, smaller->network);
    auto theirAdapter = vey::makeRefcounted<StateMapNetworkAdapter>(theirs, greater->network);
    smaller->network->start();
    greater->network->start();
    // Every service holds its stream on both sides before the first registration goes out.
    ASSERT_TRUE(qm25test::waitUntil(
        [&] {
            return smaller->ready() && greater->ready() && ownAdapter->host(uuidFor(2)) &&
                   theirAdapter->host(uuidFor(1));
        },
        std::chrono::seconds(20)));

    const QString hostPath = QStringLiteral("/RemoteState/") + uuidFor(2).toString();
    const QString mirror = hostPath + QStringLiteral("/RemoteProperties") + QString::fromLatin1(value);
    mine->findProperty(hostPath + QStringLiteral("/Register"))->setState(StateValue::makeString(value));
    const auto mirrorText = [&] {
        const vey::refptr<Property> p = mine->findProperty(mirror);
        return p ? StateValue::stringText(p->currentValue()) : QString();
    };
    EXPECT_TRUE(qm25test::waitUntil([&] { return mirrorText().contains("1.5"); }, std::chrono::seconds(10)))
        << mirrorText().toStdString();

    setLoopIn(2.5);
    EXPECT_TRUE(qm25test::waitUntil([&] { return mirrorText().contains("2.5"); }));

    mine->findProperty(mirror)->setState(
        StateValue::makeString(QStringLiteral("{\"value\":3.5,\"type\":14}")));
    EXPECT_TRUE(qm25test::waitUntil([&] {
        QJsonObject json;
        theirs->findProperty(value)->translator()->toJson(json, theirs->findProperty(value)->currentValue());
        return json.value("value").toDouble() == 3.5;
    }));

    // The adapters' enumerators go on the exchange threads; the players end after them.
    ownAdapter.reset();
    theirAdapter.reset();
    EXPECT_TRUE(qm25test::waitUntil(
        [&] { return smaller->network->refCount() == 1 && greater->network->refCount() == 1; }));
}

// While two players find each other, a third floods the first one's discovery port with
// greetings of made-up players at 2 000 a second: the two still connect, and the first holds
// no more players than its limit.
TEST_F(TwoPlayers, ADiscoveryFloodDoesNotKeepThePlayersApart)
{
    const quint16 target = smaller->discoverer->discoveryThread()->port();
    std::vector<QByteArray> greetings;
    for (int i = 0; i < 3000; ++i)
        greetings.push_back(veyDiscoverer::Sender::datagram(
            QUuid::createUuid(), "fake", veyDiscoverer::Sender::Greeting, "QM25", "1.0", 1));
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(target);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const QByteArray& datagram : greetings) {
            if (stop)
                break;
            ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        ::close(fd);
    });
    smaller->network->start();
    greater->network->start();
    const bool ready =
        qm25test::waitUntil([&] { return smaller->ready() && greater->ready(); }, std::chrono::seconds(20));
    stop = true;
    flood.join();
    EXPECT_TRUE(ready);
    const QList<vey::WeakRef<veyDiscoverer::Host>> heard = smaller->discoverer->hosts();
    EXPECT_LE(heard.size(), veyDiscoverer::HostController::MaxHosts);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const vey::WeakRef<veyDiscoverer::Host>& h) {
        const vey::refptr<veyDiscoverer::Host> host = h.lock();
        return host && host->uuid() == uuidFor(2);
    }));
    EXPECT_EQ(smaller->peer()->peerIdentifier(), uuidFor(2));
}

// Thirty-two made-up players at four loopback addresses, each greeting once a second and never
// answering, hold every place in the first player's discovery. The second player, which
// completes its handshake, still gets a place while they go on greeting, and keeps it.
TEST_F(TwoPlayers, PlayersThatNeverAnswerDoNotShutOutOneThatDoes)
{
    using veyDiscoverer::HostController;
    constexpr int AnswerMs = 1500;
    std::vector<QByteArray> greetings;
    for (int i = 0; i < HostController::MaxHosts; ++i)
        greetings.push_back(veyDiscoverer::Sender::datagram(
            QUuid::createUuid(), "fake", veyDiscoverer::Sender::Greeting, "QM25", "1.0", 9));
    smaller->network->start();
    smaller->discoverer->discoveryThread()->hostController()->setAnswerTime(AnswerMs);
    const quint16 target = smaller->discoverer->discoveryThread()->port();
    std::atomic<bool> stop{false};
    std::thread squat([&] {
        int fds[4];
        for (int a = 0; a < 4; ++a) {
            fds[a] = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + uint32_t(a));
            ::bind(fds[a], reinterpret_cast<sockaddr*>(&from), sizeof from);
        }
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(target);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Bounded: a minute of greetings at most.
        for (int round = 0; round < 60 && !stop; ++round) {
            for (size_t i = 0; i < greetings.size(); ++i)
                ::sendto(fds[i % 4], greetings[i].constData(), size_t(greetings[i].size()), 0,
                         reinterpret_cast<sockaddr*>(&to), sizeof to);
            for (int tick = 0; tick < 100 && !stop; ++tick)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int fd : fds)
            ::close(fd);
    });
    const auto heard = [&](const QUuid& uuid) {
        const QList<vey::WeakRef<veyDiscoverer::Host>> hosts = smaller->discoverer->hosts();
        return std::any_of(hosts.begin(), hosts.end(), [&](const vey::WeakRef<veyDiscoverer::Host>& h) {
            const vey::refptr<veyDiscoverer::Host> host = h.lock();
            return host && host->uuid() == uuid;
        });
    };
    const bool full =
        qm25test::waitUntil([&] { return smaller->discoverer->hosts().size() == HostController::MaxHosts; },
                            std::chrono::seconds(10));
    greater->network->start();
    // Connected to each other, with every service ready on the first player's side.
    const auto connected = [&] {
        for (const vey::refptr<Host>& host : smaller->network->hosts()) {
            if (host->peerIdentifier() != uuidFor(2) || host->numberOfDirectorySockets() == 0)
                continue;
            for (const QString& name : services) {
                const vey::refptr<Service> s = host->service(name).lock();
                if (!s || !s->isReady())
                    return false;
            }
            return greater->ready();
        }
        return false;
    };
    const bool ready = full && qm25test::waitUntil(connected, std::chrono::seconds(20));
    // The squat goes on past the new player's own time to answer.
    QElapsedTimer more;
    more.start();
    const bool kept = ready && qm25test::waitUntil(
                                   [&] { return !heard(uuidFor(2)) || more.elapsed() > 2 * AnswerMs + 1000; },
                                   std::chrono::seconds(10));
    const bool stillHeard = heard(uuidFor(2));
    const int held = smaller->discoverer->hosts().size();
    stop = true;
    squat.join();
    ASSERT_TRUE(full) << "the made-up players hold every place";
    ASSERT_TRUE(ready) << "the genuine player got a place and its services";
    EXPECT_TRUE(kept && stillHeard) << "and kept it";
    EXPECT_LE(held, HostController::MaxHosts);
}
