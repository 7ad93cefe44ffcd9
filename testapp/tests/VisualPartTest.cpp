// Visual parts: pixels through the resize types, drawing, and the cache of
// the part descriptor that builds them.

#include "tests/support/AssertionRecorder.h"
#include "QFFramework/ControlBase/Look.h"
#include "QFFramework/ControlBase/VisualPartDescriptor.h"
#include "tests/support/RecordingRenderer.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace {

using namespace QF;

// Both colours are packed ARGB values. The end colour stays 0 for the solid colorizers, and the
// gradient case passes its own.
RCPtr<LColorizer> Colorizer(uint32_t argb, ColorType type = ColorType::Solid, uint32_t endArgb = 0)
{
    return RCPtr<LColorizer>(
        new LColorizer(String("c"), type, ColorF::FromARGB(argb), 0, 0, 1, 1, ColorF::FromARGB(endArgb)));
}

// A w×1 strip whose pixel i has red value 10·(i + 1), opaque.
RCPtr<LBitmap> Strip(int w)
{
    // The three-channel colour below is opaque, so the strip holds no transparent pixels once the
    // loop has run.
    juce::Image image(juce::Image::ARGB, w, 1, true);
    // A distinct red per pixel shows which source pixel was sampled: red 30 means index 2. The
    // cast holds up to w = 25 (250); at 26 the value 260 would wrap to 4.
    for (int i = 0; i < w; ++i)
        image.setPixelAt(i, 0, juce::Colour(static_cast<uint8_t>(10 * (i + 1)), 0, 0));
    return LBitmap::CreateFromImage(image);
}

uint8_t Red(uint32_t argb)
{
    // The cast drops the alpha left above red after the shift: 0xFFFF0000 becomes 0xFFFF, then
    // 0xFF.
    return static_cast<uint8_t>(argb >> 16);
}

TEST(VisualPart, PixelsFollowTheResizeType)
{
    LVisualPart tile(String("t"), Strip(4), ResizeType::Tile, 1.0f, nullptr, {4, 1}, nullptr);
    // Valid x runs from 0 to 3, so these two lookups sit just outside either end.
    EXPECT_EQ(tile.GetPixel(-1, 0), LVisualPart::kNoPixel);
    EXPECT_EQ(tile.GetPixel(4, 0), LVisualPart::kNoPixel);
    struct Case
    {
        float x, width;
        uint8_t red;
    } cases[] = {
        {5.4f, 8, 20},         // rounded half up to 5, modulo 4: source 1
        {6.5f, 8, 40},         // 7 → source 3
        {2.0f, 4.000001f, 30}, // drawn at its own size: no mapping
    };
    // The drawn height equals the strip's own, so only the horizontal mapping is under test.
    for (const Case& c : cases)
        EXPECT_EQ(Red(tile.GetPixelAt(c.x, 0, c.width, 1)), c.red) << c.x;

    LVisualPart stretch(String("s"), Strip(4), ResizeType::Stretch, 1.0f, nullptr, {4, 1}, nullptr);
    // 7.9 · 4 / 8 is 3.95, which truncates to index 3. Rounding would give 4, past the end of the
    // strip.
    EXPECT_EQ(Red(stretch.GetPixelAt(7.9f, 0, 8, 1)), 40) << "drawn larger: truncated source";
    // 0.5 · 4 / 2 is source position 1.0, and red 20 belongs to index 1.
    EXPECT_EQ(Red(stretch.GetPixelAt(0.5f, 0, 2, 1)), 20) << "drawn smaller: the covered pixels";
    // An x equal to the drawn width is already outside.
    EXPECT_EQ(stretch.GetPixelAt(8, 0, 8, 1), LVisualPart::kNoPixel);

    qm25ta::AssertionRecorder assertions;
    // A 10×10 part centred in 20×20 starts at (20 - 10) / 2 = 5, so target (2, 2) maps to -3 and
    // target (10, 10) to 5.
    LVisualPart center(String("c"), nullptr, ResizeType::Center, 0.5f, Colorizer(0xFF00FF00u), {10, 10},
                       nullptr);
    EXPECT_FALSE(center.GetBitmap()) << "a solid colour alone keeps no bitmap";
    EXPECT_EQ(center.GetPixelAt(2, 2, 20, 20), LVisualPart::kNoPixel) << "source (-3, -3)";
    // Half of alpha 255 is 127.5, expected as 0x80. The green channel stays at full value.
    EXPECT_EQ(center.GetPixelAt(10, 10, 20, 20), 0x8000FF00u) << "alpha times the modifier";

    // With equal start and end colours each pixel has the same value whatever the gradient's
    // direction, so an exact colour can be expected.
    LVisualPart gradient(String("g"), nullptr, ResizeType::Stretch, 1.0f,
                         Colorizer(0xFF000000u, ColorType::LinearGradient, 0xFF000000u), {2, 2}, nullptr);
    EXPECT_TRUE(gradient.GetBitmap()) << "equal gradient colours are filled into a bitmap";
    EXPECT_EQ(gradient.GetPixel(1, 1), 0xFF000000u);
}

