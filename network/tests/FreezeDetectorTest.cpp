/*
 * Checks the freeze detector, which watches probes and reports those that stay silent for longer
 * than their timeout. The fixture calls the checker's interval by hand and collects the reports,
 * so a minute of silence passes without waiting. The other tests cover the probe factories, probes
 * that outlive their thread or their pool tasks, and the default handler, which ends the process.
 */
#include "core/tests/TestSupport.h"

#include "core/thread/HandOver.h"
#include "network/freeze/veyFreezeDetector.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace veyFreezeDetector;

namespace {

// A checker driven by hand on the test thread; the controller only lends its handler.
class FreezeCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Replaces the default handler, which would terminate the test program at the first
        // report.
        Controller::instance()->freezeHandler = [this](const std::list<ProbePtr>& frozen) {
            QStringList names;
            for (const ProbePtr& p : frozen)
                names << p->objectName();
            reports.push_back(names);
        };
    }
    // The controller is one shared instance, and the handler above captures this fixture, so it
    // must not stay behind after the test.
    void TearDown() override { Controller::instance()->freezeHandler = &Controller::defaultFreezeHandler; }

    ProbePtr probe(const QString& name)
    {
        ProbePtr p = std::make_shared<Probe>(ProbeTimeoutMs);
        p->setObjectName(name);
        // The caller has to keep the returned pointer: the checker drops a probe once its owner
        // lets go.
        checker.addProbe(p);
        return p;
    }
    void checks(int n)
    {
        for (int i = 0; i < n; ++i)
            checker.onCheckInterval();
    }

    FreezeChecker checker{Controller::instance()};
    std::vector<QStringList> reports;
};

TEST_F(FreezeCheck, SilenceMustExceedTheTimeout)
{
    ProbePtr silent = probe(QStringLiteral("Silent"));
    // The first check does not count as silence and each later one adds 1000 ms, so 61 checks make
    // exactly 60000. The 62nd goes past the timeout and reports.
    checks(1 + 60);
    EXPECT_TRUE(reports.empty()) << "60000 ms of silence is not yet a freeze";
    checks(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], QStringList{QStringLiteral("Silent")});
    checks(1);
    EXPECT_EQ(reports.size(), 2u) << "reported again while it stays frozen";
    silent->ping();
    checks(1);
    EXPECT_EQ(reports.size(), 2u) << "normal again once it moves";
}

TEST_F(FreezeCheck, PingedProbesStayQuietAndReleasedProbesLeave)
{
    ProbePtr a = probe(QStringLiteral("A"));
    ProbePtr gone = probe(QStringLiteral("Gone"));
    ProbePtr b = probe(QStringLiteral("B"));
    ProbePtr alive = probe(QStringLiteral("Alive"));
    gone.reset();
    // 70 checks are enough, as silent probes are reported from the 62nd on. Alive is pinged before
    // each check and so stays off the list.
    for (int i = 0; i < 70; ++i) {
        alive->ping();
        checks(1);
    }
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}))
        << "one call lists every frozen probe in order of addition";
}

TEST(FreezeDetector, FactoriesNameAndRegisterTheirProbes)
{
    Controller* controller = Controller::instance();
    EXPECT_EQ(controller, Controller::instance());
    EXPECT_EQ(controller->checkerThread()->objectName(), QStringLiteral("Freeze Checker Thread"));
    qm25test::MessageCapture log;
    ProbePtr main = createBasicProbe(controller, QStringLiteral("Main"));
    EXPECT_EQ(main->objectName(), QStringLiteral("Main_probe"));
    EXPECT_EQ(main->timeout, 60000);
    EXPECT_EQ(createCounterProbe(controller, QStringLiteral("Audio"))->objectName(),
              QStringLiteral("Audio_probe"));
}

// The watched thread ends while a report still holds its probe; the last owner lets it go
// on another thread, which must not find its timer still running.
TEST(FreezeDetector, AProbeOutlivingItsThreadIsReleasedElsewhereWithoutComplaint)
{
    qm25test::MessageCapture log;
    ProbePtr held;
    QThread watched;
    // Without a context object the lambda runs on the thread that emits started, so the probe and
    // its timer belong to watched.
    QObject::connect(&watched, &QThread::started, [&] {
        held = std::make_shared<TimerProbe>(ProbeTimeoutMs);
        // Read here after QThread::wait, an order the thread checker cannot see.
        vey::handOverGiven(&held);
        watched.quit();
    });
    watched.start();
    ASSERT_TRUE(watched.wait(qm25test::stageDeadline(std::chrono::seconds(5)).count()));
    vey::handOverTaken(&held);
    ASSERT_TRUE(held);
    // The last reference goes here, on the test thread, after watched has ended.
    held.reset();
    EXPECT_EQ(log.count(QStringLiteral("Timers cannot be stopped")), 0)
        << ::testing::PrintToString(log.messages());
}

TEST(FreezeDetector, PoolProbeQueuesAtMostOneTaskPerThreadAndOutlivesNothing)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore release;
    // Occupies the pool's one thread, so ping tasks can only queue.
    pool.start([&] { release.acquire(); });

    auto probe = std::make_shared<ThreadPoolProbe>(ProbeTimeoutMs, &pool);
    // A direct call runs on this thread at once. Of five triggers one queues a task, as the pool
    // has one thread.
    for (int i = 0; i < 5; ++i)
        QMetaObject::invokeMethod(probe.get(), "onTriggerPing", Qt::DirectConnection);
    EXPECT_EQ(probe->pendingTasks.load(), 1) << "a blocked pool does not pile up ping tasks";
    EXPECT_EQ(probe->pingCount.load(), 0);

    release.release();
    ASSERT_TRUE(qm25test::waitUntil([&] { return probe->pingCount.load() == 1; }));
    // Read without waiting, so the task has to lower pendingTasks before it raises pingCount.
    EXPECT_EQ(probe->pendingTasks.load(), 0);

    // Tasks queued behind a blocked thread find their probe gone and do nothing.
    pool.start([&] { release.acquire(); });
    QMetaObject::invokeMethod(probe.get(), "onTriggerPing", Qt::DirectConnection);
    // The task is still queued here, so it must not rely on the probe being alive when it runs.
    probe.reset();
    release.release();
    EXPECT_TRUE(pool.waitForDone(5000));
}

} // namespace

TEST(FreezeDetectorDeathTest, DefaultHandlerListsTheFrozenProbesAndTerminates)
{
    // The threadsafe style starts the test program afresh for the child, because forking a process
    // with running threads can leave locks held.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto network = std::make_shared<Probe>(ProbeTimeoutMs);
    network->setObjectName("Network_probe");
    auto load = std::make_shared<Probe>(ProbeTimeoutMs);
    load->setObjectName("File load_probe");
    // The pattern also fixes the order: probes are listed as they were passed in.
    EXPECT_DEATH(
        Controller::defaultFreezeHandler({network, load}),
        "2 probes have frozen:.*\\* \"Network_probe\".*\\* \"File load_probe\".*Terminating application");
}
