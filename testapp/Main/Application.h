#pragma once

// The factory test program's application object over the JUCE shell: its
// version, root control, settings files, paths, the cursors it refuses and
// its main window.

#include "QFFramework/Application/ApplicationBase.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "Engine/KB90Common/DBus/DBusClient.h"
#include "Engine/KB90Common/Platform/Bluetooth.h"
#include "QFFramework/System/IniFileManager.h"
#include "Engine/TestAppCommon/MidiManager.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "Engine/TestAppCommon/TestEngineFactory.h"

#include <functional>

namespace QF {

// Every message box of the program (start-up alert included) goes through
// this hook when one is installed; it answers at once. Without one the box
// is JUCE's modal alert.
using MessageBoxHook = std::function<int(const String& text, const String& caption, uint32_t flags)>;
void SetMessageBoxHook(MessageBoxHook hook);
// With QM25TESTAPP_RECORD_MESSAGE_BOXES set, boxes are written to stderr as
// "MessageBox <flags>: <caption>: <text>" and answered at once (a modal box
// would block an unattended run).
void InstallMessageBoxRecorderFromEnvironment();
// Under the same switch, called as main returns: writes "Exit sequence" to
// stderr first thing in the exit sequence, so that a run's output shows what
// the static destructors wrote after it (nothing, in a sound run).
void MarkExitSequenceFromEnvironment();

class LLayoutDescriptor;

// How the shell shows a message box of the given flags: the icon (JUCE's
// question 1 or info 3) and the buttons.
struct MessageBoxForm
{
    enum Buttons
    {
        kPlain,
        kOkCancel,
        kYesNoCancel
    };
    int icon;
    Buttons buttons;
};
MessageBoxForm GetMessageBoxForm(uint32_t flags);

// Whether the main window may be resized, from its root control's size limits.
bool IsMainWindowResizable(const LLayoutDescriptor& layout);

class LApplication : public LApplicationBase<LApplication>
{
public:
    static RCPtr<LApplication> Create(LControlFactory& factory, const RCPtr<LStringTable>& strings,
                                      const String& commandLine);
    // The shell's name for Create.
    static RCPtr<LApplication> CreateInstance(LControlFactory& factory, const RCPtr<LStringTable>& strings,
                                              const String& commandLine)
    {
        return Create(factory, strings, commandLine);
    }
    ~LApplication() override;

    static const char* GetWindowClassName() { return "QM25TestAppMainWindowClass"; }

    String GetVersionString() override { return String("1_0_0"); }
    String GetMainControlName() override { return String("mainControl"); }
    int GetInitialShowMode() const { return 3; }
    int GetMainWindowShowMode() { return GetInitialShowMode(); }
    bool CanExit() override { return true; }
    // IDs 5 and 6 are the home folder (4); others as the shell's path lookup.
    String GetPath(int id);
    // Kind 0: "<path 2>/AppSettings.ini", kind 1: "<path 3>/UserSettings.ini",
    // each opened once; the handle (null when the file could not be opened).
    void* GetSettingsFile(int kind) override;
    // The drop cursors are not made (the current one stays); the split,
    // rotate and magnifier cursors give none.
    const juce::MouseCursor* LoadCursor(const String& name) override;

    // The main window: a native window with root window 0 over JUCE's renderer.
    int CreateMainWindow(int showMode);

    // The power key asks the main control's device view to shut down.
    void OnPowerButtonPressed() override;

    // The framework's classes, then the application's (in table order), then
    // the start-up proper. A refused framework registration stops at once.
    int RegisterFrameworkControls() override;
    // The start-up sequence's own name of the same step.
    int RegisterControlClasses() { return RegisterFrameworkControls(); }
    // The test IDs, in the order the factories are filled.
    static const char* const kTestIDs[13];
    // The first step of the start-up, on its own for its tests.
    void RegisterTests();
    // Fills the test engine factory (every test ID) and the test factory
    // (every ID but the MIDI loopback), then puts the board into its test
    // state: the USB storage behind the hub
    // unmounted, the USB multiplexer cycled, the audio devices listed, the
    // radios unblocked and Bluetooth and Wi-Fi brought up. Sleeps 3 s by
    // design (the multiplexer's and the radios' settling times); every
    // command runs through the command runner and blocks until it ends.
    void RunApplicationStartup();
    // The system bus client; null when there was no bus at start-up.
    const RCPtr<KB90::LDBusClient>& GetDBusClient() const { return mDBusClient; }
    RCPtr<LRootModuleEngine> GetRootModuleEngine() const { return mRootModuleEngine; }
    RCPtr<LMidiManager> GetMidiManager() const { return mMidiManager; }
    // The SysEx that start-up sends on the control surface's port.
    static constexpr const char* kStartupSysEx = "F000020B000A420000F7";
    // Null when there was no system bus at start-up: the Bluetooth test then fails.
    RCPtr<KB90::LBluetooth> GetBluetooth() const { return mBluetooth; }
    RCPtr<LTestEngineFactory> GetTestEngineFactory() const { return mTestEngineFactory; }
    RCPtr<LTestFactory> GetTestFactory() const { return mTestFactory; }

    int GetDefaultFontSpec(String& face, float& height, int& style) override;
    RectT<int> GetMainDisplayArea() override;
    void IsKeyDown(int keyCode, bool& held) override;
    int ShowMessageBox(const String& text, const String& caption, uint32_t flags) override;
    IIniFileManager* GetIniFileManager() override { return mSettingsManager.Get(); }
    void RunMessageLoop() override;

protected:
    LApplication(const RCPtr<LStringTable>& strings, const String& commandLine);
    void QuitMessageLoop() override;

private:
    void* OpenSettings(void*& handle, int pathId, const char* fileName, int failureLine);

    RCPtr<LIniFileManager> mSettingsManager;
    // Released in reverse order by the destructor.
    RCPtr<LRootModuleEngine> mRootModuleEngine;
    void* mAppSettings = nullptr;
    void* mUserSettings = nullptr;
    RCPtr<LMidiManager> mMidiManager;
    RCPtr<KB90::LDBusClient> mDBusClient;
    RCPtr<KB90::LBluetooth> mBluetooth;
    RCPtr<LTestEngineFactory> mTestEngineFactory;
    RCPtr<LTestFactory> mTestFactory;
};

} // namespace QF
