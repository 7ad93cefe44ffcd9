/*
 * Runs jobs through a JobController and checks what it shows of them: the nodes and lists under
 * "/Jobs", its signals, and the beacon handed out for a job. Most tests first freeze the queue, by
 * suspending it or by putting a job in front that waits for its latch, look at the waiting state,
 * and then let the jobs go. What happens on worker threads shows up on the main thread later, so
 * ends are awaited with waitUntil. A job may be gone as soon as it has ended, so its shared flags
 * are copied beforehand where they are read later. The last tests drive a JobMonitorNode by hand
 * and check long lists.
 */
#include "library/tests/JobTestSupport.h"

#include "library/jobs/JobMonitorNode.h"
#include "core/statetree/ChildListTranslator.h"
#include "translators/NormalizedFloatTranslator.h"
#include "translators/TwoStateTranslator.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

using namespace jobtest;
using ThreadWeaver::JobPointer;

TEST_F(ControllerTest, FirstJobWalksThroughItsNodeAndLists)
{
    // Suspended, so that the job can be seen as "New" and enqueued before a worker takes it.
    controller->jobQueue()->suspend();
    auto* job = new TestJob([](TestJob& self, const JobPointer&) { self.waitForLatch(); });
    QSharedPointer<JobEndBeacon> beacon =
        controller->enqueueJob(job, QStringLiteral("Add Tracks"), QStringLiteral("AddTracks"));
    ASSERT_TRUE(beacon);
    // Pinned before the job can run, because the status is read after its end, when a finished
    // job's paths are otherwise taken out of the map.
    pin("Job_1");
    QSignalSpy beaconDone(beacon.data(), &JobEndBeacon::done);
    QSignalSpy started(controller.get(), &JobController::jobStarted);

    EXPECT_EQ(text("/Jobs/Job_1/Name"), QStringLiteral("Add Tracks"));
    EXPECT_EQ(text("/Jobs/Job_1/Icon"), QStringLiteral("AddTracks"));
    EXPECT_EQ(status("Job_1"), QStringLiteral("New"));
    EXPECT_EQ(list("EnqueuedJobs"), QStringList{"Job_1"});
    EXPECT_EQ(list("AllJobs"), QStringList{"Job_1"});
    EXPECT_TRUE(list("RunningJobs").isEmpty());

    controller->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([&] { return started.count() == 1; }));
    EXPECT_EQ(status("Job_1"), QStringLiteral("Running"));
    EXPECT_TRUE(list("EnqueuedJobs").isEmpty());
    EXPECT_EQ(list("RunningJobs"), QStringList{"Job_1"});
    EXPECT_EQ(list("AllJobs"), QStringList{"Job_1"});

    // Up to here the job is held in its body, which keeps "Running" and the RunningJobs entry
    // steady while they are checked.
    job->latch.open();
    ASSERT_TRUE(waitUntil([&] { return beaconDone.count() == 1; }));
    EXPECT_EQ(status("Job_1"), QStringLiteral("Succeeded"));
    for (const char* name : {"EnqueuedJobs", "RunningJobs", "HighPriorityJobs", "AllJobs"})
        EXPECT_TRUE(list(name).isEmpty()) << name;
    EXPECT_FALSE(beacon->isPending());
}

