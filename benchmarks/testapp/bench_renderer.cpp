// A 1280×800 repaint through the framework's JUCE renderer (fill, 20 text
// lines, 10 cached bitmaps, 10 polylines), against the same drawing done on a
// bare juce::Graphics in the same run, and that drawing into a mapped screen
// buffer.
#include "testapp/QFFramework/DisplayPort/DrmImage.h"
#include "testapp/QFFramework/Renderer/JUCE/JUCERenderer.h"
#include "testapp/QFFramework/Utilities/Graphics/Bitmap.h"
#include "testapp/QFFramework/Utilities/Graphics/Font.h"

#include <juce_graphics/juce_graphics.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace QF;

void BM_Repaint1280x800(benchmark::State& state)
{
    RCPtr<LJUCERenderer> renderer(new LJUCERenderer);
    RCPtr<LRenderContextInfo> context;
    renderer->CreateRenderContext(RectT<int>(0, 0, 1280, 800), 0, true, context);
    RCPtr<LFont> font = LFont::GetCached(String("DejaVu Sans"), 0, 12.0f);
    std::vector<RCPtr<LBitmap>> bitmaps;
    for (int i = 0; i < 10; ++i)
        bitmaps.push_back(LBitmap::CreateSolid(SizeT{32, 32}, ColorF::FromARGB(0xFF102030u + i)));
    std::vector<PolylineT<float>> lines(10);
    for (int i = 0; i < 10; ++i)
        lines[i].AddRoundedRect(RectT<float>(20.0f + 100 * i, 600, 90, 60), 10);
    const ColorF grey = ColorF::FromARGB(0xFF404040u);
    const ColorF white = ColorF::FromARGB(0xFFFFFFFFu);
    for (auto _ : state) {
        renderer->RenderStart(context);
        renderer->FillRect(RectT<int>(0, 0, 1280, 800), grey, true);
        for (int i = 0; i < 20; ++i)
            renderer->DrawText(String("Test step passed: output level within range"),
                               ConstRCPtr<LFont>(font.Get()), PointT<int>(10, 10 + 20 * i), white);
        for (int i = 0; i < 10; ++i)
            renderer->DrawBitmap(bitmaps[i], RectT<int>(700 + 50 * (i % 5), 100 + 100 * (i / 5), 48, 48),
                                 ResizeType::Stretch);
        for (auto& line : lines)
            renderer->DrawPolygon(line, white, PointT<float>(0, 0), PointT<float>(1, 1), true);
        renderer->RenderFinish(context);
    }
    state.counters["resamples"] = renderer->GetBitmapResampleCount();
}
BENCHMARK(BM_Repaint1280x800)->Unit(benchmark::kMillisecond);

// The bare drawing, into any image.
void BareJuceRepaint(benchmark::State& state, juce::Image& image)
{
    juce::Image bitmap(juce::Image::ARGB, 48, 48, true);
    bitmap.clear(bitmap.getBounds(), juce::Colour(0xFF102030u));
    juce::Path outline;
    outline.addRoundedRectangle(20.0f, 600.0f, 90.0f, 60.0f, 10.0f);
    const juce::Font font("DejaVu Sans", 16.0f, 0);
    for (auto _ : state) {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xFF404040u));
        g.setColour(juce::Colours::white);
        g.setFont(font);
        for (int i = 0; i < 20; ++i)
            g.drawSingleLineText("Test step passed: output level within range", 10, 22 + 20 * i);
        for (int i = 0; i < 10; ++i)
            g.drawImageAt(bitmap, 700 + 50 * (i % 5), 100 + 100 * (i / 5));
        for (int i = 0; i < 10; ++i)
            g.strokePath(outline, juce::PathStrokeType(1.0f),
                         juce::AffineTransform::translation(100.0f * i, 0));
    }
}

void BM_Baseline_BareJuceRepaint1280x800(benchmark::State& state)
{
    juce::Image image(juce::Image::ARGB, 1280, 800, true);
    BareJuceRepaint(state, image);
}
BENCHMARK(BM_Baseline_BareJuceRepaint1280x800)->Unit(benchmark::kMillisecond);

// The same drawing into a screen buffer the display scans out (a mapped dumb
// buffer, here heap memory with the driver's pitch).
void BM_RepaintIntoMappedBuffer1280x800(benchmark::State& state)
{
    std::vector<uint32_t> memory(1280 * 800, 0u);
    Port::DrmBuffer buffer;
    buffer.width = 1280;
    buffer.height = 800;
    buffer.pitch = 1280 * 4;
    buffer.bytesPerPixel = 4;
    buffer.size = memory.size() * 4;
    buffer.mapping = memory.data();
    juce::Image image(new Port::DrmImage(buffer, 1280, 800));
    BareJuceRepaint(state, image);
}
BENCHMARK(BM_RepaintIntoMappedBuffer1280x800)->Unit(benchmark::kMillisecond);

} // namespace
