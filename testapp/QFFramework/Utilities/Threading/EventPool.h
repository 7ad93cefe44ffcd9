#pragma once

// Up to 64 auto-reset events in one shared signal word, so that one thread
// can wait for any of them and learn which one fired (event i at bit i).

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Threading/Event.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/Thread.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace QF {

class EventPool
{
public:
    static constexpr int kMaxEvents = 64;
    explicit EventPool(int count);
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;
    virtual ~EventPool();

    // The index of the lowest signalled event (that signal is consumed), or
    // 258 on time-out.
    uint32_t Wait(uint32_t timeoutMs);
    // Unchecked: the caller keeps the index below the count.
    RCPtr<LEvent>& GetEvent(int index) { return mEvents[static_cast<size_t>(index)]; }
    void Signal(int index);
    int GetCount() const { return static_cast<int>(mEvents.size()); }
    int GetWaiterCount() const { return mWaiters.Get(); }

private:
    std::vector<RCPtr<LEvent>> mEvents;
    AtomicCounter mWaiters;
    RCPtr<LEventData> mData;
    uint64_t mMask = 0;
};

// A pool with its own thread that calls a callback for every signalled
// event; events are added and removed on that thread, on request through
// event 0 (the control event).
class LEventPoolEx : public ThreadOwnerBase, public virtual LRefCountedObject
{
public:
    using Callback = int64_t (*)(void* userData, RCPtr<LEvent>& event);
    LEventPoolEx(Callback callback, void* userData);
    ~LEventPoolEx() override;

    // A null reference when the pool already holds 64 events.
    RCPtr<LEvent>& AddEvent();
    // 0x80000003 for an event not in the pool and for the control event.
    QFRESULT RemoveEvent(const RCPtr<LEvent>& event);
    int GetCount() const;

protected:
    int Run() override;
    void WakeUp() override;

private:
    void HandleRequest(int request);

    mutable Mutex mEventsMutex; // the array, which only the pool's thread changes
    std::vector<RCPtr<LEvent>> mEvents;
    Callback mCallback;
    void* mUserData;
    std::atomic<int> mRequest{-1};
    AtomicCounter mWaiters;
    RCPtr<LEventData> mData;
    std::atomic<uint64_t> mMask{0};
};

} // namespace QF