// How a job ends, and what the node, the lists, jobError and the beacon show afterwards.
TEST_F(ControllerTest, EndsOfAJob)
{
    struct Case
    {
        const char* name;
        TestJob::Body body;
        // Puts a holding job in front, so that the tested job is sure to be still waiting when it
        // is taken out.
        bool dequeueBeforeStart;
        const char* status;
        // Expected text of jobError afterwards. It stays empty, and jobErrorChanged is not
        // emitted, unless the job failed and left a text.
        QByteArray jobError;
        int errorSignals;
        int startedSignals;
        int doneSignals;
    } const cases[] = {
        {"succeeds", {}, false, "Succeeded", "", 0, 1, 1},
        {"fails with an error text",
         [](TestJob& job, const JobPointer&) { job.fail(R"({"title":"Re-number track order failed"})"); },
         false, "Failed", R"({"title":"Re-number track order failed"})", 1, 1, 1},
        {"fails without an error text", [](TestJob& job, const JobPointer&) { job.fail(""); }, false,
         "Failed", "", 0, 1, 1},
        {"aborted with an error text",
         [](TestJob& job, const JobPointer&) {
             // The abort shows as "Failed" like an error does, but its text must not reach
             // jobError: stopping a job is not an error to show to the user.
             job.setErrorText(R"({"title":"ignored"})");
             job.setStatus(ThreadWeaver::JobInterface::Status_Aborted);
         },
         false, "Failed", "", 0, 1, 1},
        {"throws", [](TestJob&, const JobPointer&) { throw std::runtime_error("x"); }, false, "Failed", "", 0,
         1, 1},
        {"dequeued while waiting", {}, true, "New", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh controller per case: numbering starts again at Job_1, and jobError is empty
        // again after the case that filled it. The test framework's own SetUp and TearDown enclose
        // the loop, so the calls still pair up.
        TearDown();
        SetUp();
        // The holder takes the name Job_1, which moves the tested job to Job_2. It is already
        // running when the spies below are made, so its start is not counted, but its end is.
        TestJob* holder = c.dequeueBeforeStart ? enqueueHoldingJob() : nullptr;
        const char* node = c.dequeueBeforeStart ? "Job_2" : "Job_1";
        QSignalSpy errors(controller.get(), &JobController::jobErrorChanged);
        QSignalSpy started(controller.get(), &JobController::jobStarted);
        QSignalSpy done(controller.get(), &JobController::jobDone);
        auto* job = new TestJob(c.body);
        QSharedPointer<JobEndBeacon> beacon = controller->enqueueJob(job, QStringLiteral("Job"));
        pin(node);
        QSignalSpy beaconDone(beacon.data(), &JobEndBeacon::done);
        if (c.dequeueBeforeStart) {
            EXPECT_TRUE(controller->dequeueJob(job));
            EXPECT_FALSE(controller->dequeueJob(job)) << "a released job is unknown";
            // Opened only after the dequeue. Earlier, the tested job could have started and would
            // no longer be a waiting one.
            holder->latch.open();
        }
        // The beacon reports once however the job ends, even for a job that never started and for
        // which jobStarted and jobDone stay silent.
        ASSERT_TRUE(waitUntil([&] { return beaconDone.count() == 1; }));
        if (holder) {
            ASSERT_TRUE(waitUntil([&] { return list("AllJobs").isEmpty(); }));
        }
        EXPECT_EQ(status(node), QString::fromLatin1(c.status));
        EXPECT_EQ(controller->jobError(), c.jobError);
        EXPECT_EQ(errors.count(), c.errorSignals);
        EXPECT_EQ(started.count(), c.startedSignals);
        // For the dequeued case this is 0 + 1: the tested job gives no jobDone, the holder gives
        // one.
        EXPECT_EQ(done.count(), c.doneSignals + (holder ? 1 : 0)) << "the holder ends too";
        EXPECT_TRUE(list("AllJobs").isEmpty());
        EXPECT_TRUE(list("EnqueuedJobs").isEmpty());
    }
}

TEST_F(ControllerTest, ThrowingJobLogsOnceAndTheQueueGoesOn)
{
    MessageCapture capture;
    // Static: the jobs may be destroyed on a worker thread after the test.
    static ThreadWeaver::ResourceRestrictionPolicy onlyOne(1);
    auto* thrower = new TestJob([](TestJob&, const JobPointer&) { throw std::runtime_error("x"); });
    auto* next = new TestJob;
    // Both hold the one slot of a policy: the second runs only if the first gave it back.
    assignJobQueuePolicy(thrower, &onlyOne);
    assignJobQueuePolicy(next, &onlyOne);
    // Holds both jobs back until their nodes are pinned. Either could otherwise end, and take its
    // status out of the map, before the test reads it.
    controller->jobQueue()->suspend();
    controller->enqueueJob(thrower, QStringLiteral("Thrower"));
    QSharedPointer<JobEndBeacon> nextBeacon = controller->enqueueJob(next, QStringLiteral("Next"));
    pin("Job_1");
    pin("Job_2");
    controller->jobQueue()->resume();
    QSignalSpy nextDone(nextBeacon.data(), &JobEndBeacon::done);
    ASSERT_TRUE(waitUntil([&] { return nextDone.count() == 1; }));
    // The slot is given back before the thrower's end is reported, so the second job may be
    // seen to end first.
    EXPECT_TRUE(waitUntil([&] { return status("Job_1") == QLatin1String("Failed"); })) << status("Job_1").toStdString();
    EXPECT_EQ(status("Job_2"), QStringLiteral("Succeeded"));
    // The first text matches the log line with or without the exception's message, the second only
    // with it. Both at 1 mean a single line that carries the "x".
    EXPECT_EQ(capture.count(QStringLiteral("std::exception executing a Job")), 1);
    EXPECT_EQ(capture.count(QStringLiteral("std::exception executing a Job x")), 1);
}

TEST_F(ControllerTest, NodesAreNumberedAndListedByPriority)
{
    controller->jobQueue()->suspend();
    // High priority begins above 100: 101 is listed in HighPriorityJobs, 100 is not.
    controller->enqueueJob(new TestJob({}, 101), QStringLiteral("Urgent"));
    controller->enqueueJob(new TestJob({}, 100), QStringLiteral("Normal"));
    EXPECT_EQ(list("AllJobs"), (QStringList{"Job_1", "Job_2"}));
    EXPECT_EQ(list("HighPriorityJobs"), QStringList{"Job_1"});
    controller->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));
    EXPECT_TRUE(list("HighPriorityJobs").isEmpty());
    // Two jobs have ended and the lists are empty, yet the next name is Job_3. A name that came
    // back could be mistaken for the earlier job by whoever still holds it.
    controller->enqueueJob(new TestJob, QStringLiteral("Later"));
    EXPECT_EQ(list("AllJobs"), QStringList{"Job_3"}) << "the counter never goes back";
}

