#pragma once

// The touch panel test: runs the follow-finger and then the match-finger
// sub-test, full-screen views of their own beside the main view, and lets
// the operator step between idle and the two with the board's encoder.

#include "UI/KB90Common/FollowFingerTestView.h"
#include "UI/KB90Common/MatchFingerTestView.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/EncoderMidiClient.h"
#include "UI/TestAppCommon/TestModuleView.h"

namespace QF {

class LCTPTestView : public LTestModuleView, public ICTPTest, public LEncoderMidiClientCallbackReceiver
{
public:
    enum SubTest : int32_t
    {
        Idle = 0,
        FollowFinger = 1,
        MatchFinger = 2
    };

    using LTestModuleView::LTestModuleView;
    ~LCTPTestView() override;

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    void OnAttachedToRootWindow() override;
    QFRESULT Uninitialize() override;
    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // Both sub-tests combined; 0 while they are not found.
    TestResult GetTestResult() override;
    // Resets both sub-tests, which announce their own results.
    void ResetTestResults() override;
    RCPtr<IFollowFingerTest> GetFollowFingerTest() override;
    RCPtr<IMatchFingerTest> GetMatchFingerTest() override;

    // On the MIDI delivery thread: only posted on to the GUI thread.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

    // 1 already bound, 0 bound now, 0x80000008 while a sub-test view is missing.
    QFRESULT BindSubTests();
    void SelectSubTest(int32_t state);
    int32_t GetActiveSubTest() const { return mActiveSubTest; }
    const RCPtr<LEncoderMidiClient>& GetEncoderClient() const { return mEncoderClient; }

    NotificationHandlerResultCode OnSubTestResult(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnEncoderStep(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& notification);

private:
    void ApplyEncoderMessages(const MidiMessage& increase, const MidiMessage& decrease);

    RCPtr<LNotificationHandler<LCTPTestView>> mHandler;
    MidiMessage mIncreaseMessage;
    MidiMessage mDecreaseMessage;
    bool mBound = false;
    RCPtr<LEncoderMidiClient> mEncoderClient;
    int32_t mActiveSubTest = Idle;
    RCPtr<LFollowFingerTestView> mFollowFingerView;
    RCPtr<LMatchFingerTestView> mMatchFingerView;
    bool mHoldsBackReference = false;
};

} // namespace QF
