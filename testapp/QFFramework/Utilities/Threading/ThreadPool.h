#pragma once

#include "ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <memory>

namespace QF {

// One unit of work run on a framework thread.
class LThreadWorker : public virtual LRefCountedObject
{
public:
    virtual int32_t DoWork(const RCPtr<LRefCountedObject>& parameter) = 0;
};

// Runs work items on a fixed set of threads. An item starts at once on an
// idle thread; otherwise it waits in a queue that starts the highest priority
// next and equal priorities in the order queued. A queued item holds its
// worker and parameter until it has run. After Stop, work is dropped.
class LThreadPool : public virtual LRefCountedObject
{
public:
    // The dispatch priority is accepted and has no effect (threads run with
    // the default attributes).
    LThreadPool(int32_t threadCount, int32_t priority);
    ~LThreadPool() override;

    void QueueWork(const RCPtr<LThreadWorker>& worker, const RCPtr<LRefCountedObject>& parameter,
                   int32_t priority);
    // Drops the waiting items unrun, lets running ones end and joins the threads.
    void Stop();
    int32_t GetThreadCount() const;
    int32_t GetQueuedCount() const;

private:
    struct State;
    std::shared_ptr<State> mState;
};

} // namespace QF
