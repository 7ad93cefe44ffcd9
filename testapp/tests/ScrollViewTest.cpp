// The scroll view over its skin children "hBar" and "vBar": which bars the
// content needs, the bars' ranges and steps in pixel and line mode, and the
// offset and the bars following each other without feeding back.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/ScrollView.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

// Each test gets a root window whose root control is one 800 x 800 panel. The views are described
// with Part, built by the control factory and placed under that panel.
struct ScrollViewFixture : testing::Test
{
    ScrollViewFixture()
    {
        window = LRootWindow::Create();
        top = qm25ta::MakeControl<LPanel>(nullptr, "top", {0, 0, true, 0, 0, 800, 800});
        window->SetRootControl(top);
    }
    // The window lets go of the panel first. The members then go in reverse order: top, window and
    // last the recorder, which is still there while the controls are taken down.
    ~ScrollViewFixture() override { window->SetRootControl(nullptr); }
    // Describes one control by its absolute position and size. A non-null parent takes the new
    // descriptor into its children, so callers may drop the returned pointer.
    static RCPtr<LControlDescriptor> Part(const char* name, double x, double y, double w, double h,
                                          ControlCreator create, const RCPtr<LControlDescriptor>& parent,
                                          bool docked = false)
    {
        auto d = LControlDescriptor::Create(String("Control"), String(name), parent);
        LLayoutDescriptor& l = *d->mLayoutRCPtr;
        l.mXPlacement.mPosition.mAbs = x;
        l.mYPlacement.mPosition.mAbs = y;
        l.mXSize.mAbs = w;
        l.mYSize.mAbs = h;
        // A docked control keeps its place while the content scrolls and does not count towards
        // the children's extent, as a scroll bar needs.
        l.mXIsDocked = l.mYIsDocked = docked;
        d->mLookSet.mLooks.emplace_back(new LLookDescriptor(0xFF808080u));
        d->mCreateFunction = create;
        return d;
    }
    // A view of size x size with a 20-pixel vertical bar on the right and a
    // 20-pixel horizontal bar at the bottom (bars without parts of their own).
    RCPtr<LScrollView> View(double size)
    {
        auto d = Part("view", 0, 0, size, size, &LControl::CreateInstance<LScrollView>, nullptr);
        Part("vBar", size - 20, 0, 20, size - 20, &LControl::CreateInstance<LScrollbar>, d, true);
        Part("hBar", 0, size - 20, size - 20, 20, &LControl::CreateInstance<LScrollbar>, d, true);
        RCPtr<LControl> c = LControlFactory::Get().CreateChildControl(d, top);
        return RCPtr<LScrollView>(dynamic_cast<LScrollView*>(c.Get()));
    }

    qm25ta::AssertionRecorder assertions; // the bars have no dec/inc/channel
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
};

// A bar costs 20 pixels of the other axis, so the two decisions depend on each other: content of
// 201 x 181 overflows the 200 wide room, the horizontal bar leaves 180 in height, and 181 no
// longer fits.
TEST_F(ScrollViewFixture, ShowsOnlyTheBarsTheContentNeeds)
{
    auto view = View(200);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->IsVerticalScrollbarVisible()) << "no content, no bars";
    EXPECT_FALSE(view->IsHorizontalScrollbarVisible());
    struct Case
    {
        double w, h;
        bool vertical, horizontal;
    } cases[] = {
        {200, 200, false, false}, // exactly as large as the room
        {180, 201, true, false},  // fits beside the vertical bar
        {181, 201, true, true},
        {201, 181, true, true}, // the horizontal bar makes the vertical one necessary
        {201, 180, false, true},
        {10, 10, false, false}, // bars go again
    };
    // One view runs through the cases in order, so bars must also disappear: the 10 x 10 case
    // starts with the horizontal bar showing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        view->SetClientExtent(c.w, c.h);
        EXPECT_EQ(view->IsVerticalScrollbarVisible(), c.vertical);
        EXPECT_EQ(view->IsHorizontalScrollbarVisible(), c.horizontal);
        EXPECT_EQ(view->GetClientRect().width, c.vertical ? 180 : 200);
        EXPECT_EQ(view->GetClientRect().height, c.horizontal ? 180 : 200);
    }
}

