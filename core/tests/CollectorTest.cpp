// The collector's lifetime table (pending, taken up, shut-down
// mode, QObject of a running thread), its priority raise and its thread.
// Every test makes and destroys its own collector instance.

#include "core/tests/TestSupport.h"

#include "core/refcount/GarbageCollection.h"
#include "core/refcount/Refcounted.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <boost/thread/exceptions.hpp>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using qm25test::waitUntil;

// What a destructor saw: when, on which thread.
struct Death
{
    std::atomic<bool> done{false};
    Clock::time_point at;
    QString threadName;
    std::thread::id thread;
    QThread* qthread = nullptr;

    void record()
    {
        at = Clock::now();
        threadName = QThread::currentThread()->objectName();
        thread = std::this_thread::get_id();
        qthread = QThread::currentThread();
        // Stored last: a test thread that has read true here may then read the plain fields above,
        // which were written before it.
        done.store(true);
    }
};

// Holds the Death by reference, so that must outlive the probe, whose destructor may run later on
// the collector's thread.
struct Probe : vey::refcounted
{
    explicit Probe(Death& death) : death(death) {}
    ~Probe() override { death.record(); }
    Death& death;
};

// Being a QObject as well, it belongs to a thread, and that thread decides where the object may be
// deleted.
struct QObjectProbe : QObject, vey::refcounted
{
    explicit QObjectProbe(Death& death) : death(death) {}
    ~QObjectProbe() override { death.record(); }
    Death& death;
};

// Reads the flag behind weak references: 1 while the object has an owner, 0 while it is pending.
// The object must still exist, so call this only while something is known to hold it.
int32_t aliveFlag(vey::refcounted* o)
{
    return o->weakBlock()->alive.load();
}

TEST(Collector, LastReleaseLeavesThePendingObjectToTheGarbageThread)
{
    vey::GarbageCollection collector;
    ASSERT_EQ(vey::GarbageCollection::instance(), &collector);

    Death death;
    auto owner = vey::makeRefcounted<Probe>(death);
    vey::WeakRef<Probe> weak = owner;
    // A weak reference through the interface base has to expire together with the typed one.
    vey::WeakRef<vey::Irefcounted> weakBase(owner.get());
    Probe* raw = owner.get();
    // Taken before the reset, so the measured delay cannot come out shorter than the real one.
    const auto released = Clock::now();
    owner.reset();

    // Pending: held by the collector alone, gone for weak references. (The
    // thread starts only after these reads of a pending object.)
    EXPECT_EQ(raw->refCount(), 1);
    EXPECT_EQ(aliveFlag(raw), 0);
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(weakBase.lock());
    EXPECT_EQ(collector.pendingCount(), 1);
    collector.start(vey::Thread::KeepPriority);

    ASSERT_TRUE(waitUntil([&] { return death.done.load(); }));
    // One millisecond below the nominal delay leaves room for rounding.
    EXPECT_GE(death.at - released, 99ms); // at least ~100 ms after the release
    EXPECT_EQ(death.threadName, QStringLiteral("Garbage"));
    EXPECT_NE(death.thread, std::this_thread::get_id());
    EXPECT_FALSE(weak.lock());
}

TEST(Collector, ObjectTakenUpWithinTheDelaySurvivesAndIsHandedOverAgain)
{
    vey::GarbageCollection collector;
    collector.start(vey::Thread::KeepPriority);

    Death death;
    auto owner = vey::makeRefcounted<Probe>(death);
    vey::WeakRef<Probe> weak = owner;
    Probe* raw = owner.get();
    owner.reset();
    // Works only because the collector keeps a released object for about 100 ms; after that raw
    // would dangle.
    vey::refptr<Probe> again(raw); // still reachable through a raw pointer
    EXPECT_EQ(aliveFlag(raw), 1);
    // One reference belongs to again, the other is still the collector's.
    EXPECT_EQ(raw->refCount(), 2);
    EXPECT_EQ(weak.lock(), again);

    // The pass drops only the collector's reference.
    ASSERT_TRUE(waitUntil([&] { return collector.pendingCount() == 0; }));
    EXPECT_FALSE(death.done.load());
    EXPECT_EQ(raw->refCount(), 1);

    again.reset();
    // The object is queued anew, as on its first release; being taken up once does not exempt it
    // from the delay.
    EXPECT_EQ(collector.pendingCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return death.done.load(); }));
    EXPECT_EQ(death.threadName, QStringLiteral("Garbage"));
}

