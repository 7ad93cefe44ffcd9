// The standard controls beyond the basic ones, under a root window without a
// native window and on a fake clock: multi-state buttons, progress bars,
// tree views, tab controls and splitters.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/Controls/CenteredSlider.h"
#include "QFFramework/Controls/CheckedComboBox.h"
#include "QFFramework/Controls/ComboBox.h"
#include "QFFramework/Controls/ComboSlider.h"
#include "QFFramework/Controls/TextBox.h"
#include "QFFramework/Controls/MultiStateButton.h"
#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/Controls/ProgressBar.h"
#include "QFFramework/Controls/Slider.h"
#include "QFFramework/Controls/Splitter.h"
#include "QFFramework/Controls/TabControl.h"
#include "QFFramework/Controls/PopupMenu.h"
#include "QFFramework/Controls/ToolTip.h"
#include "QFFramework/Controls/TreeView.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace QF;
using qm25ta::LayoutValues;
using qm25ta::Trace;

// Common ground for the tests below: a root window with one top control, a clock the tests move by
// hand, and a recorder that writes notifications into a trace. Tests describe a control tree with
// nested descriptors, build it with Create, drive it through the window's mouse and key calls, and
// then compare looks, rectangles, values and the trace. Derived fixtures add a builder for one
// control each. Time passes when a test changes now, and due work runs when the test then calls
// DispatchKeyParams on the window.
struct MoreControls : testing::Test
{
    MoreControls()
    {
        // The provider reads now through the captured fixture on each call, so a test moves time
        // by assigning to the field. The capture is also why the destructor has to take the
        // provider out again: it must not outlive the fixture.
        SetAppTickCountProvider([this] { return now; });
        window = LRootWindow::Create();
        top = qm25ta::MakeControl(nullptr, "top", {0, 0, true, 0, 0, 400, 400});
        window->SetRootControl(top);
        recorder = new qm25ta::NotificationRecorder(trace);
        // The factory is shared by the whole process, so it is emptied before the four keys go in.
        // Child descriptors name these keys; a child of another class, such as a tree row, gets
        // mCreateFunction set on its descriptor instead.
        LControlFactory::Get().Clear();
        LControlFactory::Get().RegisterControlClass("Test.Panel", &LControl::CreateInstance<LPanel>);
        LControlFactory::Get().RegisterControlClass("Test.Label", &LControl::CreateInstance<LLabel>);
        LControlFactory::Get().RegisterControlClass("Test.Button", &LControl::CreateInstance<LButton>);
        LControlFactory::Get().RegisterControlClass("Test.SplitterH", &LControl::CreateInstance<LSplitterH>);
    }
    ~MoreControls() override
    {
        // Teardown runs from the outside in: the recorder lets go of the controls, the window lets
        // go of its root, and then the clock lambda, which points into this object, is removed.
        // The members themselves are released after this body has run.
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
        SetAppTickCountProvider(nullptr);
        LControlFactory::Get().Clear();
    }

    // Passing a parent hangs the new descriptor below it, so callers that only need a child can
    // drop the result. The last four layout values are x, y, width and height within the parent,
    // and looks is the number of looks the control gets. The whole tree has to be described before
    // Create is called on its root.
    static RCPtr<LControlDescriptor> Descriptor(const char* classKey, const char* name,
                                                const LayoutValues& values, int looks,
                                                const LStringTable::Map& params = {},
                                                const RCPtr<LControlDescriptor>& parent = nullptr)
    {
        return qm25ta::LooksDescriptor(classKey, name, values, looks, params, parent);
    }
    // CreateInstance returns the control as a plain LControl, so it is cast back to T here. The
    // local c holds a reference until the returned pointer has taken its own.
    template <class T>
    static RCPtr<T> Create(const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& d)
    {
        RCPtr<LControl> c = LControl::CreateInstance<T>(parent, d);
        return RCPtr<T>(dynamic_cast<T*>(c.Get()));
    }
    // The move comes first so that the control under the point is already hovered when the button
    // goes down. In ProcessMouseButton the first argument is 0 for the press and 1 for the
    // release. The pointer stays at the point afterwards, so a test that wants the look without
    // hover has to move it away.
    void Click(PointT<int> at)
    {
        window->ProcessMouseMove(at, 0, 0);
        window->ProcessMouseButton(0, 1, 0, at, 0);
        window->ProcessMouseButton(1, 1, 0, at, 0);
    }

