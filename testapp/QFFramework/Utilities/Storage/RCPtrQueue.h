/*
 * Passes counted pointers through a ring in first-in, first-out order, optionally under a mutex
 * supplied by the caller. Push writes at mTail and Pop takes from mHead; equal indices mean empty,
 * which is why one slot is kept free. A full ring is widened at the head, so waiting elements keep
 * their order.
 */
#pragma once

#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

namespace QF {

// FIFO ring of counted pointers that never refuses: a push into a full ring
// inserts one slot at the head (the storage grows in steps of 256 slots).
// One slot always stays free.
template <class T> class RCPtrQueue
{
public:
    explicit RCPtrQueue(Mutex* lock = nullptr) : mLock(lock) {}

    QFRESULT Push(const RCPtr<T>& element)
    {
        Guard guard(mLock);
        if (Capacity() == 0) {
            mSlots.SetCount(2);
            mTail = 0;
            mHead = 0;
        }
        if (IsFullLocked()) {
            const int32_t capacity = Capacity();
            if (!(mHead == mTail + 1 || (mHead == 0 && mTail == capacity - 1)))
                AssertionFailure("Utilities/Storage/RCPtrQueue.h", 77);
            // The elements run from slot 0 to capacity - 2 with the tail on the last slot.
            // Inserting at slot 0 shifts that free slot too, so the tail moves along.
            if (mHead < mTail) {
                if (mTail != capacity - 1)
                    AssertionFailure("Utilities/Storage/RCPtrQueue.h", 80);
                ++mTail;
            }
            // With capacity 4, tail 1 and head 2, the elements in slots 2 and 3 move to 3 and 4,
            // the head becomes 3, and slots 1 and 2 are free.
            mSlots.InsertCount(mHead, 1);
            mHead = (mHead + 1) % Capacity();
        }
        if (IsFullLocked())
            AssertionFailure("Utilities/Storage/RCPtrQueue.h", 86);
        mSlots.GetData()[mTail] = element;
        mTail = (mTail + 1) % Capacity();
        return QF_S_OK;
    }

    RCPtr<T> Pop()
    {
        if (GetCount() == 0)
            QF_THROW_RUNTIME(nullptr, 104);
        Guard guard(mLock);
        RCPtr<T> element;
        // Moves the slot's reference to the caller and leaves the slot null, so the ring does not
        // keep a popped object alive.
        element.Adopt(mSlots.GetData()[mHead].Detach());
        mHead = (mHead + 1) % Capacity();
        return element;
    }

    int32_t GetCount() const
    {
        Guard guard(mLock);
        return CountLocked();
    }
    bool IsFull() const
    {
        Guard guard(mLock);
        return IsFullLocked();
    }
    int32_t Capacity() const { return mSlots.GetCount(); }

private:
    struct Guard
    {
        explicit Guard(Mutex* m) : mutex(m)
        {
            if (mutex)
                mutex->Lock();
        }
        ~Guard()
        {
            if (mutex)
                mutex->Unlock();
        }
        Mutex* mutex;
    };
    // For use with the lock already held. With capacity 5, tail 1 and head 3, -2 becomes 3 after
    // the correction for a negative remainder.
    int32_t CountLocked() const
    {
        const int32_t capacity = Capacity();
        return capacity ? ((mTail - mHead) % capacity + capacity) % capacity : 0;
    }
    // A ring without slots is not full by this test, so Push allocates before asking.
    bool IsFullLocked() const { return Capacity() == CountLocked() + 1; }

    RCPtrArray<T, 256u, 256u> mSlots;
    int32_t mTail = 0;
    int32_t mHead = 0;
    // Not owned; null means no locking, otherwise it must outlive the queue.
    Mutex* mLock;
};

} // namespace QF
