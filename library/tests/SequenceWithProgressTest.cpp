/*
 * Checks how progress travels from a job through a weighted sequence or a decorator to an outer
 * reporter, and how stops end a run. Jobs added before the sequence gets its reporter report to
 * the sequence, which passes each report on and adds one for the whole. The sequence also needs
 * its own job pointer to put a name to that second report. Later tests run a sequence through the
 * job controller and check the count-down job alone.
 */
#include "library/tests/JobTestSupport.h"

#include "library/jobs/FakeJob.h"
#include "library/jobs/QObjectProgressDecorator.h"
#include "library/jobs/SequenceWithProgress.h"

#include <ThreadWeaver/QObjectDecorator>

#include <QSignalSpy>

#include <cstdlib>

namespace {

using namespace jobtest;
using ThreadWeaver::JobPointer;

// Reports that a job of the sequence makes, and what the sequence reports for itself.
TEST(SequenceWithProgress, OverallProgressFollowsTheWeights)
{
    // The expected overall value is the weight of the jobs before the reporter, plus its progress
    // times its own weight, divided by the total. For weights 1 and 3 with the second at half: (1
    // + 0.5 × 3) / 4 = 0.625.
    struct Case
    {
        const char* name;
        std::vector<uint32_t> weights; // empty entries: added without a weight
        int reporter;
        float progress;
        float overall;
    } const cases[] = {
        {"first of 1 and 3 at half", {1, 3}, 0, 0.5f, 0.125f},
        {"second of 1 and 3 at half", {1, 3}, 1, 0.5f, 0.625f},
        {"second of three unweighted at half", {}, 1, 0.5f, 0.5f},
        {"third of 2, 1, 1 at 0", {2, 1, 1}, 2, 0.0f, 0.75f},
        {"first at 0", {1, 3}, 0, 0.0f, 0.0f},
        {"last at the end", {1, 3}, 1, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SequenceWithProgress sequence;
        std::vector<JobPointer> jobs;
        // An empty weight list stands for three jobs that count equally, so the second at half
        // gives 1.5 / 3 = 0.5.
        for (std::size_t i = 0; i < (c.weights.empty() ? 3 : c.weights.size()); ++i) {
            jobs.push_back(JobPointer(new TestJob));
            if (c.weights.empty())
                sequence.addJob(jobs.back());
            else
                sequence.addJob(jobs.back(), c.weights[i]);
        }
        ProgressRecorder outer;
        sequence.setProgressInterface(&outer);
        // The sequence lives on the stack, so the shared pointer gets a deleter that does nothing.
        // The default one would delete it a second time.
        JobPointer self(&sequence, [](ThreadWeaver::JobInterface*) {});
        sequence.setOwnJobPointer(self);
        // Jobs added before the outer reporter was set report to the sequence, which is what lets
        // it work out the whole.
        EXPECT_EQ(static_cast<TestJob*>(jobs[0].data())->progressInterface(), &sequence);

        sequence.setProgress(jobs[std::size_t(c.reporter)], c.progress);
        const auto reports = outer.reports();
        // One report becomes two, in fixed order: first the job's own, unchanged, then the
        // sequence's overall value.
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].job, jobs[std::size_t(c.reporter)].data());
        EXPECT_FLOAT_EQ(reports[0].progress, c.progress);
        EXPECT_EQ(reports[1].job, &sequence);
        EXPECT_FLOAT_EQ(reports[1].progress, c.overall);
    }
}

// Here the sequence is never given its own job pointer, and one job joins after the reporter is
// set.
TEST(SequenceWithProgress, ReportsOfStrangersAndAfterTheSequenceWentAway)
{
    SequenceWithProgress sequence;
    JobPointer member(new TestJob);
    sequence.addJob(member, 2);
    ProgressRecorder outer;
    sequence.setProgressInterface(&outer);

    sequence.setProgress(JobPointer(new TestJob), 0.5f);
    EXPECT_TRUE(outer.reports().empty()) << "a job of no sequence is dropped";

    sequence.setProgress(member, 0.5f);
    ASSERT_EQ(outer.reports().size(), 2u);
    EXPECT_EQ(outer.reports()[1].job, nullptr) << "no own pointer: reported under null";
    sequence.setProgressMessage(member, QStringLiteral("2 remaining"));
    EXPECT_EQ(outer.messages(), QStringList{"2 remaining"});

    JobPointer late(new TestJob);
    sequence.addJob(late);
    EXPECT_EQ(static_cast<TestJob*>(late.data())->progressInterface(), &outer)
        << "added later: reports straight out";
    // The stop reaches both jobs, including the one whose reports bypass the sequence.
    sequence.requestAbort();
    EXPECT_TRUE(static_cast<TestJob*>(member.data())->isStopRequested());
    EXPECT_TRUE(static_cast<TestJob*>(late.data())->isStopRequested());
}

