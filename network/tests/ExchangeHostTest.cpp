/*
 * Tests how an exchange host manages its directory connections, using real loopback sockets and a
 * discovery record that the test edits directly. Sockets are added to the host, pings are set by
 * socket id, and the tests check which connections survive, which one is preferred and what
 * happens to the services. Closing a socket takes effect through the event loop, so socket states
 * are waited for, while the host's own counts are checked at once.
 */
#include "network/tests/ExchangeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "network/discovery/Host.h"
#include "network/exchange/Host.h"
#include "network/exchange/PacketStream.h"
#include "network/exchange/Service.h"

#include <gtest/gtest.h>

using exchangetest::connectDirectorySockets;
using exchangetest::DirectoryPair;
using veyNetworkExchange::Host;

namespace {

const QHostAddress first("127.0.0.1");
const QHostAddress second("127.0.0.2");

// A peer heard on two loopback addresses, and its exchange host.
struct Peer
{
    // Runs after both members are initialised, so the host is built on a record without addresses
    // and must pick these up later.
    Peer()
    {
        record->addAddress(first);
        record->addAddress(second);
    }
    // Returns an empty reference when the record has no such address, so callers ask for one that
    // is still listed.
    vey::refptr<veyDiscoverer::HostAddressHelper> addressRecord(const QHostAddress& address) const
    {
        for (const auto& helper : record->addressHelpers()) {
            if (helper->address() == address)
                return helper;
        }
        return {};
    }
    // Must stay declared before host, whose initialiser uses it.
    vey::refptr<veyDiscoverer::Host> record =
        vey::makeRefcounted<veyDiscoverer::Host>(QUuid::createUuid(), "peer", 4000, "1.0", "QM25");
    vey::refptr<Host> host = vey::makeRefcounted<Host>(record, QUuid::createUuid());
};

// The lambda shares ownership of the counter, so a signal that fires after the test has let go of
// its pointer still has a valid target.
template <class Signal> std::shared_ptr<int> count(Host* host, Signal signal)
{
    auto n = std::make_shared<int>(0);
    QObject::connect(host, signal, [n] { ++*n; });
    return n;
}

} // namespace

