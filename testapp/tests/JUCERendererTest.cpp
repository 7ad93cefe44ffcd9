/*
 * Runs the JUCE renderer through whole passes and checks the pixels, return codes and cache counts
 * that come out. A pass goes from RenderStart to RenderFinish on a context made by
 * CreateRenderContext, and the image is read once the pass is finished. The fixture opens such a
 * pass on a 64×64 offscreen context, and its tests draw into it, finish it and look at single
 * pixels. The last two tests build their own renderer, one to control the clock that the bitmap
 * cache reads, the other to measure fonts without any pass.
 */
#include "QFFramework/Renderer/JUCE/JUCERenderer.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace QF;

ColorF Opaque(uint32_t rgb)
{
    return ColorF::FromARGB(0xFF000000u | rgb);
}

// One offscreen pass on a fresh JUCE renderer; pixels are read after Finish.
struct OffscreenPass : testing::Test
{
    OffscreenPass()
    {
        renderer = new LJUCERenderer;
        renderer->CreateRenderContext(RectT<int>(0, 0, 64, 64), 0, true, context);
        renderer->RenderStart(context);
    }
    // Closes the pass if a test returned early, for instance on a failed ASSERT, so that
    // RenderStart is still matched by RenderFinish.
    ~OffscreenPass() override
    {
        if (open)
            Finish();
    }
    void Finish()
    {
        renderer->RenderFinish(context);
        open = false;
    }
    uint32_t Pixel(int x, int y)
    {
        // The static cast holds because the fixture's context was created by an LJUCERenderer.
        return static_cast<LJUCERenderContextInfo*>(context.Get())->GetImage().getPixelAt(x, y).getARGB();
    }

    RCPtr<LJUCERenderer> renderer;
    RCPtr<LRenderContextInfo> context;
    bool open = true;
};

