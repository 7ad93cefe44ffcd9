#include "QFFramework/System/Clock.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

TEST(Clock, ReadingDropsTheSubMicrosecondPartAndPasses2To31)
{
    EXPECT_EQ(MicrosecondsFromClockReading(1, 999), 1000000);
    EXPECT_EQ(MicrosecondsFromClockReading(2, 500000), 2000500);
    // 2 148 s of uptime: the product passes 2^31 and stays positive in 64 bits.
    EXPECT_EQ(MicrosecondsFromClockReading(2148, 0), int64_t(2148000000));
}

TEST(Clock, CountersNeverGoBackwards)
{
    int64_t last = GetMicrosecondCounter();
    uint32_t lastMs = GetMillisecondCounter();
    for (int i = 0; i < 10000; ++i) {
        const int64_t now = GetMicrosecondCounter();
        ASSERT_GE(now, last);
        last = now;
        const uint32_t ms = GetMillisecondCounter();
        ASSERT_GE(ms, lastMs); // a wrap would take 49.7 days of uptime
        lastMs = ms;
    }
}

TEST(Stopwatch, IdleStoppedAndRestartedIntervals)
{
    Stopwatch idle;
    EXPECT_EQ(idle.GetElapsedMicroseconds(), 0);

    Stopwatch stoppedOnly;
    const int64_t before = GetMicrosecondCounter();
    stoppedOnly.Stop();
    EXPECT_GE(stoppedOnly.GetElapsedMicroseconds(), before) << "start time is still 0";

    Stopwatch watch;
    watch.Start();
    const int64_t target = GetMicrosecondCounter() + 200;
    while (GetMicrosecondCounter() < target) {
    }
    watch.Stop();
    const int64_t frozen = watch.GetElapsedMicroseconds();
    EXPECT_GE(frozen, 200);
    EXPECT_EQ(watch.GetElapsedMicroseconds(), frozen);
    EXPECT_EQ(watch.GetElapsedMicroseconds(), frozen);

    watch.Start();
    EXPECT_LT(watch.GetElapsedMicroseconds(), frozen) << "a new start counts from 0 again";
    EXPECT_TRUE(watch.IsRunning());
}

} // namespace
