// The jog-wheel display page as the technician sees it: a waiting label
// until the displays answer, the verdict panel when the engine asks for it,
// and the engine switched with the page's visibility.

#include "tests/support/BoardViewHarness.h"

#include "UI/KB90Common/JogWheelDisplayTestView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using Payload = JogWheelDisplayTestEngineChangedNotificationPayload;

// Builds the page inside the board view harness and plays the engine's part by posting its
// notifications. Build has to run first in each test, since the helpers use view unchecked.
class JogWheelPage : public qm25ta::BoardViewHarness
{
protected:
    void TearDown() override
    {
        // The view is uninitialised and released before the harness takes down what it was built
        // in. It is null when Build did not get as far as finding it.
        if (view)
            view->Uninitialize();
        view = nullptr;
        BoardViewHarness::TearDown();
    }
    void Build()
    {
        // The page and its label are described before Create turns the descriptors into views. The
        // names given here are the ones looked up later, so both places must change together.
        auto page = qm25ta::LooksDescriptor("TestApp.UI.WheelDisplayTestView", "wheelDisplayTest", {}, 1, {},
                                            mainDescriptor);
        qm25ta::LooksDescriptor("Framework.Label", "waitingForDisplaysLabel", {}, 1, {}, page);
        AddVerdictPanel(page);
        Create();
        view = RCPtr<LJogWheelDisplayTestView>(
            dynamic_cast<LJogWheelDisplayTestView*>(main->FindChildByName(String("wheelDisplayTest")).Get()));
        // The cast gives null if the page was built as another class, so this catches a wrong
        // class name as well as a missing child.
        ASSERT_TRUE(view);
        Attach();
    }
    // Posts as the engine does and returns what the view traced meanwhile.
    std::string Engine(uint8_t kind, int32_t value)
    {
        RCPtr<JogWheelDisplayTestEngineChangedNotification> payload(
            new JogWheelDisplayTestEngineChangedNotification);
        payload->kind = kind;
        payload->value = value;
        // The capture starts before the post and ends after the drain, so the trace is caught
        // whether the view reacts at posting or at processing.
        testing::internal::CaptureStderr();
        LNotificationCenter::PostNotification(LJogWheelDisplayTestEngine::kChangedNotification,
                                              RCPtr<LRefCountedObject>(payload.Get()),
                                              GetDefaultNotificationCenter());
        Drain();
        return testing::internal::GetCapturedStderr();
    }
    bool Waiting() { return view->FindChildByName(String("waitingForDisplaysLabel"))->IsVisible(false); }
    bool VerdictShown() { return view->FindChildByName(String("manualVerificationTest"))->IsVisible(false); }

    RCPtr<LJogWheelDisplayTestView> view;
};

TEST_F(JogWheelPage, TheLabelFollowsTheEngineStateAndThePanelItsRequests)
{
    Build();
    EXPECT_FALSE(VerdictShown());
    struct Post
    {
        uint8_t kind;
        int32_t value;
        bool waiting;
        bool verdict;
        const char* traced;
    };
    // The rows run in order on one view, so each expectation builds on the row before. The label
    // is hidden just in state 2; states 0 and 1 both show it. The last row must leave the waiting
    // label as state 0 set it and trace nothing.
    const std::vector<Post> posts = {
        {Payload::StateChanged, 1, true, false, "LJogWheelDislplayTestView: isWaitingForDisplays=1"},
        {Payload::StateChanged, 2, false, false, "LJogWheelDislplayTestView: isWaitingForDisplays=0"},
        {Payload::Verification, 1, false, true, "LJogWheelDislplayTestView: isVerificationPanelVisible=1"},
        {Payload::Verification, 0, false, false, "LJogWheelDislplayTestView: isVerificationPanelVisible=0"},
        {Payload::StateChanged, 0, true, false, "LJogWheelDislplayTestView: isWaitingForDisplays=1"},
        {7, 1, true, false, nullptr}, // another kind: ignored
    };
    for (const Post& p : posts) {
        const std::string traced = Engine(p.kind, p.value);
        EXPECT_EQ(Waiting(), p.waiting) << int(p.kind) << "/" << p.value;
        EXPECT_EQ(VerdictShown(), p.verdict) << int(p.kind) << "/" << p.value;
        if (p.traced)
            EXPECT_NE(traced.find(p.traced), std::string::npos) << traced;
        else
            EXPECT_EQ(traced.find("LJogWheelDislplayTestView: "), std::string::npos) << traced;
    }
}

// Two condition changes mirror each other: 0x800 as the first argument switches the engine off, as
// the second it switches it on. The order of the two traces is what tells them apart.
TEST_F(JogWheelPage, TheEngineRunsOnlyWhileThePageIsShown)
{
    Build();
    testing::internal::CaptureStderr();
    view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0x800, 0, {})));
    view->OnConditionsChanged(RCPtr<LConditionsParam>(new LConditionsParam(0, 0x800, {})));
    Drain();
    const std::string traced = testing::internal::GetCapturedStderr();
    const size_t off = traced.find("LJogWheelDislplayTestView: deactivating test engine");
    const size_t on = traced.find("LJogWheelDislplayTestView: activating test engine");
    ASSERT_NE(off, std::string::npos) << traced;
    ASSERT_NE(on, std::string::npos) << traced;
    EXPECT_LT(off, on);
    // Activating has already begun the engine's initialisation, yet the label stays until the
    // engine reports that its displays are ready.
    EXPECT_NE(view->GetEngine()->GetState(), LJogWheelDisplayTestEngine::NotInitialized)
        << "still bringing up the displays";
    EXPECT_TRUE(Waiting());
}

} // namespace
