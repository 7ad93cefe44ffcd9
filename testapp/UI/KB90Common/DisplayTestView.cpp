/*
 * Runs the display test as a sequence of steps 0 to 5 held in mStep: 0 is the resting state, 1 to
 * 4 show a pattern and 5 asks for the verdict. Encoder callbacks post their steps to the
 * notification centre, and OnEncoderStep turns them into SetStep calls, which switch the pattern,
 * the panel and the backlight together. The backlight level read in Initialize is the one that
 * steps 0 and 5 return to. Step 0 sets it at once, while step 5 leaves it to ProcessIdle after a
 * delay.
 */
#include "UI/KB90Common/DisplayTestView.h"

#include "UI/KB90Common/BoardViewSupport.h"
#include "Engine/KB90Common/Platform/KB90Device.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "QFFramework/System/Clock.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"

#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/KB90Common/DisplayTestView";
constexpr int32_t kLastStep = 5;
constexpr uint32_t kRestoreDelayMs = 50;

void SetBrightness(int32_t percent)
{
    // A backlight that cannot be set leaves the pattern as the operator sees it.
    KB90::SetBacklightPercent(static_cast<uint32_t>(percent));
}

} // namespace

LDisplayTestView::~LDisplayTestView()
{
    mEncoderClient = nullptr;
    mHandler = nullptr;
}

// An empty function selects GetMicrosecondCounter. Set the source before a restore starts, because
// the start and the later checks must come from the same clock.
void LDisplayTestView::SetMicrosecondSource(std::function<int64_t()> source)
{
    mMicroseconds = std::move(source);
}

QFRESULT LDisplayTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler =
        RCPtr<LNotificationHandler<LDisplayTestView>>(new LNotificationHandler<LDisplayTestView>(this));
    if (!mHandler)
        ThrowNullPointer("failed to create notification handler", kFile, 44);
    const RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
    mHandler->Subscribe(&LDisplayTestView::OnEncoderStep, centre,
                        InternNotificationName(kNID_BOARD_VIEW_ENCODER_DECREASED));
    mHandler->Subscribe(&LDisplayTestView::OnEncoderStep, centre,
                        InternNotificationName(kNID_BOARD_VIEW_ENCODER_INCREASED));
    mEncoderClient = LEncoderMidiClient::Create(0, 0, RCPtr<LEncoderMidiClientCallbackReceiver>(this));
    if (!mEncoderClient)
        ThrowNullPointer("Failed to create encoder midi client", kFile, 48);
    HoldEncoderBackReference(*this, mHoldsBackReference);
    if (ReadEncoderMessages(*this, mDecreaseMessage, mIncreaseMessage))
        mEncoderClient->SetEncoderMessages(mDecreaseMessage, mIncreaseMessage);
    uint32_t percent = 0;
    // If the level cannot be read, 100 percent stands in for it, so a later restore still has a
    // level to set.
    mSavedBrightness = KB90::GetBacklightPercent(percent) ? static_cast<int32_t>(percent) : 100;
    ShowManualVerificationPanel(false);
    return result;
}

QFRESULT LDisplayTestView::Uninitialize()
{
    ReleaseEncoder(*this, mEncoderClient, mHoldsBackReference);
    return LTestModuleView::Uninitialize();
}

RCPtr<IManualVerificationTest> LDisplayTestView::GetManualVerificationTest()
{
    return FindManualVerificationTest(RCPtr<LControl>(this), String("manualVerificationTest"));
}

void LDisplayTestView::ShowManualVerificationPanel(bool show)
{
    const RCPtr<LManualVerificationTestPanel> panel =
        FindManualVerificationTestPanel(RCPtr<LControl>(this), String("manualVerificationTest"));
    if (!panel) {
        AssertionFailure(kFile, 131);
        return;
    }
    panel->SetVisible(show);
}