// Each finished job takes its node's paths out of the map, so a long session does not grow it.
TEST_F(ControllerTest, FinishedJobsLeaveTheMapFlat)
{
    // Enqueues the jobs and waits until the last has left the lists. The result is false if they
    // do not empty in time.
    const auto runBatch = [this](int count) {
        for (int i = 0; i < count; ++i)
            controller->enqueueJob(new TestJob, QStringLiteral("Job"));
        return waitUntil([this] { return list("AllJobs").isEmpty(); });
    };
    // The small first batch brings in whatever properties are created once and stay, so the number
    // taken after it is a fair base for the comparison.
    ASSERT_TRUE(runBatch(5));
    const int settled = map->propertyCount();
    ASSERT_TRUE(runBatch(200));
    // The paths may leave the map a little after the lists are empty, hence the wait. The first
    // batch used Job_1 to Job_5 and this one Job_6 to Job_205, so Job_100 below is one of its
    // finished jobs.
    EXPECT_TRUE(waitUntil([&] { return map->propertyCount() == settled; }))
        << map->propertyCount() << " paths, " << settled << " after the first batch";
    EXPECT_FALSE(map->hasProperty(QByteArray("/Jobs/Job_100/Status")));
}

TEST_F(ControllerTest, EnqueueFromAWorkerThreadIsCarriedOutOnTheMainThread)
{
    controller->jobQueue()->suspend();
    QSharedPointer<JobEndBeacon> beacon;
    bool returned = false;
    std::thread worker([&] {
        beacon = controller->enqueueJob(new TestJob, QStringLiteral("From a worker"));
        returned = true;
    });
    // The main thread stands still in join and processes no events. If enqueueJob waited for the
    // main thread, the two would block each other here; instead it returns at once, at the price
    // of an empty beacon.
    worker.join();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(beacon);
    QSignalSpy done(controller.get(), &JobController::jobDone);
    // Held in the queue, the job shows its node once the main thread has enqueued it.
    EXPECT_TRUE(waitUntil([&] { return text("/Jobs/Job_1/Name") == QLatin1String("From a worker"); }));
    controller->jobQueue()->resume();
    EXPECT_TRUE(waitUntil([&] { return done.count() == 1; }));
}