TEST_F(ScrollViewFixture, PixelModeStepsAndOffsetFollowEachOtherWithoutFeedback)
{
    auto view = View(400);
    qm25ta::Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder(new qm25ta::NotificationRecorder(trace));
    recorder->Listen(RCPtr<LControl>(view.Get()), {"NID_CLIENT_EXTENT_CHANGE"});
    EXPECT_EQ(view->SetClientExtent(0, 1000), 0);
    // 1e-16 is far below the spacing of doubles near 1000, so the sum is exactly 1000: the call
    // answers 1 and the trace stays at one notification.
    EXPECT_EQ(view->SetClientExtent(0, 1000 + 1e-16), 1) << "no real change";
    EXPECT_EQ(trace.size(), 1u);

    const RCPtr<LScrollbar>& bar = view->GetVerticalScrollbar();
    EXPECT_EQ(bar->NormalizedToValue(1), 600);
    EXPECT_NEAR(bar->GetThumbSize(), 0.4, 1e-6);
    EXPECT_NEAR(bar->GetPageStep(), 0.6667, 1e-4);
    EXPECT_NEAR(bar->GetLineStep(), 0.06667, 1e-5);

    bar->SetValue(0.5);
    EXPECT_EQ(view->GetScrollOffset().y, 300) << "the bar moves the content";
    view->SetScrollOffset({0, 150});
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25) << "the offset moves the bar";
    EXPECT_EQ(view->GetScrollOffset().y, 150) << "and does not come back";
    // The recorder writes into the local trace, so its subscriptions end before that goes.
    recorder->UnsubscribeAll();
}

// The content is 200 / 20 = 10 lines; of the 90 pixels in view 4 whole lines count, not 4.5. That
// gives a range of 6, a page of 4 / 6 and a thumb of 4 / 10.
TEST_F(ScrollViewFixture, LineModeCountsWholeLines)
{
    auto view = View(110); // 90 high beside the horizontal bar's 20
    view->SetStepMode(1, 1, 20);
    view->SetClientExtent(400, 200);
    ASSERT_EQ(view->GetClientRect().height, 90);
    const RCPtr<LScrollbar>& bar = view->GetVerticalScrollbar();
    EXPECT_EQ(bar->NormalizedToValue(1), 6) << "10 lines, 4 visible";
    EXPECT_NEAR(bar->GetLineStep(), 1.0 / 6, 1e-6);
    EXPECT_NEAR(bar->GetPageStep(), 4.0 / 6, 1e-6);
    EXPECT_NEAR(bar->GetThumbSize(), 0.4, 1e-6);
    bar->SetValue(bar->ValueToNormalized(3));
    EXPECT_EQ(view->GetScrollOffset().y, 60);

    view->SetStepMode(1, 1, 0); // a bad skin's line size: pixels instead of a division by zero
    // The extent has not changed, so the bars are recomputed by this call. In pixels the range is
    // 200 - 90 = 110.
    view->UpdateScrollbars();
    EXPECT_EQ(bar->NormalizedToValue(1), 110);
}

TEST_F(ScrollViewFixture, WheelStepsTheBarItChooses)
{
    auto view = View(200);
    // Returns the view's answer: 0 when a bar took the step, 1 when the wheel is left to the
    // parent. Direction 0 scrolls down.
    auto wheel = [&](int32_t direction, uint32_t modifiers) {
        return view->HandleVerticalWheel(
            RCPtr<LMouseWheelParam>(new LMouseWheelParam({5, 5}, modifiers, direction)));
    };
    EXPECT_EQ(wheel(0, 0), 1) << "no bar: the parent gets the wheel";
    view->SetClientExtent(1000, 1000);
    const RCPtr<LScrollbar>& h = view->GetHorizontalScrollbar();
    const RCPtr<LScrollbar>& v = view->GetVerticalScrollbar();
    EXPECT_EQ(wheel(0, 0), 0);
    EXPECT_NEAR(v->GetValue(), v->GetLineStep(), 1e-3) << "down: one line";
    EXPECT_EQ(wheel(0, kModifierShift), 0);
    // The steps add up, since the view is not put back between them: one line from the plain
    // wheel, then one page.
    EXPECT_NEAR(v->GetValue(), v->GetLineStep() + v->GetPageStep(), 1e-3) << "Shift pages";
    EXPECT_EQ(wheel(0, kModifierAlt), 0);
    EXPECT_NEAR(h->GetValue(), h->GetLineStep(), 1e-3) << "Alt scrolls sideways";
    EXPECT_GT(view->GetScrollOffset().x, 0);
}

} // namespace

