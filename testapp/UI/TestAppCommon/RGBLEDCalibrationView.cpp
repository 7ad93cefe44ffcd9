#include "UI/TestAppCommon/RGBLEDCalibrationView.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/RGBLEDCalibrationView";
constexpr const char* kUpdateUI = "NID_UPDATE_UI";
constexpr uint32_t kFocusBits = 0x1 | 0x2;
constexpr uint32_t kReplyTimeoutMs = 500;
constexpr uint32_t kStorePauseMs = 400;
constexpr double kBrightnessFactors[4] = {0.25, 0.5, 0.75, 1.0};
constexpr const char* kBrightnessKeys[4] = {"LABEL_BRIGHTNESS_25", "LABEL_BRIGHTNESS_50",
                                            "LABEL_BRIGHTNESS_75", "LABEL_BRIGHTNESS_100"};
constexpr const char* kSelectButtonNames[5] = {"selectBrightnessButton", "selectRedButton",
                                               "selectGreenButton", "selectBlueButton",
                                               "selectAdjustmentButton"};
constexpr int kSelectButtonLines[5] = {64, 65, 66, 67, 68};
// The widest change the balanced adjustment takes.
constexpr int32_t kMaxDelta = 127;

template <class T> RCPtr<T> Child(LControl& parent, const char* name)
{
    return RCPtr<T>(dynamic_cast<T*>(parent.FindChildByName(String(name)).Get()));
}

int32_t Wrap(int32_t value, int32_t count)
{
    const int32_t r = value % count;
    return r < 0 ? r + count : r;
}

bool IsThreeByte(const MidiMessage& message, uint8_t status)
{
    return message.GetCount() == 3 && (message.GetBytes()[0] & 0xF0) == status;
}

} // namespace

LRGBLEDCalibrationView::~LRGBLEDCalibrationView()
{
    mLEDControls.clear();
    mErrorLabel = nullptr;
    mAdjustmentLabel = nullptr;
    mBlueLabel = nullptr;
    mGreenLabel = nullptr;
    mRedLabel = nullptr;
    mBrightnessLabel = nullptr;
    for (RCPtr<LButton>& button : mSelectButtons)
        button = nullptr;
    mSaveButton = nullptr;
    mClearButton = nullptr;
    mClient = nullptr;
    mHandler = nullptr;
}

QFRESULT LRGBLEDCalibrationView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LRGBLEDCalibrationView>>(
        new LNotificationHandler<LRGBLEDCalibrationView>(this));
    if (!mHandler)
        ThrowNullPointer("Failed to create norification handler", kFile, 45);

    mClearButton = Child<LButton>(*this, "clearButton");
    mSaveButton = Child<LButton>(*this, "saveButton");
    for (int i = 0; i < 5; ++i)
        mSelectButtons[i] = Child<LButton>(*this, kSelectButtonNames[i]);
    // The display update skips a label the skin lacks: the page still works.
    mBrightnessLabel = Child<LLabel>(*this, "stateBrightnessLabel");
    mRedLabel = Child<LLabel>(*this, "stateRedLabel");
    mGreenLabel = Child<LLabel>(*this, "stateGreenLabel");
    mBlueLabel = Child<LLabel>(*this, "stateBlueLabel");
    mAdjustmentLabel = Child<LLabel>(*this, "stateAdjustmentLabel");
    mErrorLabel = Child<LLabel>(*this, "errorLabel");
    for (const char* name : {"stateBrightnessLabel", "stateRedLabel", "stateGreenLabel", "stateBlueLabel",
                             "stateAdjustmentLabel", "errorLabel"})
        if (!FindChildByName(String(name)))
            gDebugTracer.TraceLine(1, "RGB LED Calibration Page has no label \"%s\"", name);

    using Method = LNotificationHandler<LRGBLEDCalibrationView>::Method;
    const auto subscribe = [this](Method method, const RCPtr<LButton>& button, int line) {
        const QFRESULT subscribed = mHandler->Subscribe(method, RCPtr<LNotificationDistributor>(button.Get()),
                                                        InternNotificationName("NID_LEFT_CLICK"));
        if (subscribed < 0)
            ThrowFailedResult(subscribed, kFile, line);
    };
    for (int i = 0; i < 5; ++i)
        subscribe(&LRGBLEDCalibrationView::OnSelectParameter, mSelectButtons[i], kSelectButtonLines[i]);
    subscribe(&LRGBLEDCalibrationView::OnClear, mClearButton, 70);
    subscribe(&LRGBLEDCalibrationView::OnSave, mSaveButton, 71);
    const QFRESULT subscribed =
        mHandler->Subscribe(&LRGBLEDCalibrationView::OnUpdateUI,
                            RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                            InternNotificationName(kUpdateUI));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 73);

    mClient = LMidiClient::Create(0, 0, RCPtr<LMidiClientCallbackReceiver>(this));
    if (!mClient)
        ThrowNullPointer("Failed to create MIDI client", kFile, 76);
    AdjustContainedRefCount(+1);
    mHoldsBackReference = true;

    MidiPortProperties port;
    if (GetMidiPortProperties(0, 0, port) < 0)
        AssertionFailure(kFile, 80);
    mAddress = MidiDeviceAddress(port);

    const RGBLEDCalibrationConfiguration& configuration = RGBLEDCalibrationConfiguration::Get();
    mDecrementMessage = configuration.GetSecondEncoderPrefix();
    mIncrementMessage = configuration.GetFirstEncoderPrefix();
    for (const RGBLEDSelectionMapping& mapping : configuration.GetSelectionMappings()) {
        LEDID led;
        led.ledKey[0] = static_cast<uint8_t>(mapping.bank);
        led.ledKey[1] = static_cast<uint8_t>(mapping.led);
        led.buttonMessages = mapping.buttonMessages;
        led.controlPath = mapping.controlPath;
        mCalibrationLeds.push_back(led);
    }
    mAllOffMessages = configuration.GetAllOffMessages();
    mStoreBeforeBrightnessChange = configuration.GetStoreBeforeBrightnessChange();

    for (const LEDID& led : mCalibrationLeds) {
        const RCPtr<LControl> control = UIUtils::FindControlByPath(RCPtr<LControl>(this), led.controlPath);
        if (!control) {
            // The page is never built: nothing may keep it alive or call it.
            mHandler->Unsubscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                                  InternNotificationName(kUpdateUI));
            mClient->SetCallbackReceiver(nullptr);
            mHoldsBackReference = false;
            AdjustContainedRefCount(-1);
            ThrowNullPointer("Failed to find child control", kFile, 94);
        }
        mLEDControls.push_back(control);
    }

    mParameter = Brightness;
    mBrightnessIndex = 3;
    mAdjustment = 0;
    UpdateDisplay();
    return 0;
}

