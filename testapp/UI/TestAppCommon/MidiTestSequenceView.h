#pragma once

// A front-panel test page (switches, pots, encoders, platter): every tested
// control is a label that is its own small test module. The page binds the
// labels to the device's table of controls, gives them one input filter
// made of everything they expect, lets them listen only while the page has
// the focus, and lights a control's LED (its output key 1) once it passed.
// The page is at the same time the page's generated test module T.

#include "QFFramework/Controls/Panel.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiFilter.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "UI/TestAppCommon/MidiMonitorPanel.h"
#include "UI/TestAppCommon/SwitchesTestDeviceSpecificInfo.h"
#include "UI/TestAppCommon/TestModuleView.h"
#include "UI/TestAppCommon/TestSequenceView.h"

namespace QF {

// The parts of the page that do not depend on its module type.
class LMidiTestSequenceViewBase : public LTestModuleView
{
public:
    LMidiTestSequenceViewBase(const RCPtr<LControl>& parent, const String& name);
    ~LMidiTestSequenceViewBase() override;

    QFRESULT Initialize() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& conditions) override;

    // Null when the page bound none.
    RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> GetFirstTestLabel() const;
    RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> GetTestLabel(int32_t index) const;
    int32_t GetTestLabelCount() const { return mLabels.GetCount(); }
    // The child "midiMonitor", null when the skin has none.
    RCPtr<LMidiMonitorPanel> GetMidiMonitorPanel() const;
    const RCPtr<LMidiFilterByDenyAllowPrefixLists>& GetMidiInputFilter() const { return mFilter; }

protected:
    void CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules) override;
    void OnSubModuleTestResult(const RCPtr<ITestModule>& module) override;
    // A label's new result: its LED shows it while the page is on screen.
    void OnTestModuleResult(const RCPtr<ITestModule>& module);
    // Allows only what begins like an expected message (each less its last
    // byte, so a three-byte message allows every value of its last byte).
    void BuildMidiInputFilter();

    virtual void FillBindings(MidiInputTestBindings& bindings) const = 0;
    virtual int32_t GetRequiredBindingCount() const = 0;
    virtual void PlaceModule() = 0;

private:
    RCPtrArray<LMidiCommunicatingTestModuleMultiLookLabel, 1u, 0u> mLabels;
    RCPtr<LMidiFilterByDenyAllowPrefixLists> mFilter;
};

template <class T> struct MidiTestTableOf;
template <> struct MidiTestTableOf<ISwitchesTest>
{
    static constexpr int32_t kCount = 40;
    static void Fill(MidiInputTestBindings& out) { FillSwitchesTestBindings(out); }
};
template <> struct MidiTestTableOf<IPotsTest>
{
    static constexpr int32_t kCount = 2;
    static void Fill(MidiInputTestBindings& out) { FillPotsTestBindings(out); }
};
template <> struct MidiTestTableOf<IEncodersTest>
{
    static constexpr int32_t kCount = 2;
    static void Fill(MidiInputTestBindings& out) { FillEncodersTestBindings(out); }
};
template <> struct MidiTestTableOf<IPlatterTest>
{
    static constexpr int32_t kCount = 2;
    static void Fill(MidiInputTestBindings& out) { FillPlatterTestBindings(out); }
};

template <class T> class LMidiTestSequenceView : public LMidiTestSequenceViewBase, public T
{
public:
    LMidiTestSequenceView(const RCPtr<LControl>& parent, const String& name)
        : LMidiTestSequenceViewBase(parent, name)
    {
    }

    // The page module owns no parameter of its own; its labels and monitor do.
    int32_t SetValue(const ParamDescriptor&, const Variant&, bool) override { return 0; }
    using LMidiTestSequenceViewBase::SetValue;
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override
    {
        return LMidiTestSequenceViewBase::ProcessKey(key);
    }

    RCPtr<IMidiCommunicatingTestModule> GetMidiCommunicatingTestModule(int32_t index) override
    {
        return RCPtr<IMidiCommunicatingTestModule>(GetTestLabel(index).Get());
    }
    RCPtr<IMidiMonitor> GetMidiMonitor() override { return RCPtr<IMidiMonitor>(GetMidiMonitorPanel().Get()); }

protected:
    void FillBindings(MidiInputTestBindings& bindings) const override { MidiTestTableOf<T>::Fill(bindings); }
    int32_t GetRequiredBindingCount() const override { return MidiTestTableOf<T>::kCount; }
    void PlaceModule() override
    {
        PlaceViewModule(*this, [](LParameterizedModule* m) { return dynamic_cast<T*>(m) != nullptr; });
    }
};

// The switches page keeps Tab among the page's own controls: a Tab goes up
// as Ctrl+Tab (to the page's parent), Ctrl+Tab and Enter stop here.
template <> QFRESULT LMidiTestSequenceView<ISwitchesTest>::ProcessKey(const RCPtr<LKeyParam>& key);

} // namespace QF
