#include "gui/waveform/WaveFormPositionItem.h"

#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/StateValue.h"
#include "core/tests/StateTreeTestSupport.h"

#include <gtest/gtest.h>

namespace {

PositionRecord record(double from, double to, double start, double duration, bool slip = false)
{
    PositionRecord r;
    r.primaryStart = from;
    r.primaryEnd = to;
    r.secondaryStart = from + 5.0;
    r.secondaryEnd = to + 5.0;
    r.startTime = start;
    r.duration = duration;
    r.loopRollStart = from;
    r.loopRollEnd = from + 100.0;
    r.loopRollActive = 1;
    r.slipModeActive = slip ? 1 : 0;
    return r;
}

class PositionNodeTest : public ::testing::Test
{
protected:
    void write(const PositionRecord& r) { ASSERT_TRUE(ring->write(&r, int32_t(sizeof r))); }

    vey::refptr<LockFreeRingBuffer> ring = vey::makeRefcounted<LockFreeRingBuffer>(72 * 128);
    PositionAnimationNode node{nullptr};
};

TEST_F(PositionNodeTest, InterpolatesTheCurrentBlock)
{
    node.step(ring.get(), 1.0);
    EXPECT_EQ(node.primaryPosition, 0.0f); // nothing received yet

    write(record(1000, 2000, 10.0, 0.1, true));
    struct Step
    {
        double now;
        float primary, secondary;
    } const steps[] = {
        {10.0, 1000, 1005},  // block start
        {10.05, 1500, 1505}, // half way
        {10.1, 2000, 2005},  // block end
        {11.0, 2000, 2005},  // ended: its end stays shown until a newer record comes
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.now);
        node.step(ring.get(), s.now);
        EXPECT_FLOAT_EQ(node.primaryPosition, s.primary);
        EXPECT_FLOAT_EQ(node.secondaryPosition, s.secondary);
        EXPECT_TRUE(node.slipModeActive);
        EXPECT_TRUE(node.loopRollActive);
        EXPECT_FLOAT_EQ(node.loopRollEnd, 1100.0f);
    }
    EXPECT_EQ(node.queuedRecords(), 1);
}

TEST_F(PositionNodeTest, PastRecordsGoExceptTheLastThatEnded)
{
    write(record(0, 100, 1.0, 0.1));
    write(record(100, 200, 1.1, 0.1));
    write(record(200, 300, 1.2, 0.1));
    write(record(300, 400, 1.3, 0.1));
    node.step(ring.get(), 1.35);
    EXPECT_FLOAT_EQ(node.primaryPosition, 350.0f);
    EXPECT_EQ(node.queuedRecords(), 2);
    // Falls back to the last end values when no block covers the time.
    node.step(ring.get(), 5.0);
    EXPECT_FLOAT_EQ(node.primaryPosition, 400.0f);
    EXPECT_EQ(node.queuedRecords(), 1);
}

TEST_F(PositionNodeTest, ABacklogOfMoreThan100RecordsIsDropped)
{
    write(record(0, 100, 1.0, 0.1));
    node.step(ring.get(), 2.0);
    EXPECT_FLOAT_EQ(node.primaryPosition, 100.0f);
    // Blocks that have not started yet pile up while frames stall.
    for (int i = 0; i < 101; ++i)
        write(record(1000 + i, 2000 + i, 100.0 + i, 0.1));
    write(record(5000, 6000, 300.0, 0.1));
    write(record(7000, 8000, 301.0, 0.1));
    node.step(ring.get(), 2.0);
    EXPECT_EQ(node.queuedRecords(), 0);
    EXPECT_FLOAT_EQ(node.primaryPosition, 100.0f);
    // The records after the one that overflowed stay in the ring for the next frame.
    EXPECT_EQ(ring->filled(), 2 * 72);
    node.step(ring.get(), 301.05);
    EXPECT_FLOAT_EQ(node.primaryPosition, 7500.0f);
}

TEST_F(PositionNodeTest, FollowsTheDeckRingAndShowsTheLastEndWithoutOne)
{
    // The ring reaches the node as the deck publishes it: behind a state property.
    auto map = statetreetest::makeMap();
    vey::refptr<Property> position = map->findProperty("/Private/Deck1/SamplePosition");
    position->setState(StateValue::makeRingBuffer(ring));
    vey::refptr<Property> other = map->findProperty("/Private/Deck1/Other");
    other->setState(StateValue::makeDouble());
    double now = 1.05;
    node.setClock([&now] { return now; });

    node.preprocess(); // no property yet: nothing read, still at 0
    EXPECT_EQ(node.primaryPosition, 0.0f);
    EXPECT_EQ(ring->filled(), 0);

    write(record(0, 100, 1.0, 0.1));
    write(record(100, 200, 1.1, 0.1));
    node.setProperty(position);
    node.preprocess();
    EXPECT_FLOAT_EQ(node.primaryPosition, 50.0f);
    EXPECT_EQ(ring->filled(), 0);
    now = 1.15;
    node.preprocess();
    EXPECT_FLOAT_EQ(node.primaryPosition, 150.0f);

    // A property of another kind, or none: the queued block covering now is not followed any
    // more; the node shows the end of the last block passed over.
    for (const vey::refptr<Property>& p : {other, vey::refptr<Property>()}) {
        node.setProperty(p);
        node.preprocess();
        EXPECT_FLOAT_EQ(node.primaryPosition, 100.0f);
        EXPECT_FLOAT_EQ(node.secondaryPosition, 105.0f);
    }

    WaveFormPositionItem item;
    EXPECT_EQ(item.currentPosition(), 0) << "before its first frame";
}

} // namespace
