/*
 * Keeps a screen region as a linked list of half-open integer rectangles and offers union,
 * subtraction, intersection and simplification on it. Subtract is the core: it cuts overlapped
 * rectangles into outside pieces, and AddRect and Intersect are built on it. The rectangles of a
 * region are meant to be disjoint, which the joining steps rely on. Optimize sorts the list, cuts
 * it into horizontal bands and merges neighbours. Nodes come from one process-wide pool guarded by
 * a mutex; the region lists themselves take no lock.
 */
#include "QFFramework/Utilities/Graphics/RgnLight.h"

#include "QFFramework/Utilities/Threading/Mutex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace QF {

// Allocates nothing yet; the block array is created by the first Take.
FixedBlockPool::FixedBlockPool(uint32_t blockSize, uint32_t capacity)
    : mBlockSize(blockSize), mCapacity(capacity)
{
}

FixedBlockPool::~FixedBlockPool()
{
    // Releases the array with every block inside it. Blocks that came from the heap fallback are
    // separate and must have been given back through Return.
    std::free(mArray);
}

bool FixedBlockPool::Owns(const void* block) const
{
    const auto* p = static_cast<const unsigned char*>(block);
    return mArray && p >= mArray && static_cast<uint32_t>((p - mArray) / Stride()) < mCapacity;
}

void* FixedBlockPool::Take()
{
    // Created on first use. If the allocation fails, this request goes to the heap and the next
    // Take tries again.
    if (!mArray) {
        mArray = static_cast<unsigned char*>(std::malloc(size_t(Stride()) * mCapacity));
        if (mArray) {
            for (uint32_t i = 0; i < mCapacity; ++i)
                Slot(i) = i;
            mFree = mCapacity;
        }
    }
    ++mAllocations;
    if (mFree > 0) {
        // The slots form a ring of free block indices that starts at mHead and is mFree long. With
        // capacity 4, two Takes hand out blocks 0 and 1; returning block 1 writes it to slot (2 +
        // 2) % 4 = 0, and the following Takes give 2, 3 and 1.
        const uint32_t index = Slot(mHead);
        mHead = (mHead + 1) % mCapacity;
        --mFree;
        return mArray + index * Stride();
    }
    ++mHeapAllocations;
    return std::malloc(mBlockSize);
}

void FixedBlockPool::Return(void* block)
{
    // Blocks from the array go back to the tail of the ring, so a freed block is reused last.
    // Others came from malloc and are freed. A full ring means no array block is outstanding.
    if (mFree < mCapacity && Owns(block)) {
        const uint32_t index =
            static_cast<uint32_t>((static_cast<unsigned char*>(block) - mArray) / Stride());
        Slot((mHead + mFree) % mCapacity) = index;
        ++mFree;
        return;
    }
    std::free(block);
}

namespace {

// The mutex covers the pool and both counters, which are shared by the regions of the whole
// process.
struct NodePool
{
    Mutex mutex;
    FixedBlockPool pool{sizeof(RgnLight::RectNode), 512};
    uint32_t inUse = 0;
    uint32_t peak = 0;
};

NodePool& Nodes()
{
    // Never destroyed, so regions with static lifetime can still give back their nodes during
    // process exit.
    static NodePool* nodes = new NodePool; // lives until the process ends
    return *nodes;
}

bool Overlap(const RgnLight::RectNode& a, int left, int top, int right, int bottom)
{
    // The strict comparisons mean that touching edges do not overlap and an empty rectangle
    // overlaps nothing.
    return std::max(a.left, left) < std::min(a.right, right) &&
           std::max(a.top, top) < std::min(a.bottom, bottom);
}

RgnLight::RectNode* NewNode(int left, int top, int right, int bottom)
{
    RgnLight::RectNode* node = RgnLight::AllocNode();
    node->left = left;
    node->top = top;
    node->right = right;
    node->bottom = bottom;
    return node;
}

const char* const kRegionFile = "Utilities/Graphics/RgnLight.cpp";

} // namespace

RgnLight::RectNode* RgnLight::AllocNode()
{
    NodePool& nodes = Nodes();
    MutexLock lock(nodes.mutex);
    if (++nodes.inUse > nodes.peak)
        nodes.peak = nodes.inUse;
    auto* node = static_cast<RectNode*>(nodes.pool.Take());
    // Reused blocks hold old data; clearing also leaves next null, which NewNode relies on.
    std::memset(node, 0, sizeof(RectNode));
    return node;
}

