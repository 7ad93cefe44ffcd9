#include "TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

#include "ControlBase/StringTable.h"
#include "Debug/DebugTracer.h"
#include "DriverCommon/MainControl.h"
#include "Notification/NotificationCenter.h"
#include "ObjectBase/Assert.h"
#include "ObjectBase/Exception.h"
#include "TestAppCommon/MidiManager.h"
#include "TestAppCommon/RootModuleEngine.h"

#include <atomic>
#include <cstring>
#include <functional>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel";
// A captured message on its way from the delivery thread to its label.
constexpr const char* kNID_MIDI_TEST_LABEL_INPUT = "NID_MIDI_TEST_LABEL_INPUT";
// Far from every id of the tree and of the system parameters.
constexpr int32_t kUnboundParamID = -0x40000000;

bool SameBytes(const MidiMessage& a, const MidiMessage& b)
{
    return a.GetCount() == b.GetCount() &&
           (a.GetCount() == 0 ||
            std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetCount())) == 0);
}

bool StartsWith(const MidiMessage& message, const MidiMessage& prefix)
{
    return message.GetCount() >= prefix.GetCount() &&
           (prefix.GetCount() == 0 ||
            std::memcmp(message.GetData(), prefix.GetData(), static_cast<size_t>(prefix.GetCount())) == 0);
}

// A Note Off and a Note On of velocity 0 of the same channel and key.
bool IsEquivalentNoteOff(const MidiMessage& a, const MidiMessage& b)
{
    if (a.GetCount() != 3 || b.GetCount() != 3)
        return false;
    const uint8_t* x = a.GetBytes();
    const uint8_t* y = b.GetBytes();
    auto isOff = [](const uint8_t* m) {
        return (m[0] & 0xF0) == 0x80 || ((m[0] & 0xF0) == 0x90 && m[2] == 0);
    };
    return isOff(x) && isOff(y) && (x[0] & 0x0F) == (y[0] & 0x0F) && x[1] == y[1];
}
} // namespace

// The label's receiver of its MIDI client. It holds no reference to the
// label (the label holds the client, the client this), and it forwards to
// the message thread only while the label wants input.
class LMidiTestLabelInput : public LMidiClientCallbackReceiver
{
public:
    void OnMidiMessage(const MidiMessage& message, uint32_t) override
    {
        if (!mEnabled.load())
            return;
        RCPtr<Data> data(new Data);
        data->input = RCPtr<LMidiTestLabelInput>(this);
        data->message = message;
        if (const RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter())
            centre->Post(kNID_MIDI_TEST_LABEL_INPUT, RCPtr<LRefCountedObject>(data.Get()));
    }

    class Data : public virtual LRefCountedObject
    {
    public:
        RCPtr<LMidiTestLabelInput> input;
        MidiMessage message;
    };

    std::atomic<bool> mEnabled{false};
};

LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel(
    const RCPtr<LControl>& parent, const String& name)
    : LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>(parent, name)
{
    // Until a page binds it into the module tree the label owns no
    // parameter: the main control must not hand it the tree's first id.
    IMidiCommunicatingTestModule::Init(nullptr, kUnboundParamID, 0);
}

LMidiCommunicatingTestModuleMultiLookLabel::~LMidiCommunicatingTestModuleMultiLookLabel()
{
    Detach();
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::Initialize()
{
    const QFRESULT result = LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 45);
        return result;
    }
    if (const RCPtr<LStringTable> strings = GetStringTable())
        ReadSkinMessages(*strings);
    mInput = RCPtr<LMidiTestLabelInput>(new LMidiTestLabelInput);
    mMidiClient = LMidiClient::CreateForPorts(GetMidiInputPortName(0, 0), GetMidiOutputPortName(0, 0),
                                              RCPtr<LMidiClientCallbackReceiver>(mInput.Get()));
    if (!mMidiClient)
        ThrowRuntimeError(
            BuildExceptionMessage("Runtime Error", "Null Pointer : Failed to create MIDI client", kFile, 147)
                .c_str());
    if (const RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter())
        mSubscribedToInput =
            Subscribe(RCPtr<LNotificationDistributor>(centre.Get()), kNID_MIDI_TEST_LABEL_INPUT) != nullptr;
    return result;
}

