// The control tree: hit testing in a 500-control tree, the placement cascade
// after the first of 200 siblings moves, and heap calls per pointer event.
#include "benchmarks/common/AllocationCount.h"
#include "testapp/QFFramework/ControlBase/Control.h"
#include "testapp/QFFramework/ControlBase/RootWindow.h"

#include <benchmark/benchmark.h>

namespace {

using namespace QF;

// Builds control trees by hand and times hit tests, a layout cascade and pointer moves on them.
// Make turns a name and an absolute rectangle into a descriptor and creates the control under its
// parent, or with no parent for a top control. Tree500 uses it to fill a window with nested
// controls, for the hit test and the pointer benchmark. The cascade builds its own row of
// siblings, each placed from the one before.
RCPtr<LControl> Make(const RCPtr<LControl>& parent, const String& name, double x, double y, double w,
                     double h)
{
    auto d = LControlDescriptor::Create("Control", name);
    d->mLayoutRCPtr->mXPlacement.mPosition.mAbs = x;
    d->mLayoutRCPtr->mYPlacement.mPosition.mAbs = y;
    d->mLayoutRCPtr->mXSize.mAbs = w;
    d->mLayoutRCPtr->mYSize.mAbs = h;
    d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u)); // opaque: hit-testable
    return LControl::CreateInstance<LControl>(parent, d);
}

struct Tree500
{
    Tree500()
    {
        window = LRootWindow::Create();
        top = Make(nullptr, String("top"), 0, 0, 1000, 1000);
        window->SetRootControl(top);
        // 19 containers of 25 children, plus the containers and the top: 495 + 5 leaves = 500.
        for (int c = 0; c < 20; ++c) {
            // The boxes fill the 1000 by 1000 top in 5 columns and 4 rows of 200 by 250. For
            // example, c = 7 is column 2, row 1, hence x 400, y 250.
            RCPtr<LControl> box =
                Make(top, String::FormatString("box%d", c), (c % 5) * 200, (c / 5) * 250, 200, 250);
            const int leaves = c < 19 ? 24 : 4;
            // Leaves sit 4 to a row at offsets that start from 0 in each box. 24 of them cover 200
            // by 240, which leaves a strip of 10 at the bottom to the box itself.
            for (int i = 0; i < leaves; ++i)
                Make(box, String::FormatString("leaf%d", i), (i % 4) * 50, (i / 4) * 40, 50, 40);
        }
    }
    // Detaches the root control while window and top are both alive, since members are destroyed
    // after this body.
    ~Tree500() { window->SetRootControl(nullptr); }
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

void BM_HitTest500Controls(benchmark::State& state)
{
    Tree500 tree;
    int i = 0, hits = 0;
    for (auto _ : state) {
        PointT<int> local;
        // 37 and 53 share no factor with 1000, so the points spread over the window and repeat
        // only after 1000 passes. For example, i = 30 gives (110, 590).
        const PointT<int> p{(i * 37) % 1000, (i * 53) % 1000};
        hits += tree.window->HitTest(p, local, false) ? 1 : 0;
        ++i;
    }
    // Rejects the run when fewer than half the points hit, since the time would then mostly be
    // that of misses.
    if (hits < i / 2)
        state.SkipWithError("most points should hit a control");
}
BENCHMARK(BM_HitTest500Controls)->Unit(benchmark::kMicrosecond);

// Baseline: the same number of rectangles tested one after the other.
void BM_Baseline_Scan500Rectangles(benchmark::State& state)
{
    std::vector<RectT<int>> rects;
    for (int i = 0; i < 500; ++i)
        rects.push_back({(i % 20) * 50, (i / 20) * 40, 50, 40});
    int i = 0;
    for (auto _ : state) {
        const PointT<int> p{(i * 37) % 1000, (i * 53) % 1000};
        int hit = -1;
        // There is no break on a hit, so each point costs the full 500 tests.
        for (int r = 0; r < 500; ++r)
            if (rects[static_cast<size_t>(r)].Contains(p))
                hit = r;
        benchmark::DoNotOptimize(hit);
        ++i;
    }
}
BENCHMARK(BM_Baseline_Scan500Rectangles)->Unit(benchmark::kMicrosecond);

void BM_CascadeAfterFirstOf200Siblings(benchmark::State& state)
{
    RCPtr<LControl> top = Make(nullptr, String("top"), 0, 0, 100000, 100);
    for (int i = 0; i < 200; ++i) {
        auto d = LControlDescriptor::Create("Control", String::FormatString("s%d", i));
        // Ties each sibling by name to the one before it, with an offset of 2, so a move of s0 has
        // to travel down the chain to s199. s0 has no predecessor and keeps its own position.
        if (i > 0)
            d->mLayoutRCPtr->mXPlacement.mPosition = {kRefPositionControl, String::FormatString("s%d", i - 1),
                                                      1.0f, 2};
        LControl::CreateInstance<LControl>(top, d);
    }
    RCPtr<LControl> first = top->GetChild(0);
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    // Reads the current placement, so that the loop can change the offset alone and hand the rest
    // back as it was.
    first->GetAxisPlacement(0, position, docked, size);
    int i = 0;
    for (auto _ : state) {
        // Alternates between 0 and 10, so each call after the first asks for a real move.
        position.mPosition.mAbs = (i++ % 2) ? 10 : 0;
        first->SetAxisPlacement(0, position, docked, size);
    }
    if (top->GetChild(199)->GetRect().x < 199 * 18)
        state.SkipWithError("the cascade did not reach the last sibling");
}
BENCHMARK(BM_CascadeAfterFirstOf200Siblings)->Unit(benchmark::kMicrosecond);

void BM_PointerMoveHeapCalls(benchmark::State& state)
{
    LNotification::SetPoolingEnabled(true);
    Tree500 tree;
    // x is 100 or 101 at y 100, both inside leaf10 of box0 (x from 100 to 150, y from 80 to 120),
    // so the pointer moves without changing control.
    for (int i = 0; i < 100; ++i) // warm-up: pools reach their peak
        tree.window->ProcessMouseMove({100 + (i % 2), 100}, 0, 0);
    const long before = bench::allocations();
    long events = 0;
    for (auto _ : state) {
        tree.window->ProcessMouseMove({100 + int(events % 2), 100}, 0, 0);
        ++events;
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_PointerMoveHeapCalls)->Unit(benchmark::kMicrosecond);

} // namespace
