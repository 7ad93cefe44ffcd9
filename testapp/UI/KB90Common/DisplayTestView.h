#pragma once

// The display test: the board's encoder steps through four full-screen
// patterns at set backlight levels; after the last the operator gives the
// verdict on the verification panel and the backlight goes back to where it
// was.

#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/EncoderMidiClient.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "QFFramework/Utilities/Storage/MidiMessage.h"

#include <cstdint>
#include <functional>

namespace QF {

class LDisplayTestView : public LTestModuleView,
                         public IDisplayTest,
                         public LEncoderMidiClientCallbackReceiver
{
public:
    using LTestModuleView::LTestModuleView;
    ~LDisplayTestView() override;

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    // Fires the pending backlight restore once its delay has passed.
    void ProcessIdle() override;
    QFRESULT Uninitialize() override;
    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // Back to step 0 (saved backlight at once), then the sub-tests reset.
    void ResetTestResults() override;
    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    // On the MIDI delivery thread: only posted on to the GUI thread.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

    void SetStep(int32_t step);
    int32_t GetStep() const { return mStep; }
    int32_t GetSavedBrightness() const { return mSavedBrightness; }
    bool IsRestorePending() const { return mRestorePending; }
    // The microsecond clock the restore delay is measured on (tests inject one).
    void SetMicrosecondSource(std::function<int64_t()> source);

    NotificationHandlerResultCode OnEncoderStep(const RCPtr<LNotificationDistributor>& source,
                                                const ConstRCPtr<LNotification>& notification);

private:
    void ShowManualVerificationPanel(bool show);
    void StartBrightnessRestore(int32_t brightness, uint32_t delayMs);

    RCPtr<LNotificationHandler<LDisplayTestView>> mHandler;
    MidiMessage mIncreaseMessage;
    MidiMessage mDecreaseMessage;
    int32_t mStep = 0;
    RCPtr<LEncoderMidiClient> mEncoderClient;
    int32_t mSavedBrightness = 100;
    bool mRestorePending = false;
    uint64_t mRestoreDelayUs = 0;
    int32_t mRestoreBrightness = 100;
    int64_t mRestoreStart = 0;
    std::function<int64_t()> mMicroseconds;
    bool mHoldsBackReference = false;
};

} // namespace QF
