#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Threading/EventPool.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/Threader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QF {

// Runs work items on a fixed set of worker threaders. An item starts at once
// on an idle worker; otherwise it waits in a queue, highest priority first
// and equal priorities in the order queued, which the queue threader drains
// as workers report completion through the event pool. A queued item holds
// its worker and parameter until it has run. After Stop, work is dropped.
class LThreadPool : public LThreadWorker
{
public:
    class LWorkerParams : public LRefCountedObject
    {
    public:
        LWorkerParams(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                      int32_t priority)
            : mWorker(worker), mParameter(parameter), mPriority(priority)
        {
        }
        RCPtr<LThreadWorker> mWorker;
        RCPtr<LRefCountedObject> mParameter;
        int32_t mPriority;
    };

    // The priority is given to the queue threader's triggers (no effect:
    // threads run with the default attributes).
    LThreadPool(int32_t threadCount, int32_t priority);
    ~LThreadPool() override;

    void QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                   int32_t priority);
    // The index of the worker that took the item, or -1.
    int32_t TryStartWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                         int32_t priority);
    // The queue threader's drain; the parameter is the pool itself.
    int32_t Run(const RCPtr<LRefCountedObject>& parameter) override;
    // Drops the waiting items unrun, lets running ones end and stops the threads.
    void Stop();

    int32_t GetThreadCount() const { return mThreadCount.Get(); }
    int32_t GetQueuedCount() const;
    String GetQueueThreaderName() const { return mQueueThreader->ToString(); }
    String GetWorkerName(int32_t index) const;

private:
    bool HandOver(size_t index, const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                  int32_t priority);

    AtomicCounter mThreadCount;
    std::vector<std::unique_ptr<RetriggerableThreader>> mWorkers;
    std::unique_ptr<EventPool> mEventPool;
    std::unique_ptr<RetriggerableThreader> mQueueThreader;
    RCPtr<LEvent> mIdleEvent;
    std::vector<RCPtr<LWorkerParams>> mQueue; // ascending priority; the next to run is last
    mutable Mutex mLock;
    int32_t mPriority;
};

} // namespace QF
