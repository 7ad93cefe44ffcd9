/*
 * Runs the device's test screen: it finds the three test groups by page name, combines their
 * results into one verdict and passes reset gestures on to the selected test page. Attaching to
 * the root window prepares the MIDI monitors and the remote control test, then subscribes to idle
 * calls, which send two start-up key strokes. Each reported test result recomputes the verdict
 * without the serial test, and that verdict decides whether the serial test is ready to scan. The
 * progress of the start-up keys is shared by all device views of the process.
 */
#include "UI/DeviceView.h"

#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DeviceTestsView.h"
#include "UI/KB90Common/RemotePlayerControlTestSettings.h"
#include "UI/KB90Common/RemotePlayerControlTestView.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "UI/SystemTestsView.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "UI/TestAppCommon/MidiMonitorPanel.h"
#include "UI/TestAppCommon/SerialTestView.h"
#include "UI/UITestsView.h"

namespace QF {

namespace {

constexpr const char* kFile = "UI/DeviceView";
// Return (virtual key 13) as a virtual-key stroke.
constexpr int32_t kStartupKey = 0x200D0000;
// Compared before the count is raised: the first stroke goes out on the idle call that sees 0, the
// second on the one that sees 10, which is the eleventh call.
constexpr uint32_t kSecondStartupKeyTick = 10;

// Process-wide: only the first device view sends the start-up keys.
uint32_t gStartupKeyTicks = 0;
bool gStartupKeysDone = false;

// Goes by the interfaces a page implements, so a null page gives false. The remote control test
// also has a MIDI monitor but is not listed, so it is reset like the other pages.
bool IsMidiSequenceTest(LControl* page)
{
    return dynamic_cast<ISwitchesTest*>(page) || dynamic_cast<IEncodersTest*>(page) ||
           dynamic_cast<IPotsTest*>(page) || dynamic_cast<IPlatterTest*>(page);
}

// The board's sound card as ALSA lists it: the raw hardware device of its
// class 6, held prepared while the remote test listens.
constexpr const char* kRemoteTestAudioDevicePattern = "QM21.*Direct hardware device without any conversions";
constexpr int32_t kRemoteTestAudioDeviceType = 6;

void ConfigureMidiMonitor(const RCPtr<IMidiMonitor>& monitor, const String& port)
{
    // A null monitor, or one that is not this panel class, fails the cast and is left as it is.
    auto* panel = dynamic_cast<LMidiMonitorPanel*>(monitor.Get());
    if (!panel)
        return;
    panel->SetInputDeviceName(port);
    panel->SetListenOnVisibility(true);
    panel->SetMaxNumOfMessages(16);
}

} // namespace

void LDeviceView::RestartStartupKeysForTesting()
{
    // Both must go back together: after a finished sequence the count stands at 11, so clearing
    // the flag alone would match neither 0 nor 10 and send nothing.
    gStartupKeyTicks = 0;
    gStartupKeysDone = false;
}

RCPtr<IUITests> LDeviceView::GetUITests()
{
    // CollectSubModules looks the groups up by the same page names, so a renamed page has to
    // change in both places.
    return GetPageTestModule<IUITests>(String("ui"));
}

RCPtr<IDeviceTests> LDeviceView::GetDeviceTests()
{
    return GetPageTestModule<IDeviceTests>(String("device"));
}

RCPtr<ISystemTests> LDeviceView::GetSystemTests()
{
    return GetPageTestModule<ISystemTests>(String("system"));
}

void LDeviceView::CollectSubModules(RCPtrArray<ITestModule, 1u, 0u>& modules)
{
    // The list is rebuilt from empty, so a repeated call adds no duplicates. A group whose page is
    // not found is left out.
    modules.RemoveAll();
    // The diagnostic page tests nothing: only the three groups count.
    for (const char* name : {"ui", "device", "system"})
        if (const RCPtr<ITestModule> module = GetPageTestModule<ITestModule>(String(name)))
            modules.Add(module);
}

ITestModule::TestResult LDeviceView::GetOverallResultWithoutSerialTest()
{
    Array<TestResult> results;
    if (auto* ui = dynamic_cast<ITestModule*>(GetUITests().Get()))
        results.Add(ui->GetTestResult());
    if (auto* device = dynamic_cast<ITestModule*>(GetDeviceTests().Get()))
        results.Add(device->GetTestResult());
    // Asked through the concrete view, which can give a result that leaves the serial test out;
    // the other two groups give their ordinary result.
    if (auto* system = dynamic_cast<LSystemTestsView*>(GetSystemTests().Get()))
        results.Add(system->GetTestResultWithoutSerialTest());
    // The starting value for the combination, in case no group was found and the list is empty.
    TestResult combined = Untested;
    CombineTestResults(results, combined);
    return combined;
}

void LDeviceView::OnSubModuleTestResult(const RCPtr<ITestModule>& module)
{
    // The serial test has to be left out of this verdict: it becomes ready once everything else
    // has passed, so counting its own pending result would keep it waiting for itself. A later
    // result that spoils the verdict withdraws the readiness again.
    const TestResult overall = GetOverallResultWithoutSerialTest();
    if (const RCPtr<ISystemTests> system = GetSystemTests())
        if (auto* serial = dynamic_cast<LSerialTestView*>(system->GetSerialTest().Get()))
            serial->SetReadyForScan(overall == Passed);
    LKB90TestAppDeviceView::OnSubModuleTestResult(module);
}

void LDeviceView::OnAttachedToRootWindow()
{
    LKB90TestAppDeviceView::OnAttachedToRootWindow();
    ConfigureRemoteControlTest();
    // One port name serves all the monitors set up below. A missing group or test is skipped
    // without stopping the others.
    const String port = GetMidiInputPortName(0, 0);
    if (const RCPtr<IUITests> ui = GetUITests()) {
        if (const RCPtr<ISwitchesTest> test = ui->GetSwitchesTest())
            ConfigureMidiMonitor(test->GetMidiMonitor(), port);
        if (const RCPtr<IEncodersTest> test = ui->GetEncodersTest())
            ConfigureMidiMonitor(test->GetMidiMonitor(), port);
        if (const RCPtr<IPotsTest> test = ui->GetPotsTest())
            ConfigureMidiMonitor(test->GetMidiMonitor(), port);
        if (const RCPtr<IPlatterTest> test = ui->GetPlatterTest())
            ConfigureMidiMonitor(test->GetMidiMonitor(), port);
    }
    if (const RCPtr<IDeviceTests> device = GetDeviceTests())
        if (const RCPtr<IRemoteControlTest> test = device->GetRemoteControlTest())
            ConfigureMidiMonitor(test->GetMidiMonitor(), port);
    // Starts the calls to ProcessIdle that send the start-up keys; the subscription is given up
    // there after the second stroke.
    SubscribeIdle();
}

void LDeviceView::ConfigureRemoteControlTest()
{
    const RCPtr<IDeviceTests> device = GetDeviceTests();
    if (!device)
        return;
    const RCPtr<IRemoteControlTest> test = device->GetRemoteControlTest();
    // A stand-in page of the same interface has no messages to learn.
    auto* view = dynamic_cast<LRemotePlayerControlTestView*>(test.Get());
    if (!view)
        return;
    RemotePlayerControlTestSettings settings;
    settings.SetDefaults(String(kRemoteTestAudioDevicePattern), kRemoteTestAudioDeviceType);
    view->Configure(settings);
}

void LDeviceView::SendStartupKey()
{
    KeyCode key;
    key.code = kStartupKey;
    const RCPtr<LKeyParam> param = LKeyParam::Create(key, true);
    gDebugTracer.TraceLine(-1, "LDeviceView::ProcessIdle Sending Key: %s", param->ToString().GetCString());
    // The stroke enters at the root window, not at this view. Without a root window it is only
    // traced, and the caller's count moves on all the same.
    const RCPtr<LControl> top = GetTopLevelControl();
    if (top && top->GetRootWindow())
        top->GetRootWindow()->DispatchKeyParam(param);
}

void LDeviceView::ProcessIdle()
{
    if (!gStartupKeysDone) {
        // The focus is taken before the first stroke, and the second stroke does not take it
        // again. The calls that see 1 to 9 only count.
        if (gStartupKeyTicks == 0) {
            SetFocus(true);
            SendStartupKey();
        } else if (gStartupKeyTicks == kSecondStartupKeyTick) {
            SendStartupKey();
            UnsubscribeIdle();
            gStartupKeysDone = true;
        }
        ++gStartupKeyTicks;
    }
    // Runs on every idle call, whether or not the start-up sequence is finished.
    LKB90TestAppDeviceView::ProcessIdle();
}

RCPtr<LControl> LDeviceView::CurrentTestPage(int line)
{
    // Walks down two levels of tabs: the selected group, then the control named "tabControl"
    // inside it, then that control's selected page. A gap at any step ends in a null page and one
    // assertion, which carries the caller's number to tell the callers apart.
    const RCPtr<LTabControl> groups = EnsureTabControl();
    const RCPtr<LControl> group = groups ? groups->GetSelectedPage() : nullptr;
    auto* tabs =
        group ? dynamic_cast<LTabControl*>(group->FindChildByName(String("tabControl")).Get()) : nullptr;
    const RCPtr<LControl> page = tabs ? tabs->GetSelectedPage() : nullptr;
    if (!page)
        AssertionFailure(kFile, line);
    return page;
}

void LDeviceView::ProcessResetPressed()
{
    gDebugTracer.TraceLine(-1, "LDeviceView::ProcessResetPressed");
    const RCPtr<LControl> page = CurrentTestPage(330);
    auto* module = dynamic_cast<ITestModule*>(page.Get());
    if (!module) {
        // A null page was already asserted in CurrentTestPage; this assertion is for a page that
        // exists but is no test module.
        if (page)
            AssertionFailure(kFile, 334);
        return;
    }
    // A MIDI sequence keeps what already passed: the operator repeats only
    // the controls that failed.
    auto* view = dynamic_cast<LTestModuleView*>(page.Get());
    if (view && IsMidiSequenceTest(page.Get())) {
        gDebugTracer.TraceLine(-1, "LDeviceView::ProcessResetPressed calling ResetFailedSubtests()");
        view->ResetFailedSubtests();
        return;
    }
    gDebugTracer.TraceLine(-1, "LDeviceView::ProcessResetPressed calling ResetTest()");
    module->ResetTestResults();
}

void LDeviceView::ProcessResetHoldShort()
{
    gDebugTracer.TraceLine(-1, "LDeviceView::ProcessResetHoldShort");
    const RCPtr<LControl> page = CurrentTestPage(352);
    auto* view = dynamic_cast<LTestModuleView*>(page.Get());
    if (!view) {
        if (page)
            AssertionFailure(kFile, 356);
        return;
    }
    // The full reset for MIDI sequence pages, where a press clears just the failed subtests. Other
    // pages get their full reset from the press, so the short hold leaves them alone.
    if (IsMidiSequenceTest(page.Get()))
        view->ResetTestResults();
}

void LDeviceView::ProcessResetHoldLong()
{
    gDebugTracer.TraceLine(-1, "LDeviceView::ProcessResetHoldLong");
    LKB90TestAppDeviceView::ProcessResetHoldLong();
}

} // namespace QF
