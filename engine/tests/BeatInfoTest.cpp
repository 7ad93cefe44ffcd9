#include "core/tests/TestSupport.h"

#include <engine/services/BeatInfoSender.h>
#include <engine/services/NetworkTimeController.h>

#include "network/exchange/Host.h"

#include <QDataStream>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>
#include <thread>

using networkService::BeatInfoHost;
using networkService::BeatInfoMessage;
using networkService::BeatInfoSender;

namespace {

BeatInfoMessage twoDecks()
{
    BeatInfoMessage message;
    message.time = 123456789;
    message.entries = {{1.5, 500.0, 120.0, 44100.0}, {7.25, 468.75, 128.0, 88200.0}};
    return message;
}

QByteArray typeOnly(int32_t type)
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream << qint32(type);
    return data;
}

vey::refptr<veyNetworkExchange::Host> peer()
{
    return vey::makeRefcounted<veyNetworkExchange::Host>(QUuid::createUuid(), QUuid::createUuid());
}

struct FixedSource : networkService::BeatInfoInterface
{
    BeatRecord beatRecord() override { return record; }
    BeatRecord record{};
};

} // namespace

TEST(BeatInfoTest, MessagesCarryTheRecordsWithThePositionsAtTheEnd)
{
    const QByteArray data = twoDecks().write();
    // type, time, count, two triples, two positions.
    ASSERT_EQ(data.size(), 4 + 8 + 4 + 2 * 24 + 2 * 8);
    QDataStream tail(data.right(16));
    double first = 0.0, second = 0.0;
    tail >> first >> second;
    EXPECT_EQ(first, 44100.0);
    EXPECT_EQ(second, 88200.0);

    bool ok = false;
    const BeatInfoMessage back = BeatInfoMessage::read(data, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back.time, 123456789);
    EXPECT_EQ(back.entries, twoDecks().entries);

    BeatInfoMessage request;
    request.type = BeatInfoMessage::Unsubscribe;
    EXPECT_EQ(request.write(), typeOnly(1));
}

