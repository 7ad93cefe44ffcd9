#include "QFFramework/Utilities/Threading/ThreadPool.h"
#include "QFFramework/Utilities/Threading/Event.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace QF;

// Records its tag; the gate holds the first item so that the others queue.
class TaggedWorker : public LThreadWorker
{
public:
    TaggedWorker(int tag, std::vector<int>* order, std::mutex* mutex, LEvent* gate = nullptr,
                 LEvent* entered = nullptr)
        : mTag(tag), mOrder(order), mMutex(mutex), mGate(gate), mEntered(entered)
    {
    }
    int32_t Run(const RCPtr<LRefCountedObject>&) override
    {
        if (mEntered)
            mEntered->Signal();
        if (mGate)
            mGate->Wait(kWaitForever);
        std::lock_guard<std::mutex> lock(*mMutex);
        mOrder->push_back(mTag);
        return 0;
    }

private:
    int mTag;
    std::vector<int>* mOrder;
    std::mutex* mMutex;
    LEvent* mGate;
    LEvent* mEntered;
};

TEST(ThreadPool, OneThreadRunsHigherPrioritiesFirstAndEqualOnesInOrder)
{
    std::vector<int> order;
    std::mutex mutex;
    RCPtr<LEvent> gate(new LEvent(false));
    RCPtr<LEvent> done(new LEvent(false));
    {
        RCPtr<LThreadPool> pool(new LThreadPool(1, 7));
        pool->QueueWork(RCPtr<LThreadWorker>(new TaggedWorker(0, &order, &mutex, gate.Get())), nullptr, 5);
        while (pool->GetQueuedCount() != 0) // the first item has started
            std::this_thread::yield();
        pool->QueueWork(RCPtr<LThreadWorker>(new TaggedWorker(1, &order, &mutex)), nullptr, 5);
        pool->QueueWork(RCPtr<LThreadWorker>(new TaggedWorker(2, &order, &mutex)), nullptr, 7);
        pool->QueueWork(RCPtr<LThreadWorker>(new TaggedWorker(3, &order, &mutex)), nullptr, 5);
        pool->QueueWork(RCPtr<LThreadWorker>(new TaggedWorker(4, &order, &mutex, done.Get())), nullptr, 0);
        EXPECT_EQ(pool->GetQueuedCount(), 4);
        gate->Signal();
        done->Signal();
        // Every item has run before the pool goes: a stop drops a hand-over
        // that its worker has not yet taken up.
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (order.size() == 5)
                    break;
            }
            std::this_thread::yield();
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3, 4}));
}

TEST(ThreadPool, TheQueueThreaderAndTheWorkersAreNamed)
{
    std::vector<int> order;
    std::mutex mutex;
    RCPtr<LThreadPool> pool(new LThreadPool(2, 7));
    EXPECT_EQ(pool->GetQueueThreaderName(), String("LThreadPool::mQueueThreader"));
    RCPtr<LThreadWorker> worker(new TaggedWorker(0, &order, &mutex));
    EXPECT_EQ(pool->TryStartWork(worker, nullptr, 5), 0);
    EXPECT_EQ(pool->GetWorkerName(0), worker->ToString()) << "named after the last worker it was given";
    pool->Stop();
    EXPECT_EQ(pool->TryStartWork(worker, nullptr, 5), -1);
}

TEST(ThreadPool, AfterStopWorkIsDroppedUnrun)
{
    std::vector<int> order;
    std::mutex mutex;
    RCPtr<LEvent> gate(new LEvent(false));
    RCPtr<LThreadPool> pool(new LThreadPool(1, 7));
    RCPtr<LThreadWorker> held(new TaggedWorker(9, &order, &mutex));
    // A run that has begun ends; a trigger its thread has not yet taken up
    // would be dropped by the stop.
    RCPtr<LEvent> entered(new LEvent(true));
    pool->QueueWork(RCPtr<LThreadWorker>(new TaggedWorker(0, &order, &mutex, gate.Get(), entered.Get())),
                    nullptr, 5);
    ASSERT_EQ(entered->Wait(10000), 0u);
    pool->QueueWork(held, nullptr, 5);
    EXPECT_EQ(held->GetRefCount(), 2) << "a queued item holds its worker";
    // The running item may end only once Stop has dropped the queue, or the
    // thread would take the waiting item first.
    std::thread opener([&] {
        while (pool->GetThreadCount() != 0)
            std::this_thread::yield();
        gate->Signal();
    });
    pool->Stop();
    opener.join();
    EXPECT_EQ(pool->GetThreadCount(), 0);
    pool->QueueWork(held, nullptr, 5);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(order, std::vector<int>{0}) << "the running item ended, the waiting one was dropped";
}

} // namespace