    // Milliseconds. Tests that use absolute times, such as 1290 in the slider tests, count from
    // this start.
    uint32_t now = 1000;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    Trace trace;
    // Keeps a payload for each entry of trace, at the same index. A test that reads payloads by
    // index must therefore clear trace and payloads together.
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

// ---- Multi-state button ----

TEST_F(MoreControls, MultiStateButtonCyclesItsStatesWithSevenLooksEach)
{
    // Three states with seven looks each make 21. The look index is 7 * state plus the look within
    // the state: 0 at rest, 1 hovered, 2 pressed, 6 disabled. State 1 hovered is 7 + 1 = 8.
    auto d = Descriptor("Control", "states", {-1, 0, true, 0, 0, 50, 50}, 21,
                        {{"NUMBER_OF_STATES", "3"}, {"AUTO_VALUE_SET", "true"}});
    auto button = Create<LMultiStateButton>(top, d);
    // (80, 80) is outside the 50 x 50 button, so the first look checked is the one at rest.
    window->ProcessMouseMove({80, 80}, 0, 0);
    EXPECT_EQ(button->GetState(), 0);
    EXPECT_EQ(button->GetActiveLookIndex(), 0);
    const struct
    {
        // The third click wraps from state 2 to 0, and the fourth shows that counting goes on
        // normally after the wrap.
        int32_t state;
        int32_t hoverLook; // the pointer stays over it after the click
    } steps[] = {{1, 8}, {2, 15}, {0, 1}, {1, 8}};
    for (const auto& s : steps) {
        Click({10, 10});
        EXPECT_EQ(button->GetState(), s.state);
        EXPECT_EQ(button->GetActiveLookIndex(), s.hoverLook) << s.state;
    }
    window->ProcessMouseMove({80, 80}, 0, 0);
    EXPECT_EQ(button->GetActiveLookIndex(), 7);
    // The parent is disabled, not the button: the button has to take the disabled look, 7 + 6 =
    // 13, from its parent's state.
    top->SetEnabled(false);
    EXPECT_EQ(button->GetActiveLookIndex(), 13) << "disabled look of state 1";
    top->SetEnabled(true);

    // A value between states rounds half away from zero.
    button->SetValue(0.75); // 1.5 of 0..2
    EXPECT_EQ(button->GetState(), 2);
    EXPECT_EQ(button->GetActiveLookIndex(), 14);

    // A simulated click shows the pressed look of the current state.
    button->SimulateClick();
    EXPECT_EQ(button->GetActiveLookIndex(), 14 + 2) << "pressed, without focus (not a tab stop)";
    // 200 ms is longer than the simulated press lasts. Moving the clock alone changes nothing; the
    // dispatch on the next line lets the window finish the click, which takes state 2 round to 0.
    now += 200;
    window->DispatchKeyParams(true);
    EXPECT_EQ(button->GetState(), 0) << "the click completes after the press time";

    // Collects framework assertions from here to the end of the scope, so it has to exist before
    // the call that raises one. Has looks for a source file and a line number, so the numbers in
    // these tests must follow when lines move in the framework sources.
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(button->SetRadio(true), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Controls/MultiStateButton.h", 52));
    EXPECT_FALSE(button->IsRadio());
    EXPECT_EQ(button->SetRadio(false), 0);
}

TEST_F(MoreControls, MultiStateButtonWithoutOrWithABadStateCount)
{
    // Without the parameter the button keeps its range: 0..1 wraps like two states.
    auto two = Create<LMultiStateButton>(
        top, Descriptor("Control", "two", {-1, 0, true, 0, 0, 50, 50}, 14, {{"AUTO_VALUE_SET", "true"}}));
    // With no NUMBER_OF_STATES the number of states follows from the value range; 0..1 gives two,
    // which matches the 14 looks described above.
    two->SetValueRange(0, 0.0, 1.0);
    Click({10, 10});
    EXPECT_EQ(two->GetState(), 1);
    Click({10, 10});
    EXPECT_EQ(two->GetState(), 0);

    // Zero, a negative number and a word that is no number must each raise the assertion and leave
    // a button with one state, so a click stays at state 0 and the look index stays valid. These
    // buttons start at x 100, clear of the first one, and the click at 110 hits them.
    for (const char* bad : {"0", "-2", "many"}) {
        qm25ta::AssertionRecorder assertions;
        auto button = Create<LMultiStateButton>(
            top, Descriptor("Control", "bad", {-1, 0, true, 100, 0, 50, 50}, 7,
                            {{"NUMBER_OF_STATES", bad}, {"AUTO_VALUE_SET", "true"}}));
        EXPECT_TRUE(assertions.Has("Controls/MultiStateButton", 45)) << bad;
        Click({110, 10});
        EXPECT_EQ(button->GetState(), 0) << bad;
        EXPECT_GE(button->GetActiveLookIndex(), 0) << bad;
        // Detached so that the next button at the same place gets its click without this one in
        // the way.
        button->SetParent(nullptr);
    }
}

// ---- Progress bar ----

struct ProgressBarFixture : MoreControls
{
    // Builds the bar and remembers the three children it looks for by name. With withChildren
    // false the bar's descriptor has no children at all, which is the case
    // MissingChildrenAreSkipped needs.
    RCPtr<LProgressBar> MakeBar(bool withChildren = true)
    {
        auto d = Descriptor("Control", "bar", {-1, 0, true, 0, 0, 200, 20}, 1);
        if (withChildren) {
            // The overlay starts 0 wide, so a width measured later was set by the bar.
            Descriptor("Test.Panel", "activeOverlay", {-1, 0, true, 0, 0, 0, 20}, 1, {}, d);
            Descriptor("Test.Label", "percentCompleteLabel", {-1, 0, true, 0, 0, 40, 20}, 1, {}, d);
            Descriptor("Test.Label", "timeRemainingLabel", {-1, 0, true, 50, 0, 100, 20}, 1, {}, d);
        }
        auto bar = Create<LProgressBar>(top, d);
        overlay = bar->FindChildByName("activeOverlay");
        percent = bar->FindChildByName("percentCompleteLabel");
        remaining = bar->FindChildByName("timeRemainingLabel");
        return bar;
    }
    // Supplies the words from which the bar puts together its time text, in singular and plural.
    // The tests compare whole sentences such as "14 seconds remaining", so a changed word here
    // changes those expectations.
    void SetWords()
    {
        LControlFactory::Get().RegisterStringTable(String("Framework"),
                                                   LStringTable::Create({{"HOURS_SINGULAR", "hour"},
                                                                         {"HOURS_PLURAL", "hours"},
                                                                         {"MINUTES_SINGULAR", "minute"},
                                                                         {"MINUTES_PLURAL", "minutes"},
                                                                         {"SECONDS_SINGULAR", "second"},
                                                                         {"SECONDS_PLURAL", "seconds"},
                                                                         {"REMAINING", "remaining"}}));
    }
    RCPtr<LControl> overlay, percent, remaining;
};

TEST_F(ProgressBarFixture, OverlayWidthAndPercentageFollowTheValue)
{
    auto bar = MakeBar();
    EXPECT_FALSE(overlay->IsVisible(false)) << "value 0 after creation";
    EXPECT_EQ(percent->GetLabel(), String("0"));
    EXPECT_FALSE(remaining->IsVisible(false));
    EXPECT_TRUE(bar->IsNotFocusable(false));
    // The width is the value times 200, rounded, and an overlay that rounds to 0 is hidden: 0.004
    // gives 0.8, shown 1 wide, while 0.002 gives 0.4 and is hidden. The label rounds on its own,
    // so 0.996 reads "100" over an overlay of 199. The hidden case follows a shown one to prove
    // that the overlay goes away again.
    const struct
    {
        double value;
        bool shown;
        double width;
        const char* label;
    } cases[] = {{0.004, true, 1, "0"},
                 {0.5, true, 100, "50"},
                 {0.002, false, 0, "0"},
                 {1.0, true, 200, "100"},
                 {0.996, true, 199, "100"}};
    for (const auto& c : cases) {
        bar->SetValue(c.value);
        EXPECT_EQ(overlay->IsVisible(false), c.shown) << c.value;
        // A hidden overlay's width is not part of the contract, so it is left unchecked.
        if (c.shown) {
            EXPECT_EQ(overlay->GetRect().width, c.width) << c.value;
        }
        EXPECT_EQ(percent->GetLabel(), String(c.label)) << c.value;
    }
}

TEST_F(ProgressBarFixture, EstimateFromTheAverageRateSinceSwitchedOn)
{
    SetWords();
    auto bar = MakeBar();
    // Set before the estimate is switched on, so that progress made earlier does not count towards
    // the rate.
    bar->SetValue(0.2);
    bar->EnableTimeEstimate(true);
    now += 500;
    // If this call restarted the measurement, the rate would be 0.1 in 1.5 s and the text below
    // would come out near 10 seconds. Measured from the first call, 0.1 takes 2 s, so the
    // remaining 0.7 takes 14 s.
    bar->EnableTimeEstimate(true); // keeps the first start
    now += 1500;
    bar->SetValue(0.3);
    EXPECT_EQ(std::string(remaining->GetLabel().GetCString()), "14 seconds remaining");
    // Were the estimate worked out again here, 0.1 in 4 s would give 28 seconds, and the drop to
    // 0.25 would give 60. The text must stay as it was for both an equal and a lower value.
    now += 2000;
    bar->SetValue(0.3); // no increase: unchanged
    bar->SetValue(0.25);
    EXPECT_EQ(std::string(remaining->GetLabel().GetCString()), "14 seconds remaining");
    now += 1000;
    // Reaching the end gives 0 seconds, worded in the plural, and switches the estimate off
    // without a call from the test.
    bar->SetValue(1.0);
    EXPECT_EQ(std::string(remaining->GetLabel().GetCString()), "0 seconds remaining");
    EXPECT_FALSE(bar->IsEstimating());
}

TEST_F(ProgressBarFixture, MissingChildrenAreSkipped)
{
    // Each call below would normally write to the overlay or a label. With none of them there the
    // calls must pass quietly and must not create children in their place.
    auto bar = MakeBar(false);
    bar->SetValue(0.5);
    bar->EnableTimeEstimate(true);
    now += 2000;
    bar->SetValue(0.7);
    bar->SetTimeRemaining(30);
    EXPECT_EQ(bar->GetChildCount(), 0);
}

// ---- Tab control ----

struct TabControlFixture : MoreControls
{
    // Buttons and pages "one", "two", "three" (or fewer pages), side by side.
    RCPtr<LTabControl> MakeTabs(int pages = 3, bool withButtons = true)
    {
        // The buttons are 90 wide at steps of 100, so a click at x 10 hits "one" and at x 110 hits
        // "two". The pages all fill the same rectangle, so which page is seen depends on
        // visibility alone. Without buttons the whole button holder is left out, not just its
        // content.
        auto d = Descriptor("Control", "tabs", {0, 0, true, 0, 0, 300, 200}, 1);
        const char* names[] = {"one", "two", "three"};
        if (withButtons) {
            auto buttons = Descriptor("Test.Panel", "buttonHolder", {-1, 0, true, 0, 0, 300, 20}, 1, {}, d);
            for (int i = 0; i < 3; ++i)
                Descriptor("Test.Button", names[i], {-1, 0, true, 100.0 * i, 0, 90, 20}, 14, {}, buttons);
        }
        auto pageHolder = Descriptor("Test.Panel", "pageHolder", {0, 0, true, 0, 20, 300, 180}, 1, {}, d);
        for (int i = 0; i < pages; ++i)
            Descriptor("Test.Panel", names[i], {0, 0, true, 0, 0, 300, 180}, 1, {}, pageHolder);
        auto tabs = Create<LTabControl>(top, d);
        holder = tabs->FindChildByName("pageHolder");
        return tabs;
    }
    // Joins the names of all visible pages without a separator. Comparing with "two" therefore
    // also proves that the other pages are hidden, since two visible pages would give something
    // like "onetwo".
    std::string Shown() const
    {
        std::string shown;
        for (int32_t i = 0; i < holder->GetChildCount(); ++i)
            if (holder->GetChild(i)->IsVisible(false))
                shown += holder->GetChild(i)->GetName().GetCString();
        return shown;
    }
    // The recorded notifications with the name of the control each carries.
    std::vector<std::string> Posted() const
    {
        std::vector<std::string> out;
        // Pairs each trace entry with the payload of the same index. A payload that is not a
        // control, or is null, is written as "null".
        for (size_t i = 0; i < trace.size(); ++i) {
            auto* c = dynamic_cast<LControl*>(recorder->payloads[i].Get());
            out.push_back(trace[i] + " " + (c ? c->GetName().GetCString() : "null"));
        }
        return out;
    }
    // Set by MakeTabs and read by Shown, so Shown looks at the tab control made last.
    RCPtr<LControl> holder;
};

TEST_F(TabControlFixture, SelectingAndClickingPostInOrderAndFocusThePage)
{
    auto tabs = MakeTabs();
    EXPECT_EQ(tabs->GetSelectedTabIndex(), 0);
    EXPECT_EQ(Shown(), "one");
    // Listening starts after creation, when "one" is already selected, so the lists below hold
    // just what the test's own calls and clicks cause.
    recorder->Listen(RCPtr<LControl>(tabs.Get()),
                     {"NID_TAB_BUTTON_CLICKED", "NID_TAB_BECOMING_UNSELECTED", "NID_TAB_SELECTED"});

    EXPECT_EQ(tabs->SelectTab("three"), 0);
    // The notifications are posted, so the window has to dispatch before the trace is read.
    window->DispatchKeyParams(true);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"tabs: NID_TAB_BECOMING_UNSELECTED one",
                                                  "tabs: NID_TAB_SELECTED three"}));
    EXPECT_EQ(Shown(), "three");

    // Both are cleared because Posted matches them by index.
    trace.clear();
    recorder->payloads.clear();
    // The click is reported first, then the change it causes. SelectTab above goes through the
    // same change without the first entry.
    Click({110, 10});
    window->DispatchKeyParams(true);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"tabs: NID_TAB_BUTTON_CLICKED two",
                                                  "tabs: NID_TAB_BECOMING_UNSELECTED three",
                                                  "tabs: NID_TAB_SELECTED two"}));
    EXPECT_EQ(Shown(), "two");
    EXPECT_TRUE(tabs->GetPage("two")->HasFocus());

    // The selected tab again: shown again and posted again, nothing unselected.
    trace.clear();
    recorder->payloads.clear();
    EXPECT_EQ(tabs->SelectTabAt(1), 0);
    window->DispatchKeyParams(true);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"tabs: NID_TAB_SELECTED two"}));
    // Valid indices are 0 to 2. One past the end and a negative index both fail.
    EXPECT_EQ(tabs->SelectTabAt(3), QF_E_FAIL);
    EXPECT_EQ(tabs->SelectTabAt(-1), QF_E_FAIL);
}

