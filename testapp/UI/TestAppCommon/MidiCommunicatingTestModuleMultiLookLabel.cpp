/*
 * Checks that one hardware control sends its expected MIDI messages in order, and shows the
 * outcome as a look. Initialize loads the looks, steps and ignore lists, then creates the client,
 * which Activate opens. Messages pass from OnMidiMessage through the filtering in
 * ProcessMidiMessage to EvaluateMidiMessage, which moves the step and the state on. The state is
 * written through the main control, and the look follows when the value returns through SetValue.
 * Steps and ignore lists are shared between the delivery and GUI threads under mConfigMutex.
 */
#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"

#include "QFFramework/ControlBase/ControlDescriptor.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DriverCommon/MainControl.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/MidiProtocol.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace QF {

namespace {

constexpr const char* kFile = "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel";
constexpr uint32_t kEnabledWithAncestors = 0x400;
constexpr uint32_t kVisibleWithAncestors = 0x800;
// Far from every id of the tree and of the system parameters.
constexpr int32_t kUnboundParamID = -0x40000000;

// Returns false and leaves out untouched when the entry is missing, so the caller's default
// survives. An entry without a number still counts as found and gives 0.
bool Lookup(const RCPtr<LStringTable>& table, const char* name, int32_t& out)
{
    String text;
    if (!table || !table->Lookup(name, text))
        return false;
    out = std::atoi(text.GetCString()); // leading digits count, none give 0
    return true;
}

bool ContainsExactly(const Array<MidiMessage>& messages, const MidiMessage& message)
{
    for (int32_t i = 0; i < messages.GetCount(); ++i)
        if (messages[i].Equals(message))
            return true;
    return false;
}

} // namespace

LMidiCommunicatingTestModuleMultiLookLabel::LMidiCommunicatingTestModuleMultiLookLabel(
    const RCPtr<LControl>& parent, const String& name)
    : LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>(parent, name)
{
    // An unbound label must not take the tree's first id: the main control
    // would route that parameter to whichever unbound label it met first.
    IMidiCommunicatingTestModule::Init(nullptr, kUnboundParamID, 0);
}

LMidiCommunicatingTestModuleMultiLookLabel::~LMidiCommunicatingTestModuleMultiLookLabel()
{
    mMidiClient = nullptr;
    mMidiFilter = nullptr;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::Initialize()
{
    const QFRESULT result = LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 45);
        return result;
    }
    // Settings are read before the client exists, so no message can be judged against half-filled
    // lists.
    ReadCreateParams();
    ReadStringTable();
    mMidiClient = LMidiClient::CreateForPorts(GetMidiInputPortName(), GetMidiOutputPortName(),
                                              RCPtr<LMidiClientCallbackReceiver>(this));
    if (!mMidiClient)
        ThrowRuntimeError(
            BuildExceptionMessage("Runtime Error", "Null Pointer : Failed to create MIDI client", kFile, 147)
                .c_str());
    // The client's receiver is this label: a back reference, so that the
    // label and its client die together.
    AdjustContainedRefCount(+1);
    mHoldsBackReference = true;
    return result;
}

void LMidiCommunicatingTestModuleMultiLookLabel::ReadCreateParams()
{
    const RCPtr<LControlDescriptor>& descriptor = GetDescriptor();
    const RCPtr<LStringTable> params = descriptor ? descriptor->mCreateParamsRCPtr : nullptr;
    if (!params)
        return;
    Lookup(params, "ALL_LED_ON_LOOK", mAllLedOnLook);
    // Without an entry of its own the off look is the one before the on look: on 5 gives off 4, on
    // 1 gives off 0. On 0 falls back to 4, because -1 would make GetCycledLedLookCount report that
    // there are no LED looks.
    if (!Lookup(params, "ALL_LED_OFF_LOOK", mAllLedOffLook))
        mAllLedOffLook = mAllLedOnLook != 0 ? mAllLedOnLook - 1 : 4;
    int32_t start = 0, end = 0;
    const bool hasStart = Lookup(params, "CYCLED_LED_START_LOOK", start);
    const bool hasEnd = Lookup(params, "CYCLED_LED_END_LOOK", end);
    // The range counts only when both ends are given. With one end missing it shrinks to the on
    // look alone, which is a cycle of one look.
    if (hasStart && hasEnd) {
        mCycledLedStartLook = start;
        mCycledLedEndLook = end;
    } else {
        mCycledLedStartLook = mCycledLedEndLook = mAllLedOnLook;
    }
}

