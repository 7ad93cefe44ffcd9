// The hop of a call to its object's thread: order, what the queued call keeps alive and what
// happens when the object dies before the queue runs.

#include "core/tests/TestSupport.h"

#include "core/refcount/Refcounted.h"
#include "core/thread/ThreadHop.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qm25test::waitUntil;

// Reports its destruction through a counter that outlives it. The counter is atomic because the
// last reference may be dropped on either thread.
struct Counted : vey::refcounted
{
    explicit Counted(std::atomic<int>* destroyed) : destroyed(destroyed) {}
    ~Counted() override { destroyed->fetch_add(1); }
    std::atomic<int>* destroyed;
};

// Joins before it returns, so locals captured by reference stay valid and the calls are already
// queued, yet none has run: the object's thread was blocked in join() meanwhile.
template <class Work> void fromOtherThread(Work work)
{
    std::thread other(work);
    other.join();
}

TEST(ThreadHop, OnTheObjectsThreadNothingIsQueued)
{
    QObject context;
    int runs = 0;
    // False tells the caller that it is already on the right thread; the work was neither run nor
    // queued.
    EXPECT_FALSE(hopToThreadOf(&context, [&runs] { ++runs; }));
    std::atomic<int> destroyed{0};
    const auto counted = vey::makeRefcounted<Counted>(&destroyed);
    Counted* seen = nullptr;
    EXPECT_FALSE(hopToThreadOf(&context, counted.get(), [&seen](Counted* held) { seen = held; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(seen, nullptr);
    // One reference is the test's own, so the refused hop left none behind.
    EXPECT_EQ(counted->refCount(), 1);
}

TEST(ThreadHop, CallsFromAnotherThreadRunOnTheObjectsThreadInCallOrder)
{
    QObject context;
    std::vector<int> order;
    std::vector<QThread*> ranOn;
    bool hopped = true;
    fromOtherThread([&] {
        // The hop stands left of "&& hopped", so a refused call can't short-circuit the later
        // ones.
        for (int call = 0; call < 3; ++call)
            hopped = hopToThreadOf(&context,
                                   [&order, &ranOn, call] {
                                       // No lock is needed: both vectors are filled and read on
                                       // the context's thread only.
                                       order.push_back(call);
                                       ranOn.push_back(QThread::currentThread());
                                   }) &&
                     hopped;
    });
    EXPECT_TRUE(hopped);
    ASSERT_TRUE(waitUntil([&order] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    for (QThread* thread : ranOn)
        EXPECT_EQ(thread, context.thread());
}

TEST(ThreadHop, QueuedHandlerHoldsItsArgumentUntilItRan)
{
    QObject context;
    std::atomic<int> destroyed{0};
    Counted* seen = nullptr;
    int destroyedWhenSeen = -1;
    fromOtherThread([&] {
        auto counted = vey::makeRefcounted<Counted>(&destroyed);
        EXPECT_TRUE(hopToThreadOf(&context, counted.get(), [&](Counted* held) {
            seen = held;
            destroyedWhenSeen = destroyed.load();
        }));
    });
    // The caller's reference is gone; only the queued call keeps the argument.
    EXPECT_EQ(destroyed.load(), 0);
    ASSERT_TRUE(waitUntil([&seen] { return seen != nullptr; }));
    EXPECT_EQ(destroyedWhenSeen, 0);
    // The condition is tested again only after processEvents() has returned, and by then the
    // delivered call and its reference are gone.
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(ThreadHop, QueuedCallIsDroppedWithItsObject)
{
    auto context = std::make_unique<QObject>();
    std::atomic<int> destroyed{0};
    int runs = 0;
    fromOtherThread([&] {
        auto counted = vey::makeRefcounted<Counted>(&destroyed);
        hopToThreadOf(context.get(), [&runs] { ++runs; });
        hopToThreadOf(context.get(), counted.get(), [&runs](Counted*) { ++runs; });
        runOnThreadOf(context.get(), [&runs] { ++runs; });
    });
    // Destroyed on its own thread before events are processed, so the three calls are still
    // pending, and Qt discards the posted events of a dying object.
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    // What the dropped call held is released with it.
    EXPECT_EQ(destroyed.load(), 1);
}

} // namespace
