/*
 * Runs a guided test in which the operator triggers a remote stop and then a remote start, and the
 * matching MIDI messages decide the verdict. Configure supplies the two messages, the filter and
 * the audio device; gaining focus opens the inputs and losing it closes them. OnMidiMessage turns
 * a match into a notification, and OnRemoteMessage moves mStep from Setup through WaitingForStop
 * and WaitingForStart to Completed. Results are written to the parameter tree through the main
 * control, with the combined one at offset 0, and SetValue shows incoming values on the labels.
 * Initialize has to run before Configure, or the MIDI client gets no filter.
 */
#include "UI/KB90Common/RemotePlayerControlTestView.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DriverCommon/MainControl.h"
#include "UI/KB90Common/BoardViewSupport.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/AudioManager.h"
#include "UI/TestAppCommon/MidiMonitorPanel.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace QF {

void RemotePlayerControlTestSettings::SetDefaults(const String& pattern, int32_t deviceType)
{
    // The text is the message's bytes in hex: 90 is note-on for channel 1, 33 is 3 x 16 + 3 = 51
    // and 7F is 127. The stop message differs in the note alone, 32 being 50.
    startMessage = MidiMessage(String("90337F"));
    stopMessage = MidiMessage(String("90327F"));
    audioEnabled = true;
    audioDeviceNamePattern = pattern;
    audioDeviceType = deviceType;
    sampleRate = 44100.0;
}

namespace {

constexpr const char* kFile = "UI/KB90Common/RemotePlayerControlTestView";
constexpr const char* kNID_REMOTE_MESSAGE = "NID_REMOTE_PLAYER_CONTROL_MESSAGE_RECEIVED";
// Offsets are added to the view's first parameter ID. Offset 0 is taken by the combined result, so
// the entries start at 1.
constexpr int32_t kStopOffset = 1;
constexpr int32_t kStartOffset = 2;
// Follows the stored results and is also the index of the "testing" text in kResultKeys.
constexpr int8_t kTesting = 3;
using MessagePayload = LWrapper<RemotePlaterControlMessageReceivedNotificationData, LRefCountedObject>;

// An empty message matches nothing, not even another empty one, so unset messages cannot trigger a
// step. All bytes have to agree, velocity included: 90 32 40 is not taken for 90 32 7F.
bool SameMessage(const MidiMessage& a, const MidiMessage& b)
{
    return a.GetCount() > 0 && a.GetCount() == b.GetCount() &&
           std::memcmp(a.GetBytes(), b.GetBytes(), static_cast<size_t>(a.GetCount())) == 0;
}

// Indexed by the step number in SetStep, so the order must follow the steps.
const char* const kStepKeys[] = {"LABEL_TEST_SETUP", "LABEL_TEST_REMOTE_STOP", "LABEL_TEST_REMOTE_START",
                                 "LABEL_TEST_COMPLETED"};
// Indexed by the result value in ShowEntryResult: 0 untested, 1 failed, 2 passed, 3 testing. A new
// value needs a text here and a wider range check there.
const char* const kResultKeys[] = {"TEST_UNTESTED_LABEL", "TEST_FAILED_LABEL", "TEST_PASSED_LABEL",
                                   "TEST_TESTING_LABEL"};

} // namespace

LRemotePlayerControlTestView::~LRemotePlayerControlTestView()
{
    mAudioClient = nullptr;
    mMidiClient = nullptr;
    mEntries.clear();
    mStartButton = nullptr;
    mInstructionsLabel = nullptr;
    mHandler = nullptr;
}

