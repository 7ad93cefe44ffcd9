// The touch panel test as the technician runs it: five fingers on the
// follow-finger screen and the verdict, then every target of the
// match-finger screen tapped, the encoder stepping between the screens.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/BoardViewHarness.h"

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "UI/KB90Common/CTPTestView.h"
#include "UI/KB90Common/FollowFingerTestView.h"
#include "UI/KB90Common/MatchFingerTestView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using R = ITestModule::TestResult;

// Builds a main view with the touch page and its two screens as siblings, then binds the page to
// the engine's parameters. Tests act through Finger, Click, Verdict and Turn, and read back the
// looks, the engine values and the posted results.
class TouchPanel : public qm25ta::BoardViewHarness
{
protected:
    // What a test may vary in the described screen. The defaults give the complete screen, so a
    // test sets just what it wants different or absent.
    struct Skin
    {
        int markers = 5;
        int targets = 3;
        bool matchFinger = true;
        const char* decrease = "B0067F";
        const char* increase = "B00601";
        // A control before the touch page, as the screen's tabs are.
        bool controlBefore = false;
    };

    void Build() { Build(Skin()); }
    void Build(const Skin& skin)
    {
        // Described before the touch page so that it comes first among the main view's children;
        // the focus test depends on that order.
        if (skin.controlBefore)
            qm25ta::LooksDescriptor("Framework.Button", "firstTab", {}, 1, {}, mainDescriptor);
        qm25ta::LooksDescriptor("TestApp.UI.CTPTestView", "ctpTest", {}, 1, {}, mainDescriptor);
        EncoderTexts("TestApp.MainControl|ctpTest", skin.decrease, skin.increase);
        auto follow = qm25ta::LooksDescriptor("TestApp.FollowFingerTest", "followFingerTest", {}, 1, {},
                                              mainDescriptor);
        qm25ta::LooksDescriptor("Framework.Label", "instructionsLabel", {}, 1, {}, follow);
        for (int i = 0; i < skin.markers; ++i)
            qm25ta::LooksDescriptor("TestApp.Multitouch.FollowFinger", ("marker" + std::to_string(i)).c_str(),
                                    {}, 2, {}, follow);
        AddVerdictPanel(follow);
        if (skin.matchFinger) {
            auto match = qm25ta::LooksDescriptor("TestApp.MatchFingerTest", "matchFingerTest", {}, 1, {},
                                                 mainDescriptor);
            for (int i = 0; i < skin.targets; ++i)
                qm25ta::LooksDescriptor("TestApp.Multitouch.FollowFinger",
                                        ("target" + std::to_string(i)).c_str(), {}, 2, {}, match);
        }
        // The descriptors must be complete by now, since Create makes the controls from them and
        // the lookups by name below need those controls.
        Create();
        ctp =
            RCPtr<LCTPTestView>(dynamic_cast<LCTPTestView*>(main->FindChildByName(String("ctpTest")).Get()));
        follow_ = RCPtr<LFollowFingerTestView>(
            dynamic_cast<LFollowFingerTestView*>(main->FindChildByName(String("followFingerTest")).Get()));
        // Null when the skin has no match-finger screen, which is why the check below leaves it
        // out and Shown tests it first.
        match_ = RCPtr<LMatchFingerTestView>(
            dynamic_cast<LMatchFingerTestView*>(main->FindChildByName(String("matchFingerTest")).Get()));
        ASSERT_TRUE(ctp && follow_);
        // The parameter tree's touch panel module: follow-finger, then match-finger.
        matchId = FirstIdOf<LMatchFingerTest>();
        // The page is bound to the id of the follow-finger result, one below the match-finger one.
        // Tests read matchId - 1 and matchId for the two.
        ctp->Init(nullptr, matchId - 1, 0);
        results = RCPtr<qm25ta::ResultRecorder>(new qm25ta::ResultRecorder);
        // Subscribed after Init, so the recorder sees what the page posts from here on. Tests call
        // Take first to drop what building has posted.
        results->Subscribe(RCPtr<LNotificationDistributor>(ctp.Get()), kNID_NEW_TEST_MODULE_TEST_RESULT);
        Attach();
    }
    void TearDown() override
    {
        // These references are let go before the harness tears down, so that the fixture does not
        // keep controls alive beyond it.
        results = nullptr;
        ctp = nullptr;
        follow_ = nullptr;
        match_ = nullptr;
        BoardViewHarness::TearDown();
    }