void LDisplayTestView::SetStep(int32_t step)
{
    // The pattern view is looked up under the top-level control on each step. Without it the
    // method returns before anything changes, and mStep keeps its old value.
    const RCPtr<LControl> top = GetTopLevelControl();
    const RCPtr<LControl> pattern = top ? top->FindChildByName(String("displayTest")) : nullptr;
    if (!pattern) {
        AssertionFailure(kFile, 160);
        return;
    }
    // Indexed by step - 1, like the look of the pattern: steps 1 to 3 use looks 0 to 2 at 100
    // percent, and step 4 uses look 3 at 25.
    static const int32_t kLevels[] = {100, 100, 100, 25};
    if (step == 0) {
        SetBrightness(mSavedBrightness);
        pattern->SetVisible(false);
        ShowManualVerificationPanel(false);
    } else if (step >= 1 && step <= 4) {
        SetBrightness(kLevels[step - 1]);
        pattern->SetVisible(true);
        pattern->SelectLook(step - 1);
        ShowManualVerificationPanel(false);
    } else if (step == kLastStep) {
        pattern->SetVisible(false);
        ShowManualVerificationPanel(true);
        // Started after the pattern is hidden, so the level of the previous step stays until at
        // least 50 ms have passed.
        StartBrightnessRestore(mSavedBrightness, kRestoreDelayMs);
    }
    mStep = step;
}

void LDisplayTestView::StartBrightnessRestore(int32_t brightness, uint32_t delayMs)
{
    // Widened before the multiplication, so that a long delay does not overflow 32 bits; 50 ms
    // become 50000 microseconds.
    mRestoreDelayUs = static_cast<uint64_t>(delayMs) * 1000u;
    mRestoreBrightness = brightness;
    mRestorePending = true;
    mRestoreStart = mMicroseconds ? mMicroseconds() : GetMicrosecondCounter();
    // Idle calls are what end the wait, so the subscription comes last, when all the restore
    // fields are set.
    SubscribeIdle();
}

void LDisplayTestView::ProcessIdle()
{
    if (!mRestorePending)
        return;
    const int64_t now = mMicroseconds ? mMicroseconds() : GetMicrosecondCounter();
    // With a start at 1000000 and a delay of 50000, a call at 1049999 still waits and one at
    // 1050000 restores.
    if (static_cast<uint64_t>(now - mRestoreStart) < mRestoreDelayUs)
        return;
    // The restore fires once: the flag is cleared and the idle subscription given up, until
    // StartBrightnessRestore sets both again.
    mRestorePending = false;
    SetBrightness(mRestoreBrightness);
    UnsubscribeIdle();
}

void LDisplayTestView::ResetTestResults()
{
    SetStep(0);
    LTestModuleView::ResetTestResults();
}

void LDisplayTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    FollowFocusWithEncoder(conditions, mEncoderClient, "LDisplayTestView");
    LTestModuleView::OnConditionsChanged(conditions);
}

void LDisplayTestView::OnEncoderDecrement()
{
    // Only posts, because SetStep changes controls and mStep, which belong to the GUI thread.
    PostEncoderStep(this, false);
}

void LDisplayTestView::OnEncoderIncrement()
{
    PostEncoderStep(this, true);
}

NotificationHandlerResultCode LDisplayTestView::OnEncoderStep(const RCPtr<LNotificationDistributor>&,
                                                              const ConstRCPtr<LNotification>& notification)
{
    const int step = EncoderStepOf(notification, this);
    if (step == 0)
        return 0;
    // Unlike a wrapping selection, the sequence stops at both ends: a step up at 5 and a step down
    // at 0 change nothing, but still count as handled.
    if (step > 0) {
        if (mStep >= 0 && mStep < kLastStep)
            SetStep(mStep + 1);
    } else if (mStep > 0 && mStep <= kLastStep) {
        SetStep(mStep - 1);
    }
    return 1;
}

void LDisplayTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                           const ConstRCPtr<LNotification>& notification)
{
    // The handler gets the first look, and only what it reports as unhandled reaches the base
    // class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LDisplayTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Removes the handler's own subscription as well, which the base class call does not cover.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
