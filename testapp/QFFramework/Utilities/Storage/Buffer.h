/*
 * Manages one malloc block with a logical size that may be smaller than the allocation, and adds a
 * reference-counted form that can copy itself. Growth and shrinkage go through Resize, which
 * preserves content, while SetSize may discard it. Both keep the data pointer at the requested
 * alignment inside the block, and a size of zero can release the block altogether.
 */
#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace QF {

class IBuffer
{
public:
    virtual uint32_t GetSize() const = 0;
    virtual uint32_t SetSize(uint32_t size) = 0;
    virtual uint32_t Resize(uint32_t size) = 0;
    virtual QFRESULT Fill(uint8_t value, uint32_t offset, int32_t length) = 0;
    virtual QFRESULT Fill16(uint16_t value, uint32_t offset, int32_t count) = 0;
    virtual uint32_t GetAllocatedSize() const = 0;
    virtual void* GetData() const = 0;
    virtual ~IBuffer() = default;

    // Element at a byte offset, null (with an assertion) when it does not fit.
    template <class E> E* At(uint32_t offset) const
    {
        if (GetSize() < offset + sizeof(E)) {
            AssertionFailure("Utilities/Storage/Buffer.h", 43);
            return nullptr;
        }
        return reinterpret_cast<E*>(static_cast<char*>(GetData()) + offset);
    }
};

// Checks of Fill and Fill16 on any byte range; shared by the inline storage
// of the small arrays.
QFRESULT FillBytes(void* data, uint32_t size, uint8_t value, uint32_t offset, int32_t length);
// count is in 16-bit values while offset and size are in bytes; a negative count fills to the end.
QFRESULT Fill16Bytes(void* data, uint32_t size, uint16_t value, uint32_t offset, int32_t count);

// One heap block with a logical size. G: allocation granularity; S: free
// bytes a shrink may leave before reallocating (G - 1 when 0); A: alignment.
template <uint32_t G, uint32_t S, uint32_t A, class TP> class BufferT : public virtual IBuffer
{
public:
    // The reserve survives the following Resize only if it is within the slack. With G = 1 and S =
    // 128, size 10 and reserve 100 leave 90 unused bytes, so the block stays.
    BufferT(uint32_t size = 0, uint32_t reserve = 0, uint32_t flags = 0)
    {
        if (size < reserve)
            Allocate(reserve);
        Resize(size);
        if (size && (flags & 1))
            std::memset(mData, 0, size);
    }
    BufferT(const BufferT&) = delete;
    BufferT& operator=(const BufferT&) = delete;
    ~BufferT() override { SetSize(0); }

    uint32_t GetSize() const override { return mSize; }
    uint32_t GetAllocatedSize() const override { return mAllocated; }
    void* GetData() const override { return mData; }
    TP GetTypedData() const { return reinterpret_cast<TP>(mData); }

    // Does not preserve content: if the needed allocation differs, the old block is freed before
    // the new one is obtained. On failure the buffer is left empty and 0 is returned.
    uint32_t SetSize(uint32_t n) override
    {
        if (n == 0) {
            std::free(mBlock);
            mBlock = nullptr;
            mData = nullptr;
            mSize = 0;
            mAllocated = 0;
            return 0;
        }
        const uint32_t wanted = Wanted(n);
        if (wanted != mAllocated) {
            std::free(mBlock);
            mBlock = nullptr;
            mData = nullptr;
            mAllocated = 0;
            mSize = 0;
            if (!Allocate(n))
                return 0;
        }
        mSize = n;
        return n;
    }

    // Keeps the leading bytes that fit both sizes. Returns the size now in force, which is the old
    // one if the reallocation fails.
    uint32_t Resize(uint32_t n) override
    {
        if (!mBlock)
            return SetSize(n);
        const uint32_t usable = Usable();
        const uint32_t slack = S ? S : G - 1;
        // Emptied within the slack, the block stays for the next growth.
        if (n == 0) {
            if (usable > slack)
                return SetSize(0);
            mSize = 0;
            return 0;
        }
        // Reallocates when the block is too small or would waste more than the slack. With G = 1,
        // S = 128 and A = 8, going from 300 to 200 bytes wastes 100 and keeps the block; going to
        // 100 would waste 200, so it is cut to 100.
        if (n > usable || usable - n > slack) {
            const uint32_t wanted = Wanted(n);
            const uintptr_t oldOffset = static_cast<uintptr_t>(mData - mBlock);
            char* block = static_cast<char*>(std::realloc(mBlock, wanted));
            if (!block)
                return mSize; // sizes stay consistent with the old block
            mBlock = block;
            mAllocated = wanted;
            char* aligned = Align(block);
            // realloc keeps the bytes relative to the block start, but the new address may need
            // different padding, so the data is shifted to the new aligned start.
            if (static_cast<uintptr_t>(aligned - block) != oldOffset)
                std::memmove(aligned, block + oldOffset, std::min<uint32_t>(mSize, n));
            mData = aligned;
        }
        mSize = n;
        return n;
    }

    QFRESULT Fill(uint8_t value, uint32_t offset, int32_t length) override
    {
        return FillBytes(mData, mSize, value, offset, length);
    }
    QFRESULT Fill16(uint16_t value, uint32_t offset, int32_t count) override
    {
        return Fill16Bytes(mData, mSize, value, offset, count);
    }

private:
    // malloc is relied on for alignments up to 8; a larger one needs up to A - 1 spare bytes for
    // moving the start.
    static constexpr uint32_t kExtra = A > 8 ? A - 1 : 0;
    // Rounds up to a multiple of G and adds the spare bytes: n = 100, G = 64, A = 16 give 128 + 15
    // = 143.
    static uint32_t Wanted(uint32_t n) { return (n + G - 1) / G * G + kExtra; }
    uint32_t Usable() const { return mAllocated - static_cast<uint32_t>(mData - mBlock); }
    static char* Align(char* p)
    {
        if (A <= 8)
            return p;
        return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + A - 1) / A * A);
    }
    // Overwrites mBlock, so no block may be held on entry. mSize is left to the caller.
    bool Allocate(uint32_t n)
    {
        const uint32_t wanted = Wanted(n);
        mBlock = static_cast<char*>(std::malloc(wanted));
        if (!mBlock)
            return false;
        mAllocated = wanted;
        mData = Align(mBlock);
        return true;
    }

    // Aligned start inside mBlock; free and realloc must be given mBlock, never this pointer.
    char* mData = nullptr;
    uint32_t mSize = 0;
    char* mBlock = nullptr;
    uint32_t mAllocated = 0;
};

