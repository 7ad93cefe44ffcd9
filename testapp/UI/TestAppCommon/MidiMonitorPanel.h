#pragma once

// Shows the MIDI messages that arrive on one input port, a line each with
// the time of day and the bytes in hex, newest last. The log itself is the
// panel's parameter in the parameter tree; the list box is rebuilt from it.

#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/ObjectBase/TaggableObject.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "QFFramework/Utilities/Storage/Variant.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdint>

namespace QF {

// A log entry: [[hour, minute, second], [bytes...]].
Variant MakeMidiMonitorEntry(int32_t hour, int32_t minute, int32_t second, const MidiMessage& message);
// The newest `maximum` of the old entries followed by the new ones, in
// arrival order; a negative maximum keeps nothing.
Variant MergeMidiMonitorLog(const Variant& log, const Variant* entries, uint32_t count, int32_t maximum);
// "09:41:07  : 903C7F"; anything but a two-element entry gives "".
String FormatMidiMonitorEntry(const Variant& entry);

class LMidiMonitorItemData : public LTaggableObject
{
public:
    LMidiMonitorItemData(int32_t paramID, int32_t index) : mParamID(paramID), mIndex(index) {}
    // The entry's text as the log now holds it.
    String ToString() const override;
    int32_t mParamID;
    int32_t mIndex;
};

class LMidiMonitorPanel : public LPanel, public LMidiClientCallbackReceiver, public IMidiMonitor
{
public:
    using LPanel::LPanel;
    ~LMidiMonitorPanel() override;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    void ProcessIdle() override;
    // Values of the log parameter from the parameter tree.
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LPanel::SetValue;

    virtual QFRESULT OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value,
                                         bool fromDevice);
    virtual QFRESULT SetInputDeviceName(const String& name);
    // 1 when already in that state.
    virtual QFRESULT SetListening(bool on);
    virtual void SetListenOnVisibility(bool on);
    virtual bool IsListenOnVisibility() const { return mListenOnVisibility; }
    virtual void SetMidiFilter(const RCPtr<LIMidiFilter>& filter);
    virtual void SetMaxNumOfMessages(int32_t maximum) { mMaxNumOfMessages = maximum; }
    // On the MIDI delivery thread: only queued for the next idle call.
    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;
    virtual void UpdateStatusLabel();

    bool IsListening() const { return mListening; }
    int32_t GetMaxNumOfMessages() const { return mMaxNumOfMessages; }
    int32_t GetPendingCount();
    const RCPtr<LMidiClient>& GetMidiClient() const { return mClient; }

private:
    QFRESULT StartListening();
    void StopListening();
    void ReadCreateParams();

    bool mListening = false;
    bool mClientOpen = false;
    bool mListenOnVisibility = false;
    int32_t mMaxNumOfMessages = 250;
    Mutex mPendingMutex;
    RCPtr<LMidiClient> mClient;
    Array<MidiMessage> mPending;
    RCPtr<LLabel> mStatusLabel;
    RCPtr<LListBox> mListBox;
    RCPtr<LIMidiFilter> mFilter;
    bool mHoldsBackReference = false;
    bool mIdleSubscribed = false;
};

// The direct child of that name as a monitor (null, with assertions, when
// missing or of another class).
RCPtr<LMidiMonitorPanel> FindMidiMonitorPanel(const RCPtr<LControl>& parent, const String& name);
RCPtr<IMidiMonitor> FindMidiMonitor(const RCPtr<LControl>& parent, const String& name);

} // namespace QF