TEST(BeatInfoTest, MalformedBeatInformationReadsAsEmpty)
{
    const QByteArray good = twoDecks().write();
    QByteArray tooMany = good;
    tooMany[15] = char(3); // count 3 in a packet that holds two entries
    QByteArray negative = good;
    negative[12] = char(0xff);
    QByteArray huge = good;
    huge[12] = char(0x08); // above the entry limit
    // Numbers no deck or clock gives: a NaN or an infinity in a record, a negative or
    // overflowing time stamp.
    BeatInfoMessage notANumber = twoDecks();
    notANumber.entries[1][3] = std::numeric_limits<double>::quiet_NaN();
    BeatInfoMessage infinite = twoDecks();
    infinite.entries[0][2] = -std::numeric_limits<double>::infinity();
    BeatInfoMessage past = twoDecks();
    past.time = -1;
    BeatInfoMessage far = twoDecks();
    far.time = std::numeric_limits<int64_t>::max();
    for (const QByteArray& packet : {good.left(good.size() - 1), tooMany, negative, huge, good.left(10),
                                     notANumber.write(), infinite.write(), past.write(), far.write()}) {
        bool ok = true;
        const BeatInfoMessage message = BeatInfoMessage::read(packet, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(message.type, BeatInfoMessage::BeatInfo);
        EXPECT_EQ(message.time, 0);
        EXPECT_TRUE(message.entries.empty());
    }
}

TEST(BeatInfoTest, APeerSubscribesWithdrawsAndIsToldOfEveryMessage)
{
    auto host = vey::makeRefcounted<BeatInfoHost>(peer());
    QSignalSpy changed(host.get(), &BeatInfoHost::beatInfoChanged);

    host->receive(twoDecks().write());
    EXPECT_EQ(host->lastMessage().entries.size(), 2u);
    EXPECT_FALSE(host->subscribed());

    host->receive(typeOnly(0));
    EXPECT_TRUE(host->subscribed());
    EXPECT_TRUE(host->lastWasSubscribe());
    EXPECT_TRUE(host->lastMessage().entries.empty());

    host->receive(typeOnly(1));
    EXPECT_FALSE(host->subscribed());
    EXPECT_EQ(host->lastMessage().type, 1);
    EXPECT_FALSE(host->lastWasSubscribe());

    // A truncated message still tells, with an empty record.
    const QByteArray good = twoDecks().write();
    host->receive(good.left(good.size() - 4));
    EXPECT_TRUE(host->lastMessage().entries.empty());
    EXPECT_EQ(changed.count(), 4);
}

TEST(BeatInfoTest, TheSenderFillsRecordsAndReachesOnlySubscribedPeers)
{
    BeatInfoSender sender(nullptr);
    FixedSource one, two;
    one.record = {1.0, 500.0, 120.0, 100.0};
    two.record = {2.0, 250.0, 240.0, 200.0};
    sender.setSources({&one, &two});
    EXPECT_TRUE(sender.fill(42));
    BeatInfoMessage message = sender.message();
    EXPECT_EQ(message.time, 42);
    ASSERT_EQ(message.entries.size(), 2u);
    EXPECT_EQ(message.entries[1], two.record);

    // While the records are busy a block publishes nothing: they stay as they were.
    struct HeldSource : networkService::BeatInfoInterface
    {
        BeatRecord beatRecord() override
        {
            entered.set_value();
            release.get_future().wait_for(std::chrono::seconds(10));
            return {9.0, 9.0, 9.0, 9.0};
        }
        std::promise<void> entered, release;
    } held;
    sender.setSources({&held, &two});
    std::thread block([&] { sender.fill(7); });
    ASSERT_EQ(held.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(sender.fill(8));
    held.release.set_value();
    block.join();
    message = sender.message();
    EXPECT_EQ(message.time, 7);
    EXPECT_EQ(message.entries[0], (BeatRecord{9.0, 9.0, 9.0, 9.0}));
    sender.setSources({&one, &two});

    QSignalSpy added(&sender, &BeatInfoSender::beatInfoHostAdded);
    QSignalSpy removed(&sender, &BeatInfoSender::beatInfoHostRemoved);
    const auto first = peer(), second = peer();
    for (const auto& host : {first, second}) {
        bool created = false;
        host->getOrCreateService(QStringLiteral("BeatInfo"), 0, &created);
        sender.hostAdded(host);
    }
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(sender.sendToSubscribers(), 0);
    sender.hosts()[1]->receive(typeOnly(0));
    EXPECT_EQ(sender.sendToSubscribers(), 1);

    // A peer that goes takes its subscription along; an unknown one changes nothing.
    sender.hostRemoved(peer());
    EXPECT_EQ(removed.count(), 0);
    sender.hostRemoved(second);
    EXPECT_EQ(removed.count(), 1);
    ASSERT_EQ(sender.hosts().size(), 1u);
    EXPECT_EQ(sender.hosts()[0]->peerIdentifier(), first->peerIdentifier());
    EXPECT_EQ(sender.sendToSubscribers(), 0);
}

namespace {

QByteArray pong(int64_t t0, int64_t t1)
{
    networkService::TimeSyncMessage message;
    message.type = networkService::TimeSyncMessage::Pong;
    message.t0 = t0;
    message.t1 = t1;
    return message.write();
}

} // namespace

TEST(NetworkTimeTest, TheOffsetComesFromTheShortestRoundTripAndAges)
{
    using networkService::HostTimeController;
    HostTimeController host(nullptr, nullptr);
    EXPECT_EQ(host.bestHalfRoundTrip(), HostTimeController::Unmeasured);
    // Sent at 100, answered at 500, read at 140.
    host.receive(pong(100, 500), 140);
    EXPECT_EQ(host.offset(), -380);
    EXPECT_EQ(host.bestHalfRoundTrip(), 20);

    // Slower replies leave the offset and age the best one until a reply beats it.
    HostTimeController slow(nullptr, nullptr);
    int64_t t = 1000000;
    slow.receive(pong(t, t + 5000), t + 400000); // half 200000
    const int64_t offset = slow.offset();
    for (int i = 0; i < 32; ++i) {
        t += 1000000;
        slow.receive(pong(t, t + 5000), t + 600000); // half 300000
        EXPECT_EQ(slow.offset(), offset) << i;
    }
    EXPECT_EQ(slow.bestHalfRoundTrip(), 200000 + 32 * HostTimeController::Ageing);
    t += 1000000;
    slow.receive(pong(t, t + 5000), t + 600000);
    EXPECT_EQ(slow.bestHalfRoundTrip(), 300000);
    EXPECT_EQ(slow.offset(), t + 600000 - (t + 5000 + 300000));

    // A peer clock that went backwards re-anchors on the best round trip and stops the read.
    bool stop = false;
    slow.receive(pong(t + 1000, t), t + 2000, &stop);
    EXPECT_TRUE(stop);
    EXPECT_EQ(slow.offset(), t + 2000 - t - 300000);
}

// A peer's pong carries two numbers: t0 should echo one of our pings, t1 is its clock. Any
// pair that no answer to a ping of ours can carry is dropped before the offset arithmetic,
// which would overflow on it.
TEST(NetworkTimeTest, PongsOutOfRangeChangeNothing)
{
    using networkService::HostTimeController;
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    const int64_t now = 5'000'000'000;
    struct Case
    {
        int64_t t0, t1;
    } const cases[] = {
        {now - 1000, min},           // the peer's clock before any boot
        {now - 1000, max},           // t1 + half overflows
        {now - 1000, -1},            // a negative clock reading
        {min, now},                  // now - t0 overflows
        {-5, now},                   // a ping we never sent
        {now + 1, now},              // a ping from our future
        {max, now},                  // the same, at the edge
        {now - 20'000'000'000, now}, // answered after the longest round trip
    };
    for (const Case& c : cases) {
        HostTimeController host(nullptr, nullptr);
        host.receive(pong(100, 500), 140);
        ASSERT_EQ(host.offset(), -380);
        bool stop = false;
        EXPECT_TRUE(host.receive(pong(c.t0, c.t1), now, &stop).isEmpty());
        EXPECT_FALSE(stop);
        EXPECT_EQ(host.offset(), -380) << c.t0 << " " << c.t1;
        EXPECT_EQ(host.bestHalfRoundTrip(), 20) << "not even aged: the pong is not counted";
        // A good pong after them is still taken.
        host.receive(pong(now - 10, now + 1'000'000), now);
        EXPECT_EQ(host.offset(), now - (now + 1'000'000 + 5));
    }
}

TEST(NetworkTimeTest, PingsAreAnsweredAndOtherTypesIgnored)
{
    networkService::HostTimeController host(nullptr, nullptr);
    networkService::TimeSyncMessage ping;
    ping.type = networkService::TimeSyncMessage::Ping;
    ping.t0 = 77;
    const auto answer = networkService::TimeSyncMessage::read(host.receive(ping.write(), 1234));
    EXPECT_EQ(answer.type, networkService::TimeSyncMessage::Pong);
    EXPECT_EQ(answer.t0, 77);
    EXPECT_EQ(answer.t1, 1234);
    EXPECT_TRUE(host.receive(typeOnly(3), 10).isEmpty());
    // A truncated pong reads as nothing.
    EXPECT_TRUE(host.receive(pong(1, 2).left(8), 10).isEmpty());
    EXPECT_EQ(host.bestHalfRoundTrip(), networkService::HostTimeController::Unmeasured);

    // Without a network the controller still carries the block time.
    networkService::NetworkTimeController controller;
    controller.setBlockTime(42);
    EXPECT_EQ(controller.blockTime(), 42);
    int64_t offset = 0;
    EXPECT_FALSE(controller.offsetOf(QUuid::createUuid(), offset));
}
