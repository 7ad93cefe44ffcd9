/*
 * Checks events, an event set shared by several waits, two kinds of mutex, a slot pool and the
 * debug tracer. Where one thread is enough, waits use a timeout of 0, so the answer is the state
 * at that moment and nothing sleeps. Where a thread must be blocked first, the test polls
 * HasWaiters through WaitUntil before it signals or deletes. Results a thread leaves behind are
 * compared after its join, and tracer output is read back through a stderr capture that is opened
 * before the calls and closed by reading it.
 */
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Utilities/Storage/ReuseAllocator.h"
#include "QFFramework/Utilities/Threading/Event.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

using namespace QF;

// Polls until the condition holds, yielding between tries, and gives up after ten seconds so that
// a lost wake-up fails the test instead of hanging it. The condition is tried before the clock, so
// it runs at least once.
bool WaitUntil(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(Event, SignalsAreLatchedAndConsumed)
{
    Event event;
    EXPECT_EQ(event.Wait(0), kWaitTimeout);
    event.Signal();
    event.Signal();
    EXPECT_EQ(event.Wait(0), 0u);
    EXPECT_EQ(event.Wait(0), kWaitTimeout) << "two signals satisfy one wait";

    // Unlike the event above, reading a green light does not use it up: it stays green until
    // SetRed.
    TrafficLight light;
    EXPECT_FALSE(light.IsGreen());
    light.SetGreen();
    EXPECT_TRUE(light.IsGreen());
    EXPECT_TRUE(light.IsGreen());
    light.SetRed();
    EXPECT_FALSE(light.IsGreen());

    // With an empty mask there is no bit to wait for, so Wait fails with 0xFFFFFFFF instead of
    // timing out, and Signal reports false.
    event.SetMask(0);
    EXPECT_EQ(event.Wait(0), 0xFFFFFFFFu);
    EXPECT_FALSE(event.Signal());
}

TEST(Event, SharedSetWaitsForAnyBitLowestFirst)
{
    RCPtr<LEventData> data(new LEventData);
    data->Set((1ull << 3) | (1ull << 5));
    const uint64_t mask = (1ull << 3) | (1ull << 5);
    // A wait returns the lowest set bit within the mask and clears that bit alone: 3 first, then
    // 5, then nothing is left and it times out.
    EXPECT_EQ(data->Wait(mask, 2, 0), 3u);
    EXPECT_EQ(data->Wait(mask, 2, 0), 5u);
    EXPECT_EQ(data->Wait(mask, 2, 0), kWaitTimeout);

    // 1999 ms is 1 s and 999000000 ns. The nanoseconds add up to 1899000000, so one second carries
    // over: 10 + 1 + 1 = 12 s and 899000000 ns remain.
    const timespec deadline = LEventData::Deadline({10, 900000000}, 1999);
    EXPECT_EQ(deadline.tv_sec, 12);
    EXPECT_EQ(deadline.tv_nsec, 899000000);
}

TEST(Event, CrossThreadSignalAndDestructionWakeWaiters)
{
    Event ready;
    // 1234 is not a value the test expects from Wait, so a thread that stored nothing would show.
    std::atomic<uint32_t> woke{1234};
    std::thread waiter([&] { woke = ready.Wait(kWaitForever); });
    // The signal must come after the thread has blocked. An earlier one would be latched and the
    // wait would return at once, without a wake-up being tested.
    ASSERT_TRUE(WaitUntil([&] { return ready.HasWaiters(); }));
    ready.Signal();
    waiter.join();
    EXPECT_EQ(woke.load(), 0u);

    auto* doomed = new Event;
    std::atomic<uint32_t> result{1234};
    std::thread blocked([&] { result = doomed->Wait(kWaitForever); });
    ASSERT_TRUE(WaitUntil([&] { return doomed->HasWaiters(); }));
    delete doomed; // releases the blocked thread first
    blocked.join();
    // A waiter released by the destructor gets 0, the same value as after a signal, so the return
    // value does not tell the two apart.
    EXPECT_EQ(result.load(), 0u);
}

TEST(Mutex, RecursiveForItsOwnerExclusiveForOthers)
{
    Mutex mutex;
    std::atomic<bool> entered{false};
    mutex.Lock();
    mutex.Lock();
    std::thread other([&] {
        MutexLock lock(mutex);
        entered = true;
    });
    mutex.Unlock();
    // Timing cannot make this fail wrongly: one of the two locks is still held, so the other
    // thread cannot have set the flag, however far it has run.
    EXPECT_FALSE(entered.load()) << "still held once";
    mutex.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());

    try {
        MutexLock lock(mutex);
        throw 1;
    } catch (int) {
    }
    // The relock has to come from another thread. The owner of a recursive mutex could lock it
    // again even if the exception had left it taken.
    std::thread again([&] { MutexLock lock(mutex); });
    again.join(); // would hang had the lock stayed taken
}