TEST_F(TabControlFixture, AnUnknownNameHidesEveryPageAndPostsANullPage)
{
    auto tabs = MakeTabs();
    recorder->Listen(RCPtr<LControl>(tabs.Get()), {"NID_TAB_BECOMING_UNSELECTED", "NID_TAB_SELECTED"});
    qm25ta::AssertionRecorder assertions;
    // Selecting a name that no tab has still returns 0 and goes through: the old page is
    // unselected and hidden, the name is kept, and the index becomes -1. The assertion checked
    // below is the sign that no page was found, so callers cannot rely on the return value for
    // that.
    EXPECT_EQ(tabs->SelectTab("four"), 0);
    window->DispatchKeyParams(true);
    EXPECT_EQ(Posted(), (std::vector<std::string>{"tabs: NID_TAB_BECOMING_UNSELECTED one",
                                                  "tabs: NID_TAB_SELECTED null"}));
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(tabs->GetSelectedTabIndex(), -1);
    EXPECT_EQ(tabs->GetSelectedTabName(), String("four"));
    EXPECT_TRUE(assertions.Has("Controls/TabControl", 194));
    EXPECT_FALSE(tabs->GetPageAt(-1));
    EXPECT_FALSE(tabs->GetPageAt(3));
    EXPECT_FALSE(tabs->GetPage("four"));
}

TEST_F(TabControlFixture, MissingHoldersAndTooFewPages)
{
    {
        // The tabs are counted by their buttons: without the button holder there are none,
        // although three pages exist, and selecting an existing page's name fails.
        qm25ta::AssertionRecorder assertions;
        auto tabs = MakeTabs(3, false);
        for (int line : {35, 79, 40})
            EXPECT_TRUE(assertions.Has("Controls/TabControl", line)) << line;
        EXPECT_EQ(tabs->Initialize(), QF_E_FAIL);
        EXPECT_EQ(tabs->GetTabCount(), 0);
        EXPECT_EQ(tabs->SelectTab("one"), QF_E_FAIL);
        // The next tab control takes the same rectangle, so this one has to leave before the click
        // at (10, 10).
        tabs->SetParent(nullptr);
    }
    // Two pages for three buttons: the third tab shows no page, nothing throws.
    qm25ta::AssertionRecorder assertions;
    auto tabs = MakeTabs(2);
    // The third button makes "three" a valid tab, so this returns 0 and hides the current page
    // although there is none to show in its place.
    EXPECT_EQ(tabs->SelectTab("three"), 0);
    EXPECT_EQ(Shown(), "");
    EXPECT_TRUE(assertions.Has("Controls/TabControl", 194));
    // After the tab without a page, a click on a tab that has one must bring that page back.
    Click({10, 10});
    EXPECT_EQ(Shown(), "one");
}

// ---- Splitter ----

struct SplitterFixture : MoreControls
{
    // A box with "upper" (height 120, at least 50), the bar below it and
    // "lower" from the bar to the bottom.
    void MakePanes(double lowerMinimum = 0, bool upperAsksForItsContent = false)
    {
        // The box is 300 high. The upper pane covers 0 to 120, the bar 120 to 126, and the lower
        // pane the remaining 174. The upper pane is the bar's anchor: a drag changes its height,
        // and the bar and lower pane follow through their placements.
        auto d = Descriptor("Control", "box", {-1, 0, true, 0, 0, 200, 300}, 1);
        auto upper = Descriptor("Test.Panel", "upper", {-1, 0, true, 0, 0, 200, 120}, 1, {}, d);
        upper->mLayoutRCPtr->mYMinSize.mAbs = 50;
        if (upperAsksForItsContent) {
            Descriptor("Control", "content", {-1, 0, true, 0, 0, 200, 160}, 1, {}, upper);
            // Ties the upper pane's greatest height to the control named "content", which is 160
            // high, instead of a fixed number.
            upper->mLayoutRCPtr->mYMaxSize.mToControl = true;
            upper->mLayoutRCPtr->mYMaxSize.mControlName = "content";
        }
        auto bar = Descriptor("Test.SplitterH", "split", {-1, 0, true, 0, 0, 200, 6}, 7, {}, d);
        // A reference into the bar's descriptor, so the three lines below edit the bar's own
        // placement. An mRel of 1 means the far edge of "upper": 0 + 1 * 120 = 120.
        PlacementReference& below = bar->mLayoutRCPtr->mYPlacement.mPosition;
        below.mKind = kRefPositionControl;
        below.mControlName = "upper";
        below.mRel = 1;
        auto lower = Descriptor("Test.Panel", "lower", {-1, 0, true, 0, 0, 200, 0}, 1, {}, d);
        // Copies the finished reference, so it has to come after the lines above. Changing the
        // name in the copy leaves the bar attached to "upper" and puts the lower pane at the bar's
        // bottom edge, 120 + 6 = 126.
        lower->mLayoutRCPtr->mYPlacement.mPosition = below;
        lower->mLayoutRCPtr->mYPlacement.mPosition.mControlName = "split";
        // Runs to the bottom edge of the box rather than for a fixed length, so the lower pane
        // takes whatever the bar leaves: 300 - 126 = 174.
        lower->mLayoutRCPtr->mYSize = PlacementReference{kRefClient, String(), 1, 0};
        lower->mLayoutRCPtr->mYMinSize.mAbs = lowerMinimum;
        box = Create<LPanel>(top, d);
    }
    // Moves the bar by toY - fromY, as far as the limits allow. fromY has to lie on the bar, which
    // is 6 high. Window and box coordinates agree here because the box sits at the origin. The
    // move is made in two halves so that the second is handled when the bar has already left its
    // starting place.
    void Drag(double fromY, double toY)
    {
        window->ProcessMouseMove({100, static_cast<int>(fromY)}, 0, 0);
        window->ProcessMouseButton(0, 1, 0, {100, static_cast<int>(fromY)}, 0);
        window->ProcessMouseMove({100, static_cast<int>((fromY + toY) / 2)}, 1,
                                 0); // the bar moves on the way
        window->ProcessMouseMove({100, static_cast<int>(toY)}, 1, 0);
        window->ProcessMouseButton(1, 1, 0, {100, static_cast<int>(toY)}, 0);
    }
    double Y(const char* name) { return box->FindChildByName(name)->GetRect().y; }
    double Height(const char* name) { return box->FindChildByName(name)->GetRect().height; }
    RCPtr<LPanel> box;
};

TEST_F(SplitterFixture, TheAnchorsMinimumLimitsTheDragAndTheBarFollowsTheAnchorAgain)
{
    MakePanes();
    // The drags grab the bar at fixed points, so a wrong starting layout ends the test here
    // instead of producing misleading failures further down.
    ASSERT_EQ(Y("split"), 120);
    ASSERT_EQ(Y("lower"), 126);
    Drag(122, 22); // 100 up, only 70 allowed
    EXPECT_EQ(Height("upper"), 50);
    EXPECT_EQ(Y("split"), 50);
    EXPECT_EQ(Y("lower"), 56);
    EXPECT_EQ(Height("lower"), 244);
    // Back to a placement relative to the anchor.
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    // Axis 1 is the vertical one. Had the drag left a fixed position behind, the bar would no
    // longer move when the upper pane changes its height.
    box->FindChildByName("split")->GetAxisPlacement(1, position, docked, size);
    EXPECT_EQ(position.mPosition.mKind, kRefPositionControl);
    EXPECT_EQ(position.mPosition.mRel, 1);

    // The bar now covers 50 to 56, so it is grabbed at 52 and goes 50 down.
    Drag(52, 102);
    EXPECT_EQ(Height("upper"), 100);
    EXPECT_EQ(Y("split"), 100);

    // The size cursor over the bar, the one before it elsewhere.
    window->ProcessMouseMove({100, 200}, 0, 0);
    window->SetNamedCursor(String("UI_CURSOR_HAND"));
    // The bar covers 100 to 106 after the last drag. The hand cursor was set just before the
    // pointer came onto it, so it is the one that has to return when the pointer leaves.
    window->ProcessMouseMove({100, 102}, 0, 0);
    EXPECT_EQ(window->GetCursorName(), String("UI_CURSOR_SIZE_NS"));
    window->ProcessMouseMove({100, 200}, 0, 0);
    EXPECT_EQ(window->GetCursorName(), String("UI_CURSOR_HAND"));
}