// The node must already be out of its list, or the list would keep a pointer to a reused block.
void RgnLight::FreeNode(RectNode* node)
{
    NodePool& nodes = Nodes();
    MutexLock lock(nodes.mutex);
    nodes.pool.Return(node);
    --nodes.inUse;
}

uint32_t RgnLight::GetNodesInUse()
{
    MutexLock lock(Nodes().mutex);
    return Nodes().inUse;
}

uint32_t RgnLight::GetHeapAllocationCount()
{
    MutexLock lock(Nodes().mutex);
    return Nodes().pool.GetHeapAllocationCount();
}

void RgnLight::AddRect(int left, int top, int right, int bottom)
{
    if (left >= right || top >= bottom)
        return;
    const RectNode rect{left, top, right, bottom, nullptr};
    // Cutting the new area out first keeps the rectangles disjoint, so adding the same rectangle
    // twice leaves it covered once. Empty or inverted input was rejected above.
    Subtract(rect);
    AddRectNode(rect);
}

// Adds a copy without any overlap check; the caller must know that the area is still free.
void RgnLight::AddRectNode(const RectNode& rect)
{
    PushFront(NewNode(rect.left, rect.top, rect.right, rect.bottom));
}

void RgnLight::AddRegion(const RgnLight& other)
{
    // Nothing is subtracted here, so the result stays disjoint only if the two regions do not
    // overlap. The copies end up at the front in reverse order.
    for (const RectNode* n = other.mFirst; n; n = n->next)
        AddRectNode(*n);
}

void RgnLight::Clear()
{
    while (mFirst) {
        // Read the link before freeing, as the node may be handed out again at once.
        RectNode* next = mFirst->next;
        FreeNode(mFirst);
        mFirst = next;
    }
}

void RgnLight::Unlink(RectNode* node, RectNode* knownPrevious)
{
    // The given predecessor is not verified and must be directly before node. Without one, the
    // list is searched from its head. The node is neither freed nor changed, so the caller still
    // owns it.
    if (knownPrevious) {
        knownPrevious->next = node->next;
        return;
    }
    if (mFirst == node) {
        mFirst = node->next;
        return;
    }
    for (RectNode* p = mFirst; p; p = p->next)
        if (p->next == node) {
            p->next = node->next;
            return;
        }
}

// r must not refer to a node of this region: that node would be trimmed and released while r is
// still being read.
void RgnLight::Subtract(const RectNode& r, RgnLight* removed)
{
    RectNode* kept = nullptr;
    RectNode* node = mFirst;
    while (node) {
        RectNode* next = node->next;
        if (!Overlap(*node, r.left, r.top, r.right, r.bottom)) {
            kept = node;
            node = next;
            continue;
        }
        // The pieces outside r go to the front and are not visited again.
        if (node->top < r.top) {
            // Top and bottom pieces take the full width, and the node shrinks after each cut, so
            // the side pieces cover just the remaining height and no pieces overlap. Cutting
            // 3,3,6,6 from 0,0,10,10 gives 0,0,10,3 and 0,6,10,10, then 0,3,3,6 and 6,3,10,6, and
            // the node is left as 3,3,6,6.
            PushFront(NewNode(node->left, node->top, node->right, r.top));
            node->top = r.top;
        }
        if (r.bottom < node->bottom) {
            PushFront(NewNode(node->left, r.bottom, node->right, node->bottom));
            node->bottom = r.bottom;
        }
        if (node->left < r.left) {
            PushFront(NewNode(node->left, node->top, r.left, node->bottom));
            node->left = r.left;
        }
        if (r.right < node->right) {
            PushFront(NewNode(r.right, node->top, node->right, node->bottom));
            node->right = r.right;
        }
        // While nothing has been kept, pieces may have been pushed ahead of the node, so kept is
        // null and Unlink searches. Once set, kept is the direct predecessor, because overlapped
        // nodes between them are already gone.
        Unlink(node, kept);
        // What remains of the node is its part inside r. It is either handed over to removed,
        // which then owns it, or given back to the pool.
        if (removed)
            removed->PushFront(node);
        else
            FreeNode(node);
        node = next;
    }
}

void RgnLight::SubtractRegion(const RgnLight& other, RgnLight* removed)
{
    for (const RectNode* n = other.mFirst; n; n = n->next)
        Subtract(*n, removed);
}

void RgnLight::Intersect(const RgnLight& other)
{
    RgnLight inside;
    // The parts cut away by the other region are exactly the common area. Each part leaves this
    // list when it is cut, so overlapping rectangles in the other region cannot collect it twice.
    SubtractRegion(other, &inside);
    Clear();
    mFirst = inside.mFirst;
    // The nodes now belong to this region; clearing the pointer prevents two owners.
    inside.mFirst = nullptr;
}

