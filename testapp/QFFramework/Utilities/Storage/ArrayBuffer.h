/*
 * Stores arrays of plain elements as raw bytes, either in one resizable buffer or, for small
 * counts, inside the object itself. The editing code of the base goes through the virtual count,
 * data and resize methods, so the inline variant replaces just those and inherits insertion and
 * removal. A resize may move the elements to another block or between the two stores, so element
 * pointers must be fetched again after it.
 */
#pragma once

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstring>
#include <type_traits>

namespace QF {

// IArray of plain values kept in one buffer block. G and S count elements;
// Z zero-fills new elements. Unlike Array<T>, InsertAt (and so Add) returns
// the new count.
template <class T, uint32_t G, uint32_t S, bool Z = true, uint32_t A = 8> class ArrayBuffer : public IArray<T>
{
    static_assert(std::is_trivially_copyable_v<T>, "buffer arrays move their elements as bytes");

public:
    using Storage = BufferT<G * sizeof(T), S * sizeof(T), A, T*>;

    ArrayBuffer() : mBuffer(0, 0, Z ? 1 : 0) {}
    ArrayBuffer(const ArrayBuffer& other) : IArray<T>(), mBuffer(0, 0, 1) { this->AppendFrom(other); }
    ArrayBuffer& operator=(const ArrayBuffer& other)
    {
        if (this != &other)
            this->Assign(other);
        return *this;
    }

    int32_t GetCount() const override { return static_cast<int32_t>(mBuffer.GetSize() / sizeof(T)); }
    const T* GetData() const override { return mBuffer.GetTypedData(); }
    T* GetData() override { return mBuffer.GetTypedData(); }
    IBuffer& GetBuffer() { return mBuffer; }
    const IBuffer& GetBuffer() const { return mBuffer; }

    // Changes the count but leaves added elements uninitialized; SetCount and InsertCount do the
    // zeroing.
    virtual int32_t ResizeCount(int32_t n)
    {
        const uint32_t bytes = static_cast<uint32_t>(n) * sizeof(T);
        mBuffer.Resize(bytes);
        // A failed first allocation leaves no data at all. A failed growth keeps the old block and
        // size, so the old count is returned, which SetCount notices by comparing it with n.
        if (n && !mBuffer.GetData())
            return QF_E_OUTOFMEMORY;
        return static_cast<int32_t>(mBuffer.GetSize() / sizeof(T));
    }

    int32_t SetCount(int32_t n) override
    {
        const int32_t old = this->GetCount();
        const int32_t r = ResizeCount(n);
        // Clears just the added part: going from 3 to 5 elements zeroes elements 3 and 4.
        if (n > old && r == n && Z)
            std::memset(static_cast<void*>(this->GetData() + old), 0, (n - old) * sizeof(T));
        return r;
    }

    int32_t InsertCount(int32_t index, int32_t n) override
    {
        const int32_t count = this->GetCount();
        if (n == 0)
            return count;
        if (index < 0 || index > count) {
            AssertionFailure("Utilities/Storage/ArrayBuffer.h", 118);
            return QF_E_INVALIDARG;
        }
        // At the end the new elements follow Z, whereas a gap opened in the middle is zeroed
        // whatever Z says.
        if (index == count)
            return SetCount(count + n);
        const int32_t r = ResizeCount(count + n);
        if (r < 0) {
            AssertionFailure("Utilities/Storage/ArrayBuffer.h", 129);
            return r;
        }
        T* data = this->GetData();
        // Source and target overlap, hence memmove. Inserting 2 at index 1 of 5 elements moves
        // elements 1 to 4 up to 3 to 6, clears 1 and 2, and returns 7.
        std::memmove(static_cast<void*>(data + index + n), data + index, (count - index) * sizeof(T));
        std::memset(static_cast<void*>(data + index), 0, n * sizeof(T));
        return count + n;
    }

    int32_t RemoveRange(int32_t index, int32_t n) override
    {
        const int32_t count = this->GetCount();
        if (n == 0)
            return count;
        if (index < 0 || n < 0 || index + n > count) {
            AssertionFailure("Utilities/Storage/ArrayBuffer.h", 157);
            return QF_E_INVALIDARG;
        }
        T* data = this->GetData();
        // The tail has to move down before the shrink, which may give its bytes back. Removing 2
        // at index 1 of 6 moves elements 3 to 5 to index 1 and leaves 4.
        if (count - index - n > 0)
            std::memmove(static_cast<void*>(data + index), data + index + n, (count - index - n) * sizeof(T));
        return ResizeCount(count - n);
    }

    int32_t InsertAt(int32_t index, const T& item) override
    {
        const T copy = item; // the item may live inside this array
        const int32_t r = InsertCount(index, 1);
        if (r >= 0)
            this->GetData()[index] = copy;
        return r;
    }

    // Unlike Array<T>, a bad index yields an error code rather than an exception, and out stays
    // untouched.
    int32_t RemoveAt(int32_t index, T& out) override
    {
        if (index < 0 || index >= this->GetCount())
            return QF_E_INVALIDARG;
        out = this->GetData()[index];
        return RemoveRange(index, 1);
    }

protected:
    Storage mBuffer;
};

// Up to N elements live inside the object (a three-byte MIDI message never
// touches the heap); more move to the buffer block.
template <class T, uint32_t N, uint32_t G, uint32_t S, bool Z = true, uint32_t A = 8>
class ArrayBufferM : public ArrayBuffer<T, G, S, Z, A>
{
    using Base = ArrayBuffer<T, G, S, Z, A>;

public:
    ArrayBufferM() = default;
    // The base is built empty and the elements are appended here, because virtual calls made in
    // the base constructor would reach the base's ResizeCount and put even a small array in the
    // buffer.
    ArrayBufferM(const ArrayBufferM& other) : Base() { this->AppendFrom(other); }
    ArrayBufferM& operator=(const ArrayBufferM& other)
    {
        if (this != &other)
            this->Assign(other);
        return *this;
    }