void LMidiCommunicatingTestModuleMultiLookLabel::ReadStringTable()
{
    const RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return;
    // The table keeps its keys in byte-wise order: "MIDIIN_10" before
    // "MIDIIN_2"; the suffix only orders.
    auto each = [&](const char* prefix, auto&& take) {
        const size_t length = std::strlen(prefix);
        int32_t n = 0;
        // The step number is the position among the matching keys, not the suffix: MIDIIN_1,
        // MIDIIN_10 and MIDIIN_2 become steps 0, 1 and 2. The comparison starts at the first
        // character, so "MIDIOUT_" does not pick up the "AUTO_MIDIOUT_" keys.
        for (const auto& [key, value] : table->GetStrings())
            if (key.compare(0, length, prefix) == 0)
                take(n++, MidiMessage(value));
    };
    each("MIDIOUT_", [&](int32_t n, const MidiMessage& m) { AddMidiOutMessage(n, m); });
    each("MIDIIN_", [&](int32_t n, const MidiMessage& m) { AddMidiInMessage(n, m); });
    // Taken only now because AddMidiOutMessage and AddMidiInMessage lock the same mutex
    // themselves; holding it earlier would lock it twice on one thread.
    MutexLock lock(mConfigMutex);
    each("AUTO_MIDIOUT_", [&](int32_t, const MidiMessage& m) { mAutoMidiOutMessages.Add(m); });
    each("MIDI_TEST_MESSAGE_IGNORE_SPECIFIC",
         [&](int32_t, const MidiMessage& m) { mIgnoredMessages.Add(m); });
    each("MIDI_TEST_MESSAGE_IGNORE_PREFIX", [&](int32_t, const MidiMessage& m) { mIgnoredPrefixes.Add(m); });
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::Uninitialize()
{
    // The client is closed and loses its receiver before the back reference is given up, so that
    // it no longer points at a label that may be going away.
    if (mMidiClient) {
        mMidiClient->Close();
        mMidiClient->SetCallbackReceiver(nullptr);
    }
    // The flag is set only after Initialize has added the reference and is cleared before the
    // count drops, so a failed Initialize or a repeated Uninitialize does not take away a
    // reference too many.
    if (mHoldsBackReference) {
        mHoldsBackReference = false;
        AdjustContainedRefCount(-1);
    }
    return LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::Uninitialize();
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::RemoveContainedReferences()
{
    return LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::RemoveContainedReferences();
}

void LMidiCommunicatingTestModuleMultiLookLabel::OnAttachedToRootWindow()
{
    // Covers a label that is already visible and enabled when it is attached; OnConditionsChanged
    // reacts only to bits that change.
    if (IsVisible(true) && IsEnabled(true))
        Activate();
    LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::OnAttachedToRootWindow();
}

void LMidiCommunicatingTestModuleMultiLookLabel::OnConditionsChanged(
    const RCPtr<LConditionsParam>& conditions)
{
    if (!conditions)
        return;
    const uint32_t before = conditions->previousConditions;
    const uint32_t now = conditions->conditions;
    const bool becameEnabled = (now & kEnabledWithAncestors) && !(before & kEnabledWithAncestors);
    const bool becameVisible = (now & kVisibleWithAncestors) && !(before & kVisibleWithAncestors);
    // Activation needs one bit to have just appeared and the other condition to hold. Going from 0
    // to 0xC00 sets both bits at once, and the else keeps that from activating twice.
    if (becameEnabled && IsVisible(true))
        Activate();
    else if (becameVisible && IsEnabled(true))
        Activate();
    const bool lostEnabled = (before & kEnabledWithAncestors) && !(now & kEnabledWithAncestors);
    const bool lostVisible = (before & kVisibleWithAncestors) && !(now & kVisibleWithAncestors);
    // Losing either bit is enough. Deactivate is an empty hook in this class, so hiding the label
    // does not close its client unless a derived class does so.
    if (lostEnabled || lostVisible)
        Deactivate();
}

// The state lives in the engine and is read anew each time. EvaluateMidiMessage calls this too, so
// it also runs on the MIDI delivery thread.
ITestModule::TestResult LMidiCommunicatingTestModuleMultiLookLabel::GetTestState()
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

// Does not touch the look: OnParamValueChanged selects it once the value comes back from the
// parameter tree.
void LMidiCommunicatingTestModuleMultiLookLabel::SetTestState(TestResult state)
{
    auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get());
    if (!main) {
        AssertionFailure(kFile, 377);
        return;
    }
    Variant value;
    value.SetInt8(static_cast<int8_t>(state));
    main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID(), Variant()), value);
}

