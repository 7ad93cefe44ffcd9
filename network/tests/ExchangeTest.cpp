#include "network/tests/ExchangeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "network/exchange/HostEnumerator.h"
#include "network/exchange/PacketStream.h"
#include "network/exchange/Service.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using exchangetest::FakeNetwork;
using veyNetworkExchange::Host;
using veyNetworkExchange::HostEnumerator;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Counts the emissions of a signal.
template <class Sender, class Signal> std::shared_ptr<int> count(Sender* sender, Signal signal)
{
    auto n = std::make_shared<int>(0);
    QObject::connect(sender, signal, [n] { ++*n; });
    return n;
}

} // namespace

TEST(PacketStream, AssemblesFramesFromAnyChunking)
{
    struct Case
    {
        const char* name;
        std::vector<QByteArray> chunks; // written one after the other
        std::vector<QByteArray> packets;
        const char* message; // also: the connection ends
    };
    const QByteArray big(65534, 'x');
    const Case cases[] = {
        {"one frame", {hex("00000005 0102030405")}, {hex("0102030405")}, nullptr},
        {"two frames in one chunk", {hex("00000001 AA 00000002 BBCC")}, {hex("AA"), hex("BBCC")}, nullptr},
        {"length and payload split",
         {hex("0000"), hex("0003"), hex("AA"), hex("BBCC")},
         {hex("AABBCC")},
         nullptr},
        {"zero-length frame", {hex("00000000 00000001 11")}, {QByteArray(), hex("11")}, nullptr},
        {"zero-length frame last", {hex("00000001 11 00000000")}, {hex("11"), QByteArray()}, nullptr},
        {"negative length",
         {hex("00000001 AA FFFFFFFF 00000001 7F")},
         {hex("AA")},
         "Negative packet size received."},
        {"length 65535", {hex("0000FFFF 00000001 7F")}, {}, "Invalidly large packet received."},
        {"length 65534", {hex("0000FFFE") + big}, {big}, nullptr},
    };
    for (const Case& c : cases) {
        qm25test::MessageCapture capture;
        const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
        ASSERT_TRUE(pair.client && pair.server);
        PacketStream stream(pair.server);
        const auto ready = count(&stream, &PacketStream::packetReady);
        const auto gone = count(&stream, &PacketStream::disconnected);
        for (const QByteArray& chunk : c.chunks) {
            pair.client->write(chunk);
            pair.client->flush();
        }
        if (c.message) {
            // The refused payload is never read as further frames.
            EXPECT_TRUE(qm25test::waitUntil([&] { return *gone > 0; })) << c.name;
            EXPECT_FALSE(stream.socket()) << c.name;
        }
        EXPECT_TRUE(qm25test::waitUntil([&] { return stream.packetsAvailable() == int(c.packets.size()); }))
            << c.name;
        EXPECT_EQ(*ready, int(c.packets.size())) << c.name;
        for (const QByteArray& expected : c.packets)
            EXPECT_EQ(stream.nextPacket(), expected) << c.name;
        EXPECT_EQ(stream.nextPacket(), QByteArray()) << c.name;
        if (c.message) {
            EXPECT_TRUE(capture.contains(QString::fromLatin1(c.message))) << c.name;
        }
    }
}