QFRESULT LRGBLEDCalibrationView::Uninitialize()
{
    if (mClient)
        mClient->SetCallbackReceiver(nullptr);
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    return LTestModuleView::Uninitialize();
}

ITestModule::TestResult LRGBLEDCalibrationView::GetTestResult()
{
    return Untested;
}

RGBLEDCalibrationEntries LRGBLEDCalibrationView::GetWorkingValues() const
{
    MutexLock lock(mMutex);
    return mWorkingValues;
}

std::vector<std::array<uint8_t, 2>> LRGBLEDCalibrationView::GetSelection() const
{
    MutexLock lock(mMutex);
    return mSelection;
}

void LRGBLEDCalibrationView::PauseAfterStore()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(kStorePauseMs));
}

void LRGBLEDCalibrationView::StartCalibration()
{
    mClient->SendMessage(CreateStartRGBLEDCalibrationMessage(mAddress, kBrightnessFactors[mBrightnessIndex]));
}

void LRGBLEDCalibrationView::SendSet(const RGBLEDCalibrationEntries& values)
{
    mClient->SendMessage(CreateSetRGBLEDCalibrationDataMessage(mAddress, values));
}

void LRGBLEDCalibrationView::Store(const RGBLEDCalibrationEntries& values)
{
    SendSet(values);
    mClient->SendMessage(CreateStoreRGBLEDCalibrationDataMessage(mAddress));
    PauseAfterStore();
}

void LRGBLEDCalibrationView::ReadCalibrationData()
{
    {
        MutexLock lock(mMutex);
        StartCalibration();
        mReplyEvent.Reset();
        mClient->SendMessage(CreateRequestRGBLEDCalibrationDataMessage(mAddress));
    }
    // Not under the mutex: the reply arrives through the MIDI handler.
    const bool replied = mReplyEvent.Wait(kReplyTimeoutMs) != kWaitTimeout;
    {
        MutexLock lock(mMutex);
        if (!replied) {
            mDataState = NoData;
            mErrorText = String("ERROR: Failed to read calibration data from device");
        } else {
            mStoredValues = mReply;
            mWorkingValues = mStoredValues;
            mNeutralValues = mStoredValues;
            for (RGBLEDCalibrationEntry& e : mNeutralValues)
                e.red = e.green = e.blue = 127;
            SendSet(mWorkingValues);
            mSelection.clear();
            mErrorText = String("");
            mDataState = Ready;
        }
    }
    UpdateDisplay();
}

