#include "library/tests/JobTestSupport.h"

#include "library/jobs/JobWeaver.h"

#include <ThreadWeaver/Queueing>
#include <ThreadWeaver/Thread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

using jobtest::Latch;

// Jobs that each wait until all of them have started: they end only if every one of them got
// a worker of its own.
std::vector<ThreadWeaver::JobPointer> togetherJobs(int count,
                                                   const std::shared_ptr<std::atomic<int>>& started,
                                                   const std::shared_ptr<Latch>& allStarted)
{
    std::vector<ThreadWeaver::JobPointer> jobs;
    for (int i = 0; i < count; ++i) {
        jobs.push_back(ThreadWeaver::make_job([=] {
            if (started->fetch_add(1) + 1 == count)
                allStarted->open();
            allStarted->wait();
        }));
    }
    return jobs;
}

// Jobs enqueued back to back while every worker sleeps all start, with the enqueueing thread
// blocked: the wake that their enqueues left out comes from the pool itself.
TEST(JobWeaverTest, BackToBackJobsWakeSleepingWorkers)
{
    auto* weaver = new JobWeaver;
    ThreadWeaver::Queue queue(weaver);
    const int count = 4;
    queue.setMaximumNumberOfThreads(count);
    std::atomic<int> asleep{0};
    QObject::connect(
        weaver, &ThreadWeaver::Weaver::threadSuspended, weaver,
        [&asleep](ThreadWeaver::Thread*) { ++asleep; }, Qt::DirectConnection);

    // Every worker runs once, then goes to sleep, which each tells as it does.
    auto warmStarted = std::make_shared<std::atomic<int>>(0);
    auto warmAll = std::make_shared<Latch>();
    for (const auto& job : togetherJobs(count, warmStarted, warmAll))
        queue.enqueue(job);
    ASSERT_TRUE(warmAll->wait());
    ASSERT_TRUE(qm25test::waitUntil([&] { return asleep.load() >= count; })) << asleep.load();

    auto started = std::make_shared<std::atomic<int>>(0);
    auto allStarted = std::make_shared<Latch>();
    for (const auto& job : togetherJobs(count, started, allStarted))
        weaver->enqueueCoalesced(job);
    EXPECT_TRUE(allStarted->wait()) << started->load() << " of " << count << " started";
    queue.finish();
}

// A job enqueued while the pool is held runs once it is let go, however its workers were
// placed when it was: a worker that saw the hold just before it ended still takes the job.
TEST(JobWeaverTest, AJobHeldWhileThePoolIsSuspendedRunsOnceItResumes)
{
    auto* weaver = new JobWeaver;
    ThreadWeaver::Queue queue(weaver);
    queue.setMaximumNumberOfThreads(2);
    for (int round = 0; round < 2000; ++round) {
        queue.suspend();
        auto ran = std::make_shared<Latch>();
        weaver->enqueueCoalesced(ThreadWeaver::make_job([ran] { ran->open(); }));
        queue.resume();
        ASSERT_TRUE(ran->wait()) << "round " << round << ": the job never ran";
    }
    queue.finish();
}

} // namespace
