/*
 * Draws through the offscreen surface and the render context and reads single pixels back to see
 * where the drawing ended up. Drawing goes between BeginFrame and EndFrame, and the pixels are
 * read after EndFrame. A window context passes its frame on to a juce::Graphics attached
 * beforehand, while an offscreen context keeps the frame in its own image, which can also be
 * saved. Calls that are expected to assert run while an AssertionRecorder is in scope.
 */
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Renderer/JUCE/JUCERenderContextInfo.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace QF;

TEST(OffscreenSurface, SizesAndDrawingStates)
{
    RCPtr<LJUCERendererOffscreenSurface> surface = LJUCERendererOffscreenSurface::Create(SizeT{10, 10}, 3);
    surface->Resize(SizeT{300, 200});
    EXPECT_EQ(surface->GetSize(), (SizeT{300, 200}));
    EXPECT_EQ(surface->GetImage().getPixelAt(150, 100).getARGB(), 0u);

    qm25ta::AssertionRecorder assertions;
    surface->BeginDraw();
    // A second BeginDraw without an EndDraw asserts, and so does the Resize below while drawing is
    // still open. The numbers given to Has tell the two assertions apart.
    surface->BeginDraw();
    EXPECT_TRUE(assertions.Has("JUCERendererOffscreenSurface.cpp", 120));
    surface->Resize(SizeT{20, 20});
    EXPECT_TRUE(assertions.Has("JUCERendererOffscreenSurface.cpp", 85));
    surface->EndDraw();
}

TEST(JUCERenderContext, WindowFramesCopyOnlyTheDirtyRectangles)
{
    RCPtr<LJUCERenderContextInfo> context =
        LJUCERenderContextInfo::Create(RectT<int>(0, 0, 50, 50), 1, false);
    juce::Image window(juce::Image::ARGB, 50, 50, true);
    juce::Graphics target(window);
    context->SetGraphics(&target);
    context->GetDirtyRegion().AddRect(0, 0, 10, 10);
    context->GetDirtyRegion().AddRect(20, 20, 30, 30);
    context->BeginFrame();
    // Paints the whole frame, so that the clear pixel at (15, 15), between the two rectangles, can
    // only come from the copy being limited to the dirty region.
    context->GetDrawingGraphics().fillAll(juce::Colours::red);
    context->EndFrame();
    // Detaches the target, which is destroyed before the context because it was declared later.
    context->SetGraphics(nullptr);
    EXPECT_EQ(window.getPixelAt(5, 5).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(window.getPixelAt(25, 25).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(window.getPixelAt(15, 15).getARGB(), 0u) << "outside the dirty region";
}

TEST(JUCERenderContext, OffscreenFramesStayInTheSurface)
{
    RCPtr<LJUCERenderContextInfo> context =
        LJUCERenderContextInfo::Create(RectT<int>(0, 0, 100, 100), 0, true);
    context->BeginFrame();
    context->GetDrawingGraphics().setColour(juce::Colours::red);
    context->GetDrawingGraphics().fillRect(10, 10, 20, 20);
    context->EndFrame();
    EXPECT_EQ(context->GetImage().getPixelAt(15, 15).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(context->GetImage().getPixelAt(5, 5).getARGB(), 0u);

    const std::string path = std::string(std::getenv("TMPDIR")) + "/out";
    context->SaveToFile(String(path.c_str()));
    juce::Image saved = juce::ImageFileFormat::loadFrom(juce::File(juce::String(path + ".png")));
    ASSERT_TRUE(saved.isValid());
    EXPECT_EQ(saved.getPixelAt(15, 15).getARGB(), 0xFFFF0000u);
    // A name that already ends in .png gets the suffix again, giving out.png.png.
    context->SaveToFile(String((path + ".png").c_str()));
    EXPECT_TRUE(juce::File(juce::String(path + ".png.png")).existsAsFile()) << "the suffix is always added";

    // Surfaces grow with the bounds and never shrink.
    context->SetBounds(RectT<int>(0, 0, 200, 50));
    // The new bounds show in the surfaces after a frame. Going from 100×100 to 200×50 gives
    // exactly 200×50, height included; the later 100×50 fits inside that, so the size stays.
    context->BeginFrame();
    context->EndFrame();
    EXPECT_EQ(context->GetFrontSurface()->GetSize(), (SizeT{200, 50}));
    EXPECT_EQ(context->GetBackSurface()->GetSize(), (SizeT{200, 50}));
    context->SetBounds(RectT<int>(0, 0, 100, 50));
    context->BeginFrame();
    context->EndFrame();
    EXPECT_EQ(context->GetFrontSurface()->GetSize(), (SizeT{200, 50}));

    qm25ta::AssertionRecorder assertions;
    juce::Image other(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(other);
    // An offscreen context takes no outside graphics, so attaching one asserts.
    context->SetGraphics(&g);
    EXPECT_TRUE(assertions.Has("JUCERenderContextInfo.cpp", 48));
    context->SetGraphics(nullptr);
}

} // namespace