void RgnLight::RemoveNode(RectNode* node)
{
    RectNode* previous = nullptr;
    for (RectNode* p = mFirst; p; previous = p, p = p->next) {
        if (p == node) {
            Unlink(node, previous);
            FreeNode(node);
            return;
        }
        // Nodes ahead of the searched one are checked on the way, since disjoint rectangles may
        // not overlap it.
        if (Overlap(*p, node->left, node->top, node->right, node->bottom))
            AssertionFailure(kRegionFile, 542);
    }
    AssertionFailure(kRegionFile, 546);
}

void RgnLight::Optimize()
{
    // The relinking below takes the first and last element, so an empty list must leave here.
    if (!mFirst)
        return;
    // 1. Stable sort by top (equal tops keep their order).
    std::vector<RectNode*> nodes;
    nodes.reserve(static_cast<size_t>(GetCount()));
    for (RectNode* p = mFirst; p; p = p->next)
        nodes.push_back(p);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const RectNode* a, const RectNode* b) { return a->top < b->top; });
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        nodes[i]->next = nodes[i + 1];
    nodes.back()->next = nullptr;
    mFirst = nodes.front();
    // The order is fixed: splitting needs the sort by top, joining sideways needs equal bands, and
    // joining downwards expects each band to be already merged.
    SplitIntoBands();
    JoinWithinBands();
    JoinAcrossBands();
}

void RgnLight::SplitIntoBands()
{
    int y = 0;
    for (RectNode* p = mFirst; p; p = p->next) {
        bool cut = false;
        bool foundTop = false;
        // y is the lower edge of the current band. A node that straddles it is cut there like its
        // neighbours; otherwise a new y is worked out.
        if (p != mFirst && p->top < y && y < p->bottom) {
            cut = true;
        } else {
            y = p->bottom;
            // The band ends at the smallest bottom among the nodes with this top, or earlier where
            // the next top begins. For 0,0,10,10 and 10,5,20,15 the first cut is at 5 and the next
            // at 10, giving bands 0-5, 5-10 and 10-15.
            RectNode* q = p->next;
            for (; q && q->top == p->top; q = q->next)
                y = std::min(y, q->bottom);
            if (q && q->top < y) {
                y = q->top;
                foundTop = true;
            }
            cut = y < p->bottom;
        }
        if (!cut)
            continue;
        // The lower part goes back into the list further on, so the walk reaches it later and can
        // cut it again.
        RectNode* piece = NewNode(p->left, y, p->right, p->bottom);
        p->bottom = y;
        // Keep the list sorted by top: after the first node at y, else after
        // the last node (from p on) above y.
        RectNode* after = p;
        for (RectNode* q = p->next; q; q = q->next) {
            if (foundTop && q->top == y) {
                after = q;
                break;
            }
            if (q->top >= y)
                break;
            after = q;
        }
        piece->next = after->next;
        after->next = piece;
    }
}

void RgnLight::JoinWithinBands()
{
    for (RectNode* band = mFirst; band;) {
        const int top = band->top;
        // Passes repeat until one changes nothing, because a swap or a join can bring further
        // touching rectangles next to each other.
        for (bool changed = true; changed;) {
            changed = false;
            for (RectNode* a = band; a && a->next && a->next->top == top;) {
                RectNode* b = a->next;
                if (a->bottom == b->bottom && a->right == b->left) {
                    a->right = b->right;
                } else if (a->bottom == b->bottom && b->right == a->left) {
                    a->left = b->left;
                } else if (b->left < a->left) {
                    // Sorts by left edge by exchanging the contents, not the links, so band stays
                    // the first node of its run. The tops are equal and need no swap.
                    std::swap(a->left, b->left);
                    std::swap(a->right, b->right);
                    std::swap(a->bottom, b->bottom);
                    changed = true;
                    a = b;
                    continue;
                } else {
                    a = b;
                    continue;
                }
                // After a join a stays put and is tested against its new neighbour, so 0-10, 10-20
                // and 20-30 collapse into 0-30 in one pass.
                a->next = b->next;
                FreeNode(b);
                changed = true;
            }
        }
        RectNode* next = band;
        while (next && next->top == top)
            next = next->next;
        band = next;
    }
}

