#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"

#include <cstdint>
#include <pthread.h>

namespace QF {

constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

// A 64-bit set of signals; several events may live in one set, each with its
// own bit, so that one thread can wait for any of them.
class LEventData : public virtual LRefCountedObject
{
public:
    LEventData();
    ~LEventData() override;

    bool Set(uint64_t mask);
    bool Clear(uint64_t mask);
    bool Test(uint64_t mask, bool any) const;
    void Lock() { pthread_mutex_lock(&mMutex); }
    void Unlock() { pthread_mutex_unlock(&mMutex); }
    // Modes: 0 all bits, nothing cleared; 1 and 3 all bits, cleared; 2 any
    // bit, the lowest set bit cleared and its index returned.
    uint32_t Wait(uint64_t mask, int mode, uint32_t timeoutMs);

    // The deadline of a wait that starts at `now`.
    // Takes bit `bit` out and moves the signals above it down by one, so that
    // events renumbered after a removal keep their pending signals.
    void RemoveBit(int bit);

    static timespec Deadline(timespec now, uint32_t timeoutMs);

private:
    pthread_mutex_t mMutex;
    pthread_cond_t mCondition;
    uint64_t mSignalled = 0;
};

class Event
{
public:
    explicit Event(bool autoReset = true);
    Event(const RCPtr<LEventData>& data, int bit);
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event();

    bool Signal();
    bool Reset();
    uint32_t Wait(uint32_t timeoutMs);
    int GetWaiterCount() const;
    bool HasWaiters() const { return GetWaiterCount() != 0; }
    void SetMask(uint64_t mask);
    void Detach();

private:
    struct WaitRecord;
    WaitRecord* mRecord;
};

class LEvent : public virtual LRefCountedObject
{
public:
    explicit LEvent(bool autoReset = true) : mEvent(new Event(autoReset)) {}
    LEvent(const RCPtr<LEventData>& data, int bit) : mEvent(new Event(data, bit)) {}
    ~LEvent() override { delete mEvent; }

    bool Signal() { return mEvent->Signal(); }
    bool Reset() { return mEvent->Reset(); }
    uint32_t Wait(uint32_t timeoutMs) { return mEvent->Wait(timeoutMs); }
    int GetWaiterCount() const { return mEvent->GetWaiterCount(); }
    void SetMask(uint64_t mask) { mEvent->SetMask(mask); }
    // Leaves a shared set (the event pool) for a set of its own.
    void Detach() { mEvent->Detach(); }

private:
    Event* mEvent;
};

// Manual-reset gate, constructed red.
class TrafficLight : private Event
{
public:
    TrafficLight() : Event(false) {}
    bool SetGreen() { return Signal(); }
    bool SetRed() { return Reset(); }
    uint32_t WaitForGreen(uint32_t timeoutMs) { return Wait(timeoutMs); }
    bool IsGreen() { return Wait(0) != kWaitTimeout; }
};

} // namespace QF