TEST(Collector, BurstIsDestroyedInReleaseOrder)
{
    vey::GarbageCollection collector;
    collector.start(vey::Thread::KeepPriority);

    std::mutex mutex;
    std::vector<int> order;
    struct Numbered : vey::refcounted
    {
        Numbered(int n, std::mutex& m, std::vector<int>& order) : n(n), m(m), order(order) {}
        ~Numbered() override
        {
            // Destructors run on the collector's thread while the test polls the vector, so both
            // sides take the mutex.
            std::lock_guard<std::mutex> lock(m);
            order.push_back(n);
        }
        int n;
        std::mutex& m;
        std::vector<int>& order;
    };
    std::vector<vey::refptr<Numbered>> objects;
    std::vector<int> expected;
    for (int i = 0; i < 50; ++i) {
        objects.push_back(vey::makeRefcounted<Numbered>(i, mutex, order));
        expected.push_back(i);
    }
    // Released by rising index, so the destructors have to report 0 to 49 in that order.
    for (auto& o : objects)
        o.reset();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == expected.size();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, expected);
}

TEST(Collector, HundredAndSecondPendingEntryRaisesTheLevelUntilTheNextPass)
{
    vey::GarbageCollection collector; // not started: entries stay queued
    std::vector<std::unique_ptr<Death>> deaths;
    std::vector<vey::refptr<Probe>> objects;
    for (int i = 0; i < 102; ++i) {
        // Each Death is allocated on its own because the probes keep references to it, which a
        // growing vector of plain values would break.
        deaths.push_back(std::make_unique<Death>());
        objects.push_back(vey::makeRefcounted<Probe>(*deaths.back()));
    }
    for (int i = 0; i < 101; ++i)
        objects[i].reset();
    // 101 pending entries still leave the level at 0; the release below makes 102 and raises it.
    EXPECT_EQ(collector.pendingCount(), 101);
    EXPECT_EQ(collector.priority(), 0);
    objects[101].reset();
    EXPECT_EQ(collector.priority(), vey::GarbageCollection::BoostedLevel);

    // With no collector thread started, the pass runs here on the test's thread. The result tells
    // whether there was work: true for the 102 entries, false for the second call on the empty
    // queue.
    EXPECT_TRUE(collector.processPending(false));
    EXPECT_EQ(collector.priority(), 0);
    EXPECT_EQ(collector.pendingCount(), 0);
    for (auto& d : deaths)
        EXPECT_TRUE(d->done.load());
    EXPECT_FALSE(collector.processPending(false));
}

TEST(Collector, AfterShutdownTheReleasingThreadDestroysAtOnce)
{
    vey::GarbageCollection collector;
    collector.start(vey::Thread::KeepPriority);
    Death pendingDeath;
    auto pending = vey::makeRefcounted<Probe>(pendingDeath);
    pending.reset();

    // Returns only when the queue is drained, so the pending object can be checked without
    // waitUntil.
    collector.shutdown();
    EXPECT_TRUE(collector.isShutDown());
    EXPECT_TRUE(pendingDeath.done.load()); // drained without waiting
    collector.shutdown();                  // a second call only drains

    Death plain, mainThreadQObject;
    auto object = vey::makeRefcounted<Probe>(plain);
    auto qobject = vey::makeRefcounted<QObjectProbe>(mainThreadQObject);
    // A thread of its own makes the recorded ids meaningful: they tell destruction by the
    // releasing thread from destruction by the main or the collector's thread.
    std::thread releaser([&] {
        object.reset();
        // Read straight after the reset, without waiting, since the destructor has to run inside
        // the release.
        EXPECT_TRUE(plain.done.load());
        // Lives in the main thread, whose event loop no longer runs: deleted
        // directly on the releasing thread.
        qobject.reset();
        EXPECT_TRUE(mainThreadQObject.done.load());
    });
    // Fetched before the join, because a joined std::thread no longer has an id.
    const auto releaserId = releaser.get_id();
    releaser.join();
    EXPECT_EQ(plain.thread, releaserId);
    EXPECT_EQ(mainThreadQObject.thread, releaserId);
}

