// A text box's hit test on a 1 000-character line with the real measuring
// renderer: each probe of the search measures the prefix before a
// character. Baseline: one measurement of the whole line. Goal: under 1 ms.
#include "testapp/QFFramework/Application/FrameworkAppServices.h"
#include "testapp/QFFramework/ControlBase/Control.h"
#include "testapp/QFFramework/ControlBase/ControlFactory.h"
#include "testapp/QFFramework/ControlBase/RootWindow.h"
#include "testapp/QFFramework/Controls/TextBox.h"
#include "testapp/QFFramework/Renderer/JUCE/JUCERenderer.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

#include <string>

namespace {

using namespace QF;

// Puts one long line into a real text box and times finding the character under a point, beside
// measuring the line once. LongLine owns the renderer, window, controls and text, and both
// benchmarks build a fresh one before timing. The same renderer object serves as the application's
// measuring provider and is called directly by the benchmarks, so widths on both sides come from
// one source.
struct LongLine
{
    LongLine()
    {
        // The lambda keeps its own reference to the renderer, a member already initialised when
        // this body starts. Fonts must be measurable before any control is created.
        SetAppMeasurementRendererProvider([r = renderer] { return RCPtr<LMeasurementRenderer>(r.Get()); });
        window = LRootWindow::Create();
        auto d = LControlDescriptor::Create(String("Control"), String("box"), nullptr);
        d->mLayoutRCPtr->mXSize.mAbs = 400;
        d->mLayoutRCPtr->mYSize.mAbs = 20;
        RCPtr<LLookDescriptor> look(new LLookDescriptor(0xFF202020u));
        look->mHasTextProperties = true;
        look->mTextRightRel = 1;
        look->mTextBottomRel = 1;
        d->mLookSet.mLooks.push_back(look);
        d->mLookSet.mFontName = String("DejaVu Sans");
        d->mLookSet.mFontSize = 12;
        // The class string is the general "Control"; this function is what makes the control a
        // text box, which the cast below relies on.
        d->mCreateFunction = &LControl::CreateInstance<LTextBox>;
        auto t = LControlDescriptor::Create(String("Control"), String("top"), nullptr);
        t->mLayoutRCPtr->mXSize.mAbs = 400;
        t->mLayoutRCPtr->mYSize.mAbs = 100;
        top = LControl::CreateInstance<LControl>(nullptr, t);
        window->SetRootControl(top);
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
        box = RCPtr<LTextBox>(dynamic_cast<LTextBox*>(c.Get()));
        std::string text;
        // Steps of 7 through 26 letters visit the whole alphabet before repeating: a, h, o, v, c
        // and so on. The line thus mixes wide and narrow characters.
        for (int i = 0; i < 1000; ++i)
            text += static_cast<char>('a' + (i * 7) % 26);
        line = String(text.c_str());
        box->SetText(line);
    }
    // Clears the application-wide provider, whose lambda would otherwise keep the renderer alive
    // beyond this fixture.
    ~LongLine()
    {
        window->SetRootControl(nullptr);
        SetAppMeasurementRendererProvider(nullptr);
    }
    RCPtr<LJUCERenderer> renderer{new LJUCERenderer};
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    RCPtr<LTextBox> box;
    String line;
};

// Scrolled to the line's end, the probe in the middle of the box: about 10 probes.
void BM_TextBoxHitTest1000Characters(benchmark::State& state)
{
    LongLine fixture;
    // Subtracting the box's width of 400 brings the last 400 pixels into view. If the line were
    // 6000 wide, the offset would be 5600 and the probe at x = 200 would fall at 5800, so the
    // prefixes near the answer are almost the whole line.
    fixture.box->SetScrollOffset({fixture.renderer->MeasureText(fixture.line, fixture.box->GetFont()).width - 400, 0});
    int sum = 0;
    for (auto _ : state)
        sum += fixture.box->HitTest({200, 10});
    benchmark::DoNotOptimize(sum);
    // Reports the position found, so that the output shows the probe landed deep in the line and
    // not at its start.
    state.counters["position"] = fixture.box->HitTest({200, 10});
}
BENCHMARK(BM_TextBoxHitTest1000Characters)->Unit(benchmark::kMicrosecond);

void BM_Baseline_MeasureWholeLine(benchmark::State& state)
{
    LongLine fixture;
    float width = 0;
    // Uses the fixture's own line and the box's font, so the cost is comparable with a single long
    // probe of the hit test.
    for (auto _ : state)
        width += fixture.renderer->MeasureText(fixture.line, fixture.box->GetFont()).width;
    benchmark::DoNotOptimize(width);
    state.counters["width"] = fixture.renderer->MeasureText(fixture.line, fixture.box->GetFont()).width;
}
BENCHMARK(BM_Baseline_MeasureWholeLine)->Unit(benchmark::kMicrosecond);

} // namespace