void LMidiCommunicatingTestModuleMultiLookLabel::ResetTestResults()
{
    if (auto* main = dynamic_cast<LMainControl*>(GetTopLevelControl().Get())) {
        Variant value;
        value.SetInt8(Untested);
        main->OnValueChangedInternal(ParamDescriptor(GetFirstParamID(), Variant()), value);
    } else {
        AssertionFailure(kFile, 346);
    }
    // The step has to go back together with the state. A step left at 2 would have the first
    // message of the next run compared with the third step.
    SetCurrentStep(0);
    if (IsVisible(true))
        OpenMidi();
}

int32_t LMidiCommunicatingTestModuleMultiLookLabel::SetValue(const ParamDescriptor& descriptor,
                                                             const Variant& value, bool)
{
    OnParamValueChanged(descriptor, value);
    return 0;
}

void LMidiCommunicatingTestModuleMultiLookLabel::OnParamValueChanged(const ParamDescriptor& descriptor,
                                                                     const Variant& value)
{
    // Only the label's own parameter changes the look, while the announcement below goes out for
    // any descriptor.
    if (OwnsParam(descriptor))
        SelectLook(StatusToLook(static_cast<TestResult>(value.ToInt8())));
    PostTestResult(Variant());
}

// Messages added under the same step are alternatives: MatchesMidiInStep accepts any one of them.
// The step is created by its first message.
QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::AddMidiInMessage(int32_t step,
                                                                      const MidiMessage& message)
{
    MutexLock lock(mConfigMutex);
    mMidiInSteps[step].Add(message);
    return 0;
}

// Unlike the input side, the messages of one output step belong together: SendMidiOutStep sends
// them all in the order they were added.
QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::AddMidiOutMessage(int32_t step,
                                                                       const MidiMessage& message)
{
    MutexLock lock(mConfigMutex);
    mMidiOutSteps[step].Add(message);
    return 0;
}