QFRESULT LRemotePlayerControlTestView::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    mHandler = RCPtr<LNotificationHandler<LRemotePlayerControlTestView>>(
        new LNotificationHandler<LRemotePlayerControlTestView>(this));
    if (!mHandler)
        ThrowNullPointer("Can not create notification handler", kFile, 60);
    mInstructionsLabel =
        RCPtr<LLabel>(dynamic_cast<LLabel*>(FindChildByName(String("instructionsLabel")).Get()));
    if (!mInstructionsLabel)
        ThrowNullPointer("Can not find testInstructionsLabel", kFile, 63);
    const struct
    {
        const char* name;
        int32_t offset;
        int line;
    } entries[] = {{"remoteStopTestStatusLabel", kStopOffset, 66},
                   {"remoteStartTestStatusLabel", kStartOffset, 69}};
    // A child that is missing or not a status label stops the set-up here, so later code can rely
    // on both entries being present.
    for (const auto& e : entries) {
        RCPtr<LTestStatusMultiLookLabel> label(
            dynamic_cast<LTestStatusMultiLookLabel*>(FindChildByName(String(e.name)).Get()));
        if (!label)
            ThrowNullPointer((std::string("Can not find ") + e.name).c_str(), kFile, e.line);
        mEntries.push_back({e.offset, label});
    }
    mStartButton = RCPtr<LButton>(dynamic_cast<LButton*>(FindChildByName(String("startTestButton")).Get()));
    if (!mStartButton)
        ThrowNullPointer("Can not find startTestButton", kFile, 72);
    QFRESULT subscribed = mHandler->Subscribe(&LRemotePlayerControlTestView::OnStartClicked,
                                              RCPtr<LNotificationDistributor>(mStartButton.Get()),
                                              InternNotificationName("NID_LEFT_CLICK"));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 75);
    // The default centre is shared, so this view can also receive messages posted by another view
    // of its kind; OnRemoteMessage sorts them out by receiver.
    subscribed = mHandler->Subscribe(&LRemotePlayerControlTestView::OnRemoteMessage,
                                     RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
                                     InternNotificationName(kNID_REMOTE_MESSAGE));
    if (subscribed < 0)
        ThrowFailedResult(subscribed, kFile, 77);
    for (const TestEntry& entry : mEntries)
        ShowEntryResult(entry.label, Untested);
    mMidiClient = LMidiClient::Create(0, 0, RCPtr<LMidiClientCallbackReceiver>(this));
    if (!mMidiClient)
        ThrowNullPointer("Failed to create LMidiClient instance", kFile, 82);
    // The client holds the view: that reference is counted as contained.
    AdjustContainedRefCount(+1);
    // Remembered so that Uninitialize takes the count back once, and not at all if set-up ended
    // before this point.
    mHoldsBackReference = true;
    // Comes after the lookups because it writes through mEntries and puts the first instruction on
    // the label.
    ResetTestResults();
    return result;
}

QFRESULT LRemotePlayerControlTestView::Uninitialize()
{
    // The inputs are closed before the callback receiver is cleared, and the contained count is
    // given back after that. The flag is cleared first, so a second call does not lower the count
    // again.
    StopListening();
    if (mMidiClient)
        mMidiClient->SetCallbackReceiver(nullptr);
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    // The base tear-down too, so that the sub-module subscriptions and
    // references go with the view.
    return LTestModuleView::Uninitialize();
}

void LRemotePlayerControlTestView::Configure(const RemotePlayerControlTestSettings& settings)
{
    mStartMessage = settings.startMessage;
    mStopMessage = settings.stopMessage;
    mAudioEnabled = settings.audioEnabled;
    // The lookup traces the pattern itself.
    LAudioDevice::AudioDeviceID pattern;
    pattern.mName = settings.audioDeviceNamePattern;
    pattern.mType = settings.audioDeviceType;
    // The pattern is resolved to a device name once, here. A new device or sample rate is used
    // from the next StartListening on, while new messages are compared at once.
    mAudioDeviceName = LAudioManager::FindDeviceName(pattern);
    mAudioDeviceType = settings.audioDeviceType;
    mSampleRate = settings.sampleRate;
    // One filter serves both the MIDI client and the monitor panel, so the operator sees the same
    // selection the test receives. It works on prefixes, which is why OnMidiMessage still compares
    // whole messages.
    const RCPtr<LMidiFilterByDenyAllowPrefixLists> filter = LMidiFilterByDenyAllowPrefixLists::Create();
    Array<MidiMessage> allowed;
    allowed.Add(mStopMessage);
    allowed.Add(mStartMessage);
    filter->SetAllowPrefixes(allowed);
    if (mMidiClient)
        mMidiClient->SetMidiFilter(RCPtr<LIMidiFilter>(filter.Get()));
    if (const RCPtr<LMidiMonitorPanel> monitor =
            FindMidiMonitorPanel(RCPtr<LControl>(this), String("midiMonitor")))
        monitor->SetMidiFilter(RCPtr<LIMidiFilter>(filter.Get()));
    ResetTestResults();
}

RCPtr<IMidiMonitor> LRemotePlayerControlTestView::GetMidiMonitor()
{
    return FindMidiMonitor(RCPtr<LControl>(this), String("midiMonitor"));
}

void LRemotePlayerControlTestView::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    const int change = FocusChange(conditions);
    // Positive means focus was gained and negative that it was lost; zero leaves the inputs alone,
    // so unrelated condition changes do not reopen them.
    if (change > 0) {
        gDebugTracer.TraceLine(-1, "Remote Player Control test starts listening to MIDI messages");
        StartListening();
    } else if (change < 0) {
        gDebugTracer.TraceLine(-1, "Remote Player Control test stops listening to MIDI messages");
        StopListening();
    }
    LTestModuleView::OnConditionsChanged(conditions);
}