TEST(Collector, QObjectOfAnotherRunningThreadIsDeletedLaterThere)
{
    QThread worker;
    worker.start();
    ASSERT_TRUE(waitUntil([&] { return worker.isRunning(); }));

    // The object has to die on its own thread in both modes, whether the collector takes the last
    // reference or the release handles it directly.
    for (bool shutDown : {false, true}) {
        SCOPED_TRACE(shutDown ? "shut down" : "running");
        vey::GarbageCollection collector;
        collector.start(vey::Thread::KeepPriority);
        if (shutDown)
            collector.shutdown();
        Death death;
        auto object = vey::makeRefcounted<QObjectProbe>(death);
        // A QObject can only be moved away by the thread it lives in, so this happens here, before
        // the last reference goes.
        object->moveToThread(&worker);
        object.reset();
        ASSERT_TRUE(waitUntil([&] { return death.done.load(); }));
        EXPECT_EQ(death.qthread, &worker);
    }
    // The worker's event loop carries out the deferred deletions, so it is stopped only after both
    // rounds. The wait is needed because a QThread must not be destroyed while it runs.
    worker.quit();
    worker.wait();
}

TEST(Collector, ShutdownOnTheCollectorThreadThrows)
{
    vey::GarbageCollection collector;
    collector.start(vey::Thread::KeepPriority);

    int code = 0;
    std::string what;
    std::atomic<bool> done{false};
    // Its destructor runs on the collector's thread, which is how the test gets shutdown() called
    // from there. The exception is caught inside, as one leaving a destructor would end the
    // program.
    struct Capture : vey::refcounted
    {
        Capture(int& code, std::string& what, std::atomic<bool>& done) : code(code), what(what), done(done) {}
        ~Capture() override
        {
            try {
                vey::GarbageCollection::instance()->shutdown();
            } catch (const boost::thread_resource_error& e) {
                code = e.code().value();
                what = e.what();
            }
            // Set whether or not shutdown() threw, so a missing exception shows as wrong values
            // below instead of a timeout. It comes after code and what, which the test reads once
            // it sees true.
            done.store(true);
        }
        int& code;
        std::string& what;
        std::atomic<bool>& done;
    };
    // The temporary is the only owner, so this reset hands the object to the collector at once.
    vey::makeRefcounted<Capture>(code, what, done).reset();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_EQ(code, 35);
    EXPECT_THAT(what, testing::HasSubstr("boost thread: trying joining itself"));
}

TEST(Collector, DestructorDrainsAndLeavesNoInstance)
{
    Death death;
    {
        // The inner scope ends the collector's life before the checks that follow it.
        vey::GarbageCollection collector; // never started
        auto object = vey::makeRefcounted<Probe>(death);
        object.reset();
        // Still queued, as there is no thread to destroy it; the collector's destructor has to do
        // that.
        EXPECT_FALSE(death.done.load());
    }
    EXPECT_TRUE(death.done.load());
    EXPECT_EQ(vey::GarbageCollection::instance(), nullptr);

    // No collector any more: destroyed at once, on this thread.
    Death late;
    vey::makeRefcounted<Probe>(late).reset();
    EXPECT_TRUE(late.done.load());
    EXPECT_EQ(late.thread, std::this_thread::get_id());
}

TEST(Collector, ConcurrentAcquireReleaseAndWeakLocks)
{
    vey::GarbageCollection collector;
    collector.start(vey::Thread::KeepPriority);

    std::atomic<int> destroyed{0};
    struct Counted : vey::refcounted
    {
        explicit Counted(std::atomic<int>& d) : d(d) {}
        ~Counted() override { d.fetch_add(1); }
        std::atomic<int>& d;
    };
    auto shared = vey::makeRefcounted<Counted>(destroyed);
    vey::WeakRef<Counted> weakShared = shared;
    constexpr int threads = 8, perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                // All workers copy the same refptr, but none changes it; only the count behind it
                // is modified concurrently.
                vey::refptr<Counted> a = shared;
                vey::refptr<Counted> b = weakShared.lock();
                auto own = vey::makeRefcounted<Counted>(destroyed);
                vey::WeakRef<Counted> weakOwn = own;
                own.reset();
                EXPECT_FALSE(weakOwn.lock()); // pending: gone for weak references
            }
        });
    }
    for (auto& w : workers)
        w.join();
    // The workers' copies ended with their loops, so a higher or lower count would mean an
    // unbalanced acquire or release.
    EXPECT_EQ(shared->refCount(), 1);
    shared.reset();
    // 8 threads with 2000 objects each, plus the shared one, make 16001 destructor calls.
    ASSERT_TRUE(waitUntil([&] { return destroyed.load() == threads * perThread + 1; }, 10s));
    // The pass lowers the pending count after its destructors have run.
    EXPECT_TRUE(waitUntil([&] { return collector.pendingCount() == 0; }, 10s));
    EXPECT_EQ(collector.pendingCount(), 0);
}

} // namespace
