/*
 * Ties the control class names used by skins to functions that create the matching C++ controls.
 * One constant table holds the pairs, and registration, the count and the lookup by index all read
 * it, so a row added there shows up in all three without further changes. Registration hands the
 * rows in table order to a callback given by the caller, which keeps this code independent of the
 * control factory. Nothing is modified after the table is built, so the functions share no
 * changing state and may be called in any order.
 */
#include "Main/ControlClassRegistration.h"

#include "QFFramework/Controls/MultiStateButton.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/TabControl.h"
#include "UI/DeviceTestsView.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "UI/KB90Common/CTPTestView.h"
#include "UI/KB90Common/DisplayTestView.h"
#include "UI/KB90Common/FollowFingerTestView.h"
#include "UI/KB90Common/JogWheelDisplayTestView.h"
#include "UI/KB90Common/MACTestView.h"
#include "UI/KB90Common/MatchFingerTestView.h"
#include "UI/KB90Common/RTCTestView.h"
#include "UI/KB90Common/RemotePlayerControlTestView.h"
#include "UI/KB90Common/ShutdownPanel.h"
#include "UI/KB90Common/SuperCapTestView.h"
#include "UI/KB90Common/SystemInfoView.h"
#include "UI/KB90Common/SystemStatusPanel.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"
#include "UI/SystemTestsView.h"
#include "UI/TestAppCommon/AbsoluteControllerTestMultiLookLabel.h"
#include "UI/TestAppCommon/AudioOutTestConfigurationView.h"
#include "UI/TestAppCommon/AudioOutTestView.h"
#include "UI/TestAppCommon/EncoderTestMultiLookLabel.h"
#include "UI/TestAppCommon/LEDTestView.h"
#include "UI/TestAppCommon/ManualVerificationTestPanel.h"
#include "UI/TestAppCommon/MidiCommunicatingTestModuleMultiLookLabel.h"
#include "UI/TestAppCommon/MidiMonitorPanel.h"
#include "UI/TestAppCommon/MidiTestSequenceView.h"
#include "UI/TestAppCommon/MultiLookLabel.h"
#include "UI/TestAppCommon/OutputSelectPanel.h"
#include "UI/TestAppCommon/RGBLEDCalibrationView.h"
#include "UI/TestAppCommon/SerialTestView.h"
#include "UI/TestAppCommon/TabControlTestModuleView.h"
#include "UI/TestAppCommon/TestSequenceView.h"
#include "UI/TestAppCommon/TestStatusMultiLookLabelTraits.h"
#include "UI/TestAppCommon/VersionInfoPanel.h"
#include "UI/TestAppCommon/VersionsTestView.h"
#include "UI/UITestsView.h"

#include <iterator>