TEST(VisualPart, DrawingAndItsErrors)
{
    // One renderer takes the draws of all three parts, so its call list shows both their order and
    // which part drew nothing.
    qm25ta::RecordingRenderer renderer;
    LVisualPart center(String("c"), nullptr, ResizeType::Center, 1.0f, Colorizer(0xFF00FF00u), {10, 10},
                       nullptr);
    center.Draw(renderer, 20, 20);
    LVisualPart invisible(String("i"), nullptr, ResizeType::Stretch, 0.0f, Colorizer(0xFF00FF00u), {1, 1},
                          nullptr);
    invisible.Draw(renderer, 5, 5);
    LVisualPart image(String("b"), Strip(4), ResizeType::Stretch, 1.0f, nullptr, {4, 1}, nullptr);
    image.Draw(renderer, 8, 2);
    // Three draws leave two entries: the solid colour is a fill, the image a bitmap, and the part
    // with modifier 0 adds nothing.
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"FillRect", "DrawBitmap"}));

    // Construction succeeds without colour or image; the error comes only when the part is drawn
    // or read.
    LVisualPart empty(String("e"), nullptr, ResizeType::Stretch, 1.0f, nullptr, {1, 1}, nullptr);
    try {
        empty.Draw(renderer, 1, 1);
        ADD_FAILURE() << "no colour and no image";
    } catch (const std::runtime_error& e) {
        // The whole message is compared, file and line included, so a change to either in the
        // thrown text fails here.
        EXPECT_STREQ(e.what(), "Runtime Error :  : ControlBase/VisualPart.cpp : Line 218");
    }
    EXPECT_THROW(empty.GetPixel(0, 0), std::runtime_error);
}

TEST(VisualPart, DescriptorBuildsWhenTheImageAppearsAndForgetsReleasedParts)
{
    const std::string path = std::string(std::getenv("TMPDIR")) + "/part-later.png";
    // A file left by an earlier run would make the missing-image step below find an image.
    std::remove(path.c_str());
    RCPtr<LVisualPartDescriptor> descriptor(
        new LVisualPartDescriptor(String("p"), BitmapSource(String(path.c_str()), {0, 0, 3, 2}),
                                  ResizeType::Stretch, 1.0f, nullptr, {3, 2}, BitmapSource()));
    // The failed attempt must not be remembered, because the same descriptor is asked again once
    // the file exists.
    EXPECT_FALSE(descriptor->GetVisualPart()) << "the image is missing";

    juce::Image png(juce::Image::ARGB, 3, 2, true);
    png.clear(png.getBounds(), juce::Colours::blue);
    {
        // The inner scope destroys the stream, which flushes and closes the file before the
        // descriptor reads it.
        juce::FileOutputStream out{juce::File(path)};
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(png, out));
    }
    RCPtr<LVisualPart> part = descriptor->GetVisualPart();
    ASSERT_TRUE(part);
    // (2, 1) is the last pixel of the 3×2 image, and opaque blue is 0xFF0000FF.
    EXPECT_EQ(part->GetPixel(2, 1), 0xFF0000FFu);
    EXPECT_EQ(descriptor->GetVisualPart().Get(), part.Get()) << "cached";
    // The temporary from the cache check is already gone, so this drops the last reference held
    // outside the descriptor.
    part = nullptr;
    EXPECT_FALSE(descriptor->mVisualPartRCPtr) << "the last user's release clears the cache";
    // The part is asked for again after the cache was emptied; the file is deleted only after this
    // call.
    RCPtr<LVisualPart> again = descriptor->GetVisualPart();
    EXPECT_TRUE(again);
    std::remove(path.c_str());
}

RCPtr<LVisualPartDescriptor> SolidPart(uint32_t argb, int w = 4, int h = 4)
{
    return RCPtr<LVisualPartDescriptor>(new LVisualPartDescriptor(
        String("p"), BitmapSource(), ResizeType::Stretch, 1.0f, Colorizer(argb), {w, h}, BitmapSource()));
}

