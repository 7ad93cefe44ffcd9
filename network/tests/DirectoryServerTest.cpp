#include "network/exchange/DirectoryServer.h"
#include "network/tests/DiscoveryTestSupport.h"
#include "core/tests/TestSupport.h"
#include "network/exchange/DirectoryServerMessage.h"
#include "network/exchange/Network.h"
#include "network/exchange/Service.h"

#include <QBuffer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using veyNetworkExchange::DirectoryServerMessage;

namespace {

// An exchange on the test's thread whose peers the test plays with raw sockets.
struct Exchange
{
    Exchange()
    {
        exchange->directoryServer()->setExchange(vey::WeakRef<veyNetworkExchange::NetworkExchange>(exchange));
        port = exchange->listen();
    }
    veyNetworkExchange::DirectoryServer* server() const { return exchange->directoryServer().get(); }
    vey::refptr<veyNetworkExchange::Host> host(const QUuid& uuid) const
    {
        for (const auto& host : server()->hosts()) {
            if (host->peerIdentifier() == uuid)
                return host;
        }
        return {};
    }

    vey::refptr<FakeDiscoverer> discoverer = vey::makeRefcounted<FakeDiscoverer>();
    vey::refptr<veyNetworkExchange::NetworkExchange> exchange =
        vey::makeRefcounted<veyNetworkExchange::NetworkExchange>(
            discoverer, QList<veyNetworkExchange::ServiceEntry>{{"FileTransfer", true}});
    quint16 port = 0;
};

// A peer's end of a directory connection.
struct RawPeer
{
    explicit RawPeer(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(5000);
    }
    void send(const DirectoryServerMessage& message)
    {
        socket.write(veyNetworkExchange::encodeDirectoryServerMessage(message));
        socket.flush();
    }
    // Messages that arrived so far.
    QList<DirectoryServerMessage> received()
    {
        buffered += socket.readAll();
        QBuffer buffer(&buffered);
        buffer.open(QIODevice::ReadOnly);
        QList<DirectoryServerMessage> out;
        DirectoryServerMessage m;
        while (readDirectoryServerMessage(&buffer, m) == veyNetworkExchange::MessageRead::Complete)
            out << m;
        return out;
    }
    QTcpSocket socket;
    QByteArray buffered;
};

DirectoryServerMessage make(qint32 type, const QUuid& uuid)
{
    DirectoryServerMessage m;
    m.type = type;
    m.uuid = uuid;
    return m;
}

// Smaller than any random local id: the local server announces to it.
const QUuid smallPeer("{00000000-0000-4000-8000-000000000001}");

} // namespace

// A whois from a player discovery has not reported waits; once reported from the same
// address, the connection is attached and the local services are announced on it.
TEST(DirectoryServer, WhoisWaitsForDiscoveryThenAnnounces)
{
    Exchange local;
    ASSERT_NE(local.port, 0);
    RawPeer peer(local.port);
    ASSERT_EQ(peer.socket.state(), QAbstractSocket::ConnectedState);
    peer.send(make(DirectoryServerMessage::kWhois, smallPeer));
    peer.send(make(DirectoryServerMessage::kWhois, smallPeer));
    ASSERT_TRUE(qm25test::waitUntil([&] { return peer.received().size() == 1; }));
    EXPECT_EQ(peer.received().first().type, DirectoryServerMessage::kWhois);
    EXPECT_EQ(peer.received().first().uuid, local.discoverer->uuid());

    local.discoverer->controller.addHost(smallPeer, QHostAddress("127.0.0.1"), "small", 1, "QM25", "1.0");
    ASSERT_TRUE(local.host(smallPeer));
    EXPECT_EQ(local.host(smallPeer)->numberOfDirectorySockets(), 1) << "attached once";
    ASSERT_TRUE(qm25test::waitUntil([&] { return peer.received().size() == 2; }));
    const DirectoryServerMessage info = peer.received().at(1);
    EXPECT_EQ(info.type, DirectoryServerMessage::kServiceInfo);
    EXPECT_EQ(info.serviceId, "FileTransfer");
    EXPECT_EQ(info.port, local.exchange->serviceServers().first()->serverPort());

    // A ping request comes back with the responder filled in and nothing else changed.
    DirectoryServerMessage ping = make(DirectoryServerMessage::kPing, smallPeer);
    ping.timestamp = 1234567;
    peer.send(ping);
    ASSERT_TRUE(qm25test::waitUntil([&] { return peer.received().size() == 3; }));
    const DirectoryServerMessage answer = peer.received().at(2);
    EXPECT_EQ(answer.uuid, smallPeer);
    EXPECT_EQ(answer.responderUuid, local.discoverer->uuid());
    EXPECT_EQ(answer.timestamp, 1234567);

    // Announcements from the smaller player count for nothing.
    DirectoryServerMessage announcement = make(DirectoryServerMessage::kServiceInfo, smallPeer);
    announcement.serviceId = "FileTransfer";
    announcement.port = 1;
    peer.send(announcement);
    QCoreApplication::processEvents();
    EXPECT_TRUE(local.host(smallPeer)->services().isEmpty());

    // The peer's directory connection ends: the host is no longer connected.
    peer.socket.disconnectFromHost();
    EXPECT_TRUE(qm25test::waitUntil([&] { return !local.host(smallPeer)->isConnected(); }));
    EXPECT_TRUE(qm25test::waitUntil([&] { return local.server()->numberOfDirectorySockets() == 0; }));
}

// A connection that names a player heard at another address is closed, and so is one
// that sends what no directory message can be.
TEST(DirectoryServer, RefusesClaimsFromElsewhereAndGarbage)
{
    Exchange local;
    local.discoverer->controller.addHost(smallPeer, QHostAddress("10.0.0.5"), "far", 1, "QM25", "1.0");
    RawPeer impostor(local.port);
    impostor.send(make(DirectoryServerMessage::kWhois, smallPeer));
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return impostor.socket.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(local.host(smallPeer)->numberOfDirectorySockets(), 0);

    RawPeer garbage(local.port);
    garbage.socket.write(QByteArray::fromHex("00000000 00112233445566778899aabbccddeeff 7ffffffe"));
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return garbage.socket.state() == QAbstractSocket::UnconnectedState; }));
}

TEST(DirectoryServer, CandidatesPerSharedSubnet)
{
    using Server = veyNetworkExchange::DirectoryServer;
    QNetworkAddressEntry lan, lo;
    lan.setIp(QHostAddress("192.168.1.10"));
    lan.setNetmask(QHostAddress("255.255.255.0"));
    lo.setIp(QHostAddress("127.0.0.1"));
    lo.setNetmask(QHostAddress("255.0.0.0"));
    const auto pairs = Server::connectionCandidates(
        {QHostAddress("192.168.1.20"), QHostAddress("10.1.1.1"), QHostAddress("127.0.0.1")}, {}, 4000,
        {lan, lo});
    EXPECT_EQ(pairs, (QList<Server::AddressPair>{{QHostAddress("192.168.1.10"), QHostAddress("192.168.1.20")},
                                                 {QHostAddress("127.0.0.1"), QHostAddress("127.0.0.1")}}))
        << "no pair for a peer address outside every local subnet";
}