TEST_F(SplitterFixture, ADependentPaneLimitsTheOtherWay)
{
    MakePanes(150); // lower is 174 high: the bar goes down at most 24
    Drag(122, 222);
    // 120 + 24 = 144. The limit comes from the pane on the other side of the bar, not from the
    // anchor.
    EXPECT_EQ(Height("upper"), 144);
    EXPECT_EQ(Height("lower"), 150);
}

TEST_F(SplitterFixture, AScrollingAnchorGrowsNoFurtherThanItsContent)
{
    MakePanes(0, true); // upper's content is 160 high
    ASSERT_EQ(Height("upper"), 120);
    Drag(122, 222);
    EXPECT_EQ(Height("upper"), 160) << "40 down, not 100";
    EXPECT_EQ(Y("split"), 160);
}

TEST_F(SplitterFixture, AParentResizeThatPushesTheBarOutOfRangeShrinksTheAnchor)
{
    MakePanes(150);
    EditAxisPlacement(*box, 1, [](AxisPlacement&, PlacementReference& size) { size.mAbs = 250; });
    // 250 less the lower pane's 150 and the bar's 6 leaves 94. The upper pane's own minimum of 50
    // is still met.
    EXPECT_EQ(Height("upper"), 94) << "the lower pane needs 150 of the 250";
    EXPECT_EQ(Y("split"), 94);
    EXPECT_EQ(Y("lower"), 100);
    EXPECT_EQ(Height("lower"), 150);
    // Growing again changes nothing: the bar is inside its range.
    EditAxisPlacement(*box, 1, [](AxisPlacement&, PlacementReference& size) { size.mAbs = 400; });
    // The bar stays where the shrinking put it; the earlier height of 120 is not restored, and the
    // lower pane takes the added space.
    EXPECT_EQ(Height("upper"), 94);
}

// ---- Tree view ----

struct TreeViewFixture : MoreControls
{
    // A(0), B(1) child of A, C(2) child of B, D(3) at the top, all expanded;
    // rows 20 high with a 12-wide expander.
    TreeViewFixture()
    {
        // The items are appended flat and then given parents from the top down. Both SetItemParent
        // calls return the unchanged index because each item already stands at the end of its new
        // parent's subtree. The checks are EXPECT since a fatal ASSERT cannot be used in a
        // constructor.
        auto d = Descriptor("Control", "tree", {-1, 0, true, 0, 0, 200, 200}, 1);
        auto row = Descriptor("Control", "templateItem", {-1, 0, true, 0, 0, 200, 20}, 14, {}, d);
        // Makes the rows built from this template LTreeViewItem objects; the row test checks for
        // that type.
        row->mCreateFunction = &LControl::CreateInstance<LTreeViewItem>;
        Descriptor("Test.Button", "checkBox", {-1, 0, true, 0, 0, 12, 12}, 14, {}, row);
        tree = Create<LTreeView>(top, d);
        for (const char* text : {"A", "B", "C", "D"})
            Append(text);
        EXPECT_EQ(tree->SetItemParent(1, 0), 1);
        EXPECT_EQ(tree->SetItemParent(2, 1), 2);
        tree->ExpandItem(1);
    }
    // Adds a top-level item without data and returns its index, which callers hand straight to
    // SetItemParent. The index is taken before the insertion, when the count equals the position
    // of the new last item.
    int32_t Append(const char* text)
    {
        const int32_t at = tree->GetItemCount();
        tree->InsertItem(static_cast<uint32_t>(at), nullptr);
        tree->SetItemText(static_cast<uint32_t>(at), String(text));
        return at;
    }
    // Each item as text(parent), "-" in front when hidden.
    std::string Items()
    {
        std::string out;
        // Goes by item index, not by visible row, so collapsed items are listed too. With A
        // collapsed the result is "A(-1) -B(0) -C(1) D(-1)", where -1 stands for no parent.
        for (int32_t i = 0; i < tree->GetItemCount(); ++i) {
            if (!out.empty())
                out += " ";
            if (tree->IsItemHidden(static_cast<uint32_t>(i)))
                out += "-";
            out += std::string(tree->GetItemText(static_cast<uint32_t>(i)).GetCString()) + "(" +
                   std::to_string(tree->GetParentIndex(i)) + ")";
        }
        return out;
    }
    RCPtr<LTreeView> tree;
};

TEST_F(TreeViewFixture, DepthsDescendantsAncestorsAndPaths)
{
    EXPECT_EQ(Items(), "A(-1) B(0) C(1) D(-1)");
    // The last entry asks about item 4, one past the end: depth and descendants are 0 and the path
    // is empty, with no error. Item 2 has depth 2 because its path passes through B and A.
    const struct
    {
        int32_t item, depth, descendants;
        const char* path;
    } cases[] = {{0, 0, 2, "A"}, {1, 1, 1, "A/B"}, {2, 2, 0, "A/B/C"}, {3, 0, 0, "D"}, {4, 0, 0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(tree->GetItemDepth(c.item), c.depth) << c.item;
        EXPECT_EQ(tree->GetDescendantCount(c.item), c.descendants) << c.item;
        EXPECT_EQ(std::string(tree->GetItemPath(c.item, "/").GetCString()), c.path) << c.item;
    }
    EXPECT_TRUE(tree->IsAncestorOf(0, 2));
    EXPECT_FALSE(tree->IsAncestorOf(2, 0));
    EXPECT_FALSE(tree->IsAncestorOf(0, 0));
    EXPECT_FALSE(tree->IsAncestorOf(0, 9));
    EXPECT_EQ(tree->GetParentIndex(9), -1);
    EXPECT_EQ(tree->SortItems(0, 4), static_cast<QFRESULT>(0x80000001u));
}

TEST_F(TreeViewFixture, DirectoryItemsNeedAFileListingThisSystemLacks)
{
    // The exception has to be a domain_error with exactly this text, which includes a source line
    // of the framework, so it changes when that line moves. ADD_FAILURE covers the case where the
    // call returns normally.
    try {
        tree->AddDirectoryItems(String("/media"), 3, String("*.wav"));
        ADD_FAILURE() << "no listing, no items";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "Domain Error : Not Implemented :  : Utilities/Storage/QFFile : Line 1078");
    }
    EXPECT_EQ(Items(), "A(-1) B(0) C(1) D(-1)") << "the tree is unchanged";
}

TEST_F(TreeViewFixture, RowsAreIndentedByDepthAndOnlyParentsHaveAnEnabledExpander)
{
    // x is the depth times the expander's width of 12, so C at depth 2 starts at 24. C and D have
    // no children here, and their expanders are disabled and read 0.
    const struct
    {
        int32_t item;
        double x;
        bool expanderEnabled, expanded;
    } rows[] = {{0, 0, true, true}, {1, 12, true, true}, {2, 24, false, false}, {3, 0, false, false}};
    for (const auto& r : rows) {
        RCPtr<LListBoxItem> row = tree->GetItemControlAt(r.item);
        ASSERT_TRUE(dynamic_cast<LTreeViewItem*>(row.Get())) << r.item;
        EXPECT_EQ(row->GetRect().x, r.x) << r.item;
        RCPtr<LControl> expander = row->FindChildByName("checkBox");
        EXPECT_EQ(expander->IsEnabled(false), r.expanderEnabled) << r.item;
        EXPECT_EQ(expander->GetValue(), r.expanded ? 1.0 : 0.0) << r.item;
    }
    // A child for D enables its expander at the next refresh.
    EXPECT_EQ(tree->SetItemParent(Append("E"), 3), 4);
    // The row is fetched again after the change, so the check is on the control that now stands
    // for D. E was appended at the end, directly after D, so it keeps index 4 and is indented by
    // one step.
    EXPECT_TRUE(tree->GetItemControlAt(3)->FindChildByName("checkBox")->IsEnabled(false));
    EXPECT_EQ(tree->GetItemControlAt(4)->GetRect().x, 12);
}