void RgnLight::JoinAcrossBands()
{
    // Returns the first node after the run sharing start's bottom, or null at the end of the list.
    // After the splitting, such a run is one band.
    auto runEnd = [](RectNode* start) {
        RectNode* p = start;
        while (p->next && p->next->bottom == start->bottom)
            p = p->next;
        if (p->next && p->next->top == p->top)
            AssertionFailure(kRegionFile, 439); // same band, other bottom
        return p->next;
    };
    RectNode* upper = mFirst;
    RectNode* beforeUpper = nullptr;
    while (upper) {
        RectNode* lower = runEnd(upper);
        if (!lower)
            break;
        RectNode* lowerEnd = runEnd(lower);
        RectNode* previous = beforeUpper;
        RectNode* lastKept = beforeUpper;
        for (RectNode* u = upper; u && u != lower;) {
            RectNode* nextU = u->next;
            bool joined = false;
            for (RectNode* l = lower; l && l != lowerEnd; l = l->next)
                if (l->top == u->bottom && l->left == u->left && l->right == u->right) {
                    // The lower node grows upwards and the upper one is dropped, so the result can
                    // join again with the band below: rows 0-5, 5-10 and 10-15 of equal width end
                    // as a single 0-15. The list remains ordered by bottom, but not necessarily by
                    // top.
                    l->top = u->top;
                    joined = true;
                    break;
                }
            if (joined) {
                // The node joined below is unlinked where it stands: the walk
                // knows its predecessor, and no earlier node can overlap it.
                Unlink(u, previous);
                FreeNode(u);
            } else {
                previous = u;
                lastKept = u;
            }
            u = nextU;
        }
        // The last kept node now stands directly before lower. If none was kept so far it is null,
        // and lower is the head of the list.
        beforeUpper = lastKept;
        upper = lower;
    }
}

bool RgnLight::Intersects(int left, int top, int right, int bottom) const
{
    for (const RectNode* n = mFirst; n; n = n->next)
        if (Overlap(*n, left, top, right, bottom))
            return true;
    return false;
}

bool RgnLight::IntersectsRect(const RectT<double>& rect, const PointT<double>& offset) const
{
    const double x = rect.x + offset.x;
    const double y = rect.y + offset.y;
    // Clamping to 0 and the largest int keeps the later conversion in range; parts at negative
    // coordinates are ignored. A rectangle left without extent is rejected before rounding.
    const double left = std::max(0.0, x);
    const double top = std::max(0.0, y);
    const double right = std::min(x + rect.width, 2147483647.0);
    const double bottom = std::min(y + rect.height, 2147483647.0);
    if (right - left <= 2.220446049250313e-16 || bottom - top <= 2.220446049250313e-16)
        return false;
    return Intersects(MathUtils::Round(left), MathUtils::Round(top), MathUtils::Round(right),
                      MathUtils::Round(bottom));
}

bool RgnLight::Equals(const RgnLight& other) const
{
    const RectNode* a = mFirst;
    const RectNode* b = other.mFirst;
    // Compares the lists node by node, so two regions covering the same area with other cuts or
    // another order are unequal.
    for (; a && b; a = a->next, b = b->next)
        if (a->left != b->left || a->top != b->top || a->right != b->right || a->bottom != b->bottom)
            return false;
    return !a && !b;
}

int32_t RgnLight::GetCount() const
{
    // Counted by walking the list on each call; no total is stored.
    int32_t n = 0;
    for (const RectNode* p = mFirst; p; p = p->next)
        ++n;
    return n;
}

bool RgnLight::GetBounds(int& left, int& top, int& right, int& bottom) const
{
    // The outputs are set even for an empty region, where they are all zero and the result is
    // false.
    left = top = right = bottom = 0;
    if (!mFirst)
        return false;
    left = mFirst->left;
    top = mFirst->top;
    right = mFirst->right;
    bottom = mFirst->bottom;
    for (const RectNode* p = mFirst->next; p; p = p->next) {
        left = std::min(left, p->left);
        top = std::min(top, p->top);
        right = std::max(right, p->right);
        bottom = std::max(bottom, p->bottom);
    }
    return true;
}

void RgnLight::GetRectangles(Array<RectT<int>>& out) const
{
    // The previous contents of out are dropped. Rectangles follow in list order, with their edges
    // turned into position and extent.
    out.RemoveAll();
    for (const RectNode* p = mFirst; p; p = p->next)
        out.Add(RectT<int>(p->left, p->top, p->right - p->left, p->bottom - p->top));
}

void RgnLight::Offset(int dx, int dy)
{
    if (!dx && !dy)
        return;
    // Every node moves by the same amount, so disjointness and list order are preserved.
    for (RectNode* p = mFirst; p; p = p->next) {
        p->left += dx;
        p->right += dx;
        p->top += dy;
        p->bottom += dy;
    }
}

} // namespace QF