void LRGBLEDCalibrationView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions) {
        const uint32_t was = conditions->previousConditions & kFocusBits;
        const uint32_t is = conditions->conditions & kFocusBits;
        if (is & ~was) {
            gDebugTracer.TraceLine(-1, "RGB LED Calibration Page activates");
            if (mClient->Open() < 0) {
                {
                    MutexLock lock(mMutex);
                    mDataState = NoData;
                    mErrorText = String("ERROR: Failed to open MIDI device");
                }
                UpdateDisplay();
            } else {
                ReadCalibrationData();
            }
        } else if (was & ~is) {
            gDebugTracer.TraceLine(-1, "RGB LED Calibration Page deactivates");
            {
                MutexLock lock(mMutex);
                if (mDataState != NoData)
                    Store(mStoredValues);
            }
            gDebugTracer.TraceLine(-1, "  Sending ALL LEDS OFF message");
            if (mAllOffMessages.GetCount() > 0)
                mClient->SendMessages(mAllOffMessages);
            mClient->Close();
        }
    }
    LTestModuleView::OnConditionsChanged(conditions);
}

RGBLEDCalibrationEntry* LRGBLEDCalibrationView::FindEntry(RGBLEDCalibrationEntries& values,
                                                          const std::array<uint8_t, 2>& key)
{
    for (RGBLEDCalibrationEntry& e : values)
        if (static_cast<uint8_t>(e.bank) == key[0] && static_cast<uint8_t>(e.led) == key[1])
            return &e;
    return nullptr;
}

void LRGBLEDCalibrationView::ApplyEncoderStep(int32_t step)
{
    switch (mParameter) {
    case Brightness:
        mBrightnessIndex = Wrap(mBrightnessIndex + step, 4);
        if (mStoreBeforeBrightnessChange)
            Store(mStoredValues);
        StartCalibration();
        SendSet(mWorkingValues);
        break;
    case Adjustment:
        mAdjustment = Wrap(mAdjustment + step, 2);
        break;
    case Red:
    case Green:
    case Blue: {
        if (mDataState == Ready && !mSelection.empty())
            mDataState = Editing;
        if (mDataState == Editing) {
            // A fast turn in simple mode would otherwise leave the range the
            // balance takes; it then moves by the widest change instead.
            const int32_t delta = std::clamp(step * (mAdjustment == 0 ? 10 : 1), -kMaxDelta, kMaxDelta);
            for (const std::array<uint8_t, 2>& key : mSelection) {
                RGBLEDCalibrationEntry* entry = FindEntry(mWorkingValues, key);
                if (!entry) {
                    AssertionFailure(kFile, 222);
                    continue;
                }
                int8_t levels[3] = {entry->red, entry->green, entry->blue};
                AdjustRGBLEDLevelBalanced(levels, mParameter - Red, delta);
                entry->red = levels[0];
                entry->green = levels[1];
                entry->blue = levels[2];
            }
        }
        SendSet(mWorkingValues);
        break;
    }
    default:
        break;
    }
}

void LRGBLEDCalibrationView::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    MutexLock lock(mMutex);
    RGBLEDCalibrationEntries parsed = mReply;
    if (ParseRGBLEDCalibrationData(mAddress, message, parsed) >= 0) {
        mReply = parsed;
        mReplyEvent.Signal();
        return;
    }

    bool handled = false;
    for (const LEDID& led : mCalibrationLeds) {
        bool pressed = false;
        for (int32_t i = 0; i < led.buttonMessages.GetCount() && !pressed; ++i)
            pressed = MidiMessageStartsWith(message, led.buttonMessages[i]);
        if (!pressed)
            continue;
        if (mDataState == Editing) {
            mSelection.clear();
            mDataState = Ready;
        }
        if (mDataState == Ready) {
            const std::array<uint8_t, 2> key = {led.ledKey[0], led.ledKey[1]};
            const auto it = std::find(mSelection.begin(), mSelection.end(), key);
            if (it != mSelection.end())
                mSelection.erase(it);
            else
                mSelection.push_back(key);
        }
        handled = true;
        break;
    }

    bool isStep = false;
    int32_t step = 0;
    const uint8_t* bytes = message.GetBytes();
    if (mDecrementMessage.GetCount() > 0 && MidiMessageStartsWith(message, mDecrementMessage) &&
        (IsThreeByte(message, 0x90) || (IsThreeByte(message, 0xB0) && bytes[2] > 63))) {
        isStep = true;
        step = IsThreeByte(message, 0x90) ? -1 : static_cast<int32_t>(bytes[2]) - 128;
    } else if (mIncrementMessage.GetCount() > 0 && MidiMessageStartsWith(message, mIncrementMessage) &&
               (IsThreeByte(message, 0x90) || (IsThreeByte(message, 0xB0) && bytes[2] <= 63))) {
        isStep = true;
        step = IsThreeByte(message, 0x90) ? 0 : bytes[2];
    }
    if (isStep) {
        ApplyEncoderStep(step);
        handled = true;
    }
    if (handled)
        LNotificationCenter::PostNotification(kUpdateUI, nullptr, GetDefaultNotificationCenter());
}

