// A control tree drawn by its root window into an offscreen JUCE context:
// looks, clipping, the overflow pass and the offscreen surface.

#include "tests/support/ControlTestSupport.h"
#include "QFFramework/Controls/ScrollView.h"

#include "QFFramework/Renderer/JUCE/JUCERenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::MakeControl;

// Renders small control trees into a 200 by 200 JUCE image and reads single pixels back to see
// which control was drawn there. The fixture wires renderer, window, render context and a grey
// root together; a test adds solid-coloured children, calls Render and compares colours. Render
// draws what is dirty and answers 1 when nothing is, so each change to the tree is followed by
// another Render before pixels are read. The later tests switch on an offscreen surface and follow
// its rectangle and invalid region as the content scrolls.
constexpr uint32_t kGrey = 0xFF404040u, kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

struct ControlDrawing : testing::Test
{
    ControlDrawing()
    {
        renderer = new LJUCERenderer;
        window = LRootWindow::Create();
        window->SetRenderer(RCPtr<LRenderer>(renderer.Get()));
        window->SetClientRect({0, 0, 200, 200});
        renderer->CreateRenderContext({0, 0, 200, 200}, 0, true, context);
        // The root is given 16 by 40, yet the tests expect grey as far out as (85, 45), so they
        // depend on it covering more of the window than that.
        top = MakeControl(nullptr, "main", {0, 0, true, 0, 0, 16, 40, kGrey});
        window->SetRootControl(top);
    }
    ~ControlDrawing() override { window->SetRootControl(nullptr); }
    // The layout is taken by value, so setting the fill leaves the caller's values as they were.
    RCPtr<LControl> Filled(const RCPtr<LControl>& parent, const char* name, LayoutValues values,
                           uint32_t argb)
    {
        values.fill = argb;
        return MakeControl(parent, name, values);
    }
    uint32_t Pixel(int x, int y)
    {
        // The cast is unchecked; it holds because the context was created by the JUCE renderer
        // above.
        return static_cast<LJUCERenderContextInfo*>(context.Get())->GetImage().getPixelAt(x, y).getARGB();
    }
    RCPtr<LJUCERenderer> renderer;
    RCPtr<LRenderContextInfo> context;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

TEST_F(ControlDrawing, ChildrenClipToTheirParentUnlessTheyOverflow)
{
    top->SelectLook(0);
    auto box = Filled(top, "box", {0, 0, true, 20, 20, 50, 50}, kBlue);
    // The box covers 20 to 70 in window pixels. This child spans x 60 to 90 and y 20 to 30, so x
    // 65 shows it and x 75 is cut off.
    Filled(box, "clipped", {0, 0, true, 40, 0, 30, 10}, kRed);      // reaches past the box's right edge
    Filled(box, "overflow", {0, 0, false, 40, 20, 30, 10}, kGreen); // drawn in the overflow pass
    ASSERT_EQ(window->Render(context), 0);
    EXPECT_EQ(Pixel(5, 5), kGrey);
    EXPECT_EQ(Pixel(25, 25), kBlue);
    EXPECT_EQ(Pixel(65, 25), kRed) << "inside the box";
    EXPECT_EQ(Pixel(75, 25), kGrey) << "a clipping child stops at its parent";
    EXPECT_EQ(Pixel(65, 45), kGreen);
    EXPECT_EQ(Pixel(85, 45), kGreen) << "a non-clipping child is drawn outside its parent";
    EXPECT_EQ(window->Render(context), 1) << "nothing dirty any more";

    // Only what was invalidated is drawn again.
    box->SetVisible(false);
    ASSERT_EQ(window->Render(context), 0);
    EXPECT_EQ(Pixel(25, 25), kGrey);
    // This pixel lies outside the box, so hiding the box must also invalidate what its overflowing
    // child had covered.
    EXPECT_EQ(Pixel(85, 45), kGrey) << "hidden with its parent";
}

TEST_F(ControlDrawing, OffscreenSurfaceScrollsAndDumps)
{
    top->SelectLook(0);
    auto list = Filled(top, "list", {0, 0, true, 0, 0, 100, 100}, kBlue);
    // Five rows of 25 make 125 in a list 100 high, so row 4 starts out of sight.
    for (int i = 0; i < 5; ++i)
        Filled(list, ("row" + std::to_string(i)).c_str(), {0, 0, true, 0, double(i * 25), 100, 25},
               i % 2 ? kRed : kGreen);
    ASSERT_EQ(list->SetOffscreen(true), 0);
    const std::string folder = std::getenv("TMPDIR");
    list->SetOffscreenDump(5, String(folder.c_str()));
    ASSERT_EQ(window->Render(context), 0);
    EXPECT_EQ(Pixel(50, 20), kGreen);
    EXPECT_EQ(Pixel(50, 95), kRed);
    for (const char* step :
         {"ClearDirtyRegions_0", "ClearDirtyRegions_2", "DrawChildren_0", "DrawChildren_1"})
        EXPECT_TRUE(juce::File(juce::String(folder + "/main_list__000000__" + step + ".png")).existsAsFile())
            << step;

    // A 10-pixel scroll leaves only a 10-pixel strip to repaint.
    RgnLight ignored;
    // Empties the invalid region first, so that what is read below comes from the scroll alone.
    list->TakeOffscreenInvalid(ignored);
    list->SetScrollOffset({0, 10});
    const RgnLight& invalid = list->GetOffscreenInvalid();
    int left, top_, right, bottom;
    ASSERT_TRUE(invalid.GetBounds(left, top_, right, bottom));
    // The strip is in content coordinates: with an offset of 10 the list shows 10 to 110, and 100
    // to 110 was not on the surface before.
    EXPECT_EQ(RectT<int>::FromCorners(left, top_, right, bottom), RectT<int>(0, 100, 100, 10));
    ASSERT_EQ(window->Render(context), 0);
    // Window y 20 is now content 30, in row 1; y 95 is content 105, in row 4.
    EXPECT_EQ(Pixel(50, 20), kRed) << "the surface's pixels moved up by 10";
    EXPECT_EQ(Pixel(50, 95), kGreen) << "the uncovered strip shows row 4";
}

TEST_F(ControlDrawing, AScrollViewsSurfaceReachesPastTheVisibleContent)
{
    top->SelectLook(0);
    RCPtr<LControl> made = MakeControl<LScrollView>(top, "view", {0, 0, true, 0, 0, 100, 100, kBlue});
    auto* view = dynamic_cast<LScrollView*>(made.Get());
    ASSERT_NE(view, nullptr);
    for (int i = 0; i < 8; ++i) // 200 high
        Filled(made, ("row" + std::to_string(i)).c_str(), {0, 0, true, 0, double(i * 25), 100, 25},
               i % 2 ? kRed : kGreen);
    ASSERT_EQ(view->SetOffscreen(true), 0);
    EXPECT_EQ(view->GetOffscreenRect(), (RectT<double>{0, 0, 100, 100})) << "no minimum: the visible content";

    // 160 high: 30 above and below the visible 100, cut at the top and at the content.
    EXPECT_FALSE(view->SetMinimumOffscreenSize({100, 160}));
    // Centred, the surface would run from -30 to 130; cut at the top it starts at 0 and still
    // keeps the full 160.
    EXPECT_EQ(view->GetOffscreenRect(), (RectT<double>{0, 0, 100, 160}));
    ASSERT_EQ(window->Render(context), 0);
    EXPECT_EQ(Pixel(50, 20), kGreen);
    EXPECT_EQ(Pixel(50, 95), kRed);

    view->SetScrollOffset({0, 50});
    // 50 - 30 = 20, and 20 + 160 = 180 stays within the content's 200, so nothing is cut.
    EXPECT_EQ(view->GetOffscreenRect(), (RectT<double>{0, 20, 100, 160}));
    ASSERT_EQ(window->Render(context), 0);
    EXPECT_EQ(Pixel(50, 20), kGreen) << "content 70: row 2, copied from 50 into the surface";
    EXPECT_EQ(Pixel(50, 95), kRed) << "content 145: row 5";

    // The answer is true when the requested minimum does not fit the content, as 300 against 200;
    // the 160 above fitted and gave false.
    EXPECT_TRUE(view->SetMinimumOffscreenSize({100, 300})) << "the content is only 200 high";
    EXPECT_EQ(view->GetOffscreenRect().height, 200);

    // Without scrolling children the surface shrinks to one pixel, and the bounds are empty.
    RCPtr<LControl> empty = MakeControl<LScrollView>(top, "empty", {0, 0, true, 100, 0, 50, 50, kBlue});
    EXPECT_EQ(empty->GetChildrenBounds(), (RectT<int>{0, 0, 0, 0}));
    EXPECT_EQ(dynamic_cast<LScrollView*>(empty.Get())->MeasureOffscreenRect(), (RectT<double>{0, 0, 1, 1}));
}

} // namespace