// Blocking jobs run one at a time, and no ordinary job starts while one is listed.
TEST_F(ControllerTest, BlockingJobsHoldBackEveryOtherJob)
{
    // The jobs write to this log by reference, so it has to outlive them. That is why the test
    // waits for AllJobs to empty before it returns.
    EventLog log;
    // Makes a job that logs its name with "+" on starting and with "-" on leaving, and stays in
    // between until its latch is opened. The order of the events then shows which jobs overlapped.
    auto latched = [&log](const std::string& name) {
        return new TestJob([&log, name](TestJob& job, const JobPointer&) {
            log.add(name + "+");
            job.waitForLatch();
            log.add(name + "-");
        });
    };
    TestJob* running = latched("O0");
    controller->enqueueJob(running, QStringLiteral("O0"));
    ASSERT_TRUE(running->started->wait());
    // Started is signalled just before the body logs.
    ASSERT_TRUE(waitUntil([&] { return log.contains("O0+"); }));

    TestJob* first = latched("B1");
    // The last argument makes the job a blocking one.
    controller->enqueueJob(first, QStringLiteral("B1"), QStringLiteral("Default"), false, true);
    ASSERT_TRUE(first->started->wait()) << "a running ordinary job is not waited for";
    ASSERT_TRUE(waitUntil([&] { return log.contains("B1+"); }));

    TestJob* ordinary = latched("O1");
    TestJob* second = latched("B2");
    // The ordinary job is enqueued ahead of the second blocking one on purpose, so that going by
    // enqueue order alone would let O1 start before B2.
    controller->enqueueJob(ordinary, QStringLiteral("O1"));
    controller->enqueueJob(second, QStringLiteral("B2"), QStringLiteral("Default"), false, true);
    // The end of O0 frees a worker but must not let O1 in, because B1 is still running. Waiting
    // for "O0-" before B1 is released also fixes the place of that event in the expected order.
    running->latch.open();
    ASSERT_TRUE(waitUntil([&] { return log.contains("O0-"); }));

    // Hands over from B1 to B2. O1 stays back until B2, too, has gone.
    first->latch.open();
    ASSERT_TRUE(second->started->wait());
    EXPECT_FALSE(log.contains("O1+")) << "the second blocking job still holds back ordinary jobs";
    second->latch.open();
    ASSERT_TRUE(ordinary->started->wait());
    ordinary->latch.open();
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));
    // "B1+" before "O0-" shows the overlap with the job that was already running. From "B1-" on,
    // the jobs follow one another without overlap.
    EXPECT_EQ(log.events(),
              (std::vector<std::string>{"O0+", "B1+", "O0-", "B1-", "B2+", "B2-", "O1+", "O1-"}));
}

TEST_F(ControllerTest, DequeuedBlockingJobReleasesTheQueue)
{
    TestJob* holder = enqueueHoldingJob();
    // Made first, so that it cannot take the address of the dequeued job.
    auto* ordinary = new TestJob;
    // Copied before the job is handed over, since the job itself may be gone by the time its start
    // is checked.
    const auto ordinaryStarted = ordinary->started;
    auto* blocking = new TestJob;
    controller->enqueueJob(blocking, QStringLiteral("Blocking"), QStringLiteral("Default"), false, true);
    // Taken out while the holder still runs, so this blocking job never starts. Its hold on
    // ordinary jobs has to be lifted by the dequeue, as no end of a run will do it.
    ASSERT_TRUE(controller->dequeueJob(blocking));
    holder->latch.open();
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));

    controller->enqueueJob(ordinary, QStringLiteral("Ordinary"));
    EXPECT_TRUE(ordinaryStarted->wait()) << "a dequeued blocking job must not block forever";
}