void LRemotePlayerControlTestView::StartListening()
{
    // Closing first lets this be called twice in a row without leaving an earlier audio client
    // prepared.
    StopListening();
    if (mAudioEnabled) {
        LAudioDevice::AudioDeviceID id;
        id.mName = mAudioDeviceName;
        id.mType = mAudioDeviceType;
        mAudioClient = LAudioDeviceClient::Create(id);
        // Prepared only, never started: the board needs its card open for
        // the remote messages; a card that is missing fails harmlessly.
        if (mAudioClient && mAudioClient->PrepareStreaming(256, mSampleRate) < 0)
            gDebugTracer.TraceLine(-1, "Remote Player Control test could not prepare audio device \"%s\"",
                                   mAudioDeviceName.GetCString() ? mAudioDeviceName.GetCString() : "");
        // Blocks the caller for 400 ms before MIDI is opened, even when preparing the device
        // failed. Without audio there is no wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    if (mMidiClient)
        mMidiClient->Open();
}

void LRemotePlayerControlTestView::StopListening()
{
    // Works when nothing is open, as StartListening and Uninitialize both rely on. The audio
    // client is dropped and created anew next time, whereas the MIDI client is kept for the next
    // Open.
    if (mAudioClient) {
        mAudioClient->UnprepareStreaming();
        mAudioClient = nullptr;
    }
    if (mMidiClient)
        mMidiClient->Close();
}

// Neither the step nor the labels are touched here; the match is posted and OnRemoteMessage acts
// on it. Messages that match neither setting are dropped.
void LRemotePlayerControlTestView::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    const bool stop = SameMessage(message, mStopMessage);
    const bool start = SameMessage(message, mStartMessage);
    if (!stop && !start)
        return;
    RCPtr<MessagePayload> payload(new MessagePayload);
    payload->stopMessageMatched = stop;
    payload->startMessageMatched = start;
    payload->receiver = this;
    LNotificationCenter::PostNotification(kNID_REMOTE_MESSAGE, RCPtr<LRefCountedObject>(payload.Get()),
                                          GetDefaultNotificationCenter());
}

NotificationHandlerResultCode
LRemotePlayerControlTestView::OnStartClicked(const RCPtr<LNotificationDistributor>&,
                                             const ConstRCPtr<LNotification>&)
{
    // The reset has to come first: it sets the step back to Setup and both entries to untested,
    // which would undo the step and the "testing" mark set next.
    ResetTestResults();
    SetStep(WaitingForStop);
    return 1;
}

NotificationHandlerResultCode
LRemotePlayerControlTestView::OnRemoteMessage(const RCPtr<LNotificationDistributor>&,
                                              const ConstRCPtr<LNotification>& notification)
{
    auto* data =
        notification ? dynamic_cast<const MessagePayload*>(notification->GetPayload().Get()) : nullptr;
    if (!data) {
        AssertionFailure(kFile, 200);
        return 1;
    }
    // Returning 0 leaves the notification unhandled, so ReceiveNotification passes it on to the
    // base class.
    if (data->receiver != this)
        return 0;
    const bool stop = data->stopMessageMatched;
    const bool start = data->startMessageMatched;
    const auto failBoth = [this] {
        SendEntryValue(kStopOffset, Failed);
        SendEntryValue(kStartOffset, Failed);
        SetStep(Completed);
    };
    switch (mStep) {
    // A remote message before the operator has pressed start fails both entries, and the test
    // stays completed until it is reset or started again.
    case Setup:
        if (stop || start)
            failBoth();
        break;
    case WaitingForStop:
        // The expected order is stop, then start. A stop passes its entry and SetStep marks the
        // start entry as testing; a start arriving first fails both.
        if (stop) {
            SendEntryValue(kStopOffset, Passed);
            SetStep(WaitingForStart);
        } else if (start) {
            failBoth();
        }
        break;
    case WaitingForStart:
        // A second stop here also takes back the pass already given to the stop entry. For
        // example, stop, stop ends with both failed, and stop, start with both passed.
        if (stop) {
            SendEntryValue(kStartOffset, Failed);
            SendEntryValue(kStopOffset, Failed);
            SetStep(Completed);
        } else if (start) {
            SendEntryValue(kStartOffset, Passed);
            SetStep(Completed);
        }
        break;
    // Once completed, further messages are consumed without changing the verdict.
    default:
        break;
    }
    return 1;
}

void LRemotePlayerControlTestView::SetStep(int32_t step)
{
    mStep = step;
    if (step < Setup || step > Completed) {
        AssertionFailure(kFile, 240);
        return;
    }
    ShowLocalizedText(RCPtr<LControl>(mInstructionsLabel.Get()), *this, kStepKeys[step]);
    // The two waiting steps mark the entry they wait for as testing, which also renews the
    // combined result. Setup and Completed write nothing, so the results stay as their callers
    // left them.
    if (step == WaitingForStop)
        SendEntryValue(kStopOffset, kTesting);
    else if (step == WaitingForStart)
        SendEntryValue(kStartOffset, kTesting);
}