void LMidiCommunicatingTestModuleMultiLookLabel::ReadSkinMessages(const LStringTable& strings)
{
    // The n-th key of a prefix, in byte-wise key order, is step n: the
    // suffix only orders ("MIDIIN_10" comes before "MIDIIN_2").
    auto each = [&](const char* prefix, const std::function<void(int32_t, const MidiMessage&)>& take) {
        const size_t length = std::strlen(prefix);
        int32_t n = 0;
        for (const auto& [key, text] : strings.GetStrings())
            if (key.compare(0, length, prefix) == 0)
                take(n++, MidiMessage(text));
    };
    each("MIDIOUT_", [&](int32_t n, const MidiMessage& m) { AddMidiOut(n, m); });
    each("MIDIIN_", [&](int32_t n, const MidiMessage& m) { AddMidiIn(n, m); });
    each("MIDI_TEST_MESSAGE_IGNORE_PREFIX", [&](int32_t, const MidiMessage& m) { AddIgnorePrefix(m); });
}

void LMidiCommunicatingTestModuleMultiLookLabel::Detach()
{
    if (mInput)
        mInput->mEnabled = false;
    if (mMidiClient)
        mMidiClient->Close();
    mMidiClient = nullptr;
    mInput = nullptr;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::Uninitialize()
{
    Detach();
    return LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::Uninitialize();
}

void LMidiCommunicatingTestModuleMultiLookLabel::OnAttachedToRootWindow()
{
    if (IsVisible(true) && IsEnabled(true))
        OpenMidi();
    LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::OnAttachedToRootWindow();
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::OpenMidi()
{
    if (!mMidiClient)
        return QF_E_FAIL;
    mMidiClient->SetMidiFilter(mMidiFilter);
    return mMidiClient->Open();
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::CloseMidi()
{
    if (!mMidiClient)
        return QF_E_FAIL;
    return mMidiClient->Close();
}

void LMidiCommunicatingTestModuleMultiLookLabel::ReceiveNotification(
    const RCPtr<LNotificationDistributor>& source, const ConstRCPtr<LNotification>& notification)
{
    if (notification && std::strcmp(notification->GetName(), kNID_MIDI_TEST_LABEL_INPUT) == 0) {
        const auto* data = dynamic_cast<const LMidiTestLabelInput::Data*>(notification->GetPayload().Get());
        if (data && mInput && data->input == mInput)
            ProcessMidiMessage(data->message);
        return;
    }
    LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::ReceiveNotification(source, notification);
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::AddMidiIn(int32_t step, const MidiMessage& message)
{
    mMidiInSteps[step].Add(message);
    return 0;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::AddMidiOut(int32_t key, const MidiMessage& message)
{
    mMidiOutSteps[key].Add(message);
    return 0;
}

void LMidiCommunicatingTestModuleMultiLookLabel::AddIgnorePrefix(const MidiMessage& prefix)
{
    mIgnoredPrefixes.Add(prefix);
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::GetMidiIn(int32_t step, Array<MidiMessage>& out) const
{
    const auto it = mMidiInSteps.find(step);
    if (it == mMidiInSteps.end())
        return QF_E_FAIL;
    out = it->second;
    return 0;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::GetMidiOut(int32_t key, Array<MidiMessage>& out) const
{
    const auto it = mMidiOutSteps.find(key);
    if (it == mMidiOutSteps.end())
        return QF_E_FAIL;
    out = it->second;
    return 0;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::SendMidiOut(int32_t key)
{
    Array<MidiMessage> messages;
    if (GetMidiOut(key, messages) < 0 || messages.GetCount() == 0 || !mMidiClient)
        return QF_E_FAIL;
    // A page shown before its port was there opens it now.
    if (!mMidiClient->IsOutputOpen())
        OpenMidi();
    QFRESULT result = 0;
    for (int32_t i = 0; i < messages.GetCount(); ++i) {
        result = mMidiClient->SendMessage(messages[i]);
        if (result < 0)
            return result;
    }
    return result;
}

void LMidiCommunicatingTestModuleMultiLookLabel::SetMidiFilter(const RCPtr<LIMidiFilter>& filter)
{
    mMidiFilter = filter;
    if (mMidiClient)
        mMidiClient->SetMidiFilter(filter);
}

void LMidiCommunicatingTestModuleMultiLookLabel::SetEnableMidiInput(bool enable)
{
    mMidiInputEnabled = enable;
    gDebugTracer.TraceLine(-1, "LMidiCommunicatingTestModuleMultiLookLabel %s SetEnableMidiInput(%s)",
                           GetName().GetCString(), enable ? "true" : "false");
    if (mInput)
        mInput->mEnabled = enable;
    if (enable && mMidiClient && !mMidiClient->IsInputOpen())
        OpenMidi();
}

void LMidiCommunicatingTestModuleMultiLookLabel::ProcessMidiMessage(const MidiMessage& message)
{
    if (!mMidiInputEnabled)
        return;
    for (int32_t i = 0; i < mIgnoredPrefixes.GetCount(); ++i)
        if (StartsWith(message, mIgnoredPrefixes[i]))
            return;
    EvaluateMidiMessage(message);
}

bool LMidiCommunicatingTestModuleMultiLookLabel::MatchesMidiInStep(int32_t step,
                                                                   const MidiMessage& message) const
{
    const auto it = mMidiInSteps.find(step);
    if (it == mMidiInSteps.end())
        return false;
    for (int32_t i = 0; i < it->second.GetCount(); ++i)
        if (SameBytes(it->second[i], message) || IsEquivalentNoteOff(it->second[i], message))
            return true;
    return false;
}

void LMidiCommunicatingTestModuleMultiLookLabel::EvaluateMidiMessage(const MidiMessage& message)
{
    const int32_t steps = GetMidiInSteps();
    TestResult state = GetTestResult();
    if (state == Failed || state == Passed || steps == 0)
        return;
    if (MatchesMidiInStep(mCurrentStep, message)) {
        if (state == Untested) {
            state = steps == 1 ? Passed : Testing;
            SetTestState(static_cast<int8_t>(state));
        }
        SetCurrentStep(mCurrentStep + 1);
        // The written state comes back through the parameter model later;
        // until then the state just written is the one that holds.
        if (state == Testing && mCurrentStep == steps)
            SetTestState(Passed);
    } else if (state == Testing) {
        SetTestState(Failed);
    }
}

ITestModule::TestResult LMidiCommunicatingTestModuleMultiLookLabel::GetTestResult()
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine) {
        AssertionFailure(kFile, 333);
        return static_cast<TestResult>(5);
    }
    Variant value;
    engine->GetDeviceParamValue(ParamDescriptor(GetFirstParamID(), Variant()), value);
    return static_cast<TestResult>(value.ToInt8());
}

void LMidiCommunicatingTestModuleMultiLookLabel::SetTestState(int8_t state)
{
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main) {
        AssertionFailure(kFile, 377);
        return;
    }
    Variant value;
    value.SetInt8(state);
    main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID(), Variant()), value);
}

void LMidiCommunicatingTestModuleMultiLookLabel::ResetTestResults()
{
    if (dynamic_cast<LMainControl*>(GetTopLevelControl().Get()))
        SetTestState(Untested);
    else
        AssertionFailure(kFile, 346);
    SetCurrentStep(0);
}

int32_t LMidiCommunicatingTestModuleMultiLookLabel::SetValue(const ParamDescriptor& descriptor,
                                                             const Variant& value, bool)
{
    if (descriptor.ParamID == GetFirstParamID())
        SetStatus(static_cast<TestResult>(value.ToInt8()));
    PostTestResult(Variant());
    return 0;
}

} // namespace QF
