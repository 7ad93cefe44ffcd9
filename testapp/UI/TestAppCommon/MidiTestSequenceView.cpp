/*
 * Ties a page's test labels to a table of expected MIDI messages and to the page's focus.
 * CollectSubModules finds the labels, loads them with their messages and fills mLabels, which the
 * other methods rely on; the input filter is then built from what the labels hold. Initialize
 * leaves their input off, and OnConditionsChanged turns it on and off together with the monitor.
 * Test results decide which output step a label sends: 0 while untested, 1 once passed.
 */
#include "UI/TestAppCommon/MidiTestSequenceView.h"

#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/System/KeyCode.h"
#include "UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "UI/TestAppCommon/UIUtils.h"

#include <vector>

namespace QF {

namespace {
constexpr const char* kFile = "UI/TestAppCommon/MidiTestModuleView";
constexpr uint32_t kFocusBits = kCondHasFocus | kCondContainsFocus;
constexpr int kVKeyReturn = 13;
} // namespace

LMidiTestSequenceViewBase::LMidiTestSequenceViewBase(const RCPtr<LControl>& parent, const String& name)
    : LTestModuleView(parent, name), mFilter(LMidiFilterByDenyAllowPrefixLists::Create())
{
}

LMidiTestSequenceViewBase::~LMidiTestSequenceViewBase()
{
    mFilter = nullptr;
    mLabels.RemoveAll();
}

QFRESULT LMidiTestSequenceViewBase::Initialize()
{
    const QFRESULT result = LTestModuleView::Initialize();
    if (result < 0)
        return result;
    // The labels are bound now: the module tree can number them.
    PlaceModule();
    // Input stays off until OnConditionsChanged sees the page gain the focus.
    for (int32_t i = 0; i < mLabels.GetCount(); ++i)
        mLabels.GetData()[i]->SetEnableMidiInput(false);
    return result;
}

// Both lists are cleared first, so a repeated call rebuilds them instead of adding duplicates.
// They are filled side by side in table order, without the bindings whose label was not found.
void LMidiTestSequenceViewBase::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    modules.RemoveAll();
    mLabels.RemoveAll();
    MidiInputTestBindings bindings;
    FillBindings(bindings);
    const RCPtr<LControl> self(this);
    for (int32_t b = 0; b < bindings.GetCount(); ++b) {
        const MidiInputTestBinding& binding = bindings[b];
        const RCPtr<LControl> control = UIUtils::FindChildControl(self, binding.controlPath);
        RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> label(
            dynamic_cast<LMidiCommunicatingTestModuleMultiLookLabel*>(control.Get()));
        // Catches a path that leads nowhere as well as a control of another class, because the
        // cast gives null for both.
        if (!label) {
            AssertionFailure(kFile, 132);
            continue;
        }
        modules.Add(RCPtr<ITestModule>(label.Get()));
        mLabels.Add(label);
        // The outer index is the test step and the inner one runs over the messages that belong to
        // that step.
        for (int32_t step = 0; step < binding.midiIn.GetCount(); ++step)
            for (int32_t m = 0; m < binding.midiIn[step].GetCount(); ++m)
                label->AddMidiInMessage(step, binding.midiIn[step][m]);
        for (int32_t i = 0; i < binding.ignorePrefixes.GetCount(); ++i)
            label->AddIgnorePrefix(binding.ignorePrefixes[i]);
        for (int32_t i = 0; i < binding.midiOut0.GetCount(); ++i)
            label->AddMidiOutMessage(0, binding.midiOut0[i]);
        for (int32_t i = 0; i < binding.midiOut1.GetCount(); ++i)
            label->AddMidiOutMessage(1, binding.midiOut1[i]);
        if (auto* encoder = dynamic_cast<LEncoderTestMultiLookLabel*>(label.Get())) {
            encoder->SetStepCount(binding.encoderStepCount);
            encoder->SetEncoding(binding.encoderValueEncoding);
        }
    }
    // Reads the messages back from the labels, so it has to follow the loop that adds them.
    BuildMidiInputFilter();
    // A skipped binding shows up here: if one of the 40 switches is not found, 39 modules are
    // compared with 40.
    if (modules.GetCount() != GetRequiredBindingCount())
        AssertionFailure(kFile, 173);
}

// The expected message 90 3C 7F gives the prefix 90 3C, so 90 3C 00 gets through as well. Messages
// that differ just in their last byte add the same prefix more than once. The lists are replaced
// inside the existing mFilter object, so labels that already hold the filter need not be given it
// again.
void LMidiTestSequenceViewBase::BuildMidiInputFilter()
{
    Array<MidiMessage> allow;
    Array<MidiMessage> expected;
    for (int32_t l = 0; l < mLabels.GetCount(); ++l) {
        const RCPtr<LMidiCommunicatingTestModuleMultiLookLabel>& label = mLabels.GetData()[l];
        for (int32_t step = 0; step < label->GetMidiInStepCount(); ++step) {
            if (label->GetMidiInMessages(step, expected) < 0)
                continue;
            for (int32_t m = 0; m < expected.GetCount(); ++m) {
                MidiMessage prefix = expected[m];
                // A one-byte message leaves an empty prefix, which allows all.
                if (prefix.GetCount() > 0)
                    prefix.SetCount(prefix.GetCount() - 1);
                allow.Add(prefix);
            }
        }
    }
    mFilter->SetDenyPrefixes(Array<MidiMessage>());
    mFilter->SetAllowPrefixes(allow);
}