TEST_F(TreeViewFixture, CollapsingHidesTheSubtreeAndExpandingShowsWhatIsExpanded)
{
    // Hiding reaches the grandchild C as well, although B itself is still expanded.
    tree->SetItemExpanded(0, false);
    EXPECT_EQ(Items(), "A(-1) -B(0) -C(1) D(-1)");
    // B can be collapsed while it is hidden, and the state is kept. Expanding A afterwards shows B
    // but not C.
    tree->SetItemExpanded(1, false);
    tree->SetItemExpanded(0, true);
    EXPECT_EQ(Items(), "A(-1) B(0) -C(1) D(-1)") << "C waits for B";
    tree->SetItemExpanded(1, true);
    EXPECT_EQ(Items(), "A(-1) B(0) C(1) D(-1)");
    const int32_t expanded = tree->GetExpandedCount();
    tree->SetItemExpanded(1, true);
    EXPECT_EQ(tree->GetExpandedCount(), expanded) << "only real changes count";
}

TEST_F(TreeViewFixture, AClickOnAnExpanderTogglesItsSubtreeAndReportsIt)
{
    recorder->Listen(RCPtr<LControl>(tree.Get()), {"NID_ITEM_CHECK_CHANGE", "NID_ITEM_CHECKBOX_CLICKED"});
    auto click = [&](const PointT<int>& at) {
        window->ProcessMouseMove(at, 0, 0);
        window->ProcessMouseButton(0, 1, 0, at, 0);
        window->ProcessMouseButton(1, 1, 0, at, 0);
    };
    const int32_t expanded = tree->GetExpandedCount();
    // The expander covers 12 x 12 at the left of the first row, so (5, 5) hits it.
    click({5, 5}); // A's expander
    EXPECT_EQ(Items(), "A(-1) -B(0) -C(1) D(-1)");
    // One less, not two: only A's state changes, and B stays expanded although it is hidden.
    EXPECT_EQ(tree->GetExpandedCount(), expanded - 1);
    ASSERT_EQ(trace, (Trace{"tree: NID_ITEM_CHECK_CHANGE"}));
    auto* p = dynamic_cast<LIndexedDataWithValueParam*>(recorder->payloads.back().Get());
    ASSERT_NE(p, nullptr);
    // The payload carries the item's index and the new expander value, 0 for collapsed. The same
    // click also selects the row.
    EXPECT_EQ(p->mIndex, 0);
    EXPECT_EQ(p->mValue, 0.0);
    EXPECT_EQ(tree->GetSelectedIndex(), 0);
    click({5, 5});
    EXPECT_EQ(Items(), "A(-1) B(0) C(1) D(-1)");

    // Click mode only reports; the tree's own refresh of a row reports nothing.
    tree->SetCheckBoxesToggle(false);
    trace.clear();
    click({5, 5});
    EXPECT_EQ(trace, (Trace{"tree: NID_ITEM_CHECKBOX_CLICKED"}));
    EXPECT_EQ(Items(), "A(-1) B(0) C(1) D(-1)");
    trace.clear();
    // This changes the expander of A's row too, but from code. If it were reported like a click, a
    // listener could not tell the two apart.
    tree->SetItemExpanded(0, false);
    EXPECT_TRUE(trace.empty());
}

TEST_F(TreeViewFixture, RemovalTakesTheSubtreeAndRenumbersTheRest)
{
    // C goes with its parent B, and D moves from index 3 to 1.
    tree->RemoveItem(1);
    EXPECT_EQ(Items(), "A(-1) D(-1)");
    Append("E");
    EXPECT_EQ(tree->SetItemParent(2, 1), 2);
    EXPECT_EQ(Items(), "A(-1) D(-1) E(1)");
    // Removing A shifts the other indices down by one, and E's stored parent has to shift with
    // them, from 1 to 0.
    tree->RemoveItem(0);
    EXPECT_EQ(Items(), "D(-1) E(0)");
}

TEST_F(TreeViewFixture, SetItemParentMovesTheItemToTheEndOfItsParentsSubtree)
{
    tree->SetItemExpanded(0, false);
    const int32_t e = Append("E");
    // E moves from index 4 to 3, behind the whole subtree A, B, C and not directly behind A, which
    // pushes D to 4. The return value is the item's new index, and earlier indices at or after it
    // are out of date.
    EXPECT_EQ(tree->SetItemParent(e, 0), 3);
    EXPECT_EQ(Items(), "A(-1) B(0) C(1) E(0) D(-1)") << "A expanded for its new child";
    EXPECT_TRUE(tree->IsItemExpanded(0));

    // Refused: the first item, itself, a later parent, back to the top level, outside.
    const struct
    {
        int32_t item, parent;
    } refused[] = {{0, 3}, {2, 2}, {1, 4}, {3, -1}, {3, -7}, {9, 0}};
    for (const auto& r : refused) {
        // A refusal returns the item's own index. A successful call that needs no move does the
        // same, as in the fixture's constructor, so the return value alone does not tell the two
        // apart; GetParentIndex does.
        EXPECT_EQ(tree->SetItemParent(r.item, r.parent), r.item) << r.item << " under " << r.parent;
        EXPECT_EQ(Items(), "A(-1) B(0) C(1) E(0) D(-1)") << r.item << " under " << r.parent;
    }
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(tree->RemoveItemState(9), QF_E_INVALIDARG);
    EXPECT_TRUE(assertions.Has("Controls/TreeView", 357));
}

// ---- Slider ----

struct SliderFixture : MoreControls
{
    // A horizontal track from x 0 to x 127 (one pixel a unit), the slider at
    // (0, 100) in the window; markers and thumb 10 x 20.
    RCPtr<LSlider> MakeSlider(bool withStart = true)
    {
        // The track runs between the left edges of the two markers, 127 - 0 = 127, and the slider
        // is 10 wider to hold the thumb at its far end. The slider starts at y 100, hence the
        // clicks at y 110. Without "thumbStart" the slider gets no thumb.
        auto d = Descriptor("Control", "slider", {0, 0, true, 0, 100, 137, 20}, 3);
        if (withStart)
            Descriptor("Test.Button", "thumbStart", {-1, 0, true, 0, 0, 10, 20}, 14, {}, d);
        Descriptor("Test.Panel", "thumbEnd", {-1, 0, true, 127, 0, 10, 20}, 1, {}, d);
        return Create<LSlider>(top, d);
    }
    // Turns the stored value, 0 to 1, into range units of 0 to 127, so the expected units equal
    // pixels on the track.
    double Units(const RCPtr<LSlider>& s) const { return s->NormalizedToValue(s->GetValue()); }
    double ThumbX(const RCPtr<LSlider>& s) const { return s->GetThumb()->GetRect().x; }
    // Takes an absolute clock time, not a step, and then lets the window do the work that is due.
    void Idle(uint32_t at)
    {
        now = at;
        window->DispatchKeyParams(true);
    }
};

TEST_F(SliderFixture, TrackClicksStepAPageTowardsThePointNeverPastIt)
{
    auto slider = MakeSlider();
    ASSERT_TRUE(slider->GetThumb());
    EXPECT_EQ(slider->NormalizedToValue(1.0), 127);
    EXPECT_EQ(ThumbX(slider), 0);
    EXPECT_FALSE(slider->FindChildByName("thumbStart")->IsVisible(false));
    EXPECT_FALSE(slider->FindChildByName("thumbEnd")->IsVisible(false));
    // A page is a tenth of the range, 12.7. The thumb is 10 wide, so a click at 100 aims at 95 and
    // the first two clicks take full pages. The click at 20 aims at 15, and a full page from 25.4
    // would pass it, so it stops there. The repeat at 20 lands on the thumb itself and changes
    // nothing. The click at 5 aims at 0 and goes from 15 to 2.3.
    const struct
    {
        int x; // the click, in the slider; the thumb's centre lands there
        double units;
    } clicks[] = {{100, 12.7}, {100, 25.4}, {20, 15}, {20, 15}, {5, 2.3}};
    for (const auto& c : clicks) {
        Click({c.x, 110});
        EXPECT_NEAR(Units(slider), c.units, 1e-9) << c.x;
        EXPECT_EQ(ThumbX(slider), MathUtils::RoundToInt(c.units)) << c.x;
    }
}

TEST_F(SliderFixture, HoldingRepeatsAfterThreeTenthsThenEveryTenth)
{
    auto slider = MakeSlider();
    window->ProcessMouseMove({120, 110}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {120, 110}, 0);
    // The button went down at 1000. Nothing has moved after 290 ms; the first page comes once 300
    // ms have passed. At 1390 only 80 ms have gone by since that step, so the value holds; 1420
    // and 1530 each bring one more page.
    const struct
    {
        uint32_t at;
        double units;
    } steps[] = {{1290, 0}, {1310, 12.7}, {1390, 12.7}, {1420, 25.4}, {1530, 38.1}};
    for (const auto& s : steps) {
        Idle(s.at);
        EXPECT_NEAR(Units(slider), s.units, 1e-9) << s.at;
    }
    // y 190 is below the slider, which ends at 120. The button is still held, so time alone must
    // not produce steps while the pointer is away.
    window->ProcessMouseMove({120, 190}, 1, 0); // off the slider: no steps
    Idle(2000);
    EXPECT_NEAR(Units(slider), 38.1, 1e-9);
    window->ProcessMouseButton(1, 1, 0, {120, 190}, 0);
    Idle(3000);
    // After the release the slider must have withdrawn its request for idle calls; otherwise it
    // would go on being called with nothing to do.
    EXPECT_EQ(slider->GetIdleRequestCount(), 0);
}