// Virtual inheritance gives LBufferT a single IBuffer, so the methods of BufferT also serve
// callers that hold an LIBuffer.
class LIBuffer : public virtual IBuffer, public virtual LRefCountedObject
{
public:
    virtual RCPtr<LIBuffer> CreateResizedCopy(uint32_t newSize, uint32_t offset) const = 0;
};

template <uint32_t G, uint32_t S, uint32_t A, class TP>
class LBufferT : public BufferT<G, S, A, TP>, public LIBuffer
{
public:
    LBufferT(uint32_t size = 0, uint32_t reserve = 0, uint32_t flags = 0)
        : BufferT<G, S, A, TP>(size, reserve, flags)
    {
    }

    RCPtr<LRefCountedObject> CreateCopy() const override
    {
        RCPtr<LIBuffer> copy = CreateResizedCopy(this->GetSize(), 0);
        return RCPtr<LRefCountedObject>(copy.Get());
    }

    RCPtr<LIBuffer> CreateResizedCopy(uint32_t newSize, uint32_t offset) const override
    {
        // Flag 1 zeroes the copy, so bytes without a source read as 0. Size 10, offset 4 and
        // newSize 8 copy 6 bytes and leave 2 zeros.
        RCPtr<LIBuffer> copy(new LBufferT(newSize, 0, 1));
        if (offset < this->GetSize() && copy->GetData()) {
            const uint32_t n = std::min(this->GetSize() - offset, newSize);
            std::memcpy(copy->GetData(), static_cast<const char*>(this->GetData()) + offset, n);
        }
        return copy;
    }
};

using LStringBuffer = LBufferT<1u, 128u, 8u, char*>;
using LByteBuffer = LBufferT<1u, 0u, 8u, char*>;
using LSampleBuffer = LBufferT<1u, 0u, 16u, float*>;
using LPageBuffer = LBufferT<1u, 0u, 4096u, char*>;

// The string buffer tolerates 128 unused bytes before a shrink reallocates; the byte buffer
// tolerates none.
RCPtr<LIBuffer> CreateStringBuffer(uint32_t size, uint32_t reserve, uint32_t flags);
RCPtr<LIBuffer> CreateByteBuffer(uint32_t size, uint32_t reserve, uint32_t flags);

} // namespace QF