TEST_F(ControllerTest, CancellingARunningBlockingJobReleasesTheQueue)
{
    // The flag is shared and outlives the job. Reading it through the job after cancelAllJobs
    // would be too late, because the stopped job may already be destroyed.
    const auto holderStopped = enqueueHoldingJob()->stopAsked;
    controller->cancelAllJobs();
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));
    EXPECT_TRUE(*holderStopped);

    auto* ordinary = new TestJob;
    const auto ordinaryStarted = ordinary->started;
    controller->enqueueJob(ordinary, QStringLiteral("Ordinary"));
    EXPECT_TRUE(ordinaryStarted->wait());
}

// A beacon handler may enqueue again at once: the dequeue must not hold the queue's lock then.
TEST_F(ControllerTest, BeaconHandlerMayEnqueueWhenItsJobIsDequeued)
{
    TestJob* holder = enqueueHoldingJob();
    QSharedPointer<JobEndBeacon> beacon = controller->enqueueJob(new TestJob, QStringLiteral("Waiting"));
    QSharedPointer<JobEndBeacon> follower;
    // Runs inside abortRegisteredJob, on the same thread, as the check straight after that call
    // shows. If the lock were still held, this enqueue would wait for it without end.
    QObject::connect(beacon.data(), &JobEndBeacon::done,
                     [&] { follower = controller->enqueueJob(new TestJob, QStringLiteral("Follower")); });
    beacon->abortRegisteredJob();
    EXPECT_TRUE(follower);
    // The holder is Job_1 and the dequeued job was Job_2, so the follower made in the handler is
    // Job_3 and the one job left waiting.
    EXPECT_EQ(list("EnqueuedJobs"), QStringList{"Job_3"});
    beacon->abortRegisteredJob(); // no longer pending: nothing
    holder->latch.open();
    EXPECT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));
}

TEST_F(ControllerTest, DrivesInUse)
{
    // Both registrations are made before the test goes on: it removes one and expects the other.
    auto registered = std::make_shared<std::atomic<bool>>(false);
    // Registers two files of the same drive from the worker thread, which gives this job two holds
    // on "/media/USB1".
    auto* user = new TestJob([registered](TestJob& job, const JobPointer& self) {
        job.drives()->addDriveInUse(self, QStringLiteral("/media/USB1/a.mp3"));
        job.drives()->addDriveInUse(self, QStringLiteral("/media/USB1/b.mp3"));
        *registered = true;
        job.waitForLatch();
    });
    const auto userStopped = user->stopAsked;
    controller->enqueueJob(user, QStringLiteral("User"));
    ASSERT_TRUE(user->started->wait());
    ASSERT_TRUE(waitUntil([&] { return registered->load(); }));
    // The flag says that both calls were made; this wait lets them take effect in the controller.
    ASSERT_TRUE(waitUntil([&] { return controller->isDriveInUse(QStringLiteral("/media/USB1")); }));

    // Asks the jobs that hold the drive of the given path to stop. Another stick or a path in the
    // home folder must leave this job alone.
    controller->jobsUsingDrive(QStringLiteral("/media/USB2/a.mp3"));
    controller->jobsUsingDrive(QStringLiteral("/home/dj/a.mp3"));
    EXPECT_FALSE(*userStopped) << "no job holds those drives";

    // "c.mp3" was never registered. The holds are counted by job and drive, not by file, so it
    // still takes one away: 2 becomes 1 here and the drive stays in use, then 1 becomes 0 below.
    controller->removeDriveInUse(user->runningAs(), QStringLiteral("/media/USB1/c.mp3"));
    EXPECT_TRUE(controller->isDriveInUse(QStringLiteral("/media/USB1/x"))) << "registered twice";
    controller->removeDriveInUse(user->runningAs(), QStringLiteral("/media/USB1/c.mp3"));
    EXPECT_FALSE(controller->isDriveInUse(QStringLiteral("/media/USB1/x")));

    // Puts one hold back, so that the next call has a job to stop.
    controller->addDriveInUse(user->runningAs(), QStringLiteral("/media/USB1/a.mp3"));
    controller->jobsUsingDrive(QStringLiteral("/media/USB1/Halcyon Library/m.db"));
    EXPECT_TRUE(*userStopped);
    // The latch is not opened in this test: the job leaves because it was asked to stop. Its
    // remaining hold has to go with it, or the drive would stay in use with no job behind it.
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));
    EXPECT_FALSE(controller->isDriveInUse(QStringLiteral("/media/USB1"))) << "released with its job";
}