    // A non-zero inline count means the elements are inline. Otherwise the buffer decides, and its
    // count must be 0 or above N; the assertions guard this split.
    int32_t GetCount() const override
    {
        if (mInlineCount) {
            if (mInlineCount > N)
                AssertionFailure("Utilities/Storage/ArrayBuffer.h", 271);
            return static_cast<int32_t>(mInlineCount);
        }
        const int32_t heap = Base::GetCount();
        if (heap >= 1 && heap <= static_cast<int32_t>(N))
            AssertionFailure("Utilities/Storage/ArrayBuffer.h", 276);
        return heap;
    }
    const T* GetData() const override
    {
        return GetCount() <= static_cast<int32_t>(N) ? (mInlineCount ? mInline : nullptr) : Base::GetData();
    }
    T* GetData() override
    {
        return GetCount() <= static_cast<int32_t>(N) ? (mInlineCount ? mInline : nullptr) : Base::GetData();
    }
    bool IsOnHeap() const { return this->mBuffer.GetData() != nullptr; }

    int32_t ResizeCount(int32_t n) override
    {
        const uint32_t old = static_cast<uint32_t>(GetCount());
        const uint32_t un = static_cast<uint32_t>(n);
        // Shrinking to N or fewer: the surviving elements are copied in before the block is freed.
        // This also covers n = 0, so an emptied array holds no block.
        if (old > N && un <= N) {
            std::memcpy(mInline, Base::GetData(), un * sizeof(T));
            mInlineCount = un;
            this->mBuffer.SetSize(0);
        } else if (old <= N && un > N) {
            // The buffer is empty here, so SetSize suffices. If it fails, the inline count is
            // still set and the old elements remain valid.
            this->mBuffer.SetSize(un * sizeof(T));
            if (!this->mBuffer.GetData())
                return QF_E_OUTOFMEMORY;
            std::memcpy(this->mBuffer.GetData(), mInline, old * sizeof(T));
            // Cleared last, since from here on GetCount reads the buffer. With N = 3, growing from
            // 2 to 5 sizes the block for 5, copies 2 elements and then reports 5.
            mInlineCount = 0;
        } else if (un <= N) {
            mInlineCount = un;
        } else {
            this->mBuffer.Resize(un * sizeof(T));
            if (mInlineCount)
                AssertionFailure("Utilities/Storage/ArrayBuffer.h", 317);
        }
        return n;
    }

    // offset and length are in bytes, not elements; a negative length fills up to the last element
    // in use, not to the inline capacity.
    QFRESULT Fill(uint8_t value, uint32_t offset, int32_t length)
    {
        if (GetCount() > static_cast<int32_t>(N))
            return this->mBuffer.Fill(value, offset, length);
        return FillBytes(mInline, mInlineCount * sizeof(T), value, offset, length);
    }
    QFRESULT Fill16(uint16_t value, uint32_t offset, int32_t count)
    {
        if (GetCount() > static_cast<int32_t>(N))
            return this->mBuffer.Fill16(value, offset, count);
        return Fill16Bytes(mInline, mInlineCount * sizeof(T), value, offset, count);
    }

private:
    uint32_t mInlineCount = 0;
    T mInline[N] = {};
};

} // namespace QF
