#pragma once

// A hardware-control label of the front-panel tests: a status label that is
// the test module of one control. Its result is its own status parameter;
// it listens on the control surface's port pair, walks the messages the
// control must send, and sends the messages of its output keys (its LED).
//
// Captured messages reach it on the MIDI delivery thread; it takes them
// over to the message thread, where every state change and look is made.

#include "MidiAndAudio/Midi/Juce/MidiFilter.h"
#include "RootModuleInterface.h"
#include "TestAppCommon/MidiClient.h"
#include "TestAppCommon/TestModule.h"
#include "TestAppCommon/TestStatusMultiLookLabelTraits.h"
#include "Utilities/Storage/MidiMessage.h"

#include <cstdint>
#include <map>

namespace QF {

class LMidiTestLabelInput;
class LStringTable;

class LMidiCommunicatingTestModuleMultiLookLabel
    : public LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>,
      public ITestModule,
      public IMidiCommunicatingTestModule
{
public:
    LMidiCommunicatingTestModuleMultiLookLabel(const RCPtr<LControl>& parent, const String& name);
    ~LMidiCommunicatingTestModuleMultiLookLabel() override;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    void OnAttachedToRootWindow() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;

    // The test module: the status parameter (5 without a root module engine).
    TestResult GetTestResult() override;
    void ResetTestResults() override;
    // The parameter model hands back the label's status.
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::SetValue;

    QFRESULT AddMidiIn(int32_t step, const MidiMessage& message);
    QFRESULT AddMidiOut(int32_t key, const MidiMessage& message);
    void AddIgnorePrefix(const MidiMessage& prefix);
    int32_t GetMidiInSteps() const { return static_cast<int32_t>(mMidiInSteps.size()); }
    // 0x80000008 (out untouched) for a step that does not exist.
    QFRESULT GetMidiIn(int32_t step, Array<MidiMessage>& out) const;
    QFRESULT GetMidiOut(int32_t key, Array<MidiMessage>& out) const;
    // Sends the key's messages in order; 0x80000008 for none, else the
    // first failure or the last result.
    QFRESULT SendMidiOut(int32_t key);
    void SetMidiFilter(const RCPtr<LIMidiFilter>& filter);
    void SetEnableMidiInput(bool enable);
    bool IsMidiInputEnabled() const { return mMidiInputEnabled; }
    int32_t GetCurrentStep() const { return mCurrentStep; }

    // 0x80000008 without a client (Initialize failed before making it).
    QFRESULT OpenMidi();
    QFRESULT CloseMidi();

protected:
    // One received message, on the message thread: dropped while input is
    // off or when it begins with an ignore prefix, else evaluated.
    void ProcessMidiMessage(const MidiMessage& message);
    // The button form: each step's message in turn; a wrong one while
    // testing fails the control.
    virtual void EvaluateMidiMessage(const MidiMessage& message);
    bool MatchesMidiInStep(int32_t step, const MidiMessage& message) const;
    void SetTestState(int8_t state);
    void SetCurrentStep(int32_t step) { mCurrentStep = step; }

private:
    // The skin's "MIDIOUT_", "MIDIIN_" and "MIDI_TEST_MESSAGE_IGNORE_PREFIX" entries.
    void ReadSkinMessages(const LStringTable& strings);
    void Detach();

    RCPtr<LMidiTestLabelInput> mInput;
    RCPtr<LMidiClient> mMidiClient;
    std::map<int32_t, Array<MidiMessage>> mMidiInSteps;
    std::map<int32_t, Array<MidiMessage>> mMidiOutSteps;
    Array<MidiMessage> mIgnoredPrefixes;
    RCPtr<LIMidiFilter> mMidiFilter;
    int32_t mCurrentStep = 0;
    bool mMidiInputEnabled = false;
    bool mSubscribedToInput = false;
};

} // namespace QF