void LMidiCommunicatingTestModuleMultiLookLabel::AddIgnorePrefix(const MidiMessage& prefix)
{
    MutexLock lock(mConfigMutex);
    mIgnoredPrefixes.Add(prefix);
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::GetMidiInMessages(int32_t step,
                                                                       Array<MidiMessage>& out) const
{
    MutexLock lock(mConfigMutex);
    const auto it = mMidiInSteps.find(step);
    if (it == mMidiInSteps.end())
        return QF_E_FAIL;
    out = it->second;
    return 0;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::GetMidiOutMessages(int32_t step,
                                                                        Array<MidiMessage>& out) const
{
    MutexLock lock(mConfigMutex);
    const auto it = mMidiOutSteps.find(step);
    if (it == mMidiOutSteps.end())
        return QF_E_FAIL;
    out = it->second;
    return 0;
}

// Counts the steps present, not the highest number. EvaluateMidiMessage compares this with a step
// that runs up from 0, so steps must be numbered without gaps: with only 0 and 2 the count is 2,
// and step 1 matches nothing.
int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetMidiInStepCount() const
{
    MutexLock lock(mConfigMutex);
    return static_cast<int32_t>(mMidiInSteps.size());
}

int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetMidiOutStepCount() const
{
    MutexLock lock(mConfigMutex);
    return static_cast<int32_t>(mMidiOutSteps.size());
}

bool LMidiCommunicatingTestModuleMultiLookLabel::MatchesMidiInStep(int32_t step,
                                                                   const MidiMessage& message) const
{
    MutexLock lock(mConfigMutex);
    const auto it = mMidiInSteps.find(step);
    if (it == mMidiInSteps.end())
        return false;
    // Besides an exact match, a message that IsEquivalentNoteOff accepts also fulfils the step, so
    // it need not agree byte for byte.
    for (int32_t i = 0; i < it->second.GetCount(); ++i)
        if (it->second[i].Equals(message) || IsEquivalentNoteOff(it->second[i], message))
            return true;
    return false;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::SetMidiFilter(const RCPtr<LIMidiFilter>& filter)
{
    // Kept even when there is no client and the call fails, because OpenMidi hands the stored
    // filter over each time it opens.
    mMidiFilter = filter;
    if (!mMidiClient)
        return QF_E_FAIL;
    mMidiClient->SetMidiFilter(filter);
    return 0;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::SetEnableMidiInput(bool enable)
{
    // Input passes two gates: this flag, checked in ProcessMidiMessage, and the client's capture
    // setting. OpenMidi sets only the second, so opening a visible label does not by itself start
    // the evaluation.
    mMidiInputEnabled = enable;
    gDebugTracer.TraceLine(-1, "LMidiCommunicatingTestModuleMultiLookLabel %s SetEnableMidiInput(%s)",
                           GetName().GetCString(), enable ? "true" : "false");
    if (!mMidiClient)
        return QF_E_FAIL;
    mMidiClient->SetCaptureEnabled(enable);
    return 0;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::SendMidiOutStep(int32_t step)
{
    Array<MidiMessage> messages;
    // The result can be ignored: a missing step leaves the list empty, and the next check handles
    // that like an empty step.
    GetMidiOutMessages(step, messages);
    if (messages.GetCount() == 0 || !mMidiClient)
        return QF_E_FAIL;
    QFRESULT result = 0;
    for (int32_t i = 0; i < messages.GetCount(); ++i) {
        result = mMidiClient->SendMessage(messages[i]);
        // Stops at the first failure; messages sent before it are not taken back.
        if (result < 0)
            return result;
    }
    return result;
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::OpenMidi()
{
    if (!mMidiClient)
        return QF_E_FAIL;
    // Filter and capture are set before opening, so they already apply to the first message that
    // arrives.
    mMidiClient->SetMidiFilter(mMidiFilter);
    mMidiClient->SetCaptureEnabled(IsVisible(true));
    return mMidiClient->Open();
}

QFRESULT LMidiCommunicatingTestModuleMultiLookLabel::CloseMidi()
{
    return mMidiClient ? mMidiClient->Close() : QF_E_FAIL;
}

int32_t LMidiCommunicatingTestModuleMultiLookLabel::GetCycledLedLookCount() const
{
    if (mAllLedOffLook < 0)
        return -1;
    if (mCycledLedEndLook < mCycledLedStartLook) {
        AssertionFailure(kFile, 244);
        return -1;
    }
    // Both ends belong to the range: looks 5 to 5 count as 1, looks 3 to 7 as 5.
    return mCycledLedEndLook - mCycledLedStartLook + 1;
}

void LMidiCommunicatingTestModuleMultiLookLabel::Activate()
{
    if (!mMidiClient)
        return;
    // The port is opened first because the automatic messages go out through the same client. They
    // are sent again on each activation.
    OpenMidi();
    Array<MidiMessage> automatic;
    {
        // The list is taken under the lock but sent without it, so that sending does not hold up
        // ProcessMidiMessage, which needs the mutex on the delivery thread.
        MutexLock lock(mConfigMutex);
        automatic = mAutoMidiOutMessages;
    }
    for (int32_t i = 0; i < automatic.GetCount(); ++i)
        mMidiClient->SendMessage(automatic[i]);
}

String LMidiCommunicatingTestModuleMultiLookLabel::GetMidiInputPortName() const
{
    // The QF:: is needed: inside the class the plain name finds this member, which takes no
    // arguments and hides the free function.
    return QF::GetMidiInputPortName(0, 0);
}

String LMidiCommunicatingTestModuleMultiLookLabel::GetMidiOutputPortName() const
{
    return QF::GetMidiOutputPortName(0, 0);
}

void LMidiCommunicatingTestModuleMultiLookLabel::OnMidiMessage(const MidiMessage& message, uint32_t)
{
    ProcessMidiMessage(message);
}

void LMidiCommunicatingTestModuleMultiLookLabel::ProcessMidiMessage(const MidiMessage& message)
{
    if (!mMidiInputEnabled)
        return;
    {
        // An ignored message neither advances the sequence nor fails it. The lock ends with this
        // block because EvaluateMidiMessage calls methods that lock the same mutex again.
        MutexLock lock(mConfigMutex);
        if (ContainsExactly(mIgnoredMessages, message))
            return;
        for (int32_t i = 0; i < mIgnoredPrefixes.GetCount(); ++i)
            if (MidiMessageStartsWith(message, mIgnoredPrefixes[i]))
                return;
    }
    EvaluateMidiMessage(message);
}

void LMidiCommunicatingTestModuleMultiLookLabel::EvaluateMidiMessage(const MidiMessage& message)
{
    const int32_t steps = GetMidiInStepCount();
    const TestResult state = GetTestState();
    // A verdict stands until ResetTestResults, so later messages cannot overturn it. With no steps
    // there is nothing to judge and the state stays as it is.
    if (state == Failed || state == Passed || steps == 0)
        return;
    // With three steps the first match turns Untested into Testing and moves to step 1, the second
    // moves to step 2, and the third reaches 3, which equals the count, so the state becomes
    // Passed. With a single step the first match passes at once.
    if (MatchesMidiInStep(GetCurrentStep(), message)) {
        if (GetTestState() == Untested)
            SetTestState(steps == 1 ? Passed : Testing);
        SetCurrentStep(GetCurrentStep() + 1);
        if (GetTestState() == Testing && GetCurrentStep() == steps)
            SetTestState(Passed);
    } else if (GetTestState() == Testing) {
        // Reached only once the sequence has begun; a wrong message while still Untested changes
        // nothing.
        SetTestState(Failed);
    }
}

} // namespace QF
