#pragma once

#include "QFFramework/Utilities/Storage/ArrayBuffer.h"
#include "QFFramework/Utilities/Threading/Event.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace QF {

// Small lock: one atomic exchange when uncontended; the event is touched only
// when another thread may be waiting (word 2). Not recursive.
class FastMutex
{
public:
    void Lock()
    {
        if (mWord.exchange(1, std::memory_order_seq_cst) == 0)
            return;
        while (mWord.exchange(2, std::memory_order_seq_cst) != 0)
            mEvent.Wait(kWaitForever);
    }
    void Unlock()
    {
        if (mWord.exchange(0, std::memory_order_seq_cst) == 2)
            mEvent.Signal();
    }

private:
    std::atomic<int32_t> mWord{0};
    Event mEvent{true};
};

// Pool for one class of small objects created and destroyed at a high rate.
// Slots are never given back to the heap while the pool lives; the most
// recently freed slot is reused first. Each block carries a header in front
// of the object: its slot index and whether it is in use, so that a second
// free is refused and a plain heap block (a request of another size) is
// never taken for a slot.
template <class T, uint32_t N> class ReuseAllocator
{
public:
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

    explicit ReuseAllocator(bool threadSafe = false) : mLock(threadSafe ? new FastMutex : nullptr)
    {
        // One growth step reserved in each array: a warm pool never reaches the heap.
        mSlots.SetCount(1);
        mSlots.SetCount(0);
        mFree.SetCount(1);
        mFree.SetCount(0);
    }
    ReuseAllocator(const ReuseAllocator&) = delete;
    ReuseAllocator& operator=(const ReuseAllocator&) = delete;
    virtual ~ReuseAllocator()
    {
        for (int32_t i = mSlots.GetCount() - 1; i >= 0; --i)
            ::operator delete(mSlots.GetData()[i]);
        mSlots.SetCount(0);
        mFree.SetCount(0);
        delete mLock;
    }

    // Not inlined: GCC 12 otherwise takes the slot for a plain allocation and warns at its delete.
    [[gnu::noinline]] void* Allocate(size_t size)
    {
        if (size != sizeof(T)) {
            // Derived classes without a pool of their own; the header names no slot.
            Header* block = static_cast<Header*>(std::malloc(sizeof(Buf) - sizeof(Storage) + size));
            if (!block)
                throw std::bad_alloc();
            block->index = kNoSlot;
            block->inUse = 1;
            return reinterpret_cast<Buf*>(block)->storage;
        }
        Guard guard(mLock);
        uint32_t index;
        // Qualified calls: the hot pair stays free of the array interface's dispatch.
        const int32_t freeCount = mFree.FreeList::GetCount();
        if (freeCount > 0) {
            index = mFree.FreeList::GetData()[freeCount - 1];
            mFree.FreeList::ResizeCount(freeCount - 1);
        } else {
            index = static_cast<uint32_t>(mSlots.GetCount());
            Buf* buf = static_cast<Buf*>(::operator new(sizeof(Buf)));
            buf->header.index = index;
            buf->header.inUse = 0;
            mSlots.Add(buf);
        }
        if (index >= static_cast<uint32_t>(mSlots.GetCount()))
            AssertionFailure("Utilities/Storage/ReuseAllocator.h", 70);
        Buf* buf = mSlots.GetData()[index];
        buf->header.inUse = 1;
        return buf->storage;
    }

    void Free(void* p)
    {
        if (!p)
            return;
        Buf* buf = BufOf(p);
        Guard guard(mLock);
        if (IsSlot(buf, p)) {
            if (!buf->header.inUse) {
                AssertionFailure("Utilities/Storage/ReuseAllocator.h", 104); // second free: list unchanged
                return;
            }
            buf->header.inUse = 0;
            const int32_t freeCount = mFree.FreeList::GetCount();
            if (mFree.FreeList::ResizeCount(freeCount + 1) == freeCount + 1)
                mFree.FreeList::GetData()[freeCount] = buf->header.index;
            return;
        }
        if (buf->header.index == kNoSlot) {
            guard.Unlock();
            std::free(buf);
            return;
        }
        AssertionFailure("Utilities/Storage/ReuseAllocator.h", 104);
    }

    int32_t IndexOf(const void* p) const
    {
        Buf* buf = BufOf(const_cast<void*>(p));
        Guard guard(mLock);
        if (IsSlot(buf, p))
            return static_cast<int32_t>(buf->header.index);
        AssertionFailure("Utilities/Storage/ReuseAllocator.h", 131);
        return -1;
    }

    int32_t GetSlotCount() const { return mSlots.GetCount(); }
    int32_t GetFreeCount() const { return mFree.GetCount(); }

private:
    struct Header
    {
        uint32_t index;
        uint32_t inUse;
    };
    using Storage = unsigned char[sizeof(T)];
    struct Buf
    {
        alignas(std::max_align_t) Header header;
        alignas(std::max_align_t) Storage storage;
    };
    struct Guard
    {
        explicit Guard(FastMutex* m) : mutex(m)
        {
            if (mutex)
                mutex->Lock();
        }
        ~Guard() { Unlock(); }
        void Unlock()
        {
            if (mutex)
                mutex->Unlock();
            mutex = nullptr;
        }
        FastMutex* mutex;
    };

    static Buf* BufOf(void* p)
    {
        return reinterpret_cast<Buf*>(static_cast<unsigned char*>(p) - offsetof(Buf, storage));
    }
    bool IsSlot(const Buf* buf, const void* p) const
    {
        return buf->header.index < static_cast<uint32_t>(mSlots.GetCount()) &&
               mSlots.GetData()[buf->header.index]->storage == p;
    }

    using FreeList = ArrayBuffer<uint32_t, N, 1600>;
    ArrayBuffer<Buf*, N, 1600> mSlots;
    FreeList mFree;
    FastMutex* mLock;
};

} // namespace QF
