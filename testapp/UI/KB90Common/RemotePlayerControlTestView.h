#pragma once

// The remote start/stop test: after the start press the connected equipment
// sends a remote stop, then a remote start; the view checks that both
// arrive in that order and records one result per message and an overall
// result in the device's parameters. A MIDI monitor shows the traffic.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Label.h"
#include "UI/KB90Common/RemotePlayerControlTestSettings.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/AudioDeviceClient.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabel.h"

#include <cstdint>
#include <vector>

namespace QF {

struct RemotePlaterControlMessageReceivedNotificationData
{
    bool stopMessageMatched = false;
    bool startMessageMatched = false;
    // The view the message is for: several views may listen on one centre.
    const void* receiver = nullptr;
};

class LRemotePlayerControlTestView : public LTestModuleView,
                                     public IRemoteControlTest,
                                     public LMidiClientCallbackReceiver
{
public:
    enum Step : int32_t
    {
        Setup = 0,
        WaitingForStop = 1,
        WaitingForStart = 2,
        Completed = 3
    };

    using LTestModuleView::LTestModuleView;
    ~LRemotePlayerControlTestView() override;

    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT Uninitialize() override;
    QFRESULT Initialize() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // The overall result as the engine holds it (5 without engine).
    TestResult GetTestResult() override;
    // All three results untested, back to the set-up step.
    void ResetTestResults() override;
    RCPtr<IMidiMonitor> GetMidiMonitor() override;
    // A value from the device shows on its entry's label; the result is announced.
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LTestModuleView::SetValue;
    // On the MIDI delivery thread: only compares and posts.
    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;

    void Configure(const RemotePlayerControlTestSettings& settings);
    int32_t GetStep() const { return mStep; }
    const RCPtr<LMidiClient>& GetMidiClient() const { return mMidiClient; }
    const RCPtr<LAudioDeviceClient>& GetAudioClient() const { return mAudioClient; }
    const String& GetAudioDeviceName() const { return mAudioDeviceName; }

    NotificationHandlerResultCode OnStartClicked(const RCPtr<LNotificationDistributor>& source,
                                                 const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnRemoteMessage(const RCPtr<LNotificationDistributor>& source,
                                                  const ConstRCPtr<LNotification>& notification);

private:
    struct TestEntry
    {
        int32_t offset;
        RCPtr<LTestStatusMultiLookLabel> label;
    };

    void SetStep(int32_t step);
    void SendEntryValue(int32_t offset, int8_t value);
    void WriteOffset(int32_t offset, int8_t value);
    int8_t ReadOffset(int32_t offset);
    void ShowEntryResult(const RCPtr<LTestStatusMultiLookLabel>& label, int8_t value);
    void StartListening();
    void StopListening();

    RCPtr<LNotificationHandler<LRemotePlayerControlTestView>> mHandler;
    RCPtr<LLabel> mInstructionsLabel;
    RCPtr<LButton> mStartButton;
    std::vector<TestEntry> mEntries;
    RCPtr<LMidiClient> mMidiClient;
    int32_t mStep = Setup;
    MidiMessage mStartMessage;
    MidiMessage mStopMessage;
    bool mAudioEnabled = false;
    String mAudioDeviceName;
    int32_t mAudioDeviceType = 0;
    double mSampleRate = 0;
    RCPtr<LAudioDeviceClient> mAudioClient;
    bool mHoldsBackReference = false;
};

} // namespace QF
