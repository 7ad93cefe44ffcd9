// The root window and the list box: a pointer move routed through a
// 500-control tree, the render bookkeeping of 200 unclipped controls on a
// renderer that draws nothing, and the list box's store operations over
// 30 virtual rows.
#include "testapp/QFFramework/Application/FrameworkAppServices.h"
#include "testapp/QFFramework/ControlBase/Control.h"
#include "testapp/QFFramework/ControlBase/RootWindow.h"
#include "testapp/QFFramework/Controls/ListBox.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace QF;

// Each benchmark here builds its fixture outside the timing loop, times one framework operation
// and takes the fixture apart afterwards. Descriptor supplies the layouts, and NullRenderer with
// NullContext stands in wherever the framework needs fonts measured or something to draw on. The
// pointer and render benchmarks build their own window and tree, while the three list benchmarks
// share List30, which also sets the application's measuring provider and resets it on destruction.
// Sorting plain strings needs none of this and gives the list sort a yardstick.
class NullContext : public LRenderContextInfo
{
public:
    using LRenderContextInfo::LRenderContextInfo;
    SizeT GetMaxSurfaceSize() const override { return {4096, 4096}; }
    void SaveToFile(const String&) override {}
};

// The renderer's state machine without pixels: what remains is the pass's own work.
class NullRenderer : public LRenderer
{
public:
    QFRESULT GetFontMetrics(const ConstRCPtr<LFont>&, int& h, int& a, int& d) override
    {
        // The three values agree with each other and with MeasureText: 8 + 2 = 10, the height
        // reported for every text.
        h = 10;
        a = 8;
        d = 2;
        return 0;
    }
    RectT<float> MeasureText(const String& text, const ConstRCPtr<LFont>&) override
    {
        // Width depends on length alone, so results do not vary with installed fonts. The ten
        // characters of "item 07919" come out 70 wide, which fits the 100-wide rows of List30.
        return {0, 0, 7.0f * text.GetLength(), 10};
    }
    int GetRendererType() const override { return 0; }
    QFRESULT CreateRenderContext(const RectT<int>& bounds, int tag, bool offscreen,
                                 RCPtr<LRenderContextInfo>& out) override
    {
        // The caller's pointer takes ownership of the new context; the arguments go straight to
        // the base constructor that NullContext inherits.
        out = new NullContext(bounds, tag, offscreen);
        return 0;
    }
    void DrawText(const String&, const ConstRCPtr<LFont>&, const PointT<int>&, const ColorF&) override {}
    void DrawRect(const RectT<int>&, const ColorF&, float) override {}
    void FillRect(const RectT<int>&, const ColorF&, bool) override { ++fills; }
    void FillAndStrokeRect(const RectT<int>&, const ColorF&, const ColorF&, float) override {}
    void FillColoredRects(const ColoredRectList&, const PointT<double>&) override {}
    void DrawLine(const PointT<float>&, const PointT<float>&, const ColorF&, float) override {}
    void DrawLineSegments(PolylineT<float>&, const ColorF&, const PointT<float>&, const PointT<float>&,
                          bool) override
    {
    }
    void DrawPolyline(PolylineT<float>&, const ColorF&, const PointT<float>&, const PointT<float>&,
                      bool) override
    {
    }
    void DrawPolygon(PolylineT<float>&, const ColorF&, const PointT<float>&, const PointT<float>&,
                     bool) override
    {
    }
    void FillPolygon(PolylineT<float>&, const ColorF&, const PointT<float>&, const PointT<float>&,
                     bool) override
    {
    }
    void DrawBitmap(const RCPtr<LBitmap>&, const RectT<int>&, ResizeType) override {}
    QFRESULT DrawContext(const RCPtr<LRenderContextInfo>&, const PointT<int>&, const RectT<int>&) override
    {
        return 0;
    }
    QFRESULT ScrollContext(const RCPtr<LRenderContextInfo>&, const PointT<int>&) override { return 0; }
    int fills = 0;
};

