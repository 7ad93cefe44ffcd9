#pragma once

// The LED test: the operator turns the surface's encoder to step through
// all LEDs on, all off, then each LED in each of its looks, while its
// on-screen control shows the same look; then gives the verdict.

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/EncoderMidiClient.h"
#include "Engine/TestAppCommon/LEDTestConfiguration.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "UI/TestAppCommon/TestModuleView.h"

namespace QF {

class LLEDTestView : public LTestModuleView, public ILEDTest, public LEncoderMidiClientCallbackReceiver
{
public:
    enum Subtest
    {
        Start = 0,
        AllOn = 1,
        AllOff = 2,
        SingleLook = 3,
        Verification = 4
    };

    using LTestModuleView::LTestModuleView;
    ~LLEDTestView() override;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    // Back to Start with the LEDs off and the verdict hidden, then listening again.
    void ResetTestResults() override;
    void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules) override;
    RCPtr<IManualVerificationTest> GetManualVerificationTest() override;

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    // On the MIDI delivery thread: only post to the GUI thread.
    void OnEncoderDecrement() override;
    void OnEncoderIncrement() override;

    NotificationHandlerResultCode OnNextSubtest(const RCPtr<LNotificationDistributor>&,
                                                const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnPreviousSubtest(const RCPtr<LNotificationDistributor>&,
                                                    const ConstRCPtr<LNotification>&);

    int32_t GetSubtest() const { return mSubtest; }
    int32_t GetBindingIndex() const { return mBindingIndex; }
    int32_t GetLookIndex() const { return mLookIndex; }
    const RCPtr<LMidiClient>& GetLEDClient() const { return mLEDClient; }

protected:
    // The configuration the view runs; the board's unless a test gives another.
    virtual const LEDTestConfiguration& GetConfiguration() const { return LEDTestConfiguration::Get(); }

private:
    void Activate();
    void Deactivate();
    void Reset();
    void ApplyAll(bool on);
    void ShowLook(int32_t binding, int32_t look);
    void LeaveLook();
    void ShowVerification(bool on);
    void Send(const Array<MidiMessage>& messages);
    void Show(int32_t binding, int32_t lookID);
    void SetStatus(const char* id);

    RCPtr<LNotificationHandler<LLEDTestView>> mHandler;
    RCPtr<LEncoderMidiClient> mEncoderClient;
    RCPtr<LMidiClient> mLEDClient;
    RCPtr<LLabel> mStatusLabel;
    Array<LEDBinding> mBindings;
    std::vector<RCPtr<LControl>> mControls; // one per binding
    int32_t mSubtest = Start;
    int32_t mBindingIndex = 0;
    int32_t mLookIndex = 0;
    bool mHoldsBackReference = false;
};

} // namespace QF