TEST_F(SliderFixture, ArrowKeysStepOneUnitWithOneKeyDownUntilTheFocusLeaves)
{
    auto slider = MakeSlider();
    // Exists to take the focus away from the slider later on.
    auto other = qm25ta::MakeControl(top, "other", {0, 0, true, 0, 0, 20, 20});
    recorder->Listen(RCPtr<LControl>(slider.Get()), {"NID_VALUE_CHANGE_KEY_DOWN", "NID_VALUE_CHANGE_KEY_UP"});
    slider->SetFocus(true);
    // The first two codes step up by one unit and the next two step down. The last is the first
    // code with Shift held, which must leave the value at 0.
    const struct
    {
        int32_t code;
        double units;
    } keys[] = {
        {0x20270000, 1}, {0x20260000, 2}, {0x20250000, 1}, {0x20280000, 0}, {0x20270000 | kKeyShift, 0}};
    for (const auto& k : keys) {
        slider->OnUnhandledChildKey(LKeyParam::Create(KeyCode{k.code}, true));
        EXPECT_EQ(Units(slider), k.units) << std::hex << k.code;
    }
    Idle(1100);
    // Four steps in a row count as one key press and give a single KEY_DOWN. The matching KEY_UP
    // waits until the focus leaves, and a key after that opens a new pair.
    EXPECT_EQ(trace, (Trace{"slider: NID_VALUE_CHANGE_KEY_DOWN"}));
    other->SetFocus(true);
    Idle(1200);
    slider->OnUnhandledChildKey(LKeyParam::Create(KeyCode{0x20270000}, true));
    Idle(1300);
    EXPECT_EQ(trace, (Trace{"slider: NID_VALUE_CHANGE_KEY_DOWN", "slider: NID_VALUE_CHANGE_KEY_UP",
                            "slider: NID_VALUE_CHANGE_KEY_DOWN"}));
}

TEST_F(SliderFixture, TheThumbFollowsADragAndAValueSetMeanwhileWaitsForTheRelease)
{
    auto slider = MakeSlider();
    recorder->Listen(RCPtr<LControl>(slider.Get()), {"NID_VALUE_CHANGE_CAPTURE"});
    // The thumb is grabbed at its centre, x 5, so its left edge stays 5 behind the pointer: 45
    // gives 40 and 55 gives 50. The clock moves just 10 ms at a time, well short of the 300 ms
    // after which holding the button repeats.
    window->ProcessMouseMove({5, 110}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {5, 110}, 0);
    Idle(1010);
    window->ProcessMouseMove({45, 130}, 1, 0);
    Idle(1020);
    window->ProcessMouseMove({55, 140}, 1, 0);
    Idle(1030);
    EXPECT_TRUE(slider->IsDragging());
    EXPECT_EQ(ThumbX(slider), 50) << "along the track only";
    EXPECT_EQ(slider->GetThumb()->GetRect().y, 0);
    EXPECT_NEAR(Units(slider), 50, 1e-9);
    // A value set from outside during a drag would pull the thumb from under the pointer, so it is
    // kept until the button goes up.
    slider->SetValue(0.25);
    EXPECT_NEAR(Units(slider), 50, 1e-9) << "held back";
    window->ProcessMouseMove({300, 110}, 1, 0);
    Idle(1040);
    EXPECT_EQ(ThumbX(slider), 127) << "kept on the track";
    window->ProcessMouseButton(1, 1, 0, {300, 110}, 0);
    Idle(1050);
    EXPECT_FALSE(slider->IsDragging());
    // The held value wins over the last drag position: 0.25 * 127 = 31.75 and not 127, with the
    // thumb rounded to 32.
    EXPECT_NEAR(Units(slider), 31.75, 1e-9);
    EXPECT_EQ(ThumbX(slider), 32);
    // One entry for the start of the drag and one for its end; the moves in between add none.
    EXPECT_EQ(trace, (Trace{"slider: NID_VALUE_CHANGE_CAPTURE", "slider: NID_VALUE_CHANGE_CAPTURE"}));
}

TEST_F(SliderFixture, WithoutThumbStartOrWithCoincidentMarkers)
{
    {
        qm25ta::AssertionRecorder assertions;
        // The slider still keeps a value that is set from code. With no thumb, a click on the
        // track has nothing to move and the value stays at 0.5.
        auto slider = MakeSlider(false);
        EXPECT_TRUE(assertions.Has("Controls/Slider", 51));
        EXPECT_FALSE(slider->GetThumb());
        slider->SetValue(0.5);
        Click({60, 110});
        EXPECT_EQ(slider->GetValue(), 0.5);
        slider->SetParent(nullptr);
    }
    // Markers on one point: a track of no length gives 0, never NaN.
    auto d = Descriptor("Control", "dot", {0, 0, true, 0, 100, 137, 20}, 3);
    // Both markers stand at x 40, so turning a point into a value would divide by a track length
    // of zero. Both a click and the direct conversion have to give 0.
    Descriptor("Test.Button", "thumbStart", {-1, 0, true, 40, 0, 10, 20}, 14, {}, d);
    Descriptor("Test.Panel", "thumbEnd", {-1, 0, true, 40, 0, 10, 20}, 1, {}, d);
    auto dot = Create<LSlider>(top, d);
    Click({100, 110});
    EXPECT_EQ(dot->GetValue(), 0.0);
    EXPECT_EQ(dot->PointToNormalized({90, 0}), 0.0);
}

TEST_F(SliderFixture, CenteredSliderPinsItsRangeBoundsToTheThumbsCentre)
{
    auto d = Descriptor("Control", "centred", {0, 0, true, 0, 100, 137, 20}, 3);
    Descriptor("Test.Button", "thumbStart", {-1, 0, true, 0, 0, 20, 20}, 14, {}, d);
    Descriptor("Test.Panel", "thumbEnd", {-1, 0, true, 127, 0, 20, 20}, 1, {}, d);
    // Described as 10 wide at x 0. The anchor set below makes the pin its right edge, so at value
    // 0, with the thumb's centre at 10, its x comes out as 0.
    auto low = Descriptor("Test.Panel", "lowRangeBounds", {-1, 0, true, 0, 5, 10, 10}, 1, {}, d);
    low->mLayoutRCPtr->mXPlacement.mAnchor = 1; // extends left from the pin
    qm25ta::AssertionRecorder assertions;
    auto slider = Create<LCenteredSlider>(top, d);
    EXPECT_TRUE(assertions.Has("Controls/CenteredSlider.cpp", 49)) << "no highRangeBounds";
    RCPtr<LControl> bounds = slider->FindChildByName("lowRangeBounds");
    EXPECT_EQ(bounds->GetRect().x, 0);
    // Puts the thumb at x 100. It is 20 wide, so the centre and the pin are at 110, and the
    // 10-wide bounds start at 100. The missing high bounds raise an assertion but must not stop
    // the low ones from following.
    slider->SetValue(100.0 / 127.0);
    EXPECT_EQ(ThumbX(slider), 100);
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    bounds->GetAxisPlacement(0, position, docked, size);
    EXPECT_EQ(position.mPosition.mAbs, 110);
    EXPECT_EQ(position.mAnchor, 1);
    EXPECT_EQ(bounds->GetRect().x, 100);
    EXPECT_EQ(bounds->GetRect().y, 5) << "the other axis kept";
}

