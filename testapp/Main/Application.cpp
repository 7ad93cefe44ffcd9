/*
 * Builds the application object and carries it from start-up to teardown. The constructor hands
 * the tests, views and engines lookup functions that go through gApplication, so they reach the
 * managers held here without owning them. RegisterFrameworkControls registers the control classes
 * and then runs RunApplicationStartup, which fills the test factories, prepares the USB, radio and
 * MIDI hardware and creates those managers; until it has run they are null. CreateMainWindow sizes
 * the window from the root control's layout. Message boxes share one hook behind a lock, and the
 * destructor releases what start-up made in a deliberate order.
 */
#include "Main/Application.h"

#include "Main/ControlClassRegistration.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"

#include "QFFramework/Application/JuceFrameworkApp.h"
#include "QFFramework/Application/OSWindowJuce.h"
#include "QFFramework/ControlBase/LayoutDescriptor.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/Platform/BluetoothTest.h"
#include "Engine/KB90Common/Platform/EthernetTest.h"
#include "Engine/KB90Common/Platform/KB90BlockDevice.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "Engine/KB90Common/Platform/KB90USB.h"
#include "Engine/KB90Common/Platform/RAMTest.h"
#include "Engine/KB90Common/Platform/StorageTest.h"
#include "Engine/KB90Common/Platform/WiFiTest.h"
#include "Engine/KB90Common/USBBTest.h"
#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "Engine/TestAppCommon/DummyTest.h"
#include "Engine/TestAppCommon/MidiClient.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

