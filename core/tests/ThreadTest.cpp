// The vey::Thread state machine, stop from inside the body, the
// thread initializer hooks and the level -> scheduling mapping.

#include "core/tests/TestSupport.h"

#include "core/thread/Thread.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <sched.h>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using qm25test::MessageCapture;
using qm25test::waitUntil;

// A body that runs until stopped, or returns at once when asked to.
class Worker : public vey::Thread
{
public:
    // The thread must be joined here, while the members that run() uses still exist; in the base
    // destructor they would already be gone.
    ~Worker() override { stop(); }
    // Read only between waits of up to ten seconds, so the tests set it before start() rather than
    // during a run.
    std::atomic<bool> returnAtOnce{false};
    std::atomic<int> runs{0};
    std::atomic<int> stateSeenInBody{-1};
    std::function<void(Worker&)> body;

protected:
    void run() override
    {
        // Stored before the run counter goes up, so a test that has seen the new count can rely on
        // this value.
        stateSeenInBody = state();
        runs.fetch_add(1);
        if (body) {
            body(*this);
            return;
        }
        // A wait that times out goes round again; only a stop request or the flag ends the loop.
        while (!returnAtOnce.load() && !waitForStop(10s)) {
        }
    }
};

TEST(Thread, StateMachine)
{
    Worker w;
    EXPECT_EQ(w.state(), vey::Thread::Idle);
    EXPECT_TRUE(w.stop()); // never started: returns at once
    EXPECT_EQ(w.state(), vey::Thread::Idle);

    EXPECT_EQ(w.start(vey::Thread::KeepPriority), 0);
    EXPECT_EQ(w.state(), vey::Thread::Running);
    ASSERT_TRUE(waitUntil([&] { return w.runs.load() == 1; }));
    EXPECT_EQ(w.stateSeenInBody.load(), vey::Thread::Running); // never the starting state
    // The handle is valid as soon as start() returns, and stop() resets it to pthread_t().
    EXPECT_NE(w.nativeHandle(), pthread_t());

    // start on a running thread stops and joins the old run first
    EXPECT_EQ(w.start(vey::Thread::KeepPriority), 0);
    ASSERT_TRUE(waitUntil([&] { return w.runs.load() == 2; }));
    // The restart stopped the first run, so the new one must begin with that request cleared, or
    // its body would leave at once.
    EXPECT_FALSE(w.isStopRequested());

    EXPECT_TRUE(w.stop());
    EXPECT_EQ(w.state(), vey::Thread::Idle);
    // The request stays set after the join, until another start.
    EXPECT_TRUE(w.isStopRequested());
    EXPECT_EQ(w.nativeHandle(), pthread_t());
    EXPECT_TRUE(w.stop()); // twice is harmless

    // a body that ends by itself finishes; stop then joins it back to idle
    w.returnAtOnce = true;
    w.start(vey::Thread::KeepPriority);
    ASSERT_TRUE(waitUntil([&] { return w.state() == vey::Thread::Finished; }));
    EXPECT_TRUE(w.stop());
    EXPECT_EQ(w.state(), vey::Thread::Idle);
}

TEST(Thread, StartStoresTheLevelUnlessKept)
{
    Worker w;
    w.start(3);
    EXPECT_EQ(w.priority(), 3);
    // KeepPriority is a marker and not a level: the 3 stored by the previous start must survive
    // it.
    w.start(vey::Thread::KeepPriority);
    EXPECT_EQ(w.priority(), 3);
    w.stop();
}

TEST(Thread, StopInsideTheBodyWarnsAndLeavesTheStateIdle)
{
    // Declared before the worker, hence destroyed after it, so the handler is still in place when
    // the worker's destructor calls stop().
    MessageCapture capture;
    Worker w;
    std::atomic<int> stateAfterStop{-1};
    std::atomic<bool> stopReturned{false};
    w.body = [&](Worker& self) {
        // A thread can't join itself. The failed join is caught and logged, and stop() still
        // returns true with the state set to idle.
        stopReturned = self.stop();
        // Written last, because the test waits on this value and then reads stopReturned.
        stateAfterStop = self.state();
    };
    w.start(vey::Thread::KeepPriority);
    ASSERT_TRUE(waitUntil([&] { return stateAfterStop.load() != -1; }));
    EXPECT_TRUE(stopReturned.load());
    EXPECT_EQ(stateAfterStop.load(), vey::Thread::Idle);

    const auto messages = capture.messages();
    ASSERT_THAT(messages, testing::Contains(testing::HasSubstr("caught exception stopping the thread")));
    for (const auto& m : messages) {
        if (m.find("caught exception stopping the thread") != std::string::npos) {
            EXPECT_THAT(m, testing::HasSubstr("Worker"));
            EXPECT_THAT(m, testing::HasSubstr("boost thread: trying joining itself"));
        }
    }
}

