// The display test as the technician runs it: the encoder steps through the
// four patterns at their backlight levels, then the verdict; the backlight
// goes back to where it was 50 ms after the verdict is shown, or at once on
// a reset.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/BoardViewHarness.h"
#include "tests/support/FakeBoard.h"

#include "UI/KB90Common/DisplayTestView.h"
#include "Engine/KB90Common/Platform/KB90Device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;

// Builds the display test page on the fake board and drives it by encoder turns and a clock of its
// own. The backlight is a file under the sysroot, so a test sets the starting level by writing it
// and reads the result from the same place.
class DisplayPage : public qm25ta::BoardViewHarness
{
protected:
    // A null savedRaw removes the backlight file, pattern false leaves the pattern control out,
    // and increase replaces the text sent for a turn upwards.
    void Build(const char* savedRaw = "128", bool pattern = true, const char* increase = "B00601")
    {
        if (savedRaw)
            qm25ta::WriteSysrootFile(KB90::kBacklightPath, savedRaw);
        else
            std::filesystem::remove(qm25ta::SysrootPath(KB90::kBacklightPath));
        // The backlight file has to be in place before the page is created, since the level to
        // return to is taken from it.
        auto page =
            qm25ta::LooksDescriptor("TestApp.UI.DisplayView", "displayView", {}, 1, {}, mainDescriptor);
        EncoderTexts("TestApp.MainControl|displayView", "B0067F", increase);
        AddVerdictPanel(page);
        if (pattern)
            qm25ta::LooksDescriptor("TestApp.DisplayTest", "displayTest", {}, 4, {}, mainDescriptor);
        Create();
        view = RCPtr<LDisplayTestView>(
            dynamic_cast<LDisplayTestView*>(main->FindChildByName(String("displayView")).Get()));
        ASSERT_TRUE(view);
        // The view reads the test's clock, so the 50 ms delay passes without waiting and can be
        // tested to the microsecond.
        view->SetMicrosecondSource([this] { return now; });
        Attach();
        Focus(RCPtr<LControl>(view.Get()), true);
    }
    void TearDown() override
    {
        if (view)
            Focus(RCPtr<LControl>(view.Get()), false);
        // Drops the fixture's reference before the base class takes the controls down.
        view = nullptr;
        BoardViewHarness::TearDown();
    }
    // The backlight as a percentage of the full range (255 on this board).
    int Backlight() { return std::stoi(qm25ta::ReadSysrootFile(KB90::kBacklightPath)) * 100 / 255; }
    RCPtr<LControl> Pattern() { return main->FindChildByName(String("displayTest")); }
    bool VerdictShown() { return view->FindChildByName(String("manualVerificationTest"))->IsVisible(false); }
    void Idle(int64_t advanceUs)
    {
        // The clock moves first, so the idle pass that follows already sees the new time.
        now += advanceUs;
        window->DispatchKeyParams(true);
    }

    RCPtr<LDisplayTestView> view;
    int64_t now = 1000000;
};

TEST_F(DisplayPage, TheEncoderStepsThroughThePatternsAtTheirLevelsThenTheVerdict)
{
    Build();
    EXPECT_EQ(view->GetSavedBrightness(), 50);
    EXPECT_FALSE(VerdictShown());
    struct Step
    {
        bool up;
        int32_t step;
        int look; // -1: pattern hidden, -2: as the skin left it
        int backlight;
        bool verdict;
    };
    // Steps 1 to 4 show looks 0 to 3, one less than the step. Step 5 hides the pattern and shows
    // the verdict while the backlight stays at the 25 of step 4, because no idle pass runs in this
    // test.
    const std::vector<Step> steps = {
        {false, 0, -2, 50, false}, // nothing below 0
        {true, 1, 0, 100, false},  {true, 2, 1, 100, false}, {true, 3, 2, 100, false},
        {true, 4, 3, 25, false},   {true, 5, -1, 25, true}, // the restore comes later
        {true, 5, -1, 25, true},                            // nothing above 5
    };
    for (const Step& s : steps) {
        Turn(s.up);
        EXPECT_EQ(view->GetStep(), s.step);
        if (s.look > -2)
            EXPECT_EQ(Pattern()->IsVisible(false), s.look >= 0) << "step " << s.step;
        if (s.look >= 0)
            EXPECT_EQ(Pattern()->GetActiveLookIndex(), s.look) << "step " << s.step;
        EXPECT_EQ(Backlight(), s.backlight) << "step " << s.step;
        EXPECT_EQ(VerdictShown(), s.verdict) << "step " << s.step;
    }
}