TEST_F(OffscreenPass, FillsRectanglesAndSavesThePass)
{
    renderer->FillRect(RectT<int>(10, 10, 20, 20), Opaque(0xFF0000), true);
    // The box covers columns and rows 40 to 49, so (40, 45) lies on its left edge and (45, 45)
    // inside it, where the default ColorF must leave the image clear.
    renderer->FillAndStrokeRect(RectT<int>(40, 40, 10, 10), ColorF(), Opaque(0x0000FF), 1.0f);
    Finish();
    EXPECT_EQ(Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(Pixel(29, 29), 0xFFFF0000u);
    EXPECT_EQ(Pixel(30, 30), 0u);
    EXPECT_EQ(Pixel(40, 45), 0xFF0000FFu) << "outline";
    EXPECT_EQ(Pixel(45, 45), 0u) << "a transparent fill draws nothing";

    const std::string path = std::string(std::getenv("TMPDIR")) + "/out";
    context->SaveToFile(String(path.c_str()));
    const juce::Image saved = juce::ImageFileFormat::loadFrom(juce::File(juce::String(path + ".png")));
    ASSERT_TRUE(saved.isValid());
    EXPECT_EQ(saved.getPixelAt(15, 15).getARGB(), 0xFFFF0000u);

    EXPECT_EQ(CreateRenderer(3)->GetRendererType(), 3);
    EXPECT_THROW(CreateRenderer(1), std::domain_error);
}

TEST_F(OffscreenPass, ClipAndOriginReachTheGraphics)
{
    // The fractional corner is rounded in two ways: 20.6 becomes 20 for the clip but 21 for the
    // origin, while 10.4 becomes 10 for both. The oversized fill then ends at the clip's far
    // edges, so (29, 39) is the last pixel painted.
    renderer->PushClip(RectT<double>(10.4, 20.6, 20, 20), RectT<double>(0, 0, 64, 64), nullptr, true);
    renderer->FillRect(RectT<int>(0, 0, 100, 100), Opaque(0x00FF00), true); // clipped to the 20×20 box
    renderer->PopState();
    Finish();
    // Clip (10, 20)-(30, 40) snapped from the bounds; fill from the new origin (10, 21).
    EXPECT_EQ(Pixel(10, 21), 0xFF00FF00u);
    EXPECT_EQ(Pixel(29, 39), 0xFF00FF00u);
    EXPECT_EQ(Pixel(29, 40), 0u);
    EXPECT_EQ(Pixel(9, 21), 0u);
    EXPECT_EQ(Pixel(30, 21), 0u);
}

TEST_F(OffscreenPass, NestedPassRestoresTheOuterOrigin)
{
    // PushState and PushOffset each add a state, which is why two PopState calls follow at the
    // end.
    renderer->PushState();
    renderer->PushOffset(PointT<double>(5, 6));
    RCPtr<LRenderContextInfo> inner;
    renderer->CreateRenderContext(RectT<int>(0, 0, 8, 8), 0, true, inner);
    renderer->RenderStart(inner);
    renderer->FillRect(RectT<int>(0, 0, 8, 8), Opaque(0xFFFFFF), true);
    renderer->RenderFinish(inner);
    // Lands on (5, 6) only if finishing the inner pass has brought back the outer offset.
    // DrawContext uses the same offset, so its point (20, 0) becomes (25, 6).
    renderer->FillRect(RectT<int>(0, 0, 1, 1), Opaque(0xFF0000), true);
    EXPECT_EQ(renderer->DrawContext(inner, PointT<int>(20, 0), RectT<int>(0, 0, 8, 8)), QF_S_OK);
    renderer->PopState();
    renderer->PopState();
    Finish();
    EXPECT_EQ(Pixel(5, 6), 0xFFFF0000u);
    EXPECT_EQ(Pixel(25, 6), 0xFFFFFFFFu) << "the inner image drawn at the outer origin";
}

TEST_F(OffscreenPass, ScrollMovesTheOffscreenImage)
{
    // Ends the fixture's pass first. The test then opens and finishes another one directly on the
    // renderer; the open flag stays false, so the destructor does not finish it twice.
    Finish();
    RCPtr<LRenderContextInfo> window;
    renderer->CreateRenderContext(RectT<int>(0, 0, 8, 8), 0, false, window);
    qm25ta::AssertionRecorder assertions;
    // A window context cannot be scrolled and is refused with an error code; only the offscreen
    // image is moved.
    EXPECT_EQ(renderer->ScrollContext(window, PointT<int>(1, 0)), QF_E_INVALIDARG);

    renderer->RenderStart(context);
    renderer->FillRect(RectT<int>(0, 0, 4, 4), Opaque(0xFF0000), true);
    renderer->RenderFinish(context);
    // The red block in columns 0 to 3 moves to columns 10 to 13, so what was at (1, 1) is now at
    // (11, 1).
    EXPECT_EQ(renderer->ScrollContext(context, PointT<int>(10, 0)), QF_S_OK);
    EXPECT_EQ(Pixel(1, 1), 0u) << "the uncovered strip is transparent";
    EXPECT_EQ(Pixel(11, 1), 0xFFFF0000u);
}

TEST_F(OffscreenPass, PolygonsAndCachedPaths)
{
    PolylineT<float> square;
    for (auto p : {PointT<float>(2, 2), PointT<float>(12, 2), PointT<float>(12, 12), PointT<float>(2, 12)})
        square.AddPoint(p, 0);
    renderer->FillPolygon(square, Opaque(0x00FF00), PointT<float>(0, 0), PointT<float>(1, 1), true);
    EXPECT_FALSE(square.IsModified()) << "the path is built and kept";
    // Draws the kept path again, 20 to the right: the square from 2 to 12 now spans 22 to 32.
    // Pixel (15, 7) lies in the gap between the two copies.
    renderer->FillPolygon(square, Opaque(0x00FF00), PointT<float>(20, 0), PointT<float>(1, 1), false);
    Finish();
    EXPECT_EQ(Pixel(7, 7), 0xFF00FF00u);
    EXPECT_EQ(Pixel(27, 7), 0xFF00FF00u) << "the offset moves the cached path";
    EXPECT_EQ(Pixel(15, 7), 0u);
}

TEST_F(OffscreenPass, BitmapResizeModesAndTheirCache)
{
    RCPtr<LBitmap> tile = LBitmap::CreateSolid(SizeT{10, 10}, Opaque(0x0000FF));
    // Each new pair of size and resize type costs one resample: 25×15 tiled, 30×15 tiled and 15×15
    // centred make three. The position is not part of the key, as the repeat at (40, 40) shows.
    renderer->DrawBitmap(tile, RectT<int>(0, 0, 25, 15), ResizeType::Tile);
    renderer->DrawBitmap(tile, RectT<int>(30, 0, 30, 15), ResizeType::Tile); // pattern fill
    renderer->DrawBitmap(tile, RectT<int>(0, 40, 15, 15), ResizeType::Center);
    EXPECT_EQ(renderer->GetBitmapResampleCount(), 3u);
    renderer->DrawBitmap(tile, RectT<int>(40, 40, 15, 15), ResizeType::Center);
    EXPECT_EQ(renderer->GetBitmapResampleCount(), 3u) << "same size and type: the cached image";
    renderer->DrawBitmap(tile, RectT<int>(40, 40, 15, 15), ResizeType::Stretch);
    EXPECT_EQ(renderer->GetBitmapResampleCount(), 4u) << "another type at the same size is another image";
    // The value 7 is no valid type, yet this draw passes because a 10×10 target needs no resize
    // and the type is not looked at. The 11×11 draw below does need one and throws.
    renderer->DrawBitmap(tile, RectT<int>(20, 20, 10, 10),
                         static_cast<ResizeType>(7)); // same size: no resize
    try {
        renderer->DrawBitmap(tile, RectT<int>(0, 0, 11, 11), static_cast<ResizeType>(7));
        FAIL();
    } catch (const ExceptionBase& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Invalid ResizeType passed to DrawBitmap."),
                  std::string::npos);
    }
    Finish();
    EXPECT_EQ(Pixel(24, 14), 0xFF0000FFu);
    EXPECT_EQ(Pixel(25, 14), 0u);
    EXPECT_EQ(Pixel(59, 14), 0xFF0000FFu);
    EXPECT_EQ(Pixel(1, 41), 0u);
    // The margin is (15 - 10) / 2 = 2.5, cut to 2, so the bitmap covers columns 2 to 11 and rows
    // 42 to 51. Pixels (1, 41) and (12, 52) are the first ones outside it on the diagonal.
    EXPECT_EQ(Pixel(2, 42), 0xFF0000FFu) << "centred at (2, 2)";
    EXPECT_EQ(Pixel(12, 52), 0u);
}

