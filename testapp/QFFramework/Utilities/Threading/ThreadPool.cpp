/*
 * Hands work items to a fixed set of worker threaders and keeps those that cannot start at once in
 * a sorted queue. An item that enters an empty queue triggers the queue threader, which executes
 * the pool's own Run. Run sleeps on the event pool, where event i stands for worker i, and gives
 * queued items to workers that have finished until the queue is empty. mLock guards the queue and
 * the handing over of work, and a thread count of 0 marks the pool as stopped.
 */
#include "QFFramework/Utilities/Threading/ThreadPool.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kHeader = "Utilities/Threading/ThreadPool.h";
constexpr const char* kSource = "Utilities/Threading/ThreadPool";
} // namespace

LThreadPool::LThreadPool(int32_t threadCount, int32_t priority)
    : mQueueThreader(new RetriggerableThreader(String("LThreadPool::mQueueThreader"))),
      mIdleEvent(new LEvent(true)), mPriority(priority)
{
    if (threadCount < 0)
        threadCount = 0;
    // Every worker needs its own bit in the 64-bit event pool, so a request for 100 threads yields
    // 64.
    if (threadCount > EventPool::kMaxEvents)
        threadCount = EventPool::kMaxEvents;
    // Signalled means that no drain is active. Without this the first QueueWork that has to queue
    // an item would block in its wait for the idle event.
    mIdleEvent->Signal();
    mThreadCount.Exchange(threadCount);
    mEventPool.reset(new EventPool(threadCount));
    for (int32_t i = 0; i < threadCount; ++i)
        mWorkers.emplace_back(new RetriggerableThreader(String()));
}

LThreadPool::~LThreadPool()
{
    Stop();
    // A worker or the queue threader may release the pool on its own
    // thread; its threader then lets that thread end by itself.
    while (!mWorkers.empty())
        mWorkers.pop_back();
    // The workers were triggered with events of this pool, so they go first.
    mEventPool.reset();
    mQueue.clear();
    mIdleEvent = nullptr;
    mQueueThreader.reset();
}

bool LThreadPool::HandOver(size_t index, const RCPtr<LThreadWorker>& worker,
                           const RCPtr<LRefCountedObject>& parameter, int32_t priority)
{
    RetriggerableThreader& threader = *mWorkers[index];
    threader.SetName(worker ? worker->ToString() : String());
    // Worker and event share the index, so the number that Run gets from the event pool names the
    // finished worker directly.
    return threader.Trigger(worker, parameter, mEventPool->GetEvent(static_cast<int>(index)), priority) >= 0;
}

int32_t LThreadPool::TryStartWork(const RCPtr<LThreadWorker>& worker,
                                  const RCPtr<LRefCountedObject>& parameter, int32_t priority)
{
    for (int32_t i = 0; i < mThreadCount.Get(); ++i) {
        MutexLock lock(mLock);
        // The lock is taken anew for each worker, so Stop may have set the count to 0 since the
        // loop condition was read.
        if (mThreadCount.Get() == 0)
            break;
        // A single worker serves the queue in order: new work does not overtake it.
        if (!mQueue.empty() && mThreadCount.Get() == 1)
            return -1;
        const size_t index = static_cast<size_t>(i);
        if (!mWorkers[index]->IsRunning()) {
            if (HandOver(index, worker, parameter, priority))
                return i;
            AssertionFailure(kHeader, 51);
        }
    }
    return -1;
}

void LThreadPool::QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                            int32_t priority)
{
    if (TryStartWork(worker, parameter, priority) >= 0)
        return;
    if (mThreadCount.Get() == 0)
        return; // stopped: dropped
    RCPtr<LWorkerParams> item(new LWorkerParams(worker, parameter, priority));
    MutexLock lock(mLock);
    // Stop sets the count to 0 before it empties the queue under this lock. A count above 0 seen
    // here therefore means that the emptying is still to come and will drop this item too.
    if (mThreadCount.Get() == 0)
        return;
    const bool wasEmpty = mQueue.empty();
    // Before the first item of the same or a higher priority: equal
    // priorities leave in the order queued.
    auto at = mQueue.begin();
    // Adding a 3 to priorities 1, 3, 5 stops at the old 3 and gives 1, new 3, old 3, 5. Taken from
    // the back, the old 3 leaves before the new one.
    while (at != mQueue.end() && (*at)->mPriority < priority)
        ++at;
    mQueue.insert(at, item);
    if (mQueue.empty())
        AssertionFailure(kHeader, 78);
    if (wasEmpty) {
        // The drain before this one signals the idle event outside the lock.
        mIdleEvent->Wait(kWaitForever);
        // The pool serves as worker and as parameter at once; Run checks the parameter against
        // itself.
        RCPtr<LThreadPool> self(this);
        if (mQueueThreader->Trigger(self, self, mIdleEvent, mPriority) < 0)
            AssertionFailure(kHeader, 82);
    } else if (!mQueueThreader->IsRunning()) {
        AssertionFailure(kHeader, 86);
    }
}

int32_t LThreadPool::Run(const RCPtr<LRefCountedObject>& parameter)
{
    if (parameter.Get() != static_cast<LRefCountedObject*>(this))
        AssertionFailure(kSource, 37);
    for (;;) {
        const uint32_t finished = mEventPool->Wait(kWaitForever);
        // Sorts out results that name no worker: 0xFFFFFFFF is negative as a signed number, and
        // the time-out value 258 exceeds the limit of 64 workers.
        if (static_cast<int32_t>(finished) < 0 || finished >= mWorkers.size()) {
            AssertionFailure(kSource, 42);
            if (mThreadCount.Get() == 0)
                return 0;
            continue;
        }
        MutexLock lock(mLock);
        // Stop signals the events as well, so a wake-up does not prove that there is work left.
        if (mQueue.empty() || mThreadCount.Get() == 0)
            return 0;
        if (mWorkers[finished]->IsRunning())
            continue; // given new work directly after its signal
        RCPtr<LWorkerParams> item = mQueue.back();
        mQueue.pop_back();
        if (!HandOver(finished, item->mWorker, item->mParameter, item->mPriority))
            AssertionFailure(kSource, 49);
        // Decided while the lock is held: the next QueueWork to get it finds the queue empty and
        // starts a new drain.
        if (mQueue.empty())
            return 0;
    }
}

void LThreadPool::Stop()
{
    // Comes first, so that a drain woken below finds the pool stopped and returns.
    mThreadCount.Exchange(0);
    std::vector<RCPtr<LWorkerParams>> dropped;
    {
        MutexLock lock(mLock);
        // Moved out under the lock but released after it, so that destructors of dropped workers
        // and parameters do not run while mLock is held.
        dropped.swap(mQueue);
    }
    dropped.clear();
    // A drain waiting for a worker is woken; it finds the pool stopped.
    for (int i = 0; i < mEventPool->GetCount(); ++i)
        mEventPool->Signal(i);
    // The threader that hands out work is ended before the workers that receive it.
    mQueueThreader->Kill();
    for (size_t i = mWorkers.size(); i-- > 0;)
        mWorkers[i]->Kill();
}

int32_t LThreadPool::GetQueuedCount() const
{
    MutexLock lock(mLock);
    return static_cast<int32_t>(mQueue.size());
}

String LThreadPool::GetWorkerName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= mWorkers.size())
        return String();
    return mWorkers[static_cast<size_t>(index)]->ToString();
}

} // namespace QF
