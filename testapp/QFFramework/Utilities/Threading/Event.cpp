/*
 * Implements events as bits of a mutex-guarded 64-bit word, with a condition variable for the
 * threads that wait on it. An Event keeps a record of a word, a mask in it and a wait mode, and
 * passes Signal, Reset and Wait on to the word with them. An event made on its own uses bit 0 of a
 * private word; an event built on a shared word takes one bit of it, which lets a pool wait for
 * several at once.
 */
#include "QFFramework/Utilities/Threading/Event.h"

#include <cerrno>
#include <ctime>

namespace QF {

LEventData::LEventData()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // Recursive because LEventPoolEx::HandleRequest holds this lock while it calls RemoveBit,
    // which locks again; a plain mutex would deadlock there.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mMutex, &attr);
    pthread_mutexattr_destroy(&attr);
    pthread_condattr_t condAttr;
    pthread_condattr_init(&condAttr);
    // Wait computes its deadline from the monotonic clock, so the condition must measure by the
    // same one; its default is the wall clock.
    pthread_condattr_setclock(&condAttr, CLOCK_MONOTONIC);
    pthread_cond_init(&mCondition, &condAttr);
    pthread_condattr_destroy(&condAttr);
}

LEventData::~LEventData()
{
    pthread_cond_destroy(&mCondition);
    pthread_mutex_destroy(&mMutex);
}

bool LEventData::Set(uint64_t mask)
{
    // An Event built with a bit outside 0 to 63 has mask 0, so its Signal ends here with false.
    if (!mask)
        return false;
    Lock();
    mSignalled |= mask;
    pthread_cond_signal(&mCondition);
    Unlock();
    return true;
}

bool LEventData::Clear(uint64_t mask)
{
    if (!mask)
        return false;
    Lock();
    mSignalled &= ~mask;
    pthread_cond_signal(&mCondition);
    Unlock();
    return true;
}

bool LEventData::Test(uint64_t mask, bool any) const
{
    // With signals 0110 and mask 0011, "any" holds because 0010 is left, while "all" fails because
    // 0010 is not 0011.
    return any ? (mSignalled & mask) != 0 : (mSignalled & mask) == mask;
}

timespec LEventData::Deadline(timespec now, uint32_t timeoutMs)
{
    timespec deadline = now;
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Carries whole seconds: 2500 ms after 10 s 700000000 ns gives 12 s 1200000000 ns, which
    // becomes 13 s 200000000 ns.
    while (deadline.tv_nsec > 999999999L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    return deadline;
}

uint32_t LEventData::Wait(uint64_t mask, int mode, uint32_t timeoutMs)
{
    if (!mask)
        return 0xFFFFFFFFu;
    Lock();
    const bool any = mode == 2;
    if (!Test(mask, any)) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const timespec deadline = Deadline(now, timeoutMs);
        int rc = 0;
        for (;;) {
            // Tested before rc, so a signal that arrives together with the time-out still counts.
            // The deadline is absolute, so a spurious wake-up does not lengthen the wait.
            if (Test(mask, any))
                break;
            if (rc != 0) {
                Unlock();
                if (rc == EINVAL)
                    AssertionFailure("Utilities/Threading/EventData.cpp", 161);
                return kWaitTimeout;
            }
            rc = pthread_cond_timedwait(&mCondition, &mMutex, &deadline);
        }
    }
    uint32_t result = 0;
    // Mode 0 takes neither branch and leaves its bits set, so a manual-reset event stays signalled
    // until Reset.
    if (mode == 1 || mode == 3) {
        mSignalled &= ~mask;
    } else if (mode == 2) {
        // Only the bits of this wait count: a set may hold events of others.
        const uint64_t ready = mSignalled & mask;
        if (!ready)
            AssertionFailure("Utilities/Threading/EventData.cpp", 147);
        // Lower bits win: from 10100 this takes bit 2 and leaves 10000 for the next call.
        const int bit = __builtin_ctzll(ready);
        mSignalled &= ~(uint64_t(1) << bit);
        result = static_cast<uint32_t>(bit);
    }
    Unlock();
    return result;
}

void LEventData::RemoveBit(int bit)
{
    if (bit < 0 || bit > 63)
        return;
    Lock();
    const uint64_t below = bit == 0 ? 0 : mSignalled & ((uint64_t(1) << bit) - 1);
    // A shift by 64 is undefined, hence the case for bit 63. Removing bit 1 from 11010 gives below
    // 0 and above 110, together 1100.
    const uint64_t above = bit == 63 ? 0 : mSignalled >> (bit + 1);
    mSignalled = below | (above << bit);
    Unlock();
}

struct Event::WaitRecord
{
    AtomicCounter waiters;
    RCPtr<LEventData> data;
    uint64_t mask = 1;
    int mode = 1;
};

Event::Event(bool autoReset) : mRecord(new WaitRecord)
{
    mRecord->data = new LEventData;
    mRecord->mode = autoReset ? 1 : 0;
}

Event::Event(const RCPtr<LEventData>& data, int bit) : mRecord(new WaitRecord)
{
    mRecord->data = data;
    mRecord->mask = bit >= 0 && bit < 64 ? uint64_t(1) << bit : 0; // a set has 64 bits
}

// An auto-reset signal may release just one thread, so it is repeated until the count drops to
// zero.
Event::~Event()
{
    // Release every thread still blocked here before the record goes.
    while (mRecord->waiters.Get() != 0)
        Signal();
    delete mRecord;
}

bool Event::Signal()
{
    return mRecord->data->Set(mRecord->mask);
}
bool Event::Reset()
{
    return mRecord->data->Clear(mRecord->mask);
}

uint32_t Event::Wait(uint32_t timeoutMs)
{
    mRecord->waiters.Increment();
    const uint32_t result = mRecord->data->Wait(mRecord->mask, mRecord->mode, timeoutMs);
    mRecord->waiters.Decrement();
    return result;
}

int Event::GetWaiterCount() const
{
    return mRecord->waiters.Get();
}

void Event::SetMask(uint64_t mask)
{
    mRecord->mask = mask;
}

void Event::Detach()
{
    // This reference keeps the old set alive until its Unlock below, after the record has let go
    // of it. Signals pending in the old set are not carried over; the new set starts with none.
    RCPtr<LEventData> old = mRecord->data;
    old->Lock();
    mRecord->mask = 0;
    mRecord->data = new LEventData;
    mRecord->mask = 1;
    old->Unlock();
}

} // namespace QF