namespace QF {

namespace {

// One row of the table. The rows are brace-initialised by position, so the order of the two
// members is part of the table's format. Several names may lead to one class: the many holder and
// group names all create an LPanel, yet each needs its own row because a skin asks by name. The
// prefix carries no meaning for the code, as "Framework.ProgressBar.ActiveOverlay" sits among the
// "TestApp" names and is handled the same way.
struct ControlClass
{
    // Points to a string literal, so it stays valid for the whole run and can be handed out
    // without a copy. The spelling, letter case included, is what the registrar receives.
    // "TestApp.HardwareControl.LED.Single" creates an LMultiLookLabel while
    // "Testapp.HardwareControl.Led.Single" creates an LMidiCommunicatingTestModuleMultiLookLabel,
    // so folding the two into one row would change the control one of them gets.
    const char* name;
    // Holds the address of a CreateInstance instantiation, so no control exists until the creator
    // is called. The template argument decides the class, and nothing checks it against the name:
    // a row with the wrong class still compiles. Take care with the view templates, where only the
    // interface differs. LMidiTestSequenceView is used with IEncodersTest, IPotsTest,
    // ISwitchesTest and IPlatterTest, which makes four separate classes from one template. Each
    // class named in a row needs its header included above.
    ControlCreator create;
};

// Names differing only in letter case are different names: skins use both
// "Testapp.HardwareControl.Led.Single" and "TestApp.HardwareControl.LED.Single".
const ControlClass kControlClasses[] = {
    {"TestApp.MultiStateLabel.TestLabel",
     &LControl::CreateInstance<QF::LFixedTestStatusMultiLookLabel<QF::GenericTestStatusLabelTag>>},
    {"TestApp.MultiStateButton.TestAppStatusButton", &LControl::CreateInstance<QF::LMultiStateButton>},
    {"TestApp.UITestPage", &LControl::CreateInstance<QF::LUITestsView>},
    {"TestApp.AudioTestMonitor", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.UITestPage.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.UITestPage.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.DeviceTestPage.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.DeviceTestPage.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.BottomGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.TopGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.LEDGroup.MediaStatusGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.LEDGroup.PitchBendGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.SystemTestPage.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.SystemTestPage.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"Framework.ProgressBar.ActiveOverlay", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.System.RTCTestView.SetTimePanel", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.System.RTCTestView.SetDatePanel", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.UI.LEDTest.CravexLEDs", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.CravexGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.TopLeftGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.TopRightGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.FunctionGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.BottomRightGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.TransportGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.NavigationButtonGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.ButtonGroup.KeypadGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Panel.PotsPanel", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.HardwareControl.PadGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.LEDGroup.AudioMeters", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Panel.TouchControlsPanel", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.KnobsOLEDGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Device.AudioOutTestView.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Device.AudioOutTestView.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.DiagnosticPage.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.DiagnosticPage.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.HardwareControl.ButtonGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.HardwareControl.EncoderGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.HardwareControl.PotGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.HardwareControl.PlayerLEDGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Diagnostic.AudioRoutingTestView", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.QV62.AudioRoutingPanel", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.QV62.AudioRoutingPanel.InputsHeader", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.QV62.AudioRoutingPanel.OutputsHeader", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.QV62.AudioRoutingPanel.RoutingMatrixPanel", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.Diagnostic.GPIOTestView", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.CalibrationPage.TabControl.ButtonHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.CalibrationPage.TabControl.PageHolder", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.HardwareControl.CalibrationGroup", &LControl::CreateInstance<QF::LPanel>},
    {"TestApp.TestResultLabel", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.Multitouch.FollowFinger", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.UI.MultiTouchFinger1", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.MultiLookLabel.Arrow", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.MultiLookLabel.Arrow.RightLeft", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.MultiLookLabel.Arrow.DownUp", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.DisplayTest", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.HardwareControl.LED.Single", &LControl::CreateInstance<QF::LMultiLookLabel>},
    {"TestApp.UITestPage.TabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.Device.AudioTestView.InfoLabelTabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.DeviceTestPage.TabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.SystemTestPage.TabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.Device.AudioOutTestView.TabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.DiagnosticPage.TabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.CalibrationPage.TabControl", &LControl::CreateInstance<QF::LTabControl>},
    {"TestApp.UI.CTPTestView", &LControl::CreateInstance<QF::LCTPTestView>},
    {"TestApp.UI.DisplayView", &LControl::CreateInstance<QF::LDisplayTestView>},
    {"TestApp.UI.EncoderView", &LControl::CreateInstance<QF::LMidiTestSequenceView<IEncodersTest>>},
    {"TestApp.UI.LEDTest", &LControl::CreateInstance<QF::LLEDTestView>},
    {"TestApp.UI.PotTestView", &LControl::CreateInstance<QF::LMidiTestSequenceView<IPotsTest>>},
    {"TestApp.UI.SwitchTestView", &LControl::CreateInstance<QF::LMidiTestSequenceView<ISwitchesTest>>},
    {"TestApp.UI.PlatterTestView", &LControl::CreateInstance<QF::LMidiTestSequenceView<IPlatterTest>>},
    {"TestApp.UI.WheelDisplayTestView", &LControl::CreateInstance<QF::LJogWheelDisplayTestView>},
    {"TestApp.ManualVerificationTest", &LControl::CreateInstance<LManualVerificationTestPanel>},
    {"TestApp.ManualVerificationTest.JogWheelTorque",
     &LControl::CreateInstance<LManualVerificationTestPanel>},
    {"TestApp.FollowFingerTest", &LControl::CreateInstance<QF::LFollowFingerTestView>},
    {"TestApp.MatchFingerTest", &LControl::CreateInstance<QF::LMatchFingerTestView>},
    {"TestApp.MidiMonitor", &LControl::CreateInstance<QF::LMidiMonitorPanel>},
    {"TestApp.DeviceTestPage", &LControl::CreateInstance<QF::LDeviceTestsView>},
    {"TestApp.Device.IOTestView", &LControl::CreateInstance<LTestSequenceView<IIOTests>>},
    {"TestApp.Device.RemoteStartTestView", &LControl::CreateInstance<QF::LRemotePlayerControlTestView>},
    {"TestApp.Device.MediaTestView", &LControl::CreateInstance<LTestSequenceView<IMediaTests>>},
    {"TestApp.Device.AudioOutTestView", &LControl::CreateInstance<QF::LAudioOutTestView>},
    {"TestApp.SystemTestPage", &LControl::CreateInstance<QF::LSystemTestsView>},
    {"TestApp.System.MemoryTest", &LControl::CreateInstance<LTestSequenceView<IMemoryTest>>},
    {"TestApp.System.RTCTestView", &LControl::CreateInstance<LRTCTestView>},
    {"TestApp.System.SupercapTestView", &LControl::CreateInstance<LSuperCapTestView>},
    {"TestApp.System.SerialTestView", &LControl::CreateInstance<QF::LSerialTestView>},
    {"TestApp.System.MACTestView", &LControl::CreateInstance<QF::LMACTestView>},
    {"TestApp.System.VersionTestView", &LControl::CreateInstance<LVersionsTestView>},
    {"TestApp.DeviceView", &LControl::CreateInstance<QF::LDeviceView>},
    {"TestApp.MainControl", &LControl::CreateInstance<QF::LMainControl>},
    {"TestApp.HardwareControl.Platter", &LControl::CreateInstance<QF::LAbsoluteControllerTestMultiLookLabel>},
    {"TestApp.HardwareControl.Pot", &LControl::CreateInstance<QF::LAbsoluteControllerTestMultiLookLabel>},
    {"TestApp.HardwareControl.Slider", &LControl::CreateInstance<QF::LAbsoluteControllerTestMultiLookLabel>},
    {"TestApp.HardwareControl.Button.SingleColorLED",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Button.SingleColorLEDButton",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Button.RGBButton",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Button.Button",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Button.BiColorLEDButton",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.LED.SingleColor",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Pad",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Touch",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"Testapp.HardwareControl.Led.Single",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.LED.RGB",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Button.NoLED",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.LED.AudioChannelMeter",
     &LControl::CreateInstance<QF::LMidiCommunicatingTestModuleMultiLookLabel>},
    {"TestApp.HardwareControl.Encoder", &LControl::CreateInstance<LEncoderTestMultiLookLabel>},
    {"TestApp.AudioOutTest.ConfigurationView", &LControl::CreateInstance<QF::LAudioOutTestConfigurationView>},
    {"TestApp.AudioOutTest.ConfigurationView.OutputChannelSelectPanel",
     &LControl::CreateInstance<QF::LOutputSelectPanel>},
    {"TestApp.SystemStatusPanel.KB90", &LControl::CreateInstance<LSystemStatusPanel>},
    {"TestApp.VersionInfoPanel.QT51", &LControl::CreateInstance<QF::LVersionInfoPanel>},
    {"TestApp.ShutdownPanel", &LControl::CreateInstance<QF::LShutdownPanel>},
    {"TestApp.DiagnosticPage", &LControl::CreateInstance<QF::LTabControlTestModuleView>},
    {"TestApp.CalibrationPage", &LControl::CreateInstance<QF::LTabControlTestModuleView>},
    {"TestApp.Diagnostic.SystemInfoView", &LControl::CreateInstance<QF::KB90::LSystemInfoView>},
    {"TestApp.Calibration.RGBLEDsCalibrationView", &LControl::CreateInstance<QF::LRGBLEDCalibrationView>},
};

} // namespace

// Calls the registrar once per row, during this call only; the registrar is not kept. Names are
// not compared with one another, so a name entered twice would be passed on twice, and what
// happens then is up to the registrar. Its answer is not looked at either: a refused row does not
// stop the rows after it. If the registrar throws, the loop ends there and the rows already handed
// over stay registered.
void RegisterTestAppControlClasses(const ControlClassRegistrar& registrar)
{
    // The rows are const, so a registrar that takes the creator by value and moves it on, as the
    // application's does, consumes its own copy. The table stays whole, and a second pass with
    // another registrar sees the same rows.
    for (const ControlClass& row : kControlClasses)
        registrar(String(row.name), row.create);
}

// The number of rows, not of distinct classes: each of the LPanel names counts for itself. It is
// also the number of calls RegisterTestAppControlClasses makes to its registrar when none of them
// throws.
size_t GetTestAppControlClassCount()
{
    // Taken from the array type at compile time, so it follows the table by itself and there is no
    // separate number to keep in step.
    return std::size(kControlClasses);
}

// Together with the count this lets a caller walk the names without seeing the table or creating a
// control. Index 0 gives "TestApp.MultiStateLabel.TestLabel" and count minus one gives
// "TestApp.Calibration.RGBLEDsCalibrationView". The order is the one used for registration, so
// inserting a row shifts the index of those after it; an index should not be stored as a lasting
// key. The returned text belongs to the table and must not be freed.
const char* GetTestAppControlClassName(size_t index)
{
    // The bound is checked before the array is read, so an index equal to the count already gives
    // null. As the index is unsigned, a caller's -1 arrives as the largest size_t value and gives
    // null too.
    return index < std::size(kControlClasses) ? kControlClasses[index].name : nullptr;
}

} // namespace QF