// Sets absolute positions and sizes only, leaving every other layout value as Create made it, and
// adds a single solid look. No create function is set, so callers choose the concrete type through
// the template argument of CreateInstance. Children are clipped and share z-order 0 unless the
// caller says otherwise.
RCPtr<LControlDescriptor> Descriptor(const char* cls, const String& name, double x, double y, double w,
                                     double h, bool clip = true, int32_t z = 0)
{
    auto d = LControlDescriptor::Create(String(cls), name);
    LLayoutDescriptor& l = *d->mLayoutRCPtr;
    l.mXPlacement.mPosition.mAbs = x;
    l.mYPlacement.mPosition.mAbs = y;
    l.mXSize.mAbs = w;
    l.mYSize.mAbs = h;
    l.mClipToParent = clip;
    l.mZOrder = z;
    d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u));
    return d;
}

void BM_ProcessMouseMove500Controls(benchmark::State& state)
{
    RCPtr<LRootWindow> window = LRootWindow::Create();
    RCPtr<LControl> top =
        LControl::CreateInstance<LControl>(nullptr, Descriptor("C", String("top"), 0, 0, 1000, 1000));
    window->SetRootControl(top);
    // Twenty boxes of 200 by 250 form a grid of 5 columns and 4 rows that exactly tiles the 1000
    // by 1000 top control. Box 7, for example, sits in column 2, row 1, at (400, 250).
    for (int c = 0; c < 20; ++c) {
        RCPtr<LControl> box = LControl::CreateInstance<LControl>(
            top, Descriptor("C", String::FormatString("box%d", c), (c % 5) * 200, (c / 5) * 250, 200, 250));
        // Boxes 0 to 18 get 24 leaves and the last gets 4, which makes 460. Four columns of 50
        // fill a box's width, while six rows of 40 leave a strip of 10 at its bottom where only
        // the box itself can be hit.
        for (int i = 0; i < (c < 19 ? 24 : 4); ++i)
            LControl::CreateInstance<LControl>(
                box, Descriptor("C", String::FormatString("leaf%d", i), (i % 4) * 50, (i / 4) * 40, 50, 40));
    }
    int i = 0;
    for (auto _ : state) {
        // Steps of 37 and 53 share no factor with 1000, so each coordinate takes all 1000 values
        // before the path repeats. Successive points lie far apart, (0, 0), (37, 53), (74, 106),
        // so the pointer keeps crossing from one control to another.
        window->ProcessMouseMove({(i * 37) % 1000, (i * 53) % 1000}, 0, 0);
        ++i;
    }
    window->SetRootControl(nullptr);
}
BENCHMARK(BM_ProcessMouseMove500Controls)->Unit(benchmark::kMicrosecond);

void BM_RenderBookkeeping200Unclipped(benchmark::State& state)
{
    RCPtr<NullRenderer> renderer(new NullRenderer);
    RCPtr<LRootWindow> window = LRootWindow::Create();
    window->SetRenderer(RCPtr<LRenderer>(renderer.Get()));
    RCPtr<LRenderContextInfo> context;
    renderer->CreateRenderContext({0, 0, 1024, 768}, 0, false, context);
    RCPtr<LControl> top =
        LControl::CreateInstance<LControl>(nullptr, Descriptor("C", String("top"), 0, 0, 1024, 768));
    window->SetRootControl(top);
    // Twenty columns 50 apart and ten rows 70 apart keep the 40 by 60 controls from overlapping,
    // and the last one ends at (990, 690), inside the top control. The z-order works out as 2i mod
    // 13, giving 0, 2, 4 and so on to 12, then 1, 3, so creation order is not z-order.
    for (int i = 0; i < 200; ++i)
        LControl::CreateInstance<LControl>(top, Descriptor("C", String::FormatString("u%d", i), (i % 20) * 50,
                                                           (i / 20) * 70, 40, 60, false, (i * 7919) % 13));
    for (auto _ : state) {
        // Must come before each Render: without it, passes after the first could find nothing left
        // to redraw, and the loop would time an idle pass.
        window->InvalidateAll();
        benchmark::DoNotOptimize(window->Render(context));
    }
    window->SetRootControl(nullptr);
}
BENCHMARK(BM_RenderBookkeeping200Unclipped)->Unit(benchmark::kMicrosecond);

