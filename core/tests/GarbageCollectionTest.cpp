// Collector cases beyond CollectorTest.cpp: the shut-down deletion rule for QObjects
// and weak locks racing the final destruction (the race that
// made WeakRef::lock take the block's mutex and refuse a count of 0). Each test
// creates and destroys its own collector instance.

#include "core/tests/TestSupport.h"

#include "core/refcount/GarbageCollection.h"
#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QThread>

#include <gmock/gmock.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using qm25test::steadyNs;
using qm25test::waitUntil;

namespace {

// Where and when probes die.
struct DeathLog
{
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> count{0};
    int64_t lastNs = 0;
    QString threadName;
    std::thread::id threadId;
    QThread* qthread = nullptr;

    void record(int id)
    {
        std::lock_guard<std::mutex> g(mutex);
        order.push_back(id);
        lastNs = steadyNs();
        threadName = QThread::currentThread()->objectName();
        threadId = std::this_thread::get_id();
        qthread = QThread::currentThread();
        count.fetch_add(1);
    }
};

struct Probe : vey::refcounted
{
    Probe(DeathLog* log, int id = 0) : log(log), id(id) {}
    ~Probe() override { log->record(id); }
    DeathLog* log;
    int id;
    std::atomic<int> touched{0};
};

struct QProbe : QObject, vey::refcounted
{
    explicit QProbe(DeathLog* log) : log(log) {}
    ~QProbe() override { log->record(0); }
    DeathLog* log;
};

class CollectorLifetime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(vey::GarbageCollection::instance(), nullptr);
        gc = std::make_unique<vey::GarbageCollection>();
        ASSERT_EQ(vey::GarbageCollection::instance(), gc.get());
    }
    void TearDown() override
    {
        gc.reset();
        EXPECT_EQ(vey::GarbageCollection::instance(), nullptr);
    }
    std::unique_ptr<vey::GarbageCollection> gc;
};

TEST_F(CollectorLifetime, AfterShutdownAMainThreadQObjectIsDeletedDirectlyAndAWorkerOneLater)
{
    QThread worker;
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return worker.isRunning(); }, 10s));
    gc->shutdown();

    struct Case
    {
        bool onWorker;
        bool deletedOnReleaser;
    };
    for (const Case& c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.onWorker ? "QObject of a worker" : "QObject of the main thread");
        DeathLog log;
        auto p = vey::makeRefcounted<QProbe>(&log);
        if (c.onWorker)
            p->moveToThread(&worker);
        QThread* releaser = nullptr;
        std::thread t([&] {
            releaser = QThread::currentThread();
            p.reset();
        });
        t.join();
        ASSERT_TRUE(waitUntil([&] { return log.count.load() == 1; }, 10s));
        std::lock_guard<std::mutex> g(log.mutex);
        EXPECT_EQ(log.qthread, c.deletedOnReleaser ? releaser : &worker);
    }
    worker.quit();
    worker.wait();
}

// A pass that finds the collector stopping (a shut-down that interrupted its wait) ends by the
// shut-down's rule: a QObject of the main thread goes at once, where a deferred delete would wait
// for a main loop that has ended, and the object would outlive the program.
TEST(CollectorShutDown, APassThatFindsTheCollectorStoppingDeletesAMainThreadQObjectAtOnce)
{
    struct Collector : vey::GarbageCollection
    {
        using vey::GarbageCollection::requestStop;
    };
    ASSERT_EQ(vey::GarbageCollection::instance(), nullptr);
    Collector collector;
    DeathLog log;
    auto probe = vey::makeRefcounted<QProbe>(&log);
    probe.reset();
    collector.requestStop();
    std::thread pass([&] { collector.processPending(true); });
    pass.join();
    EXPECT_EQ(log.count.load(), 1);
}

TEST_F(CollectorLifetime, WeakLocksRaceTheFinalDestructionOfTakenUpObjects)
{
    // Taken up, then released down to the collector's reference: the pass destroys
    // the object with its alive flag still set while other threads lock() it.
    ASSERT_EQ(gc->start(vey::Thread::KeepPriority), 0);
    DeathLog log;
    constexpr int N = 200;
    std::vector<vey::WeakRef<Probe>> weaks;
    for (int i = 0; i < N; ++i) {
        auto p = vey::makeRefcounted<Probe>(&log, i);
        weaks.emplace_back(p);
        Probe* raw = p.get();
        p.reset();
        vey::refptr<Probe> again(raw);
        again.reset(); // not last: the collector still holds one
    }
    std::atomic<bool> stop{false};
    std::atomic<long> locked{0};
    std::vector<std::thread> lockers;
    for (int t = 0; t < 4; ++t) {
        lockers.emplace_back([&] {
            while (!stop.load()) {
                for (auto& w : weaks) {
                    if (auto r = w.lock()) {
                        r->touched.fetch_add(1);
                        locked.fetch_add(1);
                    }
                }
            }
        });
    }
    // Every object dies exactly once, whether or not a locker held it last.
    const bool allDestroyed = waitUntil([&] { return log.count.load() == N; }, 10s);
    stop = true;
    for (auto& t : lockers)
        t.join();
    EXPECT_TRUE(waitUntil([&] { return log.count.load() == N; }, 10s));
    EXPECT_TRUE(allDestroyed || log.count.load() == N);
    EXPECT_GT(locked.load(), 0);
    for (auto& w : weaks)
        EXPECT_FALSE(w.lock());
}

} // namespace