    // One finger event on the follow-finger screen: 'd'own, 'm'ove, 'u'p.
    void Finger(char kind, int32_t index, int x = 10, int y = 20)
    {
        // A move carries a position and a source index but no button, so it needs another
        // parameter type than down and up.
        if (kind == 'm') {
            follow_->OnMouseMove(LPointWithModifiersParam::Create({x, y}, 0, index));
            return;
        }
        // Anything other than 'm' and 'd' ends up as a release. The fifth argument is 1 while the
        // button goes down and 0 when it comes up.
        auto p = LMouseButtonParam::Create(1, {x, y}, 0, false, kind == 'd' ? 1u : 0u, index);
        if (kind == 'd')
            follow_->OnMouseDown(p);
        else
            follow_->OnMouseUp(p);
    }
    std::string Instruction()
    {
        // Returns the label's text identifier, such as LABEL_PRESS_FINGERS, which the tests
        // compare as it stands.
        return follow_->FindChildByName(String("instructionsLabel"))->GetLabel().GetCString();
    }
    bool VerdictShown()
    {
        return follow_->FindChildByName(String("manualVerificationTest"))->IsVisible(false);
    }
    int ShownMarkers()
    {
        int n = 0;
        for (int32_t i = 0; i < follow_->GetEntryCount(); ++i)
            n += follow_->GetMarker(i)->IsVisible(false) ? 1 : 0;
        return n;
    }
    // One entry for each target in index order: look 0 is untouched, look 1 touched.
    std::vector<int> TargetLooks()
    {
        std::vector<int> looks;
        for (int32_t i = 0; i < match_->GetTargetCount(); ++i)
            looks.push_back(match_->GetTarget(i)->GetActiveLookIndex());
        return looks;
    }
    // Follow-finger, then match-finger shown.
    std::pair<bool, bool> Shown() { return {follow_->IsVisible(false), match_ && match_->IsVisible(false)}; }

    RCPtr<LCTPTestView> ctp;
    RCPtr<LFollowFingerTestView> follow_;
    RCPtr<LMatchFingerTestView> match_;
    RCPtr<qm25ta::ResultRecorder> results;
    // Parameter id of the match-finger result, valid after Build.
    int32_t matchId = 0;
};