// The commands under "/Jobs", each on a running blocking job (Job_1) and two jobs that wait
// for it (Job_2, Job_3).
TEST_F(ControllerTest, StateCommands)
{
    // How the command is given, which also decides how it is checked afterwards.
    enum Write
    {
        // A job name written as a string. The property is emptied once the command is carried out,
        // so the same name can be written again.
        Text,
        // Switched on, and found off again straight afterwards.
        Trigger,
        SwitchOn // a two-state property that stays on
    };
    struct Case
    {
        const char* path;
        Write write;
        const char* value;
        // Whether Job_1, the running job, is asked to stop. A dequeue leaves it running even when
        // it is named, while the cancelling commands reach it.
        bool runningAsked;
        // The jobs still waiting afterwards. A name that is unknown, such as Job_99, or empty
        // changes nothing.
        QStringList waiting;
        // Dequeuing and cancelling both take a waiting job out of the queue, but only cancelling
        // also asks it to stop: Job_2 under DequeueJob keeps its flag at false, Job_3 under
        // CancelJob has it set.
        QStringList stopAsked; // of the waiting jobs
    } const cases[] = {
        {"/Jobs/DequeueJob", Text, "Job_2", false, {"Job_3"}, {}},
        {"/Jobs/DequeueJob", Text, "Job_1", false, {"Job_2", "Job_3"}, {}},
        {"/Jobs/DequeueJob", Text, "Job_99", false, {"Job_2", "Job_3"}, {}},
        {"/Jobs/CancelJob", Text, "Job_1", true, {"Job_2", "Job_3"}, {}},
        {"/Jobs/CancelJob", Text, "Job_3", false, {"Job_2"}, {"Job_3"}},
        {"/Jobs/CancelJob", Text, "", false, {"Job_2", "Job_3"}, {}},
        {"/Jobs/CancelRunningJobs", Trigger, nullptr, true, {"Job_2", "Job_3"}, {}},
        {"/Jobs/DequeueAllJobs", Trigger, nullptr, false, {}, {}},
        {"/Jobs/CancelAllJobs", Trigger, nullptr, true, {}, {"Job_2", "Job_3"}},
        {"/Client/Quit", SwitchOn, nullptr, true, {}, {"Job_2", "Job_3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + (c.value ? c.value : ""));
        TearDown();
        SetUp();
        // Starts from off, so that switching it on is a real change.
        map->findProperty("/Client/Quit")->setState(StateValue::makeTwoStateValue("Off", "On", false));
        // A running job asked to stop ends and may be gone at once: only its shared parts are read.
        TestJob* running = enqueueHoldingJob();
        const auto runningStopAsked = running->stopAsked;
        QMap<QString, std::shared_ptr<std::atomic<bool>>> waiting;
        QMap<QString, QSharedPointer<JobEndBeacon>> beacons;
        for (const QString& name : {QStringLiteral("Job_2"), QStringLiteral("Job_3")}) {
            auto* job = new TestJob;
            waiting[name] = job->stopAsked;
            beacons[name] = controller->enqueueJob(job, name, QStringLiteral("Default"), true);
        }
        QSignalSpy started(controller.get(), &JobController::jobStarted);

        vey::refptr<Property> command = map->findProperty(c.path);
        if (c.write == Text)
            command->setState(StateValue::makeString(QByteArray(c.value)));
        else
            translatorCast<TwoStateTranslator>(command)->toggleOn();

        // No event is processed between the command and these checks, so the command has to act
        // within the write. For the same reason Job_1 is still listed as running even when it has
        // been asked to stop.
        EXPECT_EQ(runningStopAsked->load(), c.runningAsked);
        EXPECT_EQ(list("EnqueuedJobs"), c.waiting);
        EXPECT_EQ(list("AllJobs"), QStringList{"Job_1"} + c.waiting);
        EXPECT_EQ(list("RunningJobs"), QStringList{"Job_1"});
        for (const QString& name : waiting.keys()) {
            EXPECT_EQ(waiting[name]->load(), c.stopAsked.contains(name)) << name.toStdString();
            // A beacon stays pending as long as its job waits, and no longer than that.
            EXPECT_EQ(beacons[name]->isPending(), c.waiting.contains(name)) << name.toStdString();
        }
        EXPECT_EQ(started.count(), 0);
        if (c.write == Text) {
            EXPECT_EQ(text(c.path), QString()) << "the command reads empty again";
        } else if (c.write == Trigger) {
            EXPECT_FALSE(translatorCast<TwoStateTranslator>(command)->state()) << "the trigger is off again";
        }
        // A job that was not asked to stop would wait for its latch for ever, and the next
        // TearDown with it. One that was asked may already be destroyed, so its pointer is not
        // touched.
        if (!runningStopAsked->load())
            running->latch.open();
    }
}

TEST_F(ControllerTest, SpawnFakeJobsAddsOneToTenJobs)
{
    // Keeps the spawned jobs from ending, so that they can be counted and their nodes read.
    controller->jobQueue()->suspend();
    translatorCast<TwoStateTranslator>(map->findProperty("/Jobs/SpawnFakeJobs"))->toggleOn();
    const int spawned = list("AllJobs").size();
    EXPECT_GE(spawned, 1);
    EXPECT_LE(spawned, 10);
    for (const QString& name : list("AllJobs")) {
        const QString icon = text("/Jobs/" + name.toUtf8() + "/Icon");
        // RequestAbort can be used on the spawned jobs except for those with the ReimportMetadata
        // icon, where it is locked.
        EXPECT_EQ(
            translatorCast<TwoStateTranslator>(map->findProperty("/Jobs/" + name.toUtf8() + "/RequestAbort"))
                ->editable(),
            icon != QStringLiteral("ReimportMetadata"));
    }
    controller->jobQueue()->resume();
}

// Builds a node directly, for a job that is not enqueued. No worker thread takes part, so progress
// and status change only when the test reports them.
class MonitorNodeTest : public ControllerTest
{
protected:
    // Replaces the job along with the node. The number 7 is free, because the controller has given
    // out no names in these tests. A node from an earlier call has to be released first, as it
    // would hold the same paths.
    vey::refptr<JobMonitorNode> makeNode(bool interruptable)
    {
        job = JobPointer(new TestJob);
        return vey::makeRefcounted<JobMonitorNode>(job, QStringLiteral("Import"), QStringLiteral("Default"),
                                                   static_cast<StateNode*>(controller.get()), "Job_7", map,
                                                   interruptable);
    }
    JobPointer job;
};

TEST_F(MonitorNodeTest, ProgressIsShownAsPercent)
{
    auto node = makeNode(true);
    auto progress = translatorCast<NormalizedFloatTranslator>(map->findProperty("/Jobs/Job_7/Progress"));
    ASSERT_TRUE(progress);
    EXPECT_EQ(text("/Jobs/Job_7/Progress"), QStringLiteral("0.00%"));
    // A negative report means progress unknown: the display goes to 0.00% and the property is
    // locked until a usable value comes, here 0.25. Values above 1 are cut to it, so 1.7 shows
    // 100.00%.
    struct Case
    {
        float reported;
        const char* shown;
        bool editable;
    } const cases[] = {
        {0.5f, "50.00%", true},
        {-1.0f, "0.00%", false},
        {0.25f, "25.00%", true},
        {1.7f, "100.00%", true},
    };
    for (const Case& c : cases) {
        node->onJobProgress(job, c.reported);
        EXPECT_EQ(text("/Jobs/Job_7/Progress"), QString::fromLatin1(c.shown)) << c.reported;
        EXPECT_EQ(progress->editable(), c.editable) << c.reported;
    }
    node->onJobProgressMessage(job, QStringLiteral("3 remaining"));
    EXPECT_EQ(text("/Jobs/Job_7/ProgressMessage"), QStringLiteral("3 remaining"));
}

TEST_F(MonitorNodeTest, FailedStaysFailedAndRequestAbortReachesTheJob)
{
    auto node = makeNode(true);
    node->markRunning();
    node->markFailed();
    // A success reported late must not cover up the failure.
    node->markSucceeded();
    EXPECT_EQ(text("/Jobs/Job_7/Status"), QStringLiteral("Failed"));

    auto trigger = translatorCast<ActionTriggerTranslator>(map->findProperty("/Jobs/Job_7/RequestAbort"));
    ASSERT_TRUE(trigger);
    EXPECT_TRUE(trigger->editable());
    trigger->trigger();
    // The cast holds because makeNode puts a TestJob into the pointer.
    EXPECT_TRUE(static_cast<TestJob*>(job.data())->isStopRequested());

    // Frees the "Job_7" paths before the second node takes the same name.
    node.reset();
    auto locked = makeNode(false);
    EXPECT_FALSE(
        translatorCast<ActionTriggerTranslator>(map->findProperty("/Jobs/Job_7/RequestAbort"))->editable());
}

} // namespace

namespace {

using namespace jobtest;
using ThreadWeaver::JobPointer;

// Both ends are included: jobNames(71, 150) gives 80 names. With last below first the list is
// empty.
QStringList jobNames(int first, int last)
{
    QStringList names;
    for (int i = first; i <= last; ++i)
        names.append(QStringLiteral("Job_%1").arg(i));
    return names;
}

// Long lists are published once per turn of the main loop; they still show every waiting job in
// enqueue order, lose a job taken out from the middle, and list the job nodes under "/Jobs".
TEST_F(ControllerTest, LongListsFollowTheJobs)
{
    constexpr int Count = 150;
    controller->jobQueue()->suspend();
    for (int i = 0; i < Count; ++i)
        controller->enqueueJob(new TestJob, QStringLiteral("Waiting"));
    // Unlike the short lists above, which are read straight after the enqueue, this one needs a
    // turn of the main loop before it is complete.
    ASSERT_TRUE(waitUntil([this] { return list("EnqueuedJobs").size() == Count; }));
    EXPECT_EQ(list("EnqueuedJobs"), jobNames(1, Count));
    EXPECT_EQ(list("AllJobs"), jobNames(1, Count));
    auto children = toChildListTranslator(map->findProperty("/Jobs/children").get());
    ASSERT_TRUE(children);
    const QStringList listed = children->children();
    // The children of "/Jobs" include more than job nodes, for example the commands, so the place
    // of the jobs is looked up instead of being taken as 0.
    const int at = int(listed.indexOf(QStringLiteral("Job_70")));
    ASSERT_GE(at, 0);
    EXPECT_EQ(children->kindAt(at), QStringLiteral("Node"));
    // Job_70 has 69 jobs before it, so at - 69 is where Job_1 has to be. The 150 entries from
    // there must be the jobs without a gap.
    EXPECT_EQ(listed.mid(at - 69, Count), jobNames(1, Count));

    map->findProperty("/Jobs/DequeueJob")->setState(StateValue::makeString("Job_70"));
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").size() == Count - 1; }));
    // Taking out Job_70 leaves 69 + 80 = 149 names, with the order on both sides of the gap
    // unchanged.
    EXPECT_EQ(list("EnqueuedJobs"), jobNames(1, 69) + jobNames(71, Count));
    EXPECT_FALSE(children->hasChild(QStringLiteral("Job_70")));

    controller->jobQueue()->resume();
    ASSERT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); }));
    EXPECT_TRUE(list("EnqueuedJobs").isEmpty());
    EXPECT_TRUE(list("RunningJobs").isEmpty());
    // The child list has to shrink with the job lists, or a long session would keep the names of
    // nodes that no longer exist.
    EXPECT_FALSE(children->hasChild(QStringLiteral("Job_150")));
}

} // namespace