TEST(FastMutex, TwoThreadsNeverInsideTogether)
{
    FastMutex mutex;
    // Plain integers on purpose: the mutex is their sole protection, so a lost update would also
    // leave total below 2 × 20000.
    int inside = 0;
    int overlaps = 0;
    long total = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            mutex.Lock();
            if (++inside != 1)
                ++overlaps;
            ++total;
            --inside;
            mutex.Unlock();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(total, 40000);
}

struct Pooled
{
    char payload[24];
};

TEST(ReuseAllocator, ReusesMostRecentlyFreedSlots)
{
    ReuseAllocator<Pooled, 4> pool(true);
    void* a = pool.Allocate(sizeof(Pooled));
    void* b = pool.Allocate(sizeof(Pooled));
    pool.Free(a);
    pool.Free(b);
    // Freed slots come back last in, first out: b was freed after a, so b is handed out first. The
    // slot count stays at 2, and a slot keeps the index of its first allocation.
    EXPECT_EQ(pool.Allocate(sizeof(Pooled)), b);
    EXPECT_EQ(pool.Allocate(sizeof(Pooled)), a);
    EXPECT_EQ(pool.GetSlotCount(), 2);
    EXPECT_EQ(pool.IndexOf(a), 0);
    EXPECT_EQ(pool.IndexOf(b), 1);

    // A request of another size (a derived class without its own pool) is a plain heap block.
    void* odd = pool.Allocate(sizeof(Pooled) + 8);
    qm25ta::AssertionRecorder assertions;
    // The 32-byte block belongs to no slot, hence -1. It is still freed through the pool, and
    // neither count changes.
    EXPECT_EQ(pool.IndexOf(odd), -1);
    pool.Free(odd);
    EXPECT_EQ(pool.GetSlotCount(), 2);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    pool.Free(a);
    pool.Free(b);
}

TEST(ReuseAllocator, SecondFreeIsRefused)
{
    ReuseAllocator<Pooled, 4> pool;
    void* a = pool.Allocate(sizeof(Pooled));
    void* b = pool.Allocate(sizeof(Pooled));
    pool.Free(a);
    qm25ta::AssertionRecorder assertions;
    pool.Free(a); // b is still live: the old pool would have pushed a twice
    EXPECT_TRUE(assertions.Has("ReuseAllocator.h", 104));
    EXPECT_EQ(pool.GetFreeCount(), 1);
    // The free list holds a once, so the second request has to open a new slot. With a on the list
    // twice, both requests would return it.
    void* first = pool.Allocate(sizeof(Pooled));
    void* second = pool.Allocate(sizeof(Pooled));
    EXPECT_NE(first, second) << "two live objects never share a slot";
    pool.Free(first);
    pool.Free(second);
    pool.Free(b);
}

TEST(DebugTracer, LevelsAndLineLimits)
{
    const std::string text(600, 'x');
    testing::internal::CaptureStderr();
    gDebugTracer.TraceLine(1, "%s", text.c_str());
    // Overlong text is cut, and the line still gets its newline: 511 characters plus one. Trace
    // below adds no newline and stops at 510.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(511, 'x') + "\n");

    testing::internal::CaptureStderr();
    gDebugTracer.Trace(-1, "%s", text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(510, 'x'));

    testing::internal::CaptureStderr();
    gDebugTracer.TraceLine(2, "%s", "hidden");
    gDebugTracer.Trace(6, "%s", "hidden");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(DebugTracer, ConcurrentLinesStayWhole)
{
    testing::internal::CaptureStderr();
    std::thread a([] {
        for (int i = 0; i < 50; ++i)
            gDebugTracer.TraceLine(1, "%s", std::string(300, 'a').c_str());
    });
    std::thread b([] {
        for (int i = 0; i < 50; ++i)
            gDebugTracer.TraceLine(1, "%s", std::string(300, 'b').c_str());
    });
    a.join();
    b.join();
    const std::string out = testing::internal::GetCapturedStderr();
    size_t pos = 0;
    int lines = 0;
    while (pos < out.size()) {
        const size_t end = out.find('\n', pos);
        // This must end the test: with no newline found, end + 1 would wrap round to 0 and the
        // loop would start over for ever.
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(pos, end - pos);
        // A line holding characters of both threads, or cut short, equals neither pattern.
        EXPECT_TRUE(line == std::string(300, 'a') || line == std::string(300, 'b'));
        ++lines;
        pos = end + 1;
    }
    EXPECT_EQ(lines, 100);
}

} // namespace
