#pragma once

#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <cstdint>

namespace QF {

// Fixed pool of equal blocks with a ring of free indices; beyond its
// capacity blocks come from (and go back to) the heap.
class FixedBlockPool
{
public:
    FixedBlockPool(uint32_t blockSize, uint32_t capacity);
    ~FixedBlockPool();
    FixedBlockPool(const FixedBlockPool&) = delete;
    FixedBlockPool& operator=(const FixedBlockPool&) = delete;

    void* Take();
    void Return(void* block);
    uint32_t GetFreeCount() const { return mFree; }
    uint32_t GetAllocationCount() const { return mAllocations; }
    uint32_t GetHeapAllocationCount() const { return mHeapAllocations; }
    bool Owns(const void* block) const;

private:
    // Block and its 32-bit slot, rounded so that every block stays aligned for pointers.
    uint32_t Stride() const { return (mBlockSize + 4 + 7) / 8 * 8; }
    uint32_t& Slot(uint32_t index)
    {
        return *reinterpret_cast<uint32_t*>(mArray + index * Stride() + mBlockSize);
    }

    uint32_t mBlockSize;
    uint32_t mCapacity;
    unsigned char* mArray = nullptr;
    uint32_t mHead = 0;
    uint32_t mFree = 0;
    uint32_t mAllocations = 0;
    uint32_t mHeapAllocations = 0;
};

// A set of pixels as non-overlapping integer rectangles (right and bottom
// exclusive) in a singly linked list whose nodes come from one process-wide pool.
class RgnLight
{
public:
    struct RectNode
    {
        int left, top, right, bottom;
        RectNode* next;
    };

    RgnLight() = default;
    RgnLight(const RgnLight&) = delete;
    RgnLight& operator=(const RgnLight&) = delete;
    ~RgnLight() { Clear(); }

    void AddRect(int left, int top, int right, int bottom);
    void AddRectNode(const RectNode& rect);
    void AddRegion(const RgnLight& other);
    void Clear();

    void Subtract(const RectNode& rect, RgnLight* removed = nullptr);
    void SubtractRegion(const RgnLight& other, RgnLight* removed = nullptr);
    void Intersect(const RgnLight& other);
    void RemoveNode(RectNode* node);
    void Optimize();

    bool Intersects(int left, int top, int right, int bottom) const;
    bool IntersectsRect(const RectT<double>& rect, const PointT<double>& offset) const;
    bool Equals(const RgnLight& other) const;
    int32_t GetCount() const;
    bool GetBounds(int& left, int& top, int& right, int& bottom) const;
    void GetRectangles(Array<RectT<int>>& out) const;
    void Offset(int dx, int dy);
    const RectNode* GetFirst() const { return mFirst; }

    static RectNode* AllocNode();
    static void FreeNode(RectNode* node);
    // Nodes in use and their peak, and the pool's own counters (for tests).
    static uint32_t GetNodesInUse();
    static uint32_t GetHeapAllocationCount();

private:
    void PushFront(RectNode* node)
    {
        node->next = mFirst;
        mFirst = node;
    }
    void Unlink(RectNode* node, RectNode* knownPrevious);
    void SplitIntoBands();
    void JoinWithinBands();
    void JoinAcrossBands();

    RectNode* mFirst = nullptr;
};

} // namespace QF
