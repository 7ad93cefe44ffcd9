// The real scheduling and CPU-binding calls (ThreadTest.cpp covers the
// mapping and the QM25_REALTIME=0 switch). Each runs in a child process of its
// own, since it changes the environment and the process's scheduling.

#include "core/thread/Thread.h"

#include <gmock/gmock.h>

#include <sched.h>

#include <cstdlib>
#include <thread>

namespace {

class ThreadScheduling : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ThreadScheduling, BatchLevelIsReallyAppliedToTheCallingThread)
{
    EXPECT_EXIT(
        {
            unsetenv("QM25_REALTIME");
            int policy = -1;
            std::thread t([&] {
                vey::Thread::setPriority(0, 0); // handle 0: the calling thread
                policy = sched_getscheduler(0);
            });
            t.join();
            std::exit(policy == SCHED_BATCH ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ThreadScheduling, RefusedCpuBindingIsFatal)
{
    EXPECT_DEATH(
        {
            unsetenv("QM25_REALTIME");
            vey::Thread::setCpuAffinity(1023); // no such CPU: EINVAL
        },
        "Failed setting CPU Affinity");
}

} // namespace
