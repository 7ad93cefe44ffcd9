/*
 * Steps a page through three states, Idle, FollowFinger and MatchFinger, held in mActiveSubTest
 * and changed by SelectSubTest. Two inputs drive it: encoder steps, which come back through the
 * notification centre to OnEncoderStep, and results of the sub-test views, which reach
 * OnSubTestResult. Both arrive through ReceiveNotification and the handler made in Initialize. The
 * sub-test views are found by name under the top-level control, and BindSubTests must have
 * succeeded once before their results are received; it is tried on attachment and again by the
 * methods that need the views.
 */
#include "UI/KB90Common/CTPTestView.h"

#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "UI/KB90Common/BoardViewSupport.h"

#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/KB90Common/CTPTestView";

} // namespace

LCTPTestView::~LCTPTestView()
{
    mFollowFingerView = nullptr;
    mMatchFingerView = nullptr;
    mEncoderClient = nullptr;
    mHandler = nullptr;
}

QFRESULT LCTPTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // The handler has to exist before BindSubTests runs, which subscribes through it.
    mHandler = RCPtr<LNotificationHandler<LCTPTestView>>(new LNotificationHandler<LCTPTestView>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create notification handler", kFile, 40);
    const RCPtr<LNotificationDistributor> centre(GetDefaultNotificationCenter().Get());
    mHandler->Subscribe(&LCTPTestView::OnEncoderStep, centre,
                        InternNotificationName(kNID_BOARD_VIEW_ENCODER_DECREASED));
    mHandler->Subscribe(&LCTPTestView::OnEncoderStep, centre,
                        InternNotificationName(kNID_BOARD_VIEW_ENCODER_INCREASED));
    mEncoderClient = LEncoderMidiClient::Create(0, 0, RCPtr<LEncoderMidiClientCallbackReceiver>(this));
    if (!mEncoderClient)
        ThrowNullPointer("Failed to create encoder midi client", kFile, 44);
    // Raised only once the client exists, so the contained count matches a reference that is
    // really held; Uninitialize takes it back.
    HoldEncoderBackReference(*this, mHoldsBackReference);
    MidiMessage decrease, increase;
    if (ReadEncoderMessages(*this, decrease, increase))
        ApplyEncoderMessages(increase, decrease);
    return result;
}

// Takes the increase message first, while ReadEncoderMessages and SetEncoderMessages take the
// decrease first. Both have the same type, so a swapped pair would compile and turn the encoder's
// direction round.
void LCTPTestView::ApplyEncoderMessages(const MidiMessage& increase, const MidiMessage& decrease)
{
    mIncreaseMessage = increase;
    mDecreaseMessage = decrease;
    mEncoderClient->SetEncoderMessages(decrease, increase);
}

QFRESULT LCTPTestView::Uninitialize()
{
    // Released before the base class is uninitialized, so that the client no longer calls back
    // into a view being taken down.
    ReleaseEncoder(*this, mEncoderClient, mHoldsBackReference);
    return LTestModuleView::Uninitialize();
}

void LCTPTestView::OnAttachedToRootWindow()
{
    BindSubTests();
}

// Callers test for a negative result, so both "already bound" and "bound now" count as success. A
// failed try subscribes nothing and leaves mBound false, so the next call looks both views up
// again; mBound then keeps the subscriptions from being made twice.
QFRESULT LCTPTestView::BindSubTests()
{
    if (mBound)
        return 1;
    const RCPtr<LControl> top = GetTopLevelControl();
    mFollowFingerView = RCPtr<LFollowFingerTestView>(
        top ? dynamic_cast<LFollowFingerTestView*>(top->FindChildByName(String("followFingerTest")).Get())
            : nullptr);
    mMatchFingerView = RCPtr<LMatchFingerTestView>(
        top ? dynamic_cast<LMatchFingerTestView*>(top->FindChildByName(String("matchFingerTest")).Get())
            : nullptr);
    if (!mFollowFingerView || !mMatchFingerView)
        return QF_E_FAIL;
    // Both screens start hidden, which matches the initial Idle in mActiveSubTest.
    mFollowFingerView->SetVisible(false);
    mMatchFingerView->SetVisible(false);
    const char* name = InternNotificationName(kNID_NEW_TEST_MODULE_TEST_RESULT);
    QFRESULT subscribed = mHandler->Subscribe(&LCTPTestView::OnSubTestResult,
                                              RCPtr<LNotificationDistributor>(mFollowFingerView.Get()), name);
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 101);
    subscribed = mHandler->Subscribe(&LCTPTestView::OnSubTestResult,
                                     RCPtr<LNotificationDistributor>(mMatchFingerView.Get()), name);
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 104);
    mBound = true;
    return 0;
}

