#pragma once

// The on-screen label of one hardware control of the control surface. It is
// a test module whose state is its own parameter in the parameter tree (the
// looks show it), it listens on the surface's MIDI port pair for the
// sequence of messages the control should send, and it sends the
// control's MIDI out steps (its LED off or on) when the page asks.

#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "Engine/TestAppCommon/MidiClient.h"
#include "Engine/TestAppCommon/TestModule.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabelTraits.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstdint>
#include <map>

namespace QF {

class LMidiCommunicatingTestModuleMultiLookLabel
    : public LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>,
      public ITestModule,
      public IMidiCommunicatingTestModule,
      public LMidiClientCallbackReceiver
{
public:
    // Owns no parameter until a page binds it into the module tree.
    LMidiCommunicatingTestModuleMultiLookLabel(const RCPtr<LControl>& parent, const String& name);
    ~LMidiCommunicatingTestModuleMultiLookLabel() override;

    QFRESULT Initialize() override;
    QFRESULT Uninitialize() override;
    void OnAttachedToRootWindow() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;
    QFRESULT RemoveContainedReferences() override;

    // Test module: the state is the label's parameter (5 without engine).
    TestResult GetTestResult() override { return GetTestState(); }
    virtual TestResult GetTestState();
    // Untested, back to step 0, and the client reopened when on show.
    void ResetTestResults() override;
    virtual void SetTestState(TestResult state);

    // Values of the label's parameter from the parameter tree.
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value, bool fromDevice) override;
    using LFixedTestStatusMultiLookLabel<GenericTestStatusLabelTag>::SetValue;
    virtual void OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value);

    // Configuration by the skin and the page.
    virtual QFRESULT AddMidiInMessage(int32_t step, const MidiMessage& message);
    virtual QFRESULT AddMidiOutMessage(int32_t step, const MidiMessage& message);
    virtual void AddIgnorePrefix(const MidiMessage& prefix);
    // 0x80000008 (list untouched) for a step that does not exist.
    virtual QFRESULT GetMidiInMessages(int32_t step, Array<MidiMessage>& out) const;
    virtual QFRESULT GetMidiOutMessages(int32_t step, Array<MidiMessage>& out) const;
    virtual int32_t GetMidiInStepCount() const;
    virtual int32_t GetMidiOutStepCount() const;
    virtual bool MatchesMidiInStep(int32_t step, const MidiMessage& message) const;
    // The remaining operations fail with 0x80000008 when the label has no
    // client (its initialisation failed).
    QFRESULT SetMidiFilter(const RCPtr<LIMidiFilter>& filter);
    virtual QFRESULT SetEnableMidiInput(bool enable);
    virtual bool IsMidiInputEnabled() const { return mMidiInputEnabled; }
    // 0x80000008 for a missing or empty step.
    QFRESULT SendMidiOutStep(int32_t step);
    virtual QFRESULT OpenMidi();
    virtual QFRESULT CloseMidi();

    virtual int32_t GetAllLedOnLook() const { return mAllLedOnLook; }
    virtual int32_t GetAllLedOffLook() const { return mAllLedOffLook; }
    virtual int32_t GetCycledLedStartLook() const { return mCycledLedStartLook; }
    virtual int32_t GetCycledLedEndLook() const { return mCycledLedEndLook; }
    // -1 without LED looks.
    virtual int32_t GetCycledLedLookCount() const;

    virtual void Activate();
    virtual void Deactivate() {}
    virtual String GetMidiInputPortName() const;
    virtual String GetMidiOutputPortName() const;
    virtual int32_t GetCurrentStep() const { return mCurrentStep; }
    virtual void SetCurrentStep(int32_t step) { mCurrentStep = step; }

    // From the client, on the MIDI delivery thread.
    void OnMidiMessage(const MidiMessage& message, uint32_t timeMs) override;
    virtual void ProcessMidiMessage(const MidiMessage& message);

    const RCPtr<LMidiClient>& GetMidiClient() const { return mMidiClient; }

protected:
    // The button-like evaluation: the next expected step, in order.
    virtual void EvaluateMidiMessage(const MidiMessage& message);
    bool OwnsParam(const ParamDescriptor& descriptor) const
    {
        return descriptor.ParamID == GetFirstParamID();
    }

private:
    void ReadCreateParams();
    void ReadStringTable();

    RCPtr<LMidiClient> mMidiClient;
    bool mHoldsBackReference = false;
    // Read on the delivery thread, written by the page on the GUI thread.
    mutable Mutex mConfigMutex;
    std::map<int32_t, Array<MidiMessage>> mMidiInSteps;
    std::map<int32_t, Array<MidiMessage>> mMidiOutSteps;
    Array<MidiMessage> mIgnoredMessages;
    Array<MidiMessage> mIgnoredPrefixes;
    Array<MidiMessage> mAutoMidiOutMessages;
    RCPtr<LIMidiFilter> mMidiFilter;
    std::atomic<int32_t> mCurrentStep{0};
    int32_t mAllLedOnLook = 5;
    int32_t mAllLedOffLook = 4;
    int32_t mCycledLedStartLook = 5;
    int32_t mCycledLedEndLook = 5;
    std::atomic<bool> mMidiInputEnabled{false};
};

} // namespace QF