TEST(PacketStream, SendsFramesAndReportsALostConnection)
{
    qm25test::MessageCapture capture;
    const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
    ASSERT_TRUE(pair.client && pair.server);
    PacketStream stream(pair.server);
    const auto gone = count(&stream, &PacketStream::disconnected);

    EXPECT_TRUE(stream.sendPacket(hex("010203")));
    // What the peer would refuse is not written at all.
    EXPECT_FALSE(stream.sendPacket(QByteArray(65535, 'y')));
    EXPECT_TRUE(capture.contains(QStringLiteral("Invalidly large packet sent.")));
    EXPECT_TRUE(stream.sendPacket(QByteArray(65534, 'z')));
    QByteArray received;
    ASSERT_TRUE(qm25test::waitUntil([&] {
        received += pair.client->readAll();
        return received.size() >= 7 + 4 + 65534;
    }));
    EXPECT_EQ(received.size(), 7 + 4 + 65534);
    EXPECT_EQ(received.left(11), hex("00000003 010203 0000FFFE"));

    pair.client->close();
    ASSERT_TRUE(qm25test::waitUntil([&] { return *gone > 0; }));
    EXPECT_FALSE(stream.socket());
    EXPECT_FALSE(stream.sendPacket(hex("01")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Tried sending packet via non-connected socket!")));
}

// An owner lets its enumerator go on the thread the reports run on, never under a report under
// way; once that thread has ended, at once on the owner's.
TEST(HostEnumerator, GoesOnTheThreadItReportsOn)
{
    class ThreadedNetwork : public FakeNetwork
    {
    public:
        explicit ThreadedNetwork(QThread* own) : m_own(own) {}
        QThread* thread() const override { return m_own; }

    private:
        QThread* m_own;
    };
    QThread exchange;
    exchange.start();
    const auto network = vey::makeRefcounted<ThreadedNetwork>(&exchange);
    const auto goneOn = [](HostEnumerator* enumerator) {
        auto thread = std::make_shared<std::atomic<QThread*>>(nullptr);
        // Without a context: called on the thread that destroys it.
        QObject::connect(enumerator, &QObject::destroyed,
                         [thread] { thread->store(QThread::currentThread()); });
        return thread;
    };

    auto* running = new HostEnumerator(network, {QStringLiteral("StateMap")});
    running->start();
    const auto runningGoneOn = goneOn(running);
    HostEnumerator::release(running);
    ASSERT_TRUE(qm25test::waitUntil([&] { return runningGoneOn->load() != nullptr; }));
    EXPECT_EQ(runningGoneOn->load(), &exchange);

    exchange.quit();
    ASSERT_TRUE(exchange.wait(qm25test::stageDeadline(std::chrono::seconds(5)).count()));
    auto* ended = new HostEnumerator(network, {QStringLiteral("StateMap")});
    ended->start();
    const auto endedGoneOn = goneOn(ended);
    HostEnumerator::release(ended);
    EXPECT_EQ(endedGoneOn->load(), QThread::currentThread());
}

// The enumerator reports a host while it is connected and its required services hold a stream.
TEST(HostEnumerator, ReportsHostsWithReadyServices)
{
    const auto network = vey::makeRefcounted<FakeNetwork>();
    HostEnumerator plain(network, {QStringLiteral("StateMap")});
    HostEnumerator sticky(network, {QStringLiteral("StateMap")}, true);
    QList<vey::refptr<Host>> added;
    QObject::connect(&plain, &HostEnumerator::hostAdded, [&](vey::refptr<Host> h) { added.append(h); });
    const auto removed = count(&plain, &HostEnumerator::hostRemoved);
    const auto empty = count(&plain, &HostEnumerator::hostEnumeratorEmpty);
    const auto stickyRemoved = count(&sticky, &HostEnumerator::hostRemoved);

    const auto known = vey::makeRefcounted<Host>(QUuid::createUuid(), QUuid::createUuid());
    network->addHost(known); // before start: reported through a queued call
    plain.start();
    sticky.start();
    QCoreApplication::sendPostedEvents(&plain);
    QCoreApplication::sendPostedEvents(&sticky);
    EXPECT_EQ(added.count(), 0) << "not connected, no service";

    const exchangetest::LoopbackPair pair = exchangetest::connectLoopback();
    ASSERT_TRUE(pair.client && pair.server);
    known->setConnected(true);
    EXPECT_EQ(added.count(), 0) << "connected, but the service is missing";
    known->getOrCreateService(QStringLiteral("StateMap"), 0, nullptr)->addStream(pair.client);
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0), known);

    // The last stream goes: the plain enumerator drops the host, the sticky one keeps it.
    pair.server->close();
    ASSERT_TRUE(qm25test::waitUntil([&] { return *removed == 1; }));
    EXPECT_EQ(*empty, 1);
    EXPECT_EQ(*stickyRemoved, 0);
    network->removeHost(known);
    EXPECT_EQ(*stickyRemoved, 1);
    EXPECT_EQ(*removed, 1) << "only reported hosts are reported gone";
}
