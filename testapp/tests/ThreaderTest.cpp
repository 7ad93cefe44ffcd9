/*
 * Checks threads, retriggerable and event-gated threaders and event pools by running real threads
 * against them. Workers either stop at an event until the test opens it or just count their runs,
 * so the test decides how long a run lasts. Results are read after a completion event, a join or a
 * polled condition has shown that the other thread got that far. Waits made by the test itself
 * mostly give up after ten seconds, so a lost signal becomes a failure rather than a hang. Trace
 * output is checked by capturing stderr around the steps that write it.
 */
#include "QFFramework/Utilities/Threading/Threader.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Threading/EventPool.h"
#include "QFFramework/Utilities/Threading/Thread.h"
#include "QFFramework/Utilities/Threading/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;

// Polls for conditions that have no event to wait on. The condition is asked before the clock, so
// one that already holds succeeds at once; after ten seconds the answer is false.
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

size_t Occurrences(const std::string& text, const std::string& what)
{
    size_t count = 0;
    // Moves on by one character after each match, so overlapping matches count too: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Runs until its gate opens; counts its runs.
class GatedWorker : public LThreadWorker
{
public:
    // With open set, mGate is false and Run never touches the event, so each run ends at once.
    explicit GatedWorker(bool open = false) : mGate(!open) {}
    int32_t Run(const RCPtr<LRefCountedObject>&) override
    {
        // Counted before the wait, so a test can see from mRuns that a run has begun while it is
        // still held.
        ++mRuns;
        if (mGate)
            mOpen.Wait(kWaitForever);
        return 42;
    }
    void Open() { mOpen.Signal(); }
    std::atomic<int> mRuns{0};

private:
    bool mGate;
    Event mOpen{false}; // manual reset: once open, every later run passes
};

void* ReturnSeven(void*)
{
    return reinterpret_cast<void*>(intptr_t(7));
}

// The event is passed as a bare pointer, so it must outlive the thread that waits on it.
void* WaitOnEvent(void* event)
{
    static_cast<Event*>(event)->Wait(kWaitForever);
    return nullptr;
}

TEST(Thread, NeverStartedDestructionTracesWithAStackAndDoesNotBlock)
{
    // The inner block makes the destructor run while stderr is still captured, as the trace comes
    // from there.
    testing::internal::CaptureStderr();
    {
        Thread thread(&ReturnSeven, nullptr);
        EXPECT_FALSE(thread.HasExited());
        // -2 is the exit value as long as no join has stored one.
        EXPECT_EQ(thread.GetExitValue(), -2);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("WaitForDeath called on Thread that never executed.\n"), std::string::npos) << err;
    EXPECT_NE(err.find("stack trace:"), std::string::npos) << err;
}

TEST(Thread, JoinStoresTheExitValueAndTimeoutZeroAnswersAtOnceWithoutTrace)
{
    Thread finished(&ReturnSeven, nullptr);
    ASSERT_TRUE(finished.Start());
    EXPECT_TRUE(finished.Start()) << "a second Start is harmless";
    EXPECT_TRUE(finished.WaitForDeath(10000));
    EXPECT_EQ(finished.GetExitValue(), 7);
    EXPECT_TRUE(finished.HasExited());

    Event gate(false);
    Thread running(&WaitOnEvent, &gate);
    ASSERT_TRUE(running.Start());
    testing::internal::CaptureStderr();
    // A timeout of 0 is a mere question, so a thread still running is no event worth tracing; the
    // 20 millisecond wait below does leave a trace.
    EXPECT_FALSE(running.WaitForDeath(0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(running.WaitForDeath(20));
    EXPECT_NE(
        testing::internal::GetCapturedStderr().find("pthread_timedjoin_np timed out after 20 milliseconds"),
        std::string::npos);
    // Lets the thread finish before gate, which it is waiting on, goes out of scope.
    gate.Signal();
    EXPECT_TRUE(running.WaitForDeath(10000));
}

TEST(RetriggerableThreader, RefusesTriggersDuringARunAndAfterKill)
{
    RetriggerableThreader threader(String("worker"));
    RCPtr<GatedWorker> worker(new GatedWorker);
    // Resets itself when a wait succeeds, so the same event can report the second run without
    // passing on the first one's signal.
    RCPtr<LEvent> done(new LEvent(true));
    ASSERT_EQ(threader.Trigger(worker, nullptr, done, 5), 0);
    EXPECT_TRUE(threader.IsRunning());
    // Refused whether or not the thread has woken yet: running is already set.
    EXPECT_EQ(threader.Trigger(worker, nullptr, 5), QF_E_FAIL);
    EXPECT_EQ(threader.Trigger(worker, nullptr, done, 5), QF_E_FAIL);
    // The gate stays open from here on, so the second run of this worker passes straight through.
    worker->Open();
    ASSERT_EQ(done->Wait(10000), 0u);
    EXPECT_FALSE(threader.IsRunning()) << "running drops before the completion event";
    EXPECT_EQ(threader.GetResult(), 42);
    // One reference is the test's own; a higher count would mean the threader still holds the
    // worker of a finished run.
    EXPECT_EQ(worker->GetRefCount(), 1) << "the slots are cleared after the run";
    EXPECT_EQ(threader.Trigger(worker, nullptr, done, 5), 0) << "at once after the completion event";
    ASSERT_EQ(done->Wait(10000), 0u);
    EXPECT_EQ(worker->mRuns, 2);

    threader.Kill();
    EXPECT_TRUE(threader.IsKilled());
    EXPECT_EQ(threader.Trigger(worker, nullptr, 5), QF_E_FAIL);
    EXPECT_EQ(threader.ToString(), String("worker"));
}

TEST(RetriggerableThreader, OnlyTheFirstElevenRunsOfTheProcessAreTraced)
{
    RetriggerableThreader threader(String("counted"));
    RCPtr<GatedWorker> worker(new GatedWorker(true));
    RCPtr<LEvent> done(new LEvent(true));
    const int before = RetriggerableThreader::GetTracedRunCount();
    // The counter belongs to the process, so earlier tests may have used part of it. One run more
    // than can be traced is made, to show the silence too: with 3 before, 12 - 3 = 9 runs give 11
    // - 3 = 8 traces; with 11 or more, one run gives none.
    const int runs = before < 12 ? 12 - before : 1;
    testing::internal::CaptureStderr();
    for (int i = 0; i < runs; ++i) {
        ASSERT_EQ(threader.Trigger(worker, nullptr, done, 5), 0);
        // Each run must be over before the next trigger, which would otherwise be refused.
        ASSERT_EQ(done->Wait(10000), 0u);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t traced = before < 11 ? static_cast<size_t>(11 - before) : 0u;
    EXPECT_EQ(Occurrences(err, "Entering: "), traced) << err;
    EXPECT_EQ(Occurrences(err, "Completed: "), traced) << err;
}

TEST(RetriggerableThreader, WithoutAWorkerTheRunAssertsAndEnds)
{
    qm25ta::AssertionRecorder assertions;
    RetriggerableThreader threader(String("empty"));
    RCPtr<LEvent> done(new LEvent(true));
    testing::internal::CaptureStderr();
    // The missing worker does not make Trigger fail. The run itself reports it and still signals
    // done, so a caller waiting there is not left hanging.
    ASSERT_EQ(threader.Trigger(nullptr, nullptr, done, 5), 0);
    ASSERT_EQ(done->Wait(10000), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("RetriggerableThreader (empty) Missing mThreadWorkerRCPtr!!!!"), std::string::npos);
    EXPECT_TRUE(assertions.Has("Utilities/Threading/Threader", 99));
}

TEST(RetriggerableThreader, IdleDestructionEndsAtOnceAndARunInProgressFinishes)
{
    const auto start = std::chrono::steady_clock::now();
    {
        RetriggerableThreader idle(String("idle"));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    RCPtr<GatedWorker> worker(new GatedWorker);
    // Declared outside the block so that it can be joined after the threader's destructor, which
    // itself depends on this thread opening the gate.
    std::thread opener;
    {
        RetriggerableThreader threader(String("busy"));
        ASSERT_EQ(threader.Trigger(worker, nullptr, 5), 0);
        // Without this the destructor might come before the run has begun, and the test would not
        // cover a run in progress.
        ASSERT_TRUE(WaitUntil([&] { return worker->mRuns == 1; }));
        opener = std::thread([&] {
            // Gives the destructor time to start waiting before the gate opens.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            worker->Open();
        });
    } // waits for the run, which is not interrupted
    opener.join();
    EXPECT_EQ(worker->GetRefCount(), 1);
}

class CountingWorker : public LThreadWorker
{
public:
    int32_t Run(const RCPtr<LRefCountedObject>&) override
    {
        ++mRuns;
        return 0;
    }
    std::atomic<int> mRuns{0};
};

TEST(LEventGatedThreader, RunsTheWorkerOncePerGateSignal)
{
    RCPtr<LEvent> gate(new LEvent(true));
    RCPtr<CountingWorker> worker(new CountingWorker);
    {
        RCPtr<LEventGatedThreader> threader(new LEventGatedThreader(gate, worker, nullptr, 5));
        gate->Signal();
        // The first run is awaited before the second signal, because two signals on an event that
        // is already set would merge into one and give a single run.
        ASSERT_TRUE(WaitUntil([&] { return worker->mRuns == 1; }));
        gate->Signal();
        ASSERT_TRUE(WaitUntil([&] { return worker->mRuns == 2; }));
        EXPECT_EQ(threader->GetLastWaitResult(), 0u);
    }
    // Read after the block has released the threader, so a run caused by stopping it would show up
    // here as a third.
    EXPECT_EQ(worker->mRuns, 2) << "the stop's own signal does not run the worker";
    EXPECT_EQ(worker->GetRefCount(), 1);
}

TEST(EventPool, AnyWaitReturnsTheLowestSignalledEventAndConsumesIt)
{
    EventPool pool(3);
    ASSERT_EQ(pool.GetCount(), 3);
    EXPECT_EQ(pool.Wait(0), kWaitTimeout);
    // Event 2 is signalled before event 0, yet 0 is returned first: the index decides, not the
    // time. Each wait uses up one event, so the third finds none.
    pool.Signal(2);
    pool.GetEvent(0)->Signal();
    EXPECT_EQ(pool.Wait(0), 0u);
    EXPECT_EQ(pool.Wait(0), 2u);
    EXPECT_EQ(pool.Wait(0), kWaitTimeout);
    pool.Signal(1);
    pool.Signal(1);
    EXPECT_EQ(pool.Wait(0), 1u);
    EXPECT_EQ(pool.Wait(0), kWaitTimeout) << "two signals of one event satisfy one wait";

    std::thread signaller([&] { pool.Signal(1); });
    EXPECT_EQ(pool.Wait(10000), 1u);
    signaller.join();
}

// Filled on the pool's thread and read by the test, hence the mutex. The bare pointers serve only
// for comparison; the tests keep the events themselves alive where they compare them.
struct PoolCalls
{
    std::mutex mutex;
    std::vector<LEvent*> events;
    // Takes the mutex itself, so it must not be called by code that already holds it.
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

int64_t RecordCall(void* user, RCPtr<LEvent>& event)
{
    auto* calls = static_cast<PoolCalls*>(user);
    std::lock_guard<std::mutex> lock(calls->mutex);
    calls->events.push_back(event.Get());
    return 0;
}

TEST(LEventPoolEx, RemovalRenumbersTheEventsAboveAndDetachesTheRemovedOne)
{
    // Declared before the pool so that it is still there while the pool's thread, which writes to
    // it, is being stopped.
    PoolCalls calls;
    RCPtr<LEventPoolEx> pool(new LEventPoolEx(&RecordCall, &calls));
    std::vector<RCPtr<LEvent>> events;
    for (int i = 1; i <= 4; ++i)
        events.push_back(pool->AddEvent());
    // Four were added but five are counted: slot 0 is taken from the start, so the added events
    // begin at 1.
    ASSERT_EQ(pool->GetCount(), 5);

    // Event 4 reaches the callback before the removal, and after it at bit 3.
    events[3]->Signal();
    ASSERT_TRUE(WaitUntil([&] { return calls.Count() == 1; }));
    ASSERT_EQ(pool->RemoveEvent(events[1]), 0); // event 2
    EXPECT_EQ(pool->GetCount(), 4);
    events[1]->Signal(); // detached: no longer wakes the pool
    events[2]->Signal(); // former 3, now at bit 2
    events[3]->Signal(); // former 4, now at bit 3
    // The order of the last two calls is certain: former 3 is signalled first and also has the
    // lower index, so it comes first even if both are set when the thread wakes.
    ASSERT_TRUE(WaitUntil([&] { return calls.Count() == 3; }));
    {
        std::lock_guard<std::mutex> lock(calls.mutex);
        EXPECT_EQ(calls.events[1], events[2].Get());
        EXPECT_EQ(calls.events[2], events[3].Get());
    }

    EXPECT_EQ(pool->RemoveEvent(events[1]), QF_E_INVALIDARG) << "no longer in the pool";
    RCPtr<LEvent> stranger(new LEvent(true));
    EXPECT_EQ(pool->RemoveEvent(stranger), QF_E_INVALIDARG);
    pool = nullptr; // stops and joins its thread
    // With the thread joined no call can still arrive, so 3 proves that the removed event's signal
    // never reached the callback.
    EXPECT_EQ(calls.Count(), 3u);
}

TEST(LEventPoolEx, AFullPoolGivesANullEvent)
{
    PoolCalls calls;
    RCPtr<LEventPoolEx> pool(new LEventPoolEx(&RecordCall, &calls));
    // The count includes the slot taken from the start, so one event fewer than kMaxEvents can be
    // added.
    while (pool->GetCount() < EventPool::kMaxEvents)
        ASSERT_TRUE(pool->AddEvent());
    EXPECT_FALSE(pool->AddEvent());
    pool->AddEvent() = RCPtr<LEvent>(new LEvent(true)); // the null reference is not a slot of the pool
    EXPECT_FALSE(pool->AddEvent());
}

} // namespace