TEST_F(SliderFixture, AComboSliderAndItsSliderHoldOneValue)
{
    // 100 px from the top control's right edge, a 160-wide panel 20 below with the slider.
    const double right = top->GetRect().width;
    auto d = Descriptor("Control", "combo", {1, 0, true, right - 100, 10, 60, 20}, 7);
    auto panel = Descriptor("Test.Panel", "dropDownPanel", {-1, 0, true, 0, 20, 160, 30}, 1, {}, d);
    auto track = Descriptor("Control", "slider", {-1, 0, true, 0, 0, 137, 20}, 3, {}, panel);
    // The nested slider gets its class this way because the fixture registers no factory key for
    // sliders.
    track->mCreateFunction = &LControl::CreateInstance<LSlider>;
    Descriptor("Test.Button", "thumbStart", {-1, 0, true, 0, 0, 10, 20}, 14, {}, track);
    Descriptor("Test.Panel", "thumbEnd", {-1, 0, true, 127, 0, 10, 20}, 1, {}, track);
    auto combo = Create<LComboSlider>(top, d);
    ASSERT_TRUE(combo->GetSlider());
    // With a range of 0 to 100 the label shows the value in units: 0.25 reads "25".
    combo->SetValueRange(0, 0, 100);
    recorder->Listen(RCPtr<LControl>(combo.Get()), {"NID_VALUE_CHANGE"});

    combo->SetValue(0.25);
    EXPECT_EQ(std::string(combo->GetLabel().GetCString()), "25");
    EXPECT_EQ(combo->GetSlider()->GetValue(), 0.25);
    // The change now comes from the other side and has to reach the combo's value and label. Each
    // control passes its change to the other, so the trace check below also proves that the change
    // does not come back as a second notification.
    combo->GetSlider()->SetValue(0.5);
    EXPECT_EQ(combo->GetValue(), 0.5);
    EXPECT_EQ(std::string(combo->GetLabel().GetCString()), "50");
    EXPECT_EQ(trace, (Trace{"combo: NID_VALUE_CHANGE", "combo: NID_VALUE_CHANGE"})) << "once per change";

    // A press opens the panel kept inside the top control; the next closes it.
    EXPECT_FALSE(combo->IsDropDownOpen());
    // 10 pixels into the combo, which starts 100 from the right edge, and 5 below its top.
    const PointT<int> at{static_cast<int>(right) - 90, 15};
    auto press = [&] {
        window->ProcessMouseMove(at, 0, 0);
        window->ProcessMouseButton(0, 1, 0, at, 0);
        window->ProcessMouseButton(1, 1, 0, at, 0);
    };
    press();
    ASSERT_TRUE(combo->IsDropDownOpen());
    // Directly under the combo the panel would run from right - 100 to right + 60. It is shifted
    // left until its right edge meets that of the top control.
    EXPECT_EQ(combo->FindChildByName("dropDownPanel")->GetRectInRoot().x, right - 160);
    EXPECT_EQ(combo->GetActiveLookIndex(), 5) << "open, pointer over";
    press();
    EXPECT_FALSE(combo->IsDropDownOpen());
}

TEST_F(SliderFixture, PressesGoThroughTheCenteredSlidersSpanToTheTrack)
{
    auto d = Descriptor("Control", "centred", {0, 0, true, 0, 100, 137, 20}, 3);
    Descriptor("Test.Button", "thumbStart", {-1, 0, true, 0, 0, 20, 20}, 14, {}, d);
    Descriptor("Test.Panel", "thumbEnd", {-1, 0, true, 127, 0, 20, 20}, 1, {}, d);
    auto low = Descriptor("Test.Panel", "lowRangeBounds", {-1, 0, true, 0, 5, 60, 10}, 1, {}, d);
    low->mLayoutRCPtr->mXPlacement.mAnchor = 1;
    Descriptor("Test.Panel", "fill", {-1, 0, true, 0, 0, 60, 10}, 1, {}, low);
    Descriptor("Test.Panel", "highRangeBounds", {-1, 0, true, 0, 5, 10, 10}, 1, {}, d);
    auto slider = Create<LCenteredSlider>(top, d);
    slider->SetValue(100.0 / 127.0); // the span reaches from 50 to the thumb's centre at 110
    RCPtr<LControl> bounds = slider->FindChildByName("lowRangeBounds");
    ASSERT_EQ(bounds->GetRect().x, 50);
    // The fill covers its parent completely, so both have to let the mouse through for a press on
    // the span to reach the track.
    EXPECT_TRUE(bounds->IsMouseTransparent());
    EXPECT_TRUE(bounds->FindChildByName("fill")->IsMouseTransparent());
    PointT<int> local;
    int32_t z = 0;
    // In the slider this point is (60, 10), inside the bounds, which cover x 50 to 110 and y 5 to
    // 15. The slider itself is found all the same.
    EXPECT_EQ(top->ControlFromPoint({60, 110}, true, local, z).Get(), slider.Get());
    bounds->SetMouseTransparent(false);
    bounds->FindChildByName("fill")->SetMouseTransparent(false);
    EXPECT_NE(top->ControlFromPoint({60, 110}, true, local, z).Get(), slider.Get()) << "it lies on top";
}

// ---- Combo box ----

TEST_F(MoreControls, AComboBoxOpensItsListWhereThereIsRoomAndKeepsTheSelectionAndTextTogether)
{
    // At y 500 of a 768-high window: 243 px free below, 495 above.
    auto d = Descriptor("Control", "combo", {1, 0, true, 10, 500, 100, 20}, 7,
                        {{"INITIAL_SELECTED_INDEX", String("2")}});
    // The list and its row template are nested descriptors whose classes are set through
    // mCreateFunction. A row height of 14 is what the list's height is counted in below.
    auto list = Descriptor("Control", "listBox", {-1, 0, true, 0, 20, 100, 100}, 3, {}, d);
    list->mCreateFunction = &LControl::CreateInstance<LListBox>;
    auto row = Descriptor("Control", "templateItem", {-1, 0, true, 0, 0, 100, 14}, 14, {}, list);
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    auto combo = Create<LComboBox>(top, d);
    ASSERT_TRUE(combo->GetListBox());
    EXPECT_FALSE(combo->IsDropDownOpen());
    for (int i = 0; i < 20; ++i)
        combo->AddItem(String(("item " + std::to_string(i)).c_str()));
    recorder->Listen(RCPtr<LControl>(combo.Get()), {"NID_SELECTION_CHANGE", "NID_DROPDOWN_OPENING"});

    // The second call with the same index returns the index again but must not send another
    // notification.
    EXPECT_EQ(combo->SetSelectedIndex(3), 3);
    EXPECT_EQ(combo->SetSelectedIndex(3), 3);
    EXPECT_EQ(std::string(combo->GetLabel().GetCString()), "item 3");
    EXPECT_EQ(trace, (Trace{"combo: NID_SELECTION_CHANGE"})) << "once";
    // Clearing the selection leaves the text alone, while an index beyond the 20 items clears the
    // selection as well and does not select the nearest item.
    EXPECT_EQ(combo->SetSelectedIndex(-1), -1);
    EXPECT_EQ(std::string(combo->GetLabel().GetCString()), "item 3") << "the text stays";
    EXPECT_EQ(combo->SetSelectedIndex(40), -1) << "beyond the items";
    combo->SetText(String("ITEM 7"));
    EXPECT_EQ(combo->GetSelectedIndex(), 7) << "the text of an item selects it, ignoring case";
    combo->InsertItem(0, RCPtr<LTaggableObject>(nullptr));
    // Had the null item gone in at position 0, the selected item would have moved to index 8.
    EXPECT_EQ(combo->GetSelectedIndex(), 7) << "a null item is refused";

    // 20 rows of 14 need 280: more than below, and above has more room.
    trace.clear();
    // ProcessKey returns 0 for a key the combo has used and 1 for one it passes on, as for the key
    // on the closed box at the end of this test.
    EXPECT_EQ(combo->ProcessKey(LKeyParam::Create(KeyCode::FromVirtualKey(40, 0), false)), 0);
    ASSERT_TRUE(combo->IsDropDownOpen());
    EXPECT_EQ(trace, (Trace{"combo: NID_DROPDOWN_OPENING"}));
    const RectT<double> r = combo->GetListBox()->GetRect();
    EXPECT_EQ(r.height, 280);
    // The list's rectangle is relative to the combo, so opening upwards gives a negative y, here
    // -280.
    EXPECT_EQ(r.y + r.height, 0) << "ending at the box's top edge";
    EXPECT_EQ(combo->GetListBox()->GetSelectedIndex(), 7) << "the current item marked";

    // Choosing an item in the list selects it and closes the list.
    combo->GetListBox()->SelectRange(9, -1, true);
    // Activating the item, not marking it, makes the choice: the combo takes over the index and
    // text and closes the list.
    combo->GetListBox()->ActivateItem(9);
    EXPECT_FALSE(combo->IsDropDownOpen());
    EXPECT_EQ(combo->GetSelectedIndex(), 9);
    EXPECT_EQ(std::string(combo->GetLabel().GetCString()), "item 9");
    EXPECT_EQ(combo->ProcessKey(LKeyParam::Create(KeyCode::FromVirtualKey(27, 0), false)), 1)
        << "Escape on a closed box is not taken";
}