void LRemotePlayerControlTestView::WriteOffset(int32_t offset, int8_t value)
{
    // Without a main control as the top-level control there is no way into the parameter tree, so
    // the value is dropped after the assertion.
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main) {
        AssertionFailure(kFile, 255);
        return;
    }
    Variant v;
    v.SetInt8(value);
    main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID() + offset, Variant()), v);
}

int8_t LRemotePlayerControlTestView::ReadOffset(int32_t offset)
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    // A missing engine reads as untested, without an assertion; GetTestResult makes its own check
    // because it has to answer 5 in that case.
    if (!engine)
        return Untested;
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID() + offset, Variant()), value);
    return value.ToInt8();
}

void LRemotePlayerControlTestView::SendEntryValue(int32_t offset, int8_t value)
{
    // Checked up front so that a missing main control is reported once, not by each of the two
    // writes below.
    if (!dynamic_cast<LMainControl*>(GetTopLevelControl().Get())) {
        AssertionFailure(kFile, 255);
        return;
    }
    WriteOffset(offset, value);
    Array<TestResult> results;
    // Both entries are read back after the write so that the combined result can take in the new
    // value. Moving the reads above the write would combine the old one.
    results.Add(static_cast<TestResult>(ReadOffset(kStartOffset)));
    results.Add(static_cast<TestResult>(ReadOffset(kStopOffset)));
    TestResult combined = Untested;
    CombineTestResults(results, combined);
    WriteOffset(0, static_cast<int8_t>(combined));
}

void LRemotePlayerControlTestView::ShowEntryResult(const RCPtr<LTestStatusMultiLookLabel>& label,
                                                   int8_t value)
{
    if (!label)
        return;
    // The value indexes kResultKeys, so 4 or -1 would read outside the table. Such a value leaves
    // the label as it was.
    if (value < 0 || value > 3) {
        AssertionFailure(kFile, 290);
        return;
    }
    String result;
    // The result word comes from the view's string table and the format from the label's own. With
    // the format "Stop: %s", value 2 puts the passed text after "Stop: "; if no format is found,
    // the label's text becomes empty.
    if (const RCPtr<LStringTable> table = GetStringTable())
        table->Lookup(kResultKeys[value], result);
    String format;
    if (const RCPtr<LStringTable> table = label->GetStringTable())
        table->Lookup("LABEL", format);
    // Only a "%s" of the skin's format is honoured.
    std::string text = format.GetCString() ? format.GetCString() : "";
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, result.GetCString() ? result.GetCString() : "");
    label->SetStatus(static_cast<TestResult>(value));
    label->SetText(String(text.c_str()));
}

ITestModule::TestResult LRemotePlayerControlTestView::GetTestResult()
{
    if (!GetRootModuleEngine()) {
        AssertionFailure(kFile, 310);
        return static_cast<TestResult>(5);
    }
    return static_cast<TestResult>(ReadOffset(0));
}

void LRemotePlayerControlTestView::ResetTestResults()
{
    // Written directly and not through SendEntryValue, since with every entry untested there is
    // nothing to combine.
    WriteOffset(0, Untested);
    for (const TestEntry& entry : mEntries)
        WriteOffset(entry.offset, Untested);
    mStep = Setup;
    ShowLocalizedText(RCPtr<LControl>(mInstructionsLabel.Get()), *this, kStepKeys[Setup]);
}

int32_t LRemotePlayerControlTestView::SetValue(const ParamDescriptor& descriptor, const Variant& value, bool)
{
    // With a first parameter ID of 100, ID 101 gives offset 1 and updates the stop label. ID 100
    // gives offset 0, which matches no entry, but the result is still announced below.
    const int32_t offset = descriptor.ParamID - GetFirstParamID();
    for (const TestEntry& entry : mEntries)
        if (entry.offset == offset)
            ShowEntryResult(entry.label, value.ToInt8());
    PostTestResult(Variant());
    return 0;
}

void LRemotePlayerControlTestView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                                       const ConstRCPtr<LNotification>& notification)
{
    // The handler gets the first chance at a notification once the view is created. Its 0, as for
    // another view's message, lets the base class have it.
    if (IsCreated() && notification && mHandler && mHandler->Handle(source, notification) != 0)
        return;
    LTestModuleView::ReceiveNotification(source, notification);
}

QFRESULT LRemotePlayerControlTestView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                                   const char* name)
{
    if (mHandler)
        mHandler->Remove(distributor, InternNotificationName(name));
    return LTestModuleView::Unsubscribe(distributor, name);
}

} // namespace QF