void LMidiTestSequenceViewBase::OnConditionsChanged(const RCPtr<LConditionsParam>& conditions)
{
    if (conditions) {
        const uint32_t previous = conditions->previousConditions & kFocusBits;
        const uint32_t now = conditions->conditions & kFocusBits;
        const RCPtr<LMidiMonitorPanel> monitor = GetMidiMonitorPanel();
        // Gained bits are tested before lost ones. When the focus moves from the page itself to a
        // child, one bit goes as the other comes, and the page is activated again rather than shut
        // off.
        if (now & ~previous) {
            // Restores the outputs that were reset when the focus left. A result other than Passed
            // or Untested sends nothing.
            for (int32_t i = 0; i < mLabels.GetCount(); ++i) {
                LMidiCommunicatingTestModuleMultiLookLabel* label = mLabels.GetData()[i].Get();
                const TestResult result = label->GetTestResult();
                if (result == Passed)
                    label->SendMidiOutStep(1);
                else if (result == Untested)
                    label->SendMidiOutStep(0);
            }
            for (int32_t i = 0; i < mLabels.GetCount(); ++i) {
                // The filter is set before input is enabled, so that no message reaches a label
                // unfiltered.
                mLabels.GetData()[i]->SetMidiFilter(RCPtr<LIMidiFilter>(mFilter.Get()));
                mLabels.GetData()[i]->SetEnableMidiInput(true);
            }
            if (monitor)
                monitor->SetListening(true);
        } else if (previous & ~now) {
            for (int32_t i = 0; i < mLabels.GetCount(); ++i) {
                // Sent for passed labels too. Their results are not touched, so the next gain of
                // focus sends step 1 again.
                mLabels.GetData()[i]->SendMidiOutStep(0);
                mLabels.GetData()[i]->SetEnableMidiInput(false);
            }
            if (monitor)
                monitor->SetListening(false);
        }
    }
    LTestModuleView::OnConditionsChanged(conditions);
}

void LMidiTestSequenceViewBase::OnSubModuleTestResult(const RCPtr<ITestModule>& module)
{
    OnTestModuleResult(module);
}

void LMidiTestSequenceViewBase::OnTestModuleResult(const RCPtr<ITestModule>& module)
{
    for (int32_t i = 0; i < mLabels.GetCount(); ++i) {
        LMidiCommunicatingTestModuleMultiLookLabel* label = mLabels.GetData()[i].Get();
        // The label is converted to its ITestModule base before comparing, because with several
        // base classes that part can lie at another address than the object itself.
        if (static_cast<ITestModule*>(label) != module.Get())
            continue;
        // Nothing is sent for a hidden page; the result stays in the label, and
        // OnConditionsChanged sends the matching step when the page gains the focus.
        if (!IsVisible(true))
            return;
        const TestResult result = label->GetTestResult();
        if (result == Passed)
            label->SendMidiOutStep(1);
        else if (result == Untested)
            label->SendMidiOutStep(0);
        return;
    }
}

RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> LMidiTestSequenceViewBase::GetFirstTestLabel() const
{
    return GetTestLabel(0);
}

// The index counts the labels that were found, not the table rows: if row 3 was skipped, index 3
// is the label of row 4. An index out of range gives null.
RCPtr<LMidiCommunicatingTestModuleMultiLookLabel> LMidiTestSequenceViewBase::GetTestLabel(int32_t index) const
{
    if (index < 0 || index >= mLabels.GetCount())
        return nullptr;
    return mLabels.GetData()[index];
}

// A direct child is preferred; failing that, the first descendant of that name is taken, so the
// monitor may sit inside a nested panel. A control of another class gives null without an
// assertion.
RCPtr<LMidiMonitorPanel> LMidiTestSequenceViewBase::GetMidiMonitorPanel() const
{
    const String name("midiMonitor");
    RCPtr<LControl> control = FindChildByName(name);
    if (!control) {
        std::vector<RCPtr<LControl>> found;
        FindDescendantsByName(name, found);
        if (!found.empty())
            control = found.front();
    }
    return RCPtr<LMidiMonitorPanel>(dynamic_cast<LMidiMonitorPanel*>(control.Get()));
}

// Ctrl+Tab is tested before Tab is rewritten, so one typed by the user ends here while one made
// from Tab goes on to the base class.
template <> QFRESULT LMidiTestSequenceView<ISwitchesTest>::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return LMidiTestSequenceViewBase::ProcessKey(key);
    const KeyCode ctrlTab = KeyCode::FromVirtualKey(kVKeyTab, kModifierCtrl);
    if (key->key == ctrlTab) {
        gDebugTracer.TraceLine(-1, "LMidiTestSequenceView<ISwitchesTest>::ProcessKey handled Ctrl+Tab");
        return 0;
    }
    if (key->key == KeyCode::FromVirtualKey(kVKeyReturn, 0)) {
        gDebugTracer.TraceLine(-1, "LMidiTestSequenceView<ISwitchesTest>::ProcessKey handled Enter");
        return 0;
    }
    if (key->key == KeyCode::FromVirtualKey(kVKeyTab, 0)) {
        // Changes the caller's key object in place, so whoever handles it after this sees
        // Ctrl+Tab.
        key->key = ctrlTab;
        gDebugTracer.TraceLine(-1, "LMidiTestSequenceView<ISwitchesTest>::ProcessKey handled Tab");
    }
    return LMidiTestSequenceViewBase::ProcessKey(key);
}

} // namespace QF