// A width or height of 0 means none is given, and the part's own size applies: width 11 alone on a
// 20×41 part gives 11×41.
RCPtr<LDockedPart> Docked(const RCPtr<LVisualPartDescriptor>& part, int anchors, int left, int top, int right,
                          int bottom, int width = 0, int height = 0)
{
    DockInfo dock;
    dock.mAnchors = anchors;
    dock.mOffsetLeft = left;
    dock.mOffsetTop = top;
    dock.mOffsetRight = right;
    dock.mOffsetBottom = bottom;
    dock.mHasWidth = width > 0;
    dock.mWidth = width;
    dock.mHasHeight = height > 0;
    dock.mHeight = height;
    return LDockedPart::Create(part, dock);
}

TEST(Look, GeometryFollowsAnchorsOffsetsAndTextFields)
{
    RCPtr<LLookDescriptor> d = LLookDescriptor::Create(String("look"));
    // The part is one pixel taller than the look's 40, which makes the vertical centring below
    // negative.
    RCPtr<LVisualPartDescriptor> part = SolidPart(0xFF0000FFu, 20, 41);
    // Anchored on all four sides, the client part stretches between its offsets: 100 - 5 - 5 = 90
    // wide and 40 - 5 - 5 = 30 high.
    d->mClientPartRCPtr = Docked(part, 15, 5, 5, -5, -5);
    d->mNonClientParts = {Docked(part, DockInfo::AnchorLeft | DockInfo::AnchorTop, 5, 0, 0, 0),
                          Docked(part, 0, 0, 0, 0, 0, 11),
                          Docked(part, DockInfo::AnchorRight | DockInfo::AnchorTop, 0, 0, -4, 0, 10)};
    // Each text edge is its relative factor times the size plus the absolute offset: the right
    // edge is 1 · 100 - 10 = 90, and with left at 10 the width is 80.
    d->mHasTextProperties = true;
    d->mTextLeftAbs = 10;
    d->mTextRightRel = 1;
    d->mTextRightAbs = -10;
    d->mTextBottomRel = 1;
    d->mTextForegroundPartRCPtr = part;

    RCPtr<LLook> look = LLook::Create(d, false);
    EXPECT_EQ(look->GetClientRect(), RectT<int>()) << "never sized: no rectangles";
    EXPECT_EQ(look->HitTest({1, 1}), LVisualPart::kNoPixel);
    ASSERT_TRUE(look->SetSize(100, 40));
    EXPECT_EQ(look->GetClientRect(), RectT<int>(5, 5, 90, 30));
    EXPECT_EQ(look->GetChildClipRect(), RectT<int>(5, 5, 90, 30));
    EXPECT_EQ(look->GetNonClientRect(0), RectT<int>(5, 0, 20, 41));
    // Both halves drop toward zero: 44.5 becomes 44 and -0.5 becomes 0, where rounding down would
    // give -1.
    EXPECT_EQ(look->GetNonClientRect(1), RectT<int>(44, 0, 11, 41)) << "(100 - 11) / 2 and (40 - 41) / 2";
    // The right edge is 100 - 4 = 96, and the width of 10 puts x at 86.
    EXPECT_EQ(look->GetNonClientRect(2), RectT<int>(86, 0, 10, 41));
    EXPECT_EQ(look->GetTextOrigin().x, 10);
    EXPECT_EQ(look->GetFontText()->mWidth, 80);
    EXPECT_EQ(look->GetFontText()->mHeight, 40);

    // The 1 is a marker: a second layout would put 80 back.
    look->GetFontText()->mWidth = 1; // an unchanged size does no layout
    EXPECT_TRUE(look->SetSize(100, 40));
    EXPECT_EQ(look->GetFontText()->mWidth, 1);

    // The left offset of 120 lies beyond the width of 100, so x is limited to 100 and the width to
    // 0 instead of going negative.
    d->mClientPartRCPtr = Docked(part, 15, 120, 0, 0, 0);
    RCPtr<LLook> pushed = LLook::Create(d, false);
    pushed->SetSize(100, 40);
    EXPECT_EQ(pushed->GetClientRect().x, 100);
    EXPECT_EQ(pushed->GetClientRect().width, 0);
}