TEST_F(TouchPanel, FollowFingerAsksOnlyOnceEveryMarkerWasDownTogetherAndAllAreUp)
{
    struct Case
    {
        const char* what;
        std::string events; // pairs of kind and source index
        const char* instruction;
        bool verdict;
        int shown;
    };
    // The question needs two things in order: as many fingers down at once as there are markers,
    // then none left down. In the re-press case finger 2 lifts and returns, so the count goes 5,
    // 4, 5 and the question waits for the last release. Once asked, it stays: a later d1 shows its
    // marker again but changes neither the instruction nor the verdict. Sources 5 and 9 have no
    // marker and are ignored.
    const std::vector<Case> cases = {
        {"four fingers", "d0d1d2d3u0u1u2u3", "LABEL_PRESS_FINGERS", false, 0},
        {"five down", "d0d1d2d3d4", "LABEL_RELEASE_FINGERS", false, 5},
        {"five down, four up", "d0d1d2d3d4u0u1u2u3", "LABEL_RELEASE_FINGERS", false, 1},
        {"five down, all up", "d0d1d2d3d4u4u3u2u1u0", "LABEL_ASK_IF_PASSED", true, 0},
        {"re-press, then all up", "d0d1d2d3d4u2d2u0u1u2u3u4", "LABEL_ASK_IF_PASSED", true, 0},
        {"after asking, fewer fingers", "d0d1d2d3d4u0u1u2u3u4d1", "LABEL_ASK_IF_PASSED", true, 1},
        {"after asking, fewer down and up", "d0d1d2d3d4u0u1u2u3u4d1d3u1u3", "LABEL_ASK_IF_PASSED", true, 0},
        {"sources out of range", "d5d9u5", "LABEL_PRESS_FINGERS", false, 0},
    };
    Build();
    ctp->SelectSubTest(LCTPTestView::FollowFinger);
    for (const Case& c : cases) {
        // The cases share one built screen, so the peak count and the verdict of the case before
        // must be cleared here.
        follow_->ResetTestResults();
        // Takes two characters at a time: "d0" becomes Finger('d', 0). The i + 1 bound keeps the
        // digit inside the string.
        for (size_t i = 0; i + 1 < c.events.size(); i += 2)
            Finger(c.events[i], c.events[i + 1] - '0');
        EXPECT_EQ(Instruction(), c.instruction) << c.what;
        EXPECT_EQ(VerdictShown(), c.verdict) << c.what;
        EXPECT_EQ(ShownMarkers(), c.shown) << c.what;
    }
    // A negative source moves nothing and counts for nothing.
    follow_->ResetTestResults();
    Finger('d', -1);
    EXPECT_EQ(follow_->CountPressedSources(), 0u);
    EXPECT_EQ(ShownMarkers(), 0);
}

TEST_F(TouchPanel, AMarkerFollowsItsFingerAndShowingTheViewAgainStartsOver)
{
    Build();
    ctp->SelectSubTest(LCTPTestView::FollowFinger);
    Finger('d', 2, 100, 200);
    Finger('m', 2, 130, 260);
    const RCPtr<LMultiLookLabel> marker = follow_->GetMarker(2);
    AxisPlacement x, y;
    bool docked;
    PlacementReference size;
    // Axis 0 is x and axis 1 is y. The marker's absolute position is the finger's last point
    // itself, 130 and 260, with no offset added.
    marker->GetAxisPlacement(0, x, docked, size);
    marker->GetAxisPlacement(1, y, docked, size);
    EXPECT_EQ(x.mPosition.mAbs, 130);
    EXPECT_EQ(y.mPosition.mAbs, 260);
    EXPECT_EQ(marker->GetActiveLookIndex(), 1);

    // Finger 2 is still down from above, so these four make it five.
    for (int i : {0, 1, 3, 4})
        Finger('d', i);
    for (int i = 0; i < 5; ++i)
        Finger('u', i);
    ASSERT_TRUE(VerdictShown());
    // The operator's pass shows on the engine and opens the match-finger screen.
    Verdict(RCPtr<LControl>(follow_.Get()), true);
    // The verdict takes effect through queued work, so the engine value and the visible screen are
    // compared after draining.
    Drain();
    // 2 is the value of a passed test; an undecided one is 0 and a failed one 1, as the combined
    // verdicts further down show.
    EXPECT_EQ(EngineValue(matchId - 1), 2);
    EXPECT_EQ(Shown(), std::make_pair(false, true));

    // Shown again: markers hidden at look 0, instruction back, verdict 0.
    follow_->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0, 0x800, {})));
    EXPECT_EQ(Instruction(), "LABEL_PRESS_FINGERS");
    EXPECT_FALSE(VerdictShown());
    EXPECT_EQ(marker->GetActiveLookIndex(), 0);
    EXPECT_EQ(follow_->GetPeakPressedCount(), 0u);
    // Starting over also takes back the pass already written: the value goes from 2 to 0.
    EXPECT_EQ(EngineValue(matchId - 1), 0);
}