TEST_F(MoreControls, AComboBoxsListTakesItsSizeLimitsFromTheBoxAndTheSkinMaximum)
{
    // At y 500 of a 768-high window: 243 px free below; the skin caps the list at 150.
    auto d = Descriptor("Control", "combo", {1, 0, true, 10, 500, 100, 20}, 7);
    auto list = Descriptor("Control", "listBox", {-1, 0, true, 0, 20, 90, 100}, 3, {}, d);
    list->mCreateFunction = &LControl::CreateInstance<LListBox>;
    // 150 is not a whole number of 14-high rows. Ten rows fit, so the limit in use is 140.
    list->mLayoutRCPtr->mYMaxSize.mAbs = 150;
    auto row = Descriptor("Control", "templateItem", {-1, 0, true, 0, 0, 90, 14}, 14, {}, list);
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    auto combo = Create<LComboBox>(top, d);
    ASSERT_TRUE(combo->GetListBox());
    LListBox& box = *combo->GetListBox();
    SizeLimit minimum, maximum;
    box.GetLimitPlacement(0, minimum, maximum);
    // The list is described as 90 wide under a box of 100, so the minimum has to come from the
    // box.
    EXPECT_EQ(minimum.mAbs, 100) << "at least as wide as the box";
    EXPECT_EQ(maximum.mAbs, 0);
    box.GetLimitPlacement(1, minimum, maximum);
    EXPECT_EQ(minimum.mAbs, 14) << "at least one row";
    EXPECT_EQ(maximum.mAbs, 140) << "the skin maximum in whole rows";

    for (int i = 0; i < 20; ++i)
        combo->AddItem(String(("item " + std::to_string(i)).c_str()));
    ASSERT_EQ(combo->ShowDropDown(true), 0);
    const RectT<double> r = box.GetRect();
    EXPECT_EQ(r.y, 20) << "150 fits below";
    // The space of 243 would hold 17 whole rows, 17 * 14 = 238. The limit of 140 is smaller and
    // wins, so the list opens below, where the test before this one had to open above.
    EXPECT_EQ(r.height, 140) << "the limit, rounded to whole rows, caps the 238 asked";
    // Opening the list must not shrink its stored limit any further, or each opening could make
    // the list shorter.
    box.GetLimitPlacement(1, minimum, maximum);
    EXPECT_EQ(maximum.mAbs, 140);
}

TEST_F(MoreControls, AComboBoxsTextBoxSelectsTheItemItValidatesAndSpeaksForTheBox)
{
    auto d = Descriptor("Control", "combo", {1, 0, true, 10, 10, 100, 20}, 7);
    auto list = Descriptor("Control", "listBox", {-1, 0, true, 0, 20, 100, 100}, 3, {}, d);
    list->mCreateFunction = &LControl::CreateInstance<LListBox>;
    auto row = Descriptor("Control", "templateItem", {-1, 0, true, 0, 0, 100, 14}, 14, {}, list);
    row->mCreateFunction = &LControl::CreateInstance<LListBoxItem>;
    auto text = Descriptor("Control", "textBox", {1, 0, true, 0, 0, 80, 20}, 1, {}, d);
    text->mCreateFunction = &LControl::CreateInstance<LTextBox>;
    auto combo = Create<LComboBox>(top, d);
    for (const char* item : {"red", "green", "blue"})
        combo->AddItem(String(item));
    recorder->Listen(RCPtr<LControl>(combo.Get()),
                     {"NID_TEXTBOX_TEXT_CHANGE", "NID_TEXTBOX_VALIDATED", "NID_SELECTION_CHANGE"});
    auto* box = dynamic_cast<LTextBox*>(combo->FindChildByName("textBox").Get());
    ASSERT_NE(box, nullptr);
    box->SetText(String("Blue"));
    // Validation looks the text up among the items. "Blue" finds "blue" at index 2, and selecting
    // it writes the item's spelling into the text box, which is the second text change in the
    // trace. The recorder listens to the combo alone, so the combo has to send on what its text
    // box reports.
    ASSERT_TRUE(box->Validate());
    EXPECT_EQ(combo->GetSelectedIndex(), 2) << "matched ignoring case";
    EXPECT_EQ(trace, (Trace{"combo: NID_TEXTBOX_TEXT_CHANGE", "combo: NID_TEXTBOX_TEXT_CHANGE",
                            "combo: NID_SELECTION_CHANGE", "combo: NID_TEXTBOX_VALIDATED"}))
        << "the selection writes the item's own text back into the box";
    EXPECT_EQ(std::string(box->GetLabel().GetCString()), "blue");

    auto other = qm25ta::MakeControl(top, "other", {1, 0, true, 200, 10, 20, 20});
    // The focus is moved elsewhere first, so that giving it to the text box below is a real change
    // of focus while the list is open.
    other->SetFocus(true);
    combo->ShowDropDown(true);
    ASSERT_TRUE(combo->IsDropDownOpen());
    ASSERT_FALSE(box->HasFocus());
    box->SetFocus(true);
    ASSERT_TRUE(box->HasFocus());
    EXPECT_FALSE(combo->IsDropDownOpen()) << "the text box taking the focus closes the list";
}

TEST_F(MoreControls, ACheckedComboBoxPassesCheckChangesOnAndShowsThemInItsLooks)
{
    // Two sets of seven looks: 0 to 6 with no item checked and 7 to 13 with at least one checked.
    auto d = Descriptor("Control", "combo", {1, 0, true, 10, 10, 100, 20}, 14);
    Descriptor("Test.Button", "checkBox", {-1, 0, true, 0, 0, 10, 20}, 14, {}, d);
    auto list = Descriptor("Control", "listBox", {-1, 0, true, 0, 20, 100, 100}, 3, {}, d);
    list->mCreateFunction = &LControl::CreateInstance<LCheckedListBox>;
    auto row = Descriptor("Control", "templateItem", {-1, 0, true, 0, 0, 100, 14}, 14, {}, list);
    row->mCreateFunction = &LControl::CreateInstance<LCheckedListBoxItem>;
    // The same child name appears twice: this one belongs to each list row, the one above to the
    // combo itself.
    Descriptor("Test.Button", "checkBox", {-1, 0, true, 0, 0, 10, 14}, 14, {}, row);
    auto combo = Create<LCheckedComboBox>(top, d);
    ASSERT_TRUE(combo->GetCheckedListBox());
    for (const char* item : {"one", "two", "three"})
        combo->AddItem(String(item));
    // The combo's own check box mirrors the selected item, so an item has to be selected before a
    // check can show there.
    combo->SetSelectedIndex(0);
    recorder->Listen(RCPtr<LControl>(combo.Get()), {"NID_ITEM_CHECK_CHANGE"});
    const int32_t unchecked = combo->GetActiveLookIndex();
    EXPECT_LT(unchecked, 7);

    // The user ticks the first item's box in the list.
    combo->GetCheckedListBox()->GetItemControl(0)->GetCheckBox()->SetValue(1.0);
    EXPECT_EQ(trace, (Trace{"combo: NID_ITEM_CHECK_CHANGE"}));
    auto* p = dynamic_cast<LIndexedDataWithValueParam*>(recorder->payloads.back().Get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->mIndex, 0);
    EXPECT_EQ(combo->GetActiveLookIndex(), unchecked + 7) << "an item is checked";
    EXPECT_EQ(combo->FindChildByName("checkBox")->GetValue(), 1.0) << "the selected item's check";
    combo->SetSelectedIndex(1);
    // Item 1 is not checked, so the combo's box goes back to 0 when the selection moves to it,
    // although item 0 is still checked.
    EXPECT_EQ(combo->FindChildByName("checkBox")->GetValue(), 0.0);
}

// ---- Popup menu placement ----

TEST_F(MoreControls, APopupMenuOpensAtThePointerKeptInsideTheWindow)
{
    window->SetClientRect({0, 0, 1024, 600});
    // The menu is 200 wide in a window of 1024 x 600. From 900 it would end at 1100, so it starts
    // at 1024 - 200 = 824. From 580 a height of 100 would end at 680, so it starts at 500. A
    // height of 700 would put the start at -100, which is raised to 0 so that the top of the menu
    // stays in view.
    const struct
    {
        PointT<int> pointer;
        double height;
        double x, y;
    } cases[] = {
        {{300, 50}, 100, 300, 50}, // at the pointer
        {{900, 50}, 100, 824, 50}, // ends at the right edge
        {{10, 580}, 100, 10, 500}, // ends at the bottom edge
        {{900, 50}, 700, 824, 0},  // taller than the window: from the top
    };
    for (const auto& c : cases) {
        auto menu =
            Create<LPopupMenu>(top, Descriptor("Control", "menu", {0, 0, true, 0, 0, 200, c.height}, 1));
        menu->SetVisible(false);
        // ShowAtPointer takes no position: it uses the last pointer position the window was told
        // about, so the move has to come first.
        window->ProcessMouseMove(c.pointer, 0, 0);
        EXPECT_EQ(menu->ShowAtPointer(), 0);
        EXPECT_TRUE(menu->IsVisible(false));
        EXPECT_TRUE(menu->HasFocus());
        EXPECT_EQ(menu->GetRect().x, c.x) << c.pointer.x << "," << c.pointer.y;
        EXPECT_EQ(menu->GetRect().y, c.y) << c.pointer.x << "," << c.pointer.y;
        // Each round makes a new menu, and the old one leaves the top control so that it does not
        // lie there with the focus while the next is tested.
        menu->SetParent(nullptr);
    }
    qm25ta::AssertionRecorder assertions;
    auto orphan =
        Create<LPopupMenu>(nullptr, Descriptor("Control", "orphan", {0, 0, true, 0, 0, 200, 100}, 1));
    // Without a parent the menu belongs to no window and so has no pointer to open at. The call
    // fails with an assertion.
    EXPECT_EQ(orphan->ShowAtPointer(), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Controls/PopupMenu", 320));
}

} // namespace