TEST(Look, HitTestFallsThroughPartsOverlayAndClient)
{
    RCPtr<LLookDescriptor> d = LLookDescriptor::Create(String("look"));
    // The clear colour keeps red in its colour bits, so only its zero alpha marks it as
    // transparent.
    RCPtr<LVisualPartDescriptor> clear = SolidPart(0x00FF0000u), red = SolidPart(0xFFFF0000u),
                                 client = SolidPart(0xFF00FF00u);
    d->mClientPartRCPtr = Docked(client, 15, 0, 0, 0, 0);
    // The parts cover 0 to 9 and 5 to 14 on both axes, so (2, 2) meets only the clear one and (6,
    // 6) meets both.
    d->mNonClientParts = {Docked(clear, 3, 0, 0, 0, 0, 10, 10), Docked(red, 3, 5, 5, 0, 0, 10, 10)};
    RCPtr<LLook> look = LLook::Create(d, false);
    look->SetSize(40, 40);
    EXPECT_EQ(look->HitTest({2, 2}), 0xFF00FF00u) << "transparent part, no overlay: the client part";
    EXPECT_EQ(look->HitTest({6, 6}), 0xFFFF0000u) << "the later part";
    EXPECT_EQ(look->SetOverlayBitmap(Strip(4), ResizeType::Tile, false), 0);
    // Tiling takes x 2 to index 2 of the strip, red 30; its single row repeats for y 2.
    EXPECT_EQ(Red(look->HitTest({2, 2})), 30) << "the overlay before the client part";
    EXPECT_EQ(look->SetOverlayBitmap(nullptr, ResizeType::Tile, false), 0);
    // The first null removed the overlay and returned 0. With nothing left to remove, the result
    // is 1.
    EXPECT_EQ(look->SetOverlayBitmap(nullptr, ResizeType::Tile, false), 1);

    // The recorder must exist before the refused call, since its record is queried afterwards.
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(look->SetTextForegroundPart(nullptr), QF_E_INVALIDARG);
    EXPECT_TRUE(assertions.Has("Application/../ControlBase/Look.h", 116));
}

TEST(Look, DrawingWalksTheRegionAndRefusesUndrawableTextColours)
{
    RCPtr<qm25ta::RecordingRenderer> renderer(new qm25ta::RecordingRenderer);
    RCPtr<LRenderContextInfo> window;
    // The context is handed back through the last argument, and the same one must go to both
    // RenderStart and RenderFinish.
    renderer->CreateRenderContext(RectT<int>(0, 0, 200, 100), 1, false, window);
    renderer->RenderStart(window);

    RCPtr<LLookDescriptor> d = LLookDescriptor::Create(String("look"));
    RCPtr<LVisualPartDescriptor> client = SolidPart(0xFF00FF00u);
    d->mClientPartRCPtr = Docked(client, 15, 0, 0, 0, 0);
    d->mNonClientParts = {Docked(client, 3, 0, 0, 0, 0, 10, 10)};
    d->mHasTextProperties = true;
    d->mTextRightRel = 1;
    d->mTextBottomRel = 1;
    d->mTextForegroundPartRCPtr = client;
    RCPtr<LLook> look = LLook::Create(d, false);
    look->SetSize(50, 20);

    RgnLight region;
    region.AddRect(0, 0, 5, 5);
    region.AddRect(100, 50, 110, 60); // outside the look
    // Taken before any drawing, so the comparison at the end covers the two successful draws as
    // well as the one that throws.
    const int32_t depth = renderer->GetStateDepth();
    EXPECT_EQ(look->DrawClientPart(*renderer, region), 0);
    EXPECT_EQ(look->DrawNonClientParts(*renderer, region), 0);
    // The client part and the non-client part each fill once. The second rectangle starts at (100,
    // 50), beyond the 50×20 look.
    EXPECT_EQ(renderer->calls, (std::vector<std::string>{"FillRect", "FillRect"}))
        << "one rectangle meets the look";
    // This replaces the solid text colour with an image; the refusal is expected from DrawText,
    // not from this call.
    look->SetTextForegroundPart(RCPtr<LVisualPart>(
        new LVisualPart(String(), Strip(4), ResizeType::Stretch, 1.0f, nullptr, {4, 1}, nullptr)));
    try {
        look->DrawText(*renderer, region, {0, 0});
        ADD_FAILURE() << "an image text colour";
    } catch (const std::domain_error& e) {
        // Only fragments of the message are searched for, so the text around them may change.
        EXPECT_NE(std::string(e.what()).find("Bitmap fill for text foreground part not yet implemented."),
                  std::string::npos);
        EXPECT_NE(std::string(e.what()).find("Line 293"), std::string::npos);
    }
    EXPECT_EQ(renderer->GetStateDepth(), depth) << "states popped on the way out";
    renderer->RenderFinish(window);
}

} // namespace