TEST(JUCERenderer, BitmapCachePurgesOnTheApplicationClock)
{
    uint32_t now = 1000;
    // The lambda holds a reference to the local tick count, so the provider has to be removed
    // before this test returns.
    SetAppTickCountProvider([&now] { return now; });
    RCPtr<LJUCERenderer> renderer(new LJUCERenderer);
    RCPtr<LRenderContextInfo> context;
    renderer->CreateRenderContext(RectT<int>(0, 0, 32, 32), 0, true, context);
    RCPtr<LBitmap> a = LBitmap::CreateSolid(SizeT{4, 4}, Opaque(0xFF0000));
    RCPtr<LBitmap> b = LBitmap::CreateSolid(SizeT{4, 4}, Opaque(0x00FF00));
    // Draws at 8×8 from 4×4 bitmaps, so that each draw needs a resized image and goes through the
    // cache. The clock moves after the draws and before RenderFinish, where the purge happens.
    auto pass = [&](std::initializer_list<RCPtr<LBitmap>> draws, uint32_t advance) {
        renderer->RenderStart(context);
        for (const RCPtr<LBitmap>& bitmap : draws)
            renderer->DrawBitmap(bitmap, RectT<int>(0, 0, 8, 8), ResizeType::Stretch);
        now += advance;
        renderer->RenderFinish(context);
    };
    // The steps of 300001 are just over the five minutes between purges: the clock goes from 1000
    // to 301001 and then to 601002, so both passes end in a purge.
    pass({a, b}, 300001); // purge: both used since the previous one
    pass({}, 300001);     // purge: a was last used before the previous purge, b at it
    EXPECT_EQ(renderer->GetBitmapResampleCount(), 2u);
    pass({a, b}, 0);
    // Two draws raise the count by only one, so one of the two resized images had survived the
    // second purge.
    EXPECT_EQ(renderer->GetBitmapResampleCount(), 3u) << "only a was dropped";
    pass({a}, 1000);
    EXPECT_EQ(renderer->GetBitmapResampleCount(), 3u) << "no purge within five minutes";
    SetAppTickCountProvider(nullptr);
}

TEST(JUCERenderer, FontKeysAndRealFontMetrics)
{
    RCPtr<LFont> twelve = LFont::GetCached(String("DejaVu Sans"), 0, 12.0f);
    EXPECT_EQ(std::string(LJUCERenderer::GetFontKey(ConstRCPtr<LFont>(twelve.Get())).GetCString()),
              "DejaVu Sans, Size:12.000, Style:0x00000000");
    // The key prints the size with three decimals, so 12.0001 becomes 12.000 and shares the key of
    // the 12.0 font.
    RCPtr<LFont> tiny = LFont::GetCached(String("DejaVu Sans"), 0, 12.0001f);
    EXPECT_EQ(std::string(LJUCERenderer::GetFontKey(ConstRCPtr<LFont>(tiny.Get())).GetCString()),
              "DejaVu Sans, Size:12.000, Style:0x00000000")
        << "the fourth decimal does not count";

    RCPtr<LJUCERenderer> renderer(new LJUCERenderer);
    int height = 0, ascent = 0, descent = 0;
    // Metrics and text widths are available without a render context or an open pass.
    EXPECT_EQ(renderer->GetFontMetrics(ConstRCPtr<LFont>(twelve.Get()), height, ascent, descent), QF_S_OK);
    EXPECT_GT(height, 10);
    EXPECT_LT(ascent, 0) << "upwards from the baseline";
    EXPECT_GT(descent, 0);
    EXPECT_GT(renderer->MeasureText(String("Hello"), ConstRCPtr<LFont>(twelve.Get())).width, 0.0f);
}

} // namespace