TEST(Thread, BodyExceptionIsLoggedAndTheThreadFinishes)
{
    MessageCapture capture;
    Worker w;
    w.body = [](Worker&) { throw std::runtime_error("body failed"); };
    w.start(vey::Thread::KeepPriority);
    ASSERT_TRUE(waitUntil([&] { return w.state() == vey::Thread::Finished; }));
    // A plain string here must equal a whole message, not just part of one. The test waits only
    // for the finished state, so the message has to be logged before that state is set.
    EXPECT_THAT(capture.messages(), testing::Contains("general exception in _run()"));
}

TEST(Thread, InitializerHooksRunOnTheStartedThreadWithItsKind)
{
    // Keeps the kind and the thread of each hook call. The starting value of -100 can't be
    // mistaken for the kind 7 used below.
    struct Recorder : vey::Thread::ThreadInitializer
    {
        void threadStarted(int kind) override { record(kind, started, startedOn); }
        void threadFinished(int kind) override { record(kind, finished, finishedOn); }
        void record(int kind, std::atomic<int>& slot, std::atomic<pthread_t>& on)
        {
            // The thread is stored before the kind, since the test waits for the kind and then
            // reads the thread.
            on = pthread_self();
            slot = kind;
        }
        std::atomic<int> started{-100}, finished{-100};
        std::atomic<pthread_t> startedOn{pthread_t()}, finishedOn{pthread_t()};
    };
    auto recorder = vey::makeRefcounted<Recorder>();
    vey::Thread::setThreadInitializer(recorder);

    Worker w;
    w.setKind(7);
    w.returnAtOnce = true;
    w.start(vey::Thread::KeepPriority);
    // Taken before stop(), which clears the handle that the two comparisons need.
    const pthread_t handle = w.nativeHandle();
    ASSERT_TRUE(waitUntil([&] { return recorder->finished.load() == 7; }));
    EXPECT_EQ(recorder->started.load(), 7);
    EXPECT_TRUE(pthread_equal(recorder->startedOn.load(), handle));
    EXPECT_TRUE(pthread_equal(recorder->finishedOn.load(), handle));
    w.stop();
    // The initializer is shared by all vey::Thread objects, so it is removed here to keep threads
    // of later tests from calling this recorder.
    vey::Thread::setThreadInitializer(nullptr);
}

// Levels up to 8, negative ones included, map to the batch policy. From 9 on they map to FIFO in
// steps of four, 41, 45 and 49, and levels above 11 stay at 49.
TEST(Thread, LevelToSchedulingMapping)
{
    struct Row
    {
        int level;
        vey::SchedulingParameters expected;
    };
    const Row rows[] = {
        {0, {SCHED_BATCH, 0}},  {3, {SCHED_BATCH, 0}},  {5, {SCHED_BATCH, 0}},
        {8, {SCHED_BATCH, 0}},  {9, {SCHED_FIFO, 41}},  {10, {SCHED_FIFO, 45}},
        {11, {SCHED_FIFO, 49}}, {20, {SCHED_FIFO, 49}}, {-1, {SCHED_BATCH, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(vey::schedulingForLevel(row.level, 1, 99), row.expected);
        EXPECT_EQ(vey::schedulingForLevel(row.level), row.expected); // Linux's FIFO range is 1..99
    }
    // A narrow FIFO range clamps at its top and bottom.
    EXPECT_EQ(vey::schedulingForLevel(11, 1, 20), (vey::SchedulingParameters{SCHED_FIFO, 20}));
    // The 41 of level 9 lies within 30 to 99 and passes unchanged; with a range that starts at 45
    // it is raised to 45.
    EXPECT_EQ(vey::schedulingForLevel(9, 30, 99), (vey::SchedulingParameters{SCHED_FIFO, 41}));
    EXPECT_EQ(vey::schedulingForLevel(9, 45, 99), (vey::SchedulingParameters{SCHED_FIFO, 45}));
}

TEST(Thread, WithRealtimeOffSchedulingAndBindingAreSkippedWithOneWarningEach)
{
    if (vey::realtimeEnabled())
        GTEST_SKIP() << "runs with QM25_REALTIME=0";
    MessageCapture capture;
    const int policyBefore = sched_getscheduler(0);
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(before), &before), 0);
    // Three rounds, so that a warning repeated on each call would push the counts below above one.
    for (int i = 0; i < 3; ++i) {
        // An empty handle means the calling thread, so a call that got through would change the
        // very policy that is compared below.
        vey::Thread::setPriority(pthread_t(), 11);
        vey::Thread::setCpuAffinity(0);
    }
    EXPECT_EQ(sched_getscheduler(0), policyBefore);
    cpu_set_t after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof(after), &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));

    // At most one each: an earlier test of this process may have had it.
    int scheduling = 0, affinity = 0;
    for (const auto& m : capture.messages()) {
        // The comparison adds 1 for a message that contains the word and 0 otherwise.
        scheduling += m.find("scheduling") != std::string::npos;
        affinity += m.find("affinity") != std::string::npos;
    }
    EXPECT_LE(scheduling, 1);
    EXPECT_LE(affinity, 1);
}

} // namespace