TEST_F(TouchPanel, FourMarkersAreReportedAndFourFingersComplete)
{
    // Must exist before Build, because the missing marker is reported while the screen is being
    // set up.
    qm25ta::AssertionRecorder assertions;
    Skin skin;
    skin.markers = 4;
    Build(skin);
    EXPECT_TRUE(assertions.Has("UI/KB90Common/FollowFingerTestView", 71));
    ctp->SelectSubTest(LCTPTestView::FollowFinger);
    // The number of fingers asked for follows the markers found, so four are enough here to move
    // on to the release instruction.
    for (int i = 0; i < 4; ++i)
        Finger('d', i);
    EXPECT_EQ(Instruction(), "LABEL_RELEASE_FINGERS");
    Finger('d', 4); // no marker for a fifth source
    // Source 4 is left down on purpose. Having no marker, it was not counted, so it does not hold
    // back the verdict.
    for (int i = 0; i < 4; ++i)
        Finger('u', i);
    EXPECT_TRUE(VerdictShown());
}

TEST_F(TouchPanel, MatchFingerWritesZeroUntilEveryTargetIsTouchedThenPassesOnce)
{
    Build();
    ctp->SelectSubTest(LCTPTestView::MatchFinger);
    Drain(); // shown: the screen starts fresh
    // Drops the results posted while the screen was opening, so that the steps see just their own.
    results->Take();
    // Drains after the click so that the written value and the posted result can be checked at
    // once.
    const auto tap = [&](int i) {
        Click(RCPtr<LControl>(match_->GetTarget(i).Get()));
        Drain();
    };
    struct Step
    {
        int target;
        std::vector<int> looks;
        int written;
        bool posted;
    };
    // Touches add up in any order and a repeated one changes nothing. After targets 0, 0 and 2 the
    // value is still 0 and nothing is posted; target 1 completes the set, which writes 2 and posts
    // a result.
    const std::vector<Step> steps = {
        {0, {1, 0, 0}, 0, false},
        {0, {1, 0, 0}, 0, false}, // a touched target again
        {2, {1, 0, 1}, 0, false},
        {1, {1, 1, 1}, 2, true},
    };
    for (const Step& s : steps) {
        tap(s.target);
        EXPECT_EQ(TargetLooks(), s.looks) << "target " << s.target;
        EXPECT_EQ(EngineValue(matchId), s.written) << "target " << s.target;
        EXPECT_EQ(match_->GetTestResult(), s.written);
        const std::vector<int> posted = results->Take();
        EXPECT_EQ(!posted.empty(), s.posted) << "target " << s.target;
    }
    // Passed: the touch panel view closes both screens.
    EXPECT_EQ(Shown(), std::make_pair(false, false));
    EXPECT_EQ(ctp->GetActiveSubTest(), LCTPTestView::Idle);

    // A value from the device overrides the looks; nothing is written.
    match_->ResetTestResults();
    // The reset clears the looks and the engine value together, which gives the device value below
    // a known start.
    EXPECT_EQ(TargetLooks(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(EngineValue(matchId), 0);
    Variant two;
    two.SetInt8(2);
    // The device's 2 turns every look to 1, while the engine value stays at 0: a value coming in
    // is shown but not sent back.
    match_->SetValue(ParamDescriptor(matchId, Variant()), two, true);
    EXPECT_EQ(TargetLooks(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(EngineValue(matchId), 0);
    // The id is compared first, so an empty value for some other parameter leaves the looks alone.
    // The same empty value for this parameter, below, counts as not passed and clears them.
    match_->SetValue(ParamDescriptor(matchId + 5, Variant()), Variant(), true); // another parameter
    EXPECT_EQ(TargetLooks(), (std::vector<int>{1, 1, 1}));
    match_->SetValue(ParamDescriptor(matchId, Variant()), Variant(), true);
    EXPECT_EQ(TargetLooks(), (std::vector<int>{0, 0, 0}));
}

TEST_F(TouchPanel, TheEncoderStepsIdleFollowMatchAndWrapsButNotBelowIdle)
{
    Build();
    EXPECT_EQ(Shown(), std::make_pair(false, false)) << "hidden once bound";
    // The encoder reaches the page just while it has the focus, so this comes before the first
    // turn.
    Focus(RCPtr<LControl>(ctp.Get()), true);
    struct Turn_
    {
        bool up;
        int32_t state;
        std::pair<bool, bool> shown;
    };
    // Turning up cycles 0, 1, 2 and back to 0, while turning down stops at 0. The first row turns
    // down in idle and stays there; the last turns up from 2 and wraps.
    const std::vector<Turn_> turns = {
        {false, 0, {false, false}}, {true, 1, {true, false}}, {true, 2, {false, true}},
        {false, 1, {true, false}},  {true, 2, {false, true}}, {true, 0, {false, false}},
    };
    for (const Turn_& t : turns) {
        Turn(t.up);
        EXPECT_EQ(ctp->GetActiveSubTest(), t.state);
        EXPECT_EQ(Shown(), t.shown) << "state " << t.state;
    }
    // Without focus the surface port is let go; regained, the steps go on from there.
    Focus(RCPtr<LControl>(ctp.Get()), false);
    // The bytes are those of the skin's increase text, B00601. Inject returns false because
    // nothing listens on the port once the focus is gone.
    EXPECT_FALSE(midi->Inject("Surface", {0xB0, 0x06, 0x01}));
    Focus(RCPtr<LControl>(ctp.Get()), true);
    Turn(true);
    // The last turn above wrapped to 0, so one step up gives 1; the injected message in between
    // did not count.
    EXPECT_EQ(ctp->GetActiveSubTest(), 1);
    Focus(RCPtr<LControl>(ctp.Get()), false);
}

TEST_F(TouchPanel, AScreenClosedUnderTheFingerGivesTheFocusBackToTheTouchPage)
{
    Skin skin;
    // With another control ahead of the page, focus that merely fell back to the first control
    // would land there and fail the checks below.
    skin.controlBefore = true;
    Build(skin);
    ctp->SetFocus(true);
    Turn(true);
    ASSERT_EQ(Shown(), std::make_pair(true, false));
    // The technician's touch takes the focus to the screen, the encoder with it.
    follow_->SetFocus(true);
    // The screens are siblings of the page, not its children, so focus on a screen is focus lost
    // for the page.
    ASSERT_FALSE(ctp->HasOrContainsFocus());
    Verdict(RCPtr<LControl>(follow_.Get()), true);
    Drain();
    EXPECT_EQ(Shown(), std::make_pair(false, true));
    // Closing the follow-finger screen hides the control that had the focus. The page must take it
    // back itself, or the encoder would stay disconnected.
    EXPECT_TRUE(ctp->HasFocus()) << "the touch page holds the focus again, not the screen's first control";
    // The same once more for the second screen, which closes itself when its last target is
    // touched instead of by a verdict.
    match_->SetFocus(true);
    for (int32_t i = 0; i < match_->GetTargetCount(); ++i)
        Click(RCPtr<LControl>(match_->GetTarget(i).Get()));
    Drain();
    EXPECT_EQ(Shown(), std::make_pair(false, false));
    EXPECT_TRUE(ctp->HasFocus()) << "back on the touch page once both screens are done";
    // From idle one step up opens follow-finger, which shows that the encoder is connected again
    // and not merely that the focus flag is set.
    Turn(true);
    EXPECT_EQ(ctp->GetActiveSubTest(), LCTPTestView::FollowFinger) << "the encoder steps again";
    ctp->SetFocus(false);
}

TEST_F(TouchPanel, OneEncoderTextAloneMovesNothing)
{
    Skin skin;
    // Leaves the decrease text alone in place; the encoder needs both texts before it is used.
    skin.increase = nullptr;
    Build(skin);
    Focus(RCPtr<LControl>(ctp.Get()), true);
    Turn(true);
    Turn(false);
    EXPECT_EQ(ctp->GetActiveSubTest(), 0);
    Focus(RCPtr<LControl>(ctp.Get()), false);
}

TEST_F(TouchPanel, VerdictsMoveTheScreensOnlyWhileTheViewIsShownAndAreAlwaysReposted)
{
    Build();
    // Drops what building has posted, so that back() below refers to the verdict.
    results->Take();
    // A follow-finger verdict in idle (a value from the device) opens match-finger.
    Verdict(RCPtr<LControl>(follow_.Get()), false);
    Drain();
    // A failed verdict moves on to the next screen just as a pass does; failing does not end the
    // run.
    EXPECT_EQ(ctp->GetActiveSubTest(), LCTPTestView::MatchFinger);
    // Match-finger is still undecided here, so a single failure is enough for the combined result.
    EXPECT_EQ(results->Take().back(), R::Failed) << "either failed: failed";

    // Another tab shown: no state change, the result still re-posted.
    ctp->SelectSubTest(LCTPTestView::Idle);
    // Hidden as it would be behind another tab. The verdict must then leave the state in idle and
    // not open a screen over the other tab.
    ctp->SetVisible(false);
    Verdict(RCPtr<LControl>(follow_.Get()), true);
    Drain();
    EXPECT_EQ(ctp->GetActiveSubTest(), LCTPTestView::Idle);
    EXPECT_EQ(results->Take().back(), R::Untested) << "match-finger undecided";
    ctp->SetVisible(true);

    struct Combined
    {
        int follow, match, result;
    };
    // A failure outweighs everything: 1 with 2 gives 1. Without one, both must have passed: 2 with
    // 0 gives 0, and 2 with 2 gives 2.
    for (const Combined& c : std::vector<Combined>{{2, 2, 2}, {2, 0, 0}, {1, 2, 1}, {0, 0, 0}}) {
        Variant f, m;
        f.SetInt8(static_cast<int8_t>(c.follow));
        m.SetInt8(static_cast<int8_t>(c.match));
        // Written straight to the engine, past the screens: the combined result follows the stored
        // values and needs no drain.
        engine->SetParamValue(ParamDescriptor(matchId - 1, Variant()), f);
        engine->SetParamValue(ParamDescriptor(matchId, Variant()), m);
        EXPECT_EQ(ctp->GetTestResult(), c.result) << c.follow << "/" << c.match;
    }
}

TEST_F(TouchPanel, WithoutTheMatchFingerScreenBindingIsRetriedAtEachCall)
{
    Skin skin;
    skin.matchFinger = false;
    Build(skin);
    // Hiding the screens waits until both are found, so a partly bound page leaves the one it has
    // visible.
    EXPECT_TRUE(follow_->IsVisible(false)) << "nothing hidden while unbound";
    // The call fails with an error code but keeps the screen it found, so a later call has just
    // the missing one to look for.
    EXPECT_EQ(ctp->BindSubTests(), static_cast<QFRESULT>(0x80000008u));
    EXPECT_TRUE(ctp->GetFollowFingerTest()) << "the one found is kept";
    EXPECT_FALSE(ctp->GetMatchFingerTest());
    EXPECT_EQ(ctp->GetTestResult(), R::Untested);

    // The screen added later is found by the next call.
    auto match = qm25ta::LooksDescriptor("TestApp.MatchFingerTest", "matchFingerTest", {}, 1, {});
    qm25ta::LooksDescriptor("TestApp.Multitouch.FollowFinger", "target0", {}, 2, {}, match);
    // The main view already exists, so describing the screen is not enough: the control has to be
    // created under it by hand.
    LControl::CreateInstance<LMatchFingerTestView>(main, match);
    // The getter looks for the missing screen itself, so it succeeds before BindSubTests is called
    // again.
    EXPECT_TRUE(ctp->GetMatchFingerTest());
    EXPECT_EQ(ctp->BindSubTests(), 1);
    // With both screens bound, the hiding put off earlier has been made up for.
    EXPECT_FALSE(follow_->IsVisible(false));
}

} // namespace
