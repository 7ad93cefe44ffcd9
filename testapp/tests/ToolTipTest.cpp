// The tool tip's timing with an injected tick count (appear after 500 ms,
// at once after another was just hidden, gone after 5 s) and its place
// below the pointer, kept inside the window.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/ToolTip.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::MakeControl;

// A 400×300 window whose root control holds a 50×20 target, with time standing still until a test
// moves it.
struct ToolTips : testing::Test
{
    ToolTips()
    {
        // The provider reads the member through this, so assigning now is enough to move the time.
        // It has to be withdrawn in the destructor, or it would point into a fixture that is gone.
        SetAppTickCountProvider([this] { return now; });
        // The last hide time is static and outlives a test. Zero puts the last hide 100 seconds
        // before the starting tick, so a first tip has to wait.
        LToolTip::SetLastHideTime(0);
        window = LRootWindow::Create();
        window->SetClientRect({0, 0, 400, 300});
        top = MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 300});
        window->SetRootControl(top);
        target = MakeControl(top, "target", {0, 0, true, 10, 10, 50, 20});
    }
    ~ToolTips() override
    {
        window->SetRootControl(nullptr);
        LControlFactory::Get().Clear();
        SetAppTickCountProvider(nullptr);
    }
    // A tool tip of 100×30 on the target, as the control base makes one.
    LToolTip& NewTip()
    {
        // The member keeps the tip alive after it has left its control, so the returned reference
        // can still be asked about its visibility until the next NewTip.
        tip = MakeControl<LToolTip>(target, "toolTip", {0, 0, true, 0, 0, 100, 30});
        return dynamic_cast<LToolTip&>(*tip);
    }
    void Idle(uint32_t at)
    {
        // The time is set before the dispatch, since that pass is where a waiting tip appears or a
        // shown one goes.
        now = at;
        window->DispatchKeyParams(true);
    }
    RectT<double> TipInWindow() const { return tip->GetRectInRoot(); }

    uint32_t now = 100000;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top, target, tip;
};

TEST_F(ToolTips, AppearsAfterHalfASecondAndGoesAfterFive)
{
    LToolTip& t = NewTip();
    EXPECT_FALSE(t.IsVisible(false)) << "hidden until Show decides";
    t.Show();
    EXPECT_EQ(t.GetToolTipState(), LToolTip::kWaiting);
    Idle(100500);
    EXPECT_FALSE(t.IsVisible(false)) << "500 ms is not yet more than 500";
    Idle(100501);
    EXPECT_TRUE(t.IsVisible(false));
    // The five seconds run from the appearance at 100501, not from Show at 100000: 105501 is
    // exactly 5000 ms later and still shown, 105502 is past it.
    Idle(105501);
    EXPECT_TRUE(t.IsVisible(false));
    Idle(105502);
    EXPECT_FALSE(t.IsVisible(false)) << "gone just after five seconds";
    Idle(105503);
    EXPECT_EQ(target->FindChildByName(String("toolTip")), nullptr) << "and no longer a child of its control";
}

TEST_F(ToolTips, ShowsAtOnceRightAfterAnotherWasHidden)
{
    LToolTip& first = NewTip();
    first.Show();
    Idle(100600);
    ASSERT_TRUE(first.IsVisible(false));
    first.Hide(); // hidden at 100600
    Idle(100601);

    now = 100630;
    LToolTip& second = NewTip();
    second.Show();
    EXPECT_TRUE(second.IsVisible(false)) << "30 ms after a hide";
    second.Hide();

    // Counted from the hide of the second tip at 100630. The limit for showing at once thus lies
    // somewhere above 30 ms and at or below 100 ms.
    now = 100630 + 100;
    LToolTip& third = NewTip();
    third.Show();
    EXPECT_FALSE(third.IsVisible(false)) << "100 ms after: it waits";
    Idle(100730 + 501);
    EXPECT_TRUE(third.IsVisible(false));
}

TEST_F(ToolTips, PlacedBelowThePointerInsideTheWindow)
{
    struct Row
    {
        PointT<int> pointer;
        double x, y;
    };
    // The tip is 100×30 in a 400×300 window. At x 395 it is moved left to 400 - 100 = 300. At y
    // 290 it would start at 310, so it is moved up to 300 - 30 = 270, and may then cover the
    // pointer.
    const Row rows[] = {
        {{30, 40}, 30, 60},   // 20 pixels below the pointer
        {{395, 40}, 300, 60}, // 5 from the right edge: its right edge at the window's
        {{30, 290}, 30, 270}, // near the bottom: its bottom edge at the window's
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.pointer.x << "," << r.pointer.y);
        window->ProcessMouseMove(r.pointer, 0, 0);
        LToolTip::SetLastHideTime(now); // shows at once
        LToolTip& t = NewTip();
        t.Show();
        EXPECT_DOUBLE_EQ(TipInWindow().x, r.x);
        EXPECT_DOUBLE_EQ(TipInWindow().y, r.y);
        t.Hide();
        Idle(now);
    }
}

TEST_F(ToolTips, NoWiderThanTheWindowAndTakesTheClicks)
{
    window->SetClientRect({0, 0, 80, 300});
    window->ProcessMouseMove({30, 40}, 0, 0);
    LToolTip::SetLastHideTime(now);
    LToolTip& t = NewTip();
    t.Show();
    // The tip asks for 100 but gets 80 - 8 = 72. At x 30 it would end at 102, so it moves left to
    // 80 - 72 = 8.
    EXPECT_DOUBLE_EQ(TipInWindow().width, 72) << "the window's width less 8";
    EXPECT_DOUBLE_EQ(TipInWindow().x, 8) << "its right edge at the window's";
    EXPECT_FALSE(t.HitTestLooks({1, 1})) << "hit everywhere, whatever its looks draw";
}

TEST_F(ToolTips, WithoutAWindowNothingIsPlaced)
{
    RCPtr<LControl> loose = MakeControl(nullptr, "loose");
    RCPtr<LControl> orphan = MakeControl<LToolTip>(loose, "toolTip");
    qm25ta::AssertionRecorder assertions;
    // A hide at this very tick makes Show display the tip without waiting, so placing it is
    // reached, and the lack of a window reported, within the call.
    LToolTip::SetLastHideTime(now);
    dynamic_cast<LToolTip&>(*orphan).Show();
    EXPECT_TRUE(assertions.Has("Controls/ToolTip", 58));
}

} // namespace