namespace QF {

namespace {

// Place names passed on with assertion and exception reports. CreateMainWindow reports under
// kShellFile; the other methods here report under kFile.
constexpr const char* kFile = "Main/Application";
constexpr const char* kShellFile = "Application/ApplicationBaseJuce";

std::mutex gHookLock;
// The hook lives in a function-local static, so it is constructed on first use and can be
// installed however early the caller runs. Callers hold gHookLock while they touch the returned
// reference.
MessageBoxHook& HookSlot()
{
    static MessageBoxHook hook;
    return hook;
}

// Returns a copy taken under the lock, so the hook itself runs with the lock released. A hook may
// therefore call SetMessageBoxHook without deadlocking, and replacing the hook does not disturb a
// call already under way.
MessageBoxHook CurrentHook()
{
    std::lock_guard<std::mutex> lock(gHookLock);
    return HookSlot();
}

} // namespace

void SetMessageBoxHook(MessageBoxHook hook)
{
    {
        std::lock_guard<std::mutex> lock(gHookLock);
        HookSlot() = hook;
    }
    // An empty hook also takes the start-up alert back; otherwise the alert would keep the earlier
    // hook alive inside its lambda and go on calling it.
    if (!hook) {
        SetStartupAlert(nullptr);
        return;
    }
    // The start-up alert is a plain box with the question icon.
    SetStartupAlert([hook](const String& caption, const String& message) { hook(message, caption, 0x10); });
}

// Only the presence of the variable counts, so setting it to "0" switches recording on as well.
// The recorder answers 0, the value ShowMessageBox gives for an accepted box, so callers carry on
// as if the user had agreed. Flags 0x10 print as "MessageBox 0x10: caption: text".
void InstallMessageBoxRecorderFromEnvironment()
{
    if (!std::getenv("QM25TESTAPP_RECORD_MESSAGE_BOXES"))
        return;
    SetMessageBoxHook([](const String& text, const String& caption, uint32_t flags) {
        std::fprintf(stderr, "MessageBox %#x: %s: %s\n", flags, caption.GetCString(), text.GetCString());
        std::fflush(stderr);
        return 0;
    });
}

// Exit handlers and static destructors run in reverse order of registration and construction. A
// static whose construction finishes after this call is destroyed before the line is written, so
// the call belongs as late as possible. The lambda captures nothing because atexit takes a plain
// function pointer.
void MarkExitSequenceFromEnvironment()
{
    if (!std::getenv("QM25TESTAPP_RECORD_MESSAGE_BOXES"))
        return;
    // Registered last, so it runs before every static destructor.
    std::atexit([] {
        std::fputs("Exit sequence\n", stderr);
        std::fflush(stderr);
    });
}

// The sources installed here capture no pointer to this object. They read gApplication afresh on
// each call, and the dynamic_cast turns both a null pointer and an application of another type
// into a null answer, so callers must be ready for null.
LApplication::LApplication(const RCPtr<LStringTable>& strings, const String& commandLine)
    : LApplicationBase<LApplication>(strings, commandLine), mSettingsManager(LIniFileManager::Create())
{
    // The MIDI lookups of the tests and views find the manager of the
    // application in charge.
    SetMidiManagerSource([] {
        auto* app = dynamic_cast<LApplication*>(gApplication);
        return app ? app->GetMidiManager() : nullptr;
    });
    // Engines make their tests, and executers their engines, through the
    // factories of the application in charge.
    SetTestFactorySource([] {
        auto* app = dynamic_cast<LApplication*>(gApplication);
        return app ? app->GetTestFactory() : nullptr;
    });
    SetTestEngineFactorySource([] {
        auto* app = dynamic_cast<LApplication*>(gApplication);
        return app ? app->GetTestEngineFactory() : nullptr;
    });
    SetRootModuleEngineSource([] {
        auto* app = dynamic_cast<LApplication*>(gApplication);
        return app ? app->GetRootModuleEngine() : nullptr;
    });
    // The return type is spelled out because the getter gives a pointer to the concrete class
    // while the source must give one to the interface; the two branches would not settle on that
    // type by themselves.
    KB90::SetBluetoothSource([]() -> RCPtr<KB90::LIBluetooth> {
        auto* app = dynamic_cast<LApplication*>(gApplication);
        return app ? RCPtr<KB90::LIBluetooth>(app->GetBluetooth()) : nullptr;
    });
}

// RegisterTests makes one engine for each entry, in this order. The size is fixed in the class
// declaration: one ID too many fails to compile, while one too few leaves a null pointer at the
// end that the loop would turn into a String. A new ID also needs a row in the test table of
// RegisterTests if the test factory is to make its test.
const char* const LApplication::kTestIDs[13] = {"TID_DUMMY",
                                                "TID_RAM",
                                                "TID_MEDIA_EMMC",
                                                "TID_MEDIA_USB_FRONT_1",
                                                "TID_MEDIA_USB_BACK_2",
                                                "TID_MEDIA_USB_BACK_3",
                                                "TID_MEDIA_SATA",
                                                "TID_MEDIA_EXTERNAL_SD",
                                                "TID_IO_ETHERNET",
                                                "TID_IO_WIFI",
                                                "TID_IO_BLUETOOTH",
                                                "TID_IO_USBB",
                                                "TID_MIDI_LOOPBACK"};

// The factories go first, so no new test or engine can be had from them during teardown. Bluetooth
// is shut down while the D-Bus client it was created with is still held, and only then are both
// released. The null checks cover an application whose start-up never ran or found no bus.
LApplication::~LApplication()
{
    mTestFactory = nullptr;
    mTestEngineFactory = nullptr;
    if (mBluetooth)
        mBluetooth->Shutdown();
    mBluetooth = nullptr;
    mDBusClient = nullptr;
    // No captured MIDI record may be released after its pool is gone at exit.
    if (mMidiManager)
        if (auto* comm = dynamic_cast<LMidiComm*>(mMidiManager->GetCommInterface().Get()))
            comm->StopDistribution();
    mMidiManager = nullptr;
    mRootModuleEngine = nullptr;
    // Closes both settings files together. mAppSettings and mUserSettings are plain handles
    // obtained from this manager, so they must not be used after this.
    if (mSettingsManager)
        mSettingsManager->CloseAll();
}

RCPtr<LApplication> LApplication::Create(LControlFactory&, const RCPtr<LStringTable>& strings,
                                         const String& commandLine)
{
    return RCPtr<LApplication>(new LApplication(strings, commandLine));
}

// The ID is mapped before the choice of lookup, so the running host and the fallback used without
// one both see 4 when asked for 5 or 6.
String LApplication::GetPath(int id)
{
    if (id == 5 || id == 6)
        id = 4;
    if (const RCPtr<JuceFrameworkApp<LApplication>>& host = JuceFrameworkApp<LApplication>::Current())
        return host->GetPath(id);
    return GetApplicationPath(id);
}

// The handle is a reference to the caller's member, which makes it the cache: a non-null value is
// returned without touching the disk. While it stays null, each request tries to open the file
// again. A missing settings manager is treated like a failed open, and failureLine lets the
// assertion tell the callers apart.
void* LApplication::OpenSettings(void*& handle, int pathId, const char* fileName, int failureLine)
{
    if (handle)
        return handle;
    String path = GetPath(pathId);
    path.Append(String("/"));
    path.Append(String(fileName));
    if (!mSettingsManager || mSettingsManager->OpenFile(path, GetVersionString(), String(), handle) < 0)
        AssertionFailure(kFile, failureLine);
    return handle;
}

void* LApplication::GetSettingsFile(int kind)
{
    switch (kind) {
    case 0:
        return OpenSettings(mAppSettings, 2, "AppSettings.ini", 505);
    case 1:
        return OpenSettings(mUserSettings, 3, "UserSettings.ini", 518);
    default:
        AssertionFailure(kFile, 522);
        return nullptr;
    }
}

const juce::MouseCursor* LApplication::LoadCursor(const String& name)
{
    // By the constants' own buffers: a look-alike name built from text goes
    // to the shell's map.
    if (name.SharesBufferWith(UI_CURSOR_DROP_MOVE) || name.SharesBufferWith(UI_CURSOR_DROP_COPY)) {
        std::fputs("LoadCursor unimplemented\n", stderr);
        return GetCurrentCursor();
    }
    // Each cursor carries its own assertion number, so a report shows which one was asked for.
    // Names found in neither group go on to the base class.
    static const std::pair<const String*, int> kNone[] = {
        {&UI_CURSOR_SPLIT_V, 117}, {&UI_CURSOR_SPLIT_H, 122},  {&UI_CURSOR_ROTATE, 127},
        {&UI_CURSOR_MAG, 132},     {&UI_CURSOR_MAG_PLUS, 137}, {&UI_CURSOR_MAG_MINUS, 142}};
    for (const auto& [constant, line] : kNone) {
        if (name.SharesBufferWith(*constant)) {
            AssertionFailure(kFile, line);
            return nullptr;
        }
    }
    return LApplicationBase<LApplication>::LoadCursor(name);
}

// The tests run in order and the first match wins. Flags 0x24 give icon 1 from 0x20 and OK/Cancel
// from 0x04. Flags 0x03 hold both low bits, yet give OK/Cancel because bit 1 is looked at before
// bit 2. Flags 0x10 give icon 1 with the plain form.
MessageBoxForm GetMessageBoxForm(uint32_t flags)
{
    const int icon = (flags & 0x30) ? 1 : 3;
    if (flags & 1)
        return {icon, MessageBoxForm::kOkCancel};
    if (flags & 2)
        return {icon, MessageBoxForm::kYesNoCancel};
    if (flags & 0x0C)
        return {icon, MessageBoxForm::kOkCancel};
    return {icon, MessageBoxForm::kPlain};
}

bool IsMainWindowResizable(const LLayoutDescriptor& l)
{
    // A limit is in force when it follows a control or has a size.
    auto inForce = [](const SizeLimit& limit) { return limit.mToControl || limit.mAbs > 0; };
    // Four limits in force leave no room on either axis, so the window is fixed whatever their
    // values are.
    if (inForce(l.mXMinSize) && inForce(l.mXMaxSize) && inForce(l.mYMinSize) && inForce(l.mYMaxSize))
        return false;
    if (l.mXMinSize.mRel == 0 && l.mXMaxSize.mRel == 0 && l.mXMinSize.mAbs == 0 && l.mXMaxSize.mAbs == 0)
        return true;
    auto same = [](const SizeLimit& a, const SizeLimit& b) {
        return a.mToControl == b.mToControl && a.mRel == b.mRel && a.mAbs == b.mAbs;
    };
    // Reached when the width has some limit but not all four are in force. Resizing is then
    // allowed if the axes differ: minimum sizes of 800 and 600 with no maximum give true, while
    // 800 and 800 with no maximum give false.
    return !same(l.mXMinSize, l.mYMinSize) || !same(l.mXMaxSize, l.mYMaxSize);
}

int LApplication::CreateMainWindow(int showMode)
{
    // Looked up before the window is made, so that a skin without the root
    // control leaves no window behind.
    const RCPtr<LControlDescriptor> descriptor =
        LControlFactory::Get().FindControlDescriptor(GetMainControlName());
    if (!descriptor || !descriptor->mLayoutRCPtr)
        ThrowRuntimeError(
            BuildExceptionMessage("Runtime Error", "Null Pointer : Invalid Control Name", kShellFile, 1253)
                .c_str());
    const LLayoutDescriptor& layout = *descriptor->mLayoutRCPtr;

    auto* window = new OSWindow;
    window->setName(juce::String(GetWindowClassName()));
    const bool resizable = IsMainWindowResizable(layout);
    window->setResizable(resizable, false);
    // setBounds below uses only the absolute parts of the layout. These checks report a position
    // not relative to the parent, or a size relative to something other than the parent or the
    // control itself, since the absolute part alone would not describe it.
    if (layout.mXPlacement.mPosition.mKind != kRefParent)
        AssertionFailure(kShellFile, 1280);
    if (layout.mYPlacement.mPosition.mKind != kRefParent)
        AssertionFailure(kShellFile, 1281);
    if (layout.mXSize.mKind != kRefParent && layout.mXSize.mKind != kRefSelf)
        AssertionFailure(kShellFile, 1282);
    if (layout.mYSize.mKind != kRefParent && layout.mYSize.mKind != kRefSelf)
        AssertionFailure(kShellFile, 1283);
    // A maximise button is added only when the height has no limit. setTitleBarButtonsRequired
    // replaces the whole set, so the close and minimise buttons are first read back from the
    // current style; otherwise they would be lost.
    if (resizable && layout.mYMinSize.mAbs == 0 && layout.mYMaxSize.mAbs == 0 &&
        !layout.mYMinSize.mToControl && !layout.mYMaxSize.mToControl) {
        const int style = window->getDesktopWindowStyleFlags();
        int buttons = juce::DocumentWindow::maximiseButton;
        if (style & juce::ComponentPeer::windowHasCloseButton)
            buttons |= juce::DocumentWindow::closeButton;
        if (style & juce::ComponentPeer::windowHasMinimiseButton)
            buttons |= juce::DocumentWindow::minimiseButton;
        window->setTitleBarButtonsRequired(buttons, false);
    }
    window->setBounds(static_cast<int>(layout.mXPlacement.mPosition.mAbs),
                      static_cast<int>(layout.mYPlacement.mPosition.mAbs),
                      static_cast<int>(layout.mXSize.mAbs), static_cast<int>(layout.mYSize.mAbs));
    window->setUsingNativeTitleBar(true);
    window->setBackgroundColour(juce::Colour(10, 10, 200));
    // The root window is created before anything is shown. A negative result deletes the window
    // here, so a failed start leaves nothing on screen, and the code is handed to the caller.
    const int result = window->CreateRootWindow(3);
    if (result < 0) {
        delete window;
        return result;
    }
    window->Show(showMode);
    return 0;
}

// Walks from root window 0 through its root control to the device view. Each missing link has its
// own assertion number and ends the call, so the shutdown is requested only when the whole chain
// exists. The local RCPtr keeps the view alive during that request.
void LApplication::OnPowerButtonPressed()
{
    gDebugTracer.TraceLine(1, "LApplication::OnPowerButtonPressed");
    if (!GetRootWindow(0)) {
        AssertionFailure(kFile, 474);
        return;
    }
    auto* main = dynamic_cast<LMainControl*>(GetRootWindow(0)->GetRootControl().Get());
    if (!main) {
        AssertionFailure(kFile, 477);
        return;
    }
    const RCPtr<LDeviceView> deviceView = main->GetDeviceView();
    if (!deviceView) {
        AssertionFailure(kFile, 480);
        return;
    }
    deviceView->PerformSystemShutdown();
}

// The result is the framework's own; neither the application's classes nor the start-up steps
// change it. The call blocks for the whole start-up, including its sleeps.
int LApplication::RegisterFrameworkControls()
{
    const int result = LApplicationBase<LApplication>::RegisterFrameworkControls();
    if (result < 0)
        return result;
    RegisterTestAppControlClasses([](const String& key, ControlCreator create) {
        return LControlFactory::Get().RegisterControlClass(key, std::move(create));
    });
    RunApplicationStartup();
    return result;
}

// Both factories are created anew, so a second call replaces the earlier registrations instead of
// adding to them. The engine creators capture the name by value because they outlive the loop.
void LApplication::RegisterTests()
{
    // Plain functions, no captured state: a test object is only made when its test runs.
    mTestEngineFactory = LTestEngineFactory::Create();
    for (const char* id : kTestIDs) {
        const String name(id);
        mTestEngineFactory->Register(name, [name] { return RCPtr<LTestEngine>(new LTestEngine(name)); });
    }
    mTestFactory = LTestFactory::Create();
    // Makes one creator per USB disk. Only the pointer is captured, so the argument must be a
    // string literal or something else that lives as long as the factory.
    auto usb = [](const char* disk) {
        return [disk] { return KB90::LStorageTestUSB::Create(String(disk)); };
    };
    const std::pair<const char*, LTestFactory::Creator> tests[] = {
        {"TID_DUMMY", [] { return LDummyTest::Create(1000, LThreadedTest::Succeeded); }},
        {"TID_RAM", &KB90::LRAMTest::Create},
        {"TID_MEDIA_EMMC", &KB90::LStorageTestInternalFlash::Create},
        {"TID_MEDIA_USB_FRONT_1", usb("platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0")},
        {"TID_MEDIA_USB_BACK_2", usb("platform-ff500000.usb-usb-0:1.2:1.0-scsi-0:0:0:0")},
        {"TID_MEDIA_USB_BACK_3", usb("platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0")},
        {"TID_MEDIA_SATA", &KB90::LStorageTestSATA::Create},
        {"TID_MEDIA_EXTERNAL_SD", &KB90::LStorageTestExternalSD::Create},
        {"TID_IO_ETHERNET", &KB90::LEthernetTestImpl::Create},
        {"TID_IO_WIFI", &KB90::LWiFiCMTest::Create},
        {"TID_IO_BLUETOOTH", &KB90::LBluetoothTest2::Create},
        {"TID_IO_USBB",
         [] {
             const Array<KB90::LUSBBTestImpl::PortStatusRequirement> requirements(
                 KB90::LUSBBTestImpl::PortStatusRequirement{0, 2});
             return KB90::LUSBBTestImpl::Create(requirements, 0);
         }},
    };
    for (const auto& [id, create] : tests)
        mTestFactory->Register(String(id), create);
}

// The order matters: the factories come first as they need no hardware, and each hardware change
// is followed by its wait before the devices behind it are used. Most failures are traced or
// passed over, so one absent device does not keep the remaining steps from running.
void LApplication::RunApplicationStartup()
{
    RegisterTests();
    mRootModuleEngine = LRootModuleEngine::Create();
    // Without the device-control library the tests still run offline.
    if (mRootModuleEngine->Initialize(0) < 0)
        AssertionFailure(kFile, 394);

    // The range includes both ends and relies on the port constants being consecutive. It runs
    // before the multiplexer is switched, so that the partitions have been asked to unmount by
    // then.
    for (int32_t port = KB90::USBHost0HubPort1; port <= KB90::USBHost0HubPort4; ++port)
        KB90::UnmountBlockDevicePartitions(port);

    // Switching to external and back leaves the multiplexer on internal. The 2,000,000
    // microseconds that follow give the devices 2 s to come back before the MIDI ports are looked
    // for.
    KB90::SetUSBMuxState(KB90::kUSBMuxExternal);
    KB90::SetUSBMuxState(KB90::kUSBMuxInternal);
    std::this_thread::sleep_for(std::chrono::microseconds(2000000));

    mMidiManager = LMidiManager::Create();
    mMidiManager->DetectRequiredPorts();

    Array<LAudioDevice::AudioDeviceID> devices;
    LAudioDevice::ListDevices(devices);
    gDebugTracer.TraceLine(-1, "Audio device found: %d", devices.GetCount());
    for (int32_t i = 0; i < devices.GetCount(); ++i)
        gDebugTracer.TraceLine(-1, "Audio device #%d: \"%s\"", i, devices[i].mName.GetCString());

    StringArrayT radios;
    KB90::ListRfkillDevices(radios);
    gDebugTracer.TraceLine(-1, "Disabling soft rfkill states:");
    for (int32_t i = 0; i < radios.GetCount(); ++i) {
        const char* path = radios[i].GetCString();
        // Keeps the last path component for the trace: "/a/rfkill0" prints as "rfkill0", and a
        // path without a slash prints whole.
        const char* slash = std::strrchr(path, '/');
        gDebugTracer.TraceLine(-1, "    %s", slash ? slash + 1 : path);
    }
    KB90::SetAllRfkillSoftStates(0);
    std::this_thread::sleep_for(std::chrono::microseconds(1000000));

    // Failing commands leave the start going.
    KB90::RunCommand("hciconfig hci0 up");
    KB90::RunCommand("systemctl restart bluetooth");
    // The Bluetooth service is restarted before this, so the objects made here talk to the new
    // instance. If getting the client throws, both members stay null; if only creating Bluetooth
    // throws, the client is kept and mBluetooth alone is null.
    try {
        mDBusClient = KB90::LDBusClient::GetInstance();
        mBluetooth = KB90::LBluetooth::Create(mDBusClient);
    } catch (const std::exception& e) {
        // Without a system bus the Bluetooth test fails on its own; the rest runs.
        gDebugTracer.TraceLine(-1, "No D-Bus client: %s", e.what());
    }
    KB90::RunCommand("connmanctl enable wifi");
    KB90::RunCommand("connmanctl scan wifi");

    // Failing MIDI leaves the start going: without the control surface the
    // client does not open and nothing is sent.
    const RCPtr<LMidiClient> client = LMidiClient::Create(0, 0, nullptr);
    if (client->Open() >= 0)
        client->SendHexMessage(String(kStartupSysEx));
}

int LApplication::GetDefaultFontSpec(String& face, float& height, int& style)
{
    face = String("DejaVu Sans");
    height = 12.0f;
    style = 0;
    return 0;
}

// JUCE has no primary display to give when it finds no screen, and the fixed 1280 by 800 area then
// stands in. Otherwise the user area is used, which leaves out task bars and docks.
RectT<int> LApplication::GetMainDisplayArea()
{
    if (const juce::Displays::Display* main =
            juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()) {
        const juce::Rectangle<int> area = main->userArea;
        return {area.getX(), area.getY(), area.getWidth(), area.getHeight()};
    }
    return {0, 0, 1280, 800};
}

void LApplication::IsKeyDown(int keyCode, bool& held)
{
    held = juce::KeyPress::isKeyCurrentlyDown(keyCode);
}

// An installed hook gets the raw flags and its answer is returned unchanged, without any JUCE
// window. Otherwise 0 means accepted and -1 cancelled. JUCE answers 0 for cancel, 1 for yes and 2
// for no, so yes and no both become 0. The texts go through fromUTF8 because juce::String reads a
// bare char pointer as ASCII.
int LApplication::ShowMessageBox(const String& text, const String& caption, uint32_t flags)
{
    if (MessageBoxHook hook = CurrentHook())
        return hook(text, caption, flags);
    const MessageBoxForm form = GetMessageBoxForm(flags);
    const auto icon = static_cast<juce::MessageBoxIconType>(form.icon);
    const juce::String title = juce::String::fromUTF8(caption.GetCString());
    const juce::String message = juce::String::fromUTF8(text.GetCString());
    switch (form.buttons) {
    case MessageBoxForm::kOkCancel:
        return juce::AlertWindow::showOkCancelBox(icon, title, message) ? 0 : -1;
    case MessageBoxForm::kYesNoCancel:
        return juce::AlertWindow::showYesNoCancelBox(icon, title, message) == 0 ? -1 : 0;
    case MessageBoxForm::kPlain:
        break;
    }
    juce::AlertWindow::showMessageBox(icon, title, message);
    return 0;
}

// Blocks on the message thread until QuitMessageLoop asks the loop to stop. The stop is itself
// delivered as a message, so the loop ends shortly after the request and not in the middle of it.
void LApplication::RunMessageLoop()
{
    juce::MessageManager::getInstance()->runDispatchLoop();
}

void LApplication::QuitMessageLoop()
{
    juce::MessageManager::getInstance()->stopDispatchLoop();
}

} // namespace QF