// A list 100 wide and 420 high: 30 rows of 14.
struct List30
{
    // The measuring provider has to be in place before the list exists, because item widths are
    // measured through it. The row template is attached to the list's descriptor before the list
    // is created from that descriptor.
    List30()
    {
        // Item widths are measured; 7 pixels a character.
        RCPtr<LMeasurementRenderer> measurer(new NullRenderer);
        // The lambda holds its own reference to the measurer, which therefore lives on after this
        // constructor returns, until the destructor replaces the provider.
        SetAppMeasurementRendererProvider([measurer] { return measurer; });
        window = LRootWindow::Create();
        top = LControl::CreateInstance<LControl>(nullptr, Descriptor("C", String("top"), 0, 0, 400, 600));
        window->SetRootControl(top);
        auto d = Descriptor("L", String("list"), 0, 0, 100, 420);
        // Passing d as the parent makes the template a child of the list's descriptor; its size of
        // 100 by 14 is what gives 420 / 14 = 30 rows.
        auto row = LControlDescriptor::Create(String("R"), String("templateItem"), d);
        row->mLayoutRCPtr->mXSize.mAbs = 100;
        row->mLayoutRCPtr->mYSize.mAbs = 14;
        row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
        // Fourteen looks with distinct colours, 0xFF000000 to 0xFF00000D, so that each look index
        // has its own entry.
        for (int i = 0; i < 14; ++i)
            row->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF000000u | static_cast<uint32_t>(i)));
        RCPtr<LControl> c = LControl::CreateInstance<LListBox>(top, d);
        list = RCPtr<LListBox>(dynamic_cast<LListBox*>(c.Get()));
    }
    // Detaches the tree while the window still exists, then clears the provider. The provider is
    // application-wide, so leaving it set would keep this fixture's measurer alive and in use
    // after the fixture is gone.
    ~List30()
    {
        window->SetRootControl(nullptr);
        SetAppMeasurementRendererProvider(nullptr);
    }
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    RCPtr<LListBox> list;
};

void BM_SetItemCount100000(benchmark::State& state)
{
    List30 fixture;
    for (auto _ : state) {
        fixture.list->SetItemCount(100000);
        state.PauseTiming();
        // Emptying the list outside the timing makes every timed call grow it from 0 to 100000;
        // otherwise the second call would ask for the count already set.
        fixture.list->SetItemCount(0);
        state.ResumeTiming();
    }
    // The item count is back at 0 here, so the 30 refers to the virtual rows that fit the height
    // and not to items. A different number means the layout was not the intended one, and the
    // result is rejected.
    if (fixture.list->GetRowCount() != 30)
        state.SkipWithError("30 rows expected");
}
BENCHMARK(BM_SetItemCount100000)->Unit(benchmark::kMillisecond);

void BM_Rebind30Rows(benchmark::State& state)
{
    List30 fixture;
    fixture.list->SetItemCount(1000);
    int i = 0;
    // The largest offset is 899 * 14 = 12586, and the view then ends at 13006, short of the 14000
    // that 1000 items take up. No offset runs past the end, and no two successive offsets are
    // equal.
    for (auto _ : state) {
        // Scrolling by one row re-binds every row.
        fixture.list->SetScrollOffset({0, double((i++ % 900) * 14)});
    }
}
BENCHMARK(BM_Rebind30Rows)->Unit(benchmark::kMicrosecond);

void BM_Sort10000Items(benchmark::State& state)
{
    List30 fixture;
    fixture.list->SetItemCount(10000);
    for (auto _ : state) {
        state.PauseTiming();
        // Rewritten before each sort, since the previous one left the items ordered. 10007 is
        // prime, so the 10000 numbers are all different: 0, 7919, 5831 and so on. Padding to five
        // digits makes text order the same as numeric order.
        for (uint32_t i = 0; i < 10000; ++i)
            fixture.list->SetItemText(i, String::FormatString("item %05u", (i * 7919u) % 10007u));
        state.ResumeTiming();
        fixture.list->SortAllItems();
    }
}
BENCHMARK(BM_Sort10000Items)->Unit(benchmark::kMillisecond);

// Sorts the same scrambled numbers as BM_Sort10000Items, refilled untimed before each pass. They
// are not padded here, so the order is purely by character and "item 10" comes before "item 9".
void BM_Baseline_StdSort10000Strings(benchmark::State& state)
{
    std::vector<std::string> texts(10000);
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t i = 0; i < 10000; ++i)
            texts[i] = "item " + std::to_string((i * 7919u) % 10007u);
        state.ResumeTiming();
        std::sort(texts.begin(), texts.end());
        benchmark::DoNotOptimize(texts.data());
    }
}
BENCHMARK(BM_Baseline_StdSort10000Strings)->Unit(benchmark::kMillisecond);

} // namespace
