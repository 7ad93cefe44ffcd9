// The framework's process-wide pools as the pooled classes use them.

#include "tests/support/AssertionRecorder.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace QF;

// Hides the pool's type behind two functions, since pools with different template arguments could
// not share one vector.
struct PoolCase
{
    std::string name;
    std::function<void*()> allocate;
    std::function<void(void*)> free;
};

// The lambdas keep a reference to the pool, so it has to outlive the case. Asking for exactly
// sizeof(T) is what a plain object of the pooled class needs.
template <class T, uint32_t N> PoolCase Case(const char* name, ReuseAllocator<T, N>& pool)
{
    return {name, [&pool] { return pool.Allocate(sizeof(T)); }, [&pool](void* p) { pool.Free(p); }};
}

TEST(FrameworkPools, LastFreedIsFirstReusedInEveryPool)
{
    const std::vector<PoolCase> pools = {
        Case("mouse button", LMouseButtonParam::Pool()),
        Case("mouse wheel", LMouseWheelParam::Pool()),
        Case("conditions", LConditionsParam::Pool()),
        Case("value", LValueParam::Pool()),
        Case("point with modifiers", LPointWithModifiersParam::Pool()),
        Case("menu activation", LMenuActivationParam::Pool()),
        Case("MIDI capture record", LMidiCaptureNotificationData::GetPool()),
    };
    for (const PoolCase& pool : pools) {
        SCOPED_TRACE(pool.name);
        void* a = pool.allocate();
        void* b = pool.allocate();
        void* c = pool.allocate();
        pool.free(a);
        pool.free(b);
        pool.free(c);
        // The free list works as a stack: blocks freed as a, b, c come back as c, b, a.
        EXPECT_EQ(pool.allocate(), c);
        EXPECT_EQ(pool.allocate(), b);
        EXPECT_EQ(pool.allocate(), a);
        // The pools are shared by the whole process, so the blocks are given back for later tests.
        pool.free(a);
        pool.free(b);
        pool.free(c);
    }
}

TEST(FrameworkPools, LargerDerivedObjectsLiveOnTheHeap)
{
    ReuseAllocator<LConditionsParam, 4>& pool = LConditionsParam::Pool();
    // The counts are compared with these starting values because earlier tests may already have
    // made the pool grow.
    const int32_t blocks = pool.GetSlotCount();
    const int32_t free = pool.GetFreeCount();
    {
        // The derived object is larger than a block of this pool, so its memory must come from the
        // heap and return there.
        RCPtr<LItemConditionsParam> item(new LItemConditionsParam(3, 1, true, 0, 2, {1.0, 2.0}));
        EXPECT_EQ(pool.GetSlotCount(), blocks);
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(pool.IndexOf(item.Get()), -1) << "not one of the pool's blocks";
        EXPECT_EQ(item->mItemIndex, 3);
    }
    EXPECT_EQ(pool.GetSlotCount(), blocks);
    EXPECT_EQ(pool.GetFreeCount(), free) << "released to the heap, not into the free list";

    // The pool's own class still goes to a block.
    RCPtr<LConditionsParam> plain(new LConditionsParam(0, 1, {0.0, 0.0}));
    EXPECT_GE(pool.IndexOf(plain.Get()), 0);
}

TEST(FrameworkPools, MenuActivationRecordsComeFromTwoThreadsAtOnce)
{
    ReuseAllocator<LMenuActivationParam, 4>& pool = LMenuActivationParam::Pool();
    auto churn = [] {
        for (int i = 0; i < 5000; ++i) {
            RCPtr<LMenuActivationParam> a(new LMenuActivationParam(nullptr, i));
            RCPtr<LMenuActivationParam> b(new LMenuActivationParam(nullptr, -i));
            // A shared block would let the second record overwrite the first one's index, for
            // example 5 with -5. At 0 both indexes are equal and only the pointer check can tell.
            if (a.Get() == b.Get() || a->itemIndex != i || b->itemIndex != -i)
                ADD_FAILURE() << "two live records share a block";
        }
    };
    std::thread other(churn);
    churn();
    // Both threads must be done before counting, or live records would be missing from the free
    // list.
    other.join();
    EXPECT_EQ(pool.GetFreeCount(), pool.GetSlotCount()) << "every block back exactly once";
    // Two threads with two records each use at most 4 blocks at a time, so the pool must not keep
    // growing over 5000 rounds.
    EXPECT_LE(pool.GetSlotCount(), 8);
}

} // namespace
