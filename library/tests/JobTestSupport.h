#pragma once

// Fixtures of the job tests: a latch that job bodies wait on, a job whose body is a callable,
// a progress sink that records reports, and a controller over a fresh state map.

#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "library/jobs/Job.h"
#include "library/jobs/JobController.h"
#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"
#include "translators/StringListTranslator.h"

#include <ThreadWeaver/Queue>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace jobtest {

using qm25test::MessageCapture;
using qm25test::waitUntil;

// Opens once; waits end at the deadline so that a broken test fails instead of hanging.
class Latch
{
public:
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool isOpen() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    bool wait(std::chrono::milliseconds deadline = std::chrono::seconds(10)) const
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [this] { return m_open; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = false;
};

// Records the order of named events from any thread.
class EventLog
{
public:
    void add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
    }
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool contains(const std::string& event) const
    {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

// A job whose work is a callable. A stop request also opens the job's latch, so that a body
// waiting on it ends. A released job is deleted: tests that look at a job after it may have
// gone keep its shared parts (started, stopAsked).
class TestJob : public Job
{
public:
    using Body = std::function<void(TestJob& job, const ThreadWeaver::JobPointer& self)>;

    explicit TestJob(Body body = {}, int priority = 0) : m_body(std::move(body)), m_priority(priority) {}

    int priority() const override { return m_priority; }
    void requestAbort() override
    {
        Job::requestAbort();
        stopAsked->store(true);
        latch.open();
    }
    void setStatus(Status status) override { Job::setStatus(status); }

    // Waits for the latch; a job asked to stop ends Aborted.
    void waitForLatch()
    {
        latch.wait();
        if (isStopRequested())
            setStatus(Status_Aborted);
    }
    void fail(const QByteArray& error)
    {
        setErrorText(error);
        setStatus(Status_Failed);
    }
    void report(const ThreadWeaver::JobPointer& self, float progress) { reportProgress(self, progress); }
    DrivesInUseInterface* drives() const { return drivesInUse; }
    // The pointer the job ran under; weak, or the job would keep itself alive.
    ThreadWeaver::JobPointer runningAs() const { return self.toStrongRef(); }

    Latch latch;
    std::shared_ptr<Latch> started = std::make_shared<Latch>();
    std::shared_ptr<std::atomic<bool>> stopAsked = std::make_shared<std::atomic<bool>>(false);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*) override
    {
        this->self = self.toWeakRef();
        started->open();
        if (m_body)
            m_body(*this, self);
    }

private:
    Body m_body;
    int m_priority;
    QWeakPointer<ThreadWeaver::JobInterface> self;
};

// Keeps every report made to it.
class ProgressRecorder : public ThreadWeaver::ProgressInterface
{
public:
    struct Report
    {
        ThreadWeaver::JobInterface* job;
        float progress;
    };
    void setProgress(const ThreadWeaver::JobPointer& job, float progress) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_reports.push_back({job.data(), progress});
    }
    void setProgressMessage(const ThreadWeaver::JobPointer&, const QString& message) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.push_back(message);
    }
    std::vector<Report> reports() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reports;
    }
    QStringList messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Report> m_reports;
    QStringList m_messages;
};

class ControllerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { registerMappingTranslators(); }

    void SetUp() override { controller = vey::makeRefcounted<JobController>(map); }
    void TearDown() override
    {
        if (!controller)
            return;
        controller->cancelAllJobs();
        EXPECT_TRUE(waitUntil([this] { return list("AllJobs").isEmpty(); })) << "jobs left behind";
        controller.reset();
    }

    QStringList list(const char* name) const
    {
        auto translator =
            translatorCast<StringListTranslator>(map->findProperty(QByteArray("/Jobs/") + name));
        return translator ? translator->entries() : QStringList{QStringLiteral("<no list>")};
    }
    // A pinned path reads the property it led to when pinned.
    QString text(const QByteArray& path) const
    {
        const auto found = pinned.find(path);
        vey::refptr<Property> property = found != pinned.end() ? found->second : map->findProperty(path);
        vey::refptr<Translator> translator = translatorOf(property.get());
        return translator ? translator->string() : QStringLiteral("<no translator>");
    }
    // A finished job's node takes its paths out of the map: a test that looks at its last
    // status and progress keeps them from the start.
    void pin(const char* job)
    {
        for (const char* name : {"/Status", "/Progress"}) {
            const QByteArray path = QByteArray("/Jobs/") + job + name;
            pinned[path] = map->findProperty(path);
        }
    }
    QString status(const char* job) const { return text(QByteArray("/Jobs/") + job + "/Status"); }

    // Enqueues a job that blocks all others and waits on its latch: later jobs wait.
    TestJob* enqueueHoldingJob()
    {
        auto* holder = new TestJob([](TestJob& job, const ThreadWeaver::JobPointer&) { job.waitForLatch(); });
        holdingBeacon =
            controller->enqueueJob(holder, QStringLiteral("Holder"), QStringLiteral("Default"), true, true);
        EXPECT_TRUE(holder->started->wait());
        EXPECT_TRUE(waitUntil([this] { return list("RunningJobs").contains(QStringLiteral("Job_1")); }));
        return holder;
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    std::map<QByteArray, vey::refptr<Property>> pinned;
    vey::refptr<JobController> controller;
    QSharedPointer<JobEndBeacon> holdingBeacon;
};

// The node ("/Jobs/Job_<n>/") of the newest job shown under that name, or empty. Job numbers
// depend on what the library queued at start, so tests find their jobs by name.
inline QString jobNodeNamed(StateMap& map, const QString& name)
{
    QString found;
    for (int job = 1; job < 100; ++job) {
        const QString node = QStringLiteral("/Jobs/Job_%1/").arg(job);
        const QByteArray path = (node + QStringLiteral("Name")).toUtf8();
        if (!map.hasProperty(path))
            continue;
        const vey::refptr<Translator> translator = translatorOf(map.findProperty(path).get());
        if (translator && translator->string() == name)
            found = node;
    }
    return found;
}

} // namespace jobtest