namespace {

TEST_F(ScrollViewFixture, RemovedChildrenAndANewSkinLayOutAgain)
{
    // A skin of the given height whose content height follows its children.
    auto skin = [](double height, bool withBottom) {
        auto d = Part("view", 0, 0, 200, height, &LControl::CreateInstance<LScrollView>, nullptr);
        // The height then comes from the children: "bottom" ends at 300 + 100 = 400, and without
        // it "first" ends at 100. The width is left alone, hence the unbounded limit below.
        d->mCreateParamsRCPtr = LStringTable::Create({{"AUTO_CLIENT_EXTENT_Y", String("true")}});
        Part("vBar", 180, 0, 20, height - 20, &LControl::CreateInstance<LScrollbar>, d, true);
        Part("hBar", 0, height - 20, 180, 20, &LControl::CreateInstance<LScrollbar>, d, true);
        Part("first", 0, 0, 50, 100, &LControl::CreateInstance<LControl>, d);
        if (withBottom)
            Part("bottom", 0, 300, 50, 100, &LControl::CreateInstance<LControl>, d);
        return d;
    };
    RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(skin(200, true), top);
    auto* view = dynamic_cast<LScrollView*>(made.Get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetClientExtent().y, 400);
    EXPECT_TRUE(view->IsVerticalScrollbarVisible());
    EXPECT_EQ(view->GetScrollLimits().height, 400 - 200) << "the room below the content";
    EXPECT_EQ(view->GetScrollLimits().width, 4503599627370496.0) << "no width: unbounded";

    view->FindChildByName(String("bottom"))->SetParent(nullptr);
    EXPECT_EQ(view->GetClientExtent().y, 100) << "a removed child no longer counts";
    EXPECT_FALSE(view->IsVerticalScrollbarVisible());

    // A new skin, 80 high: the content needs the bar again.
    ASSERT_GE(view->ApplyDescriptor(skin(80, false)), 0);
    EXPECT_EQ(view->GetRect().height, 80);
    EXPECT_TRUE(view->IsVerticalScrollbarVisible());
    view->GetVerticalScrollbar()->SetValue(1.0);
    EXPECT_EQ(view->GetScrollOffset().y, 100 - 80) << "the bar still moves the content";
}

// Axis 0 is X with a fixed maximum, axis 1 is Y tied to a control. Y then answers with the bottom
// edge of the children, 20 + 300 = 320.
TEST_F(ScrollViewFixture, AMaximumSizeTiedToAControlAsksForTheChildrensExtent)
{
    auto d = Part("view", 0, 0, 200, 200, &LControl::CreateInstance<LScrollView>, nullptr);
    Part("vBar", 180, 0, 20, 180, &LControl::CreateInstance<LScrollbar>, d, true);
    Part("content", 10, 20, 250, 300, &LControl::CreateInstance<LControl>, d);
    RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, top);
    ASSERT_NE(made, nullptr);
    SizeLimit minimum, maximum;
    made->GetLimitPlacement(1, minimum, maximum);
    maximum.mToControl = true;
    maximum.mControlName = String("content");
    made->SetLimitPlacement(1, minimum, maximum);
    // This call overwrites both limits with those of X, so nothing of the Y settings above leaks
    // into the next line. The minimum goes back as it was read.
    made->GetLimitPlacement(0, minimum, maximum);
    maximum.mAbs = 500;
    made->SetLimitPlacement(0, minimum, maximum);
    const PointT<double> preferred = made->GetMaxSize();
    EXPECT_EQ(preferred.x, 500) << "a fixed request is its value";
    EXPECT_EQ(preferred.y, 320) << "the children's bottom edge, the docked bar left out";
}

} // namespace