// A newer directory connection over the same address pair replaces the older one; losing
// the last one disconnects the host and drops its services.
TEST(ExchangeHost, DirectorySocketsReplaceAndDisconnect)
{
    Peer peer;
    const auto counted = count(peer.host.get(), &Host::numberOfDirectorySocketsChanged);
    const auto connectedChanges = count(peer.host.get(), &Host::isConnectedChanged);
    const DirectoryPair a = connectDirectorySockets(first);
    DirectoryPair b = connectDirectorySockets(first);
    ASSERT_TRUE(a.client && b.client);
    // Same local address (127.0.0.1) and same peer address: b replaces a.
    peer.host->addDirectorySocket(a.client);
    peer.host->addDirectorySocket(a.client);
    EXPECT_EQ(*counted, 1) << "the same socket is not added twice";
    // The service is there to show that replacing the socket does not pass through a disconnected
    // state, which would drop it.
    peer.host->getOrCreateService("FileTransfer", 1, nullptr);
    peer.host->addDirectorySocket(b.client);
    EXPECT_EQ(peer.host->numberOfDirectorySockets(), 1);
    // The first add of a gives 1, its repeat nothing, and b's arrival two more: one for b added,
    // one for a removed.
    EXPECT_EQ(*counted, 3) << "one for the add, one for the removal of the old socket";
    EXPECT_TRUE(qm25test::waitUntil([&] { return a.client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(peer.host->isConnected());
    EXPECT_TRUE(peer.host->isReachable());
    EXPECT_EQ(peer.host->services(), QStringList{"FileTransfer"});
    EXPECT_EQ(*connectedChanges, 1);

    // b is the last connection, so removing it disconnects the host and empties the service list.
    peer.host->removeDirectorySocket(b.client->socketId());
    EXPECT_FALSE(peer.host->isConnected());
    EXPECT_TRUE(peer.host->services().isEmpty());
    EXPECT_EQ(*connectedChanges, 2);
    peer.host->setConnected(false);
    EXPECT_EQ(*connectedChanges, 2) << "no change, no signal";
}

// Pings: unmeasured connections give -1, a measured one wins for its address, and the
// lowest-ping connection prefers one not measured yet.
TEST(ExchangeHost, PingsPerAddress)
{
    Peer peer;
    const DirectoryPair one = connectDirectorySockets(first);
    const DirectoryPair two = connectDirectorySockets(second);
    ASSERT_TRUE(one.client && two.client);
    peer.host->addDirectorySocket(one.client);
    peer.host->addDirectorySocket(two.client);
    EXPECT_EQ(peer.host->numberOfDirectorySockets(), 2) << "different peer addresses";

    peer.host->setDirectorySocketPing(one.client->socketId(), 4000000);
    // Copies the measured values to the address records. lowestPingConnection() further down
    // reflects new pings without this call.
    peer.host->updatePings();
    EXPECT_EQ(peer.addressRecord(first)->ping(), 4000000);
    EXPECT_EQ(peer.addressRecord(second)->ping(), -1);
    // The host's ping is the raw value divided by a million: 4000000 gives 4.0. The unmeasured -1
    // does not count as the lowest.
    EXPECT_EQ(peer.host->ping(), 4.0);
    EXPECT_EQ(peer.host->lowestPingConnection().second, second) << "the unmeasured connection comes first";

    // Both are measured now, so the lower value wins: 4000000 on the first against 9000000.
    peer.host->setDirectorySocketPing(two.client->socketId(), 9000000);
    EXPECT_EQ(peer.host->lowestPingConnection().second, first);
    // Raising the first to 20000000 makes the second the lowest, so the host's ping becomes 9.0.
    peer.host->setDirectorySocketPing(one.client->socketId(), 20000000);
    EXPECT_EQ(peer.host->lowestPingConnection().second, second);
    peer.host->updatePings();
    EXPECT_EQ(peer.host->ping(), 9.0);
}

// When discovery drops one of the peer's addresses, only its connections go, and every
// service closes its stream to that address.
TEST(ExchangeHost, DroppedAddressTakesItsConnections)
{
    Peer peer;
    const DirectoryPair one = connectDirectorySockets(first);
    const DirectoryPair two = connectDirectorySockets(second);
    // The helper serves here just to get a connected socket pair. The client end becomes the
    // service's stream to the second address.
    const DirectoryPair stream = connectDirectorySockets(second);
    ASSERT_TRUE(one.client && two.client && stream.client);
    peer.host->addDirectorySocket(one.client);
    peer.host->addDirectorySocket(two.client);
    const vey::refptr<veyNetworkExchange::Service> service =
        peer.host->getOrCreateService("FileTransfer", 1, nullptr);
    service->addStream(stream.client);
    ASSERT_TRUE(service->isReady());

    // Drops the address on the discovery record, not on the host: the host has to notice and close
    // what belongs to 127.0.0.2.
    peer.record->onRemoveAddressHelper(peer.addressRecord(second));
    EXPECT_EQ(peer.host->numberOfDirectorySockets(), 1);
    EXPECT_EQ(peer.host->lowestPingConnection().second, first);
    EXPECT_TRUE(qm25test::waitUntil([&] { return !service->isReady(); }));
    EXPECT_TRUE(
        qm25test::waitUntil([&] { return stream.client->state() == QAbstractSocket::UnconnectedState; }));
    // The connection to the first address remains, so the host stays connected although its
    // service has lost its stream.
    EXPECT_TRUE(peer.host->isConnected());
}

TEST(ExchangeHost, WithoutDiscoveryRecord)
{
    Peer peer;
    const vey::refptr<Host> host = peer.host;
    // The host does not keep its discovery record alive. Once the record is gone, the getters must
    // fall back to empty values and port 0.
    peer.record.reset();
    EXPECT_EQ(host->nameOf(), QString());
    EXPECT_TRUE(host->addresses().isEmpty());
    EXPECT_EQ(host->directoryPort(), 0);
    EXPECT_FALSE(host->isReachable());
    EXPECT_TRUE(host->canaryIntact());
}

TEST(ExchangeHost, ServiceWithoutStreamsRefusesToWrite)
{
    qm25test::MessageCapture log;
    Peer peer;
    const vey::refptr<veyNetworkExchange::Service> service =
        peer.host->getOrCreateService("BeatInfo", 1, nullptr);
    // The service exists but addStream was never called, so the write must return false and log a
    // message rather than queue the packet.
    EXPECT_FALSE(service->writePacket("nobody listens"));
    EXPECT_TRUE(log.contains("failed to write, no streams available"));
}
