#pragma once

// The RGB LED calibration page: reads the surface's per-LED colour
// corrections, lets the technician pick LEDs with their buttons and move one
// channel with the encoder (every change goes to the surface at once), then
// stores the values or resets them to neutral. A tool, never a verdict.

#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "Engine/TestAppCommon/RGBLEDCalibrationConfiguration.h"
#include "Engine/TestAppCommon/RGBLEDCalibrationProtocol.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "QFFramework/Utilities/Threading/Event.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <array>
#include <cstdint>
#include <vector>

namespace QF {

class LRGBLEDCalibrationView : public LTestModuleView, public LMidiClientCallbackReceiver
{
public:
    enum DataState
    {
        NoData = 0,
        Ready = 1,
        Editing = 2,
        Storing = 3
    };
    enum Parameter
    {
        Brightness = 0,
        Red = 1,
        Green = 2,
        Blue = 3,
        Adjustment = 4
    };
    struct LEDID
    {
        uint8_t ledKey[2] = {0, 0}; // bank, LED
        Array<MidiMessage> buttonMessages;
        String controlPath;
    };

    using LTestModuleView::LTestModuleView;
    ~LRGBLEDCalibrationView() override;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    // A tool page: always untested.
    TestResult GetTestResult() override;

    // On the MIDI delivery thread.
    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;

    NotificationHandlerResultCode OnSelectParameter(const RCPtr<LNotificationDistributor>& sender,
                                                    const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnClear(const RCPtr<LNotificationDistributor>&,
                                          const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnSave(const RCPtr<LNotificationDistributor>&,
                                         const ConstRCPtr<LNotification>&);
    NotificationHandlerResultCode OnUpdateUI(const RCPtr<LNotificationDistributor>&,
                                             const ConstRCPtr<LNotification>&);

    int32_t GetDataState() const
    {
        MutexLock lock(mMutex);
        return mDataState;
    }
    int32_t GetParameter() const
    {
        MutexLock lock(mMutex);
        return mParameter;
    }
    int32_t GetBrightnessIndex() const
    {
        MutexLock lock(mMutex);
        return mBrightnessIndex;
    }
    int32_t GetAdjustment() const
    {
        MutexLock lock(mMutex);
        return mAdjustment;
    }
    RGBLEDCalibrationEntries GetWorkingValues() const;
    std::vector<std::array<uint8_t, 2>> GetSelection() const;

protected:
    // The pause that lets the surface write its flash after a store.
    virtual void PauseAfterStore();

private:
    void ReadCalibrationData();
    void StartCalibration();
    void SendSet(const RGBLEDCalibrationEntries& values);
    void Store(const RGBLEDCalibrationEntries& values);
    // Stores one of the member value sets (read under the lock, as the MIDI
    // thread may change it) unless no data was read, then reads back.
    void StoreAndReread(const RGBLEDCalibrationEntries& values);
    void UpdateDisplay();
    void ShowText(const RCPtr<LLabel>& label, const String& text);
    void ShowLocalized(const RCPtr<LLabel>& label, const char* key);
    void ApplyEncoderStep(int32_t step);
    RGBLEDCalibrationEntry* FindEntry(RGBLEDCalibrationEntries& values, const std::array<uint8_t, 2>& key);

    RCPtr<LNotificationHandler<LRGBLEDCalibrationView>> mHandler;
    RCPtr<LMidiClient> mClient;
    RCPtr<LButton> mClearButton;
    RCPtr<LButton> mSaveButton;
    RCPtr<LButton> mSelectButtons[5]; // in Parameter order
    RCPtr<LLabel> mBrightnessLabel;
    RCPtr<LLabel> mRedLabel;
    RCPtr<LLabel> mGreenLabel;
    RCPtr<LLabel> mBlueLabel;
    RCPtr<LLabel> mAdjustmentLabel;
    RCPtr<LLabel> mErrorLabel;
    std::vector<RCPtr<LControl>> mLEDControls; // one per calibration LED
    RGBLEDCalibrationEntries mNeutralValues;
    RGBLEDCalibrationEntries mStoredValues;
    RGBLEDCalibrationEntries mWorkingValues;
    std::vector<std::array<uint8_t, 2>> mSelection;
    MidiDeviceAddress mAddress;
    RGBLEDCalibrationEntries mReply;
    Event mReplyEvent{false};
    MidiMessage mDecrementMessage;
    MidiMessage mIncrementMessage;
    std::vector<LEDID> mCalibrationLeds;
    Array<MidiMessage> mAllOffMessages;
    bool mStoreBeforeBrightnessChange = false;
    mutable Mutex mMutex;
    int32_t mDataState = NoData;
    int32_t mParameter = Brightness;
    int32_t mBrightnessIndex = 3;
    int32_t mAdjustment = 0;
    String mErrorText;
    bool mHoldsBackReference = false;
};

} // namespace QF