NotificationHandlerResultCode
LRGBLEDCalibrationView::OnSelectParameter(const RCPtr<LNotificationDistributor>& sender,
                                          const ConstRCPtr<LNotification>&)
{
    const LButton* button = dynamic_cast<const LButton*>(sender.Get());
    if (!button) {
        AssertionFailure(kFile, 265);
        return 1;
    }
    {
        MutexLock lock(mMutex);
        for (int i = 0; i < 5; ++i)
            if (mSelectButtons[i].Get() == button)
                mParameter = i;
    }
    UpdateDisplay();
    return 1;
}

void LRGBLEDCalibrationView::StoreAndReread(const RGBLEDCalibrationEntries& values)
{
    bool store = false;
    {
        MutexLock lock(mMutex);
        store = mDataState != NoData;
        if (store)
            mDataState = Storing;
    }
    if (store) {
        UpdateDisplay();
        MutexLock lock(mMutex);
        Store(values);
    }
    ReadCalibrationData();
}

NotificationHandlerResultCode LRGBLEDCalibrationView::OnClear(const RCPtr<LNotificationDistributor>&,
                                                              const ConstRCPtr<LNotification>&)
{
    StoreAndReread(mNeutralValues);
    return 1;
}

NotificationHandlerResultCode LRGBLEDCalibrationView::OnSave(const RCPtr<LNotificationDistributor>&,
                                                             const ConstRCPtr<LNotification>&)
{
    StoreAndReread(mWorkingValues);
    return 1;
}

NotificationHandlerResultCode LRGBLEDCalibrationView::OnUpdateUI(const RCPtr<LNotificationDistributor>&,
                                                                 const ConstRCPtr<LNotification>&)
{
    UpdateDisplay();
    return 1;
}

void LRGBLEDCalibrationView::ShowText(const RCPtr<LLabel>& label, const String& text)
{
    if (label)
        label->SetText(text);
}

void LRGBLEDCalibrationView::ShowLocalized(const RCPtr<LLabel>& label, const char* key)
{
    if (!label)
        return;
    const RCPtr<LStringTable> table = label->GetStringTable();
    String text;
    if (table && table->Lookup(key, text))
        label->SetText(text);
}

void LRGBLEDCalibrationView::UpdateDisplay()
{
    MutexLock lock(mMutex);
    for (int i = 0; i < 5; ++i)
        if (mSelectButtons[i])
            mSelectButtons[i]->SetChecked(i == mParameter);
    ShowLocalized(mBrightnessLabel, kBrightnessKeys[mBrightnessIndex]);
    ShowLocalized(mAdjustmentLabel, mAdjustment == 0 ? "LABEL_ADJUSTMENT_SIMPLE" : "LABEL_ADJUSTMENT_FINE");
    if (mSelection.empty()) {
        ShowText(mRedLabel, String("N/A"));
        ShowText(mGreenLabel, String("N/A"));
        ShowText(mBlueLabel, String("N/A"));
    } else {
        int red = 127, green = 127, blue = 127;
        if (const RGBLEDCalibrationEntry* entry = FindEntry(mWorkingValues, mSelection.front())) {
            red = entry->red;
            green = entry->green;
            blue = entry->blue;
        } else {
            AssertionFailure(kFile, 452);
        }
        char text[16];
        std::snprintf(text, sizeof text, "R: %d", red);
        ShowText(mRedLabel, String(text));
        std::snprintf(text, sizeof text, "G: %d", green);
        ShowText(mGreenLabel, String(text));
        std::snprintf(text, sizeof text, "B: %d", blue);
        ShowText(mBlueLabel, String(text));
    }
    for (size_t i = 0; i < mCalibrationLeds.size() && i < mLEDControls.size(); ++i) {
        const std::array<uint8_t, 2> key = {mCalibrationLeds[i].ledKey[0], mCalibrationLeds[i].ledKey[1]};
        const bool selected = std::find(mSelection.begin(), mSelection.end(), key) != mSelection.end();
        mLEDControls[i]->SelectLook(selected ? 1 : 0);
    }
    ShowText(mErrorLabel, mErrorText);
    if (mErrorLabel)
        mErrorLabel->SetVisible(mDataState == NoData);
}

void LRGBLEDCalibrationView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                 const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LRGBLEDCalibrationView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                             const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
