/*
 * Puts several events into one signal word, event i at bit i, so that one thread can wait for them
 * together and learn which fired. EventPool has a fixed number of events and leaves the waiting to
 * its caller. LEventPoolEx waits on its own thread, reports signals through the callback and also
 * carries out additions and removals there. For these a caller stores a number in mRequest,
 * signals event 0 and yields until the thread sets the number back to -1.
 */
#include "QFFramework/Utilities/Threading/EventPool.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <thread>

namespace QF {

namespace {
RCPtr<LEvent>& NullEvent()
{
    static RCPtr<LEvent> null;
    // Cleared on every call, because callers get a non-const reference and may have assigned to
    // it.
    null = nullptr;
    return null;
}
} // namespace

EventPool::EventPool(int count) : mData(new LEventData)
{
    if (count < 0)
        count = 0;
    mEvents.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        mEvents.emplace_back(new LEvent(mData, i));
        // Shifting by 64 or more is undefined. An event past index 63 gets mask 0 from its
        // constructor and takes no part in the wait.
        if (i < kMaxEvents)
            mMask |= uint64_t(1) << i;
    }
}

EventPool::~EventPool()
{
    mEvents.clear();
    mData = nullptr;
}

uint32_t EventPool::Wait(uint32_t timeoutMs)
{
    mWaiters.Increment();
    // Mode 2 takes one signal per call. An empty pool has mask 0, for which this returns
    // 0xFFFFFFFF at once instead of blocking.
    const uint32_t result = mData->Wait(mMask, 2, timeoutMs);
    mWaiters.Decrement();
    return result;
}

void EventPool::Signal(int index)
{
    mEvents[static_cast<size_t>(index)]->Signal();
}

LEventPoolEx::LEventPoolEx(Callback callback, void* userData)
    : mCallback(callback), mUserData(userData), mData(new LEventData)
{
    mEvents.reserve(EventPool::kMaxEvents); // element references stay valid
    mEvents.emplace_back(new LEvent(mData, 0));
    mMask = 1;
    // Comes last because Run uses the mask, the set and event 0 as soon as the thread exists.
    StartThread(Thread::kPriorityNormal);
}

LEventPoolEx::~LEventPoolEx()
{
    // Stop twice: the first wakes the thread, the second joins it, both
    // before the events it waits on go.
    Stop();
    Stop();
    MutexLock lock(mEventsMutex);
    mEvents.clear();
    mData = nullptr;
}

int LEventPoolEx::GetCount() const
{
    MutexLock lock(mEventsMutex);
    return static_cast<int>(mEvents.size());
}

RCPtr<LEvent>& LEventPoolEx::AddEvent()
{
    const int n = GetCount();
    if (n >= EventPool::kMaxEvents || GetState() != kRunning)
        return NullEvent();
    // The count itself asks for an addition, a smaller index for a removal: with 3 events, 3
    // appends one and 2 removes the last.
    mRequest = n;
    {
        MutexLock lock(mEventsMutex);
        mEvents[0]->Signal();
    }
    // The pool's thread clears the request, so this must not be called from the callback, which
    // runs on that same thread and would wait for itself.
    while (mRequest.load() != -1)
        std::this_thread::yield();
    MutexLock lock(mEventsMutex);
    return mEvents[static_cast<size_t>(n)];
}

QFRESULT LEventPoolEx::RemoveEvent(const RCPtr<LEvent>& event)
{
    int index = -1;
    {
        MutexLock lock(mEventsMutex);
        for (size_t i = 0; i < mEvents.size(); ++i)
            if (mEvents[i].Get() == event.Get()) {
                index = static_cast<int>(i);
                break;
            }
    }
    if (index <= 0 || GetState() != kRunning)
        return QF_E_INVALIDARG;
    // Threads that wait on this event directly must leave first, since the removal changes its set
    // and mask.
    while (event->GetWaiterCount() != 0)
        std::this_thread::yield();
    mRequest = index;
    {
        MutexLock lock(mEventsMutex);
        mEvents[0]->Signal();
    }
    while (mRequest.load() != -1)
        std::this_thread::yield();
    return QF_S_OK;
}

void LEventPoolEx::WakeUp()
{
    MutexLock lock(mEventsMutex);
    if (!mEvents.empty())
        mEvents[0]->Signal();
}

void LEventPoolEx::HandleRequest(int request)
{
    MutexLock lock(mEventsMutex);
    const int count = static_cast<int>(mEvents.size());
    if (request == count && count < EventPool::kMaxEvents) {
        mEvents.emplace_back(new LEvent(mData, request));
        mMask = mMask | (uint64_t(1) << request);
    } else if (request > 0 && request < count) {
        RCPtr<LEvent> removed = mEvents[static_cast<size_t>(request)];
        mEvents.erase(mEvents.begin() + request);
        removed->Detach();
        // Held across the whole renumbering, so that no signal is set or consumed between the
        // change of the masks and the shift of the bits.
        mData->Lock();
        for (size_t i = static_cast<size_t>(request); i < mEvents.size(); ++i) {
            mEvents[i]->SetMask(0);
            mEvents[i]->SetMask(uint64_t(1) << i);
        }
        // Pending signals move with their events.
        mData->RemoveBit(request);
        const uint64_t mask = mMask;
        // Closes the gap as RemoveBit does: mask 1111 without bit 2 is 0011 below and 1 above,
        // together 0111.
        const uint64_t below = mask & ((uint64_t(1) << request) - 1);
        const uint64_t above = request == 63 ? 0 : mask >> (request + 1);
        mMask = below | (above << request);
        mData->Unlock();
    }
    // Stored for a refused request too; otherwise the caller would keep yielding.
    mRequest.store(-1);
}

int LEventPoolEx::Run()
{
    while (GetState() != kStopping) {
        mWaiters.Increment();
        const uint32_t i = mData->Wait(mMask, 2, kWaitForever);
        mWaiters.Decrement();
        // Stop wakes the thread through event 0 as well, so the state is looked at before the
        // signal is taken for a request.
        if (GetState() == kStopping)
            break;
        if (i == 0) {
            const int request = mRequest.load();
            if (request >= 0)
                HandleRequest(request);
        } else if (i < static_cast<uint32_t>(EventPool::kMaxEvents)) {
            // The callback gets its own reference and runs after the array lock is released, so
            // other threads can use the pool meanwhile.
            RCPtr<LEvent> event;
            {
                MutexLock lock(mEventsMutex);
                if (i < mEvents.size())
                    event = mEvents[i];
            }
            if (event && mCallback)
                mCallback(mUserData, event);
        }
    }
    return 0;
}

} // namespace QF
