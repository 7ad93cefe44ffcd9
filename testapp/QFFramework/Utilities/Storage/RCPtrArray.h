/*
 * Keeps counted pointers as slots in a byte buffer and does the ownership work itself, because the
 * buffer deals in bytes. Growing goes through ResizeCount, after which the new slots are set to
 * null. Removing first detaches the pointer from its slot, then closes the gap with memmove and
 * shrinks the buffer, so each reference is handed over exactly once. The const and non-const
 * arrays at the end share this implementation.
 */
#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstring>

namespace QF {

// Owning array of counted pointers: each non-null slot owns one reference.
// Insertion adds one, removal moves it to the caller, moves and swaps move it
// without counting. Slots are pointer-sized.
template <class P, uint32_t G, uint32_t S, bool IsConst> class PtrArrayImpl : public IArray<P>
{
    static_assert(sizeof(P) == sizeof(void*), "a slot holds exactly one pointer");

public:
    PtrArrayImpl() : mBuffer(0, 0, 1) {}
    // Copying goes through Append rather than the raw bytes, which would leave two arrays owning
    // the same references.
    PtrArrayImpl(const PtrArrayImpl& other) : IArray<P>(), mBuffer(0, 0, 1) { this->Append(other); }
    PtrArrayImpl& operator=(const PtrArrayImpl& other)
    {
        if (this != &other)
            this->Assign(other);
        return *this;
    }
    // The references must be given up here, while the slots still exist; mBuffer is destroyed
    // afterwards as plain memory.
    ~PtrArrayImpl() override { this->RemoveAll(); }

    int32_t GetCount() const override { return static_cast<int32_t>(mBuffer.GetSize() / sizeof(P)); }
    const P* GetData() const override { return reinterpret_cast<const P*>(mBuffer.GetData()); }
    P* GetData() override { return reinterpret_cast<P*>(mBuffer.GetData()); }

    // Changes the byte size alone and touches no reference. Callers detach slots before shrinking
    // and null new ones after growing. A missing block is an error unless n is 0, since an empty
    // array may have no storage.
    int32_t ResizeCount(int32_t n)
    {
        mBuffer.Resize(static_cast<uint32_t>(n) * sizeof(P));
        if (n && !mBuffer.GetData())
            return QF_E_OUTOFMEMORY;
        return GetCount();
    }

    int32_t SetCount(int32_t n) override
    {
        const int32_t count = GetCount();
        if (n < count)
            return RemoveRange(n, count - n);
        const int32_t r = ResizeCount(n);
        if (r < 0)
            return r;
        // New slots must read as null, because assigning to a slot later releases whatever pointer
        // it seems to hold.
        if (n > count)
            std::memset(static_cast<void*>(GetData() + count), 0, (n - count) * sizeof(P));
        return n;
    }

    // Opens n null slots before index. With 5 slots, index 2 and n 3, slots 2 to 4 move to 5 to 7
    // and slots 2 to 4 are cleared. Returns the new count, or a negative error.
    int32_t InsertCount(int32_t index, int32_t n) override
    {
        const int32_t count = GetCount();
        if (n == 0)
            return count;
        if (index < 0 || index > count) {
            AssertionFailure("Utilities/Storage/ConstRCPtrArray.h", 152);
            return QF_E_INVALIDARG;
        }
        if (index == count)
            return SetCount(count + n);
        const int32_t r = ResizeCount(count + n);
        if (r < 0) {
            AssertionFailure("Utilities/Storage/ConstRCPtrArray.h", 163);
            return r;
        }
        P* data = GetData();
        std::memmove(static_cast<void*>(data + index + n), static_cast<const void*>(data + index),
                     (count - index) * sizeof(P));
        // The old bits of the moved pointers are still here; leaving them would make two slots own
        // one reference.
        std::memset(static_cast<void*>(data + index), 0, n * sizeof(P));
        return count + n;
    }

    int32_t InsertAt(int32_t index, const P& item) override
    {
        P keep = item; // the item may be one of our own slots
        const int32_t r = InsertCount(index, 1);
        if (r < 0)
            return r;
        // The slot is null, so this adds a reference and releases nothing.
        GetData()[index] = keep;
        return index;
    }

    int32_t RemoveAt(int32_t index, P& out) override
    {
        if (index < 0 || index >= GetCount()) {
            if (IsConst)
                QF_THROW_OUT_OF_RANGE_AT("Utilities/Storage/ConstRCPtrArray.h", 217);
            QF_THROW_OUT_OF_RANGE_AT("Utilities/Storage/RCPtrArray.h", 175);
        }
        // Detach leaves the slot null and Adopt takes over its reference, so the count of the
        // pointee does not change and RemoveSlots can overwrite the slot.
        out.Adopt(GetData()[index].Detach());
        RemoveSlots(index, 1);
        return GetCount();
    }

    int32_t RemoveLast(P& out) override
    {
        out = nullptr;
        const int32_t count = GetCount();
        if (count == 0) {
            AssertionFailure(IsConst ? "Utilities/Storage/ConstRCPtrArray.h"
                                     : "Utilities/Storage/RCPtrArray.h",
                             IsConst ? 137 : 124);
            return QF_E_FAIL;
        }
        out.Adopt(GetData()[count - 1].Detach());
        ResizeCount(count - 1);
        return count - 1;
    }

    int32_t RemoveRange(int32_t index, int32_t n) override
    {
        if (index < 0 || n < 0 || index + n > GetCount()) {
            AssertionFailure("Utilities/Storage/ConstRCPtrArray.h", 257);
            return QF_E_INVALIDARG;
        }
        P removed;
        // The same index is removed n times because the tail closes up after each pass: taking 2
        // at index 1 from A B C D E drops B, then C, and leaves A D E.
        for (int32_t i = 0; i < n; ++i)
            RemoveAt(index, removed); // each pointee goes when the next one takes its place
        return GetCount();
    }

    QFRESULT Swap(int32_t i, int32_t j) override
    {
        const int32_t count = GetCount();
        if (i < 0 || j < 0 || i >= count || j >= count)
            return QF_E_INVALIDARG;
        // Exchanging the raw pointers avoids the count changes that a swap through counted
        // pointers could cause.
        void* raw = mBuffer.GetData();
        void** slots = static_cast<void**>(raw);
        std::swap(slots[i], slots[j]);
        return QF_S_OK;
    }

    // Index of a pointee, -1 when absent.
    template <class Q> int32_t IndexOf(const Q* pointee) const
    {
        // Gives the first match; a null pointee finds the first null slot.
        for (int32_t i = 0; i < GetCount(); ++i)
            if (GetData()[i].Get() == pointee)
                return i;
        return -1;
    }

private:
    // Expects the slots to be detached already: their bits are overwritten or cut off without a
    // release.
    QFRESULT RemoveSlots(int32_t index, int32_t n)
    {
        const int32_t count = GetCount();
        if (index + n > count) {
            AssertionFailure("Utilities/Storage/ConstRCPtrArray.h", 257);
            return QF_E_INVALIDARG;
        }
        P* data = GetData();
        if (count - index - n > 0)
            std::memmove(static_cast<void*>(data + index), static_cast<const void*>(data + index + n),
                         (count - index - n) * sizeof(P));
        ResizeCount(count - n);
        return QF_S_OK;
    }

    // Sized in bytes, hence the scaling by pointer size; its size is also the array's only record
    // of the count.
    BufferT<G * sizeof(void*), S * sizeof(void*), 8, void**> mBuffer;
};

// The last argument, true here and false below, selects just the file name and line reported for a
// bad removal.
template <class T, uint32_t G = 1, uint32_t S = 0>
class ConstRCPtrArray : public PtrArrayImpl<ConstRCPtr<T>, G, S, true>
{
};

template <class T, uint32_t G = 1, uint32_t S = 0>
class RCPtrArray : public PtrArrayImpl<RCPtr<T>, G, S, false>
{
};

} // namespace QF