// Shows the one sub-test that belongs to the state and hides the other; Idle hides both. The state
// is not checked here, so callers must pass 0 to 2.
void LCTPTestView::SelectSubTest(int32_t state)
{
    // A screen closed under the technician's finger hands the focus back to
    // this page before it goes: hidden with it, it would pass the focus to
    // the first control of the screen (another page, disabled), and the
    // encoder would stop reaching this view.
    const auto closing = [state](const RCPtr<LControl>& view, int32_t shownIn) {
        return view && state != shownIn && view->IsVisible(false) && view->HasOrContainsFocus();
    };
    // Must come before the visibility changes, as a view already hidden no longer counts as
    // closing. Going from FollowFinger to MatchFinger, the first view is shown in 1, which differs
    // from 2, so the focus returns here if that view holds it.
    if (closing(RCPtr<LControl>(mFollowFingerView.Get()), FollowFinger) ||
        closing(RCPtr<LControl>(mMatchFingerView.Get()), MatchFinger))
        SetFocus(true);
    if (mFollowFingerView)
        mFollowFingerView->SetVisible(state == FollowFinger);
    if (mMatchFingerView)
        mMatchFingerView->SetVisible(state == MatchFinger);
    mActiveSubTest = state;
}

NotificationHandlerResultCode LCTPTestView::OnSubTestResult(const RCPtr<LNotificationDistributor>& source,
                                                            const ConstRCPtr<LNotification>&)
{
    // The sequence moves on only while this page is visible and only on a verdict: a finished
    // follow-finger test opens match-finger, passed or failed, and a finished match-finger test
    // goes back to Idle. An Untested result, as after a reset, moves nothing.
    if (IsVisible(true)) {
        auto* module = dynamic_cast<ITestModule*>(source.Get());
        const TestResult result = module ? module->GetTestResult() : Untested;
        if (result == Failed || result == Passed) {
            if (source.Get() == static_cast<LNotificationDistributor*>(mMatchFingerView.Get()))
                SelectSubTest(Idle);
            else if (source.Get() == static_cast<LNotificationDistributor*>(mFollowFingerView.Get()))
                SelectSubTest(MatchFinger);
        }
    }
    // Posted for each sub-test result, whether or not the screen changed, because the combined
    // result may have changed with it. The 0 returned lets ReceiveNotification pass the
    // notification on to the base class.
    PostTestResult(Variant());
    return 0;
}

ITestModule::TestResult LCTPTestView::GetTestResult()
{
    if (BindSubTests() < 0)
        return Untested;
    RCPtrArray<ITestModule, 1u, 0u> modules;
    modules.Add(RCPtr<ITestModule>(mFollowFingerView.Get()));
    modules.Add(RCPtr<ITestModule>(mMatchFingerView.Get()));
    return AggregateUITargetResults(modules);
}

void LCTPTestView::ResetTestResults()
{
    if (BindSubTests() < 0)
        return;
    mFollowFingerView->ResetTestResults();
    mMatchFingerView->ResetTestResults();
}

RCPtr<IFollowFingerTest> LCTPTestView::GetFollowFingerTest()
{
    // The bind result is ignored: a view that was found is returned even while the other is
    // missing, and one not found gives null.
    BindSubTests();
    return RCPtr<IFollowFingerTest>(mFollowFingerView.Get());
}

RCPtr<IMatchFingerTest> LCTPTestView::GetMatchFingerTest()
{
    BindSubTests();
    return RCPtr<IMatchFingerTest>(mMatchFingerView.Get());
}

void LCTPTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    FollowFocusWithEncoder(conditions, mEncoderClient, "LCTPTestView");
    LTestModuleView::OnConditionsChanged(conditions);
}

void LCTPTestView::OnEncoderDecrement()
{
    // Nothing but posting belongs here: mActiveSubTest is read and changed without a lock in
    // OnEncoderStep.
    PostEncoderStep(this, false);
}

void LCTPTestView::OnEncoderIncrement()
{
    PostEncoderStep(this, true);
}

NotificationHandlerResultCode LCTPTestView::OnEncoderStep(const RCPtr<LNotificationDistributor>&,
                                                          const ConstRCPtr<LNotification>& notification)
{
    // The centre is shared by the board's views, so a step of another view arrives here too and is
    // left unhandled with 0.
    const int step = EncoderStepOf(notification, this);
    if (step == 0)
        return 0;
    // Upward steps wrap round, 0 to 1 to 2 to 0, while downward steps stop at Idle: 2 to 1 to 0,
    // then no change.
    if (step > 0)
        SelectSubTest(mActiveSubTest == MatchFinger ? Idle : mActiveSubTest + 1);
    else if (mActiveSubTest != Idle)
        SelectSubTest(mActiveSubTest - 1);
    return 1;
}

void LCTPTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    // A nonzero handler result ends the delivery here; everything else goes on to the base class.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LCTPTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The handler keeps subscriptions of its own beside the base class's, so both must be removed;
    // the name is interned as it was when subscribing.
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