TEST_F(DisplayPage, TheSavedLevelComesBack50msAfterTheVerdictThroughIdleEvenAfterSteppingBack)
{
    Build();
    for (int i = 0; i < 5; ++i)
        Turn(true);
    ASSERT_EQ(view->GetStep(), 5);
    // One microsecond short of 50 ms, so nothing may happen yet; the single microsecond below
    // completes the delay.
    Idle(49999);
    EXPECT_EQ(Backlight(), 25);
    EXPECT_TRUE(view->IsRestorePending());
    Idle(1);
    EXPECT_EQ(Backlight(), 50);
    EXPECT_FALSE(view->IsRestorePending());

    // Back to 4 within the 50 ms: the pending restore still wins when it fires.
    Turn(false);
    // Reaching 5 again starts a new delay. 10000 microseconds pass before the step back to 4 and
    // 40000 after it, 50000 in all, so the restore falls due while a pattern is showing.
    Turn(true);
    Idle(10000);
    Turn(false);
    EXPECT_EQ(view->GetStep(), 4);
    EXPECT_FALSE(VerdictShown());
    EXPECT_EQ(Pattern()->GetActiveLookIndex(), 3);
    EXPECT_EQ(Backlight(), 25);
    Idle(40000);
    EXPECT_EQ(Backlight(), 50);
}

TEST_F(DisplayPage, ResetRestoresTheBacklightAtOnceAndHidesPatternAndVerdict)
{
    Build();
    for (int i = 0; i < 5; ++i)
        Turn(true);
    Verdict(RCPtr<LControl>(view.Get()), true);
    Drain();
    EXPECT_EQ(view->GetTestResult(), ITestModule::Passed);
    // Two different starting points: at 4 a pattern is visible and no restore is waiting, at 5 the
    // pattern is hidden and the verdict is up. The reset has to end in the same state from both.
    for (int step : {4, 5}) {
        view->SetStep(step);
        view->ResetTestResults();
        Drain();
        EXPECT_EQ(view->GetStep(), 0);
        // No clock time passes between the step and this check, so the level cannot have come from
        // the delayed restore.
        EXPECT_EQ(Backlight(), 50) << "from step " << step;
        EXPECT_FALSE(Pattern()->IsVisible(false));
        EXPECT_FALSE(VerdictShown());
    }
    // Focus lost and regained: the steps go on from where they were.
    Turn(true);
    Focus(RCPtr<LControl>(view.Get()), false);
    Focus(RCPtr<LControl>(view.Get()), true);
    Turn(true);
    // The turn before the focus was lost gave 1 and the one after gives 2; losing the focus does
    // not start the test over.
    EXPECT_EQ(view->GetStep(), 2);
}

TEST_F(DisplayPage, AnUnreadableBacklightCountsAsFullAndAMissingPatternKeepsTheStep)
{
    // Set up before the page is built, so it catches assertions from creation as well as from the
    // turn.
    qm25ta::AssertionRecorder assertions;
    Build(nullptr, false);
    EXPECT_EQ(view->GetSavedBrightness(), 100);
    Turn(true);
    EXPECT_EQ(view->GetStep(), 0) << "no pattern control: nothing changes";
    EXPECT_TRUE(assertions.Has("UI/KB90Common/DisplayTestView", 160));
}

TEST_F(DisplayPage, OneEncoderTextAloneMovesNothing)
{
    // The increase text is empty while the other one is valid; the view needs both before it
    // reacts to a turn.
    Build("128", true, "");
    Turn(true);
    EXPECT_EQ(view->GetStep(), 0);
}

TEST_F(DisplayPage, AnEncoderTextThatIsNoHexMovesNothingEvenOnOtherTraffic)
{
    // Both directions are tried, so a text that cannot be parsed must not match either kind of
    // message.
    Build("128", true, "ZZ");
    Turn(true);
    Turn(false);
    EXPECT_EQ(view->GetStep(), 0);
}

} // namespace