TEST(QObjectProgressDecorator, InstallsItselfOnTheInnermostReporter)
{
    TestJob job;
    {
        // Both decorators wrap objects on the stack, so they are told not to delete what they
        // wrap.
        ThreadWeaver::QObjectDecorator middle(&job, false);
        // The decorator looks through the one in between and installs itself on the job that
        // really reports.
        ThreadWeaver::QObjectProgressDecorator progress(&middle, false);
        EXPECT_EQ(job.progressInterface(), &progress);
        QSignalSpy reported(&progress, &ThreadWeaver::QObjectProgressDecorator::progressChanged);
        job.report(JobPointer(), 0.25f);
        ASSERT_EQ(reported.count(), 1);
        // The signal's second argument is the progress; the first is the job, which is null here.
        EXPECT_FLOAT_EQ(reported.at(0).at(1).toFloat(), 0.25f);
    }
    EXPECT_EQ(job.progressInterface(), nullptr) << "a dead decorator is not reported to";
}

class SequenceThroughControllerTest : public ControllerTest
{
};

TEST_F(SequenceThroughControllerTest, NodeShowsTheOverallProgress)
{
    // Not deleted here: the pointer is handed to the controller when the job is queued.
    auto* sequence = new SequenceWithProgress;
    // With weights 1 and 3 the first job ends at 1 / 4 = 0.25, and the second stops reporting at
    // (1 + 0.5 × 3) / 4 = 0.625.
    sequence->addJob(
        JobPointer(new TestJob([](TestJob& job, const JobPointer& self) { job.report(self, 1.0f); })), 1);
    sequence->addJob(
        JobPointer(new TestJob([](TestJob& job, const JobPointer& self) { job.report(self, 0.5f); })), 3);
    QSignalSpy progress(controller.get(), &JobController::jobProgress);
    // The queue is held so that the job cannot run before its node has been pinned.
    controller->jobQueue()->suspend();
    QSharedPointer<JobEndBeacon> beacon = controller->enqueueJob(sequence, QStringLiteral("Switch drive"));
    pin("Job_1");
    controller->jobQueue()->resume();
    QSignalSpy done(beacon.data(), &JobEndBeacon::done);
    ASSERT_TRUE(waitUntil([&] { return done.count() == 1; }));
    // The last report stays on show: a job that succeeds is not raised to 100%.
    EXPECT_EQ(text("/Jobs/Job_1/Progress"), QStringLiteral("62.50%"));
    EXPECT_EQ(status("Job_1"), QStringLiteral("Succeeded"));
    // Two jobs report once each, and each report is passed on twice. Index 1 is therefore the
    // overall value after the first job.
    ASSERT_EQ(progress.count(), 4);
    EXPECT_FLOAT_EQ(progress.at(1).at(1).toFloat(), 0.25f);
}

// The stop is requested before the run begins, so not even a first report is made.
TEST(FakeJob, StopsBeforeItsNextStep)
{
    FakeJob job;
    ProgressRecorder progress;
    job.setProgressInterface(&progress);
    job.requestAbort();
    job.blockingExecute();
    EXPECT_TRUE(progress.reports().empty());
    EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Aborted)
        << "a stopped count-down did not succeed";
}

TEST(FakeJob, CountsDownToZero)
{
    // A seed whose first draw gives the shortest count-down, 100 steps.
    unsigned seed = 1;
    for (;; ++seed) {
        std::srand(seed);
        if (std::rand() % 1000 < 5)
            break;
    }
    // The search has used up a draw, so the generator is seeded again. The job then gets the same
    // small first number, which keeps the run short.
    std::srand(seed);
    FakeJob job;
    ProgressRecorder progress;
    job.setProgressInterface(&progress);
    job.blockingExecute();
    const QStringList messages = progress.messages();
    ASSERT_GE(messages.size(), 100);
    EXPECT_LE(messages.size(), 104);
    // The count-down ends at zero, so there is one message more than the first number: 100
    // messages begin with "99 remaining".
    EXPECT_EQ(messages.first(), QStringLiteral("%1 remaining").arg(messages.size() - 1));
    EXPECT_EQ(messages.last(), QStringLiteral("0 remaining"));
    EXPECT_FLOAT_EQ(progress.reports().front().progress, 0.0f);
    EXPECT_EQ(job.status(), ThreadWeaver::JobInterface::Status_Success);
}

} // namespace
