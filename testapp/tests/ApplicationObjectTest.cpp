#include "Main/Application.h"

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/GuardedCommandRunner.h"
#include "tests/support/Interlock.h"
#include "tests/support/ListedAudioDevices.h"
#include "tests/support/RecordingCommandRunner.h"

#include "Main/ControlClassRegistration.h"
#include "UI/DeviceView.h"
#include "UI/DriverCommon/MainControl.h"
#include "Engine/KB90Common/Platform/StorageTest.h"
#include "UI/KB90Common/ShutdownPanel.h"
#include "Engine/KB90Common/USBBTest.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "Engine/TestAppCommon/DummyTest.h"

#include "QFFramework/Application/CursorNames.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Application/JuceFrameworkApp.h"
#include "QFFramework/ControlBase/LayoutDescriptor.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"
#include "core/sysroot/SysRoot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace QF;

// The host with the settings folders (path IDs 2 and 3) in the test's folder.
class FolderHost : public JuceFrameworkApp<LApplication>
{
public:
    String GetPath(int id) override
    {
        // ID 2 becomes the sysroot folder plus "/common" and ID 3 the same folder plus "/user";
        // other IDs fall through to the base class, so the host changes nothing else.
        if (id == 2 || id == 3)
            return String((qm25::sysroot::root() + (id == 2 ? "/common" : "/user")).c_str());
        return JuceFrameworkApp<LApplication>::GetPath(id);
    }
};

struct ApplicationObject : testing::Test
{
    ApplicationObject()
    {
        // The host becomes the current one before Create runs, so the application never exists in
        // this fixture without the redirected settings folders.
        JuceFrameworkApp<LApplication>::Current() = host;
        app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    }
    ~ApplicationObject() override
    {
        // The reverse of the constructor: the application goes while its host is still current,
        // then the global is cleared so that later tests don't find this fixture's host.
        app = nullptr;
        JuceFrameworkApp<LApplication>::Current() = nullptr;
    }

    // Members are destroyed in reverse order of declaration, so JUCE stays initialised until the
    // host and the application, with its cursors, are gone. Keep this one first.
    const juce::ScopedJuceInitialiser_GUI juce;
    RCPtr<FolderHost> host{new FolderHost};
    RCPtr<LApplication> app;
};

TEST_F(ApplicationObject, NamesAndPaths)
{
    EXPECT_STREQ(app->GetVersionString().GetCString(), "1_0_0");
    EXPECT_STREQ(app->GetMainControlName().GetCString(), "mainControl");
    EXPECT_STREQ(LApplication::GetWindowClassName(), "QM25TestAppMainWindowClass");
    EXPECT_EQ(app->GetInitialShowMode(), 3);
    EXPECT_TRUE(app->CanExit());
    // Held as a std::string, so the comparisons below are of text and not of pointers. The folder
    // itself is not checked, just that IDs 4, 5 and 6 agree.
    const std::string home = app->GetPath(4).GetCString();
    EXPECT_EQ(app->GetPath(5).GetCString(), home);
    EXPECT_EQ(app->GetPath(6).GetCString(), home);
    EXPECT_EQ(app->GetPath(2).GetCString(), qm25::sysroot::root() + "/common") << "through the host";
}

TEST_F(ApplicationObject, SettingsFilesOpenOnceAndUnknownKindsAreRefused)
{
    void* appSettings = app->GetSettingsFile(0);
    ASSERT_NE(appSettings, nullptr);
    // Comparing the pointers shows that a second request hands back the object already open
    // instead of opening the file again.
    EXPECT_EQ(app->GetSettingsFile(0), appSettings) << "opened once";
    void* userSettings = app->GetSettingsFile(1);
    ASSERT_NE(userSettings, nullptr);
    EXPECT_NE(userSettings, appSettings);

    // Created after the valid kinds 0 and 1 were requested, so what it records comes from kind 2,
    // which must give null and raise the assertion as well.
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(app->GetSettingsFile(2), nullptr);
    EXPECT_TRUE(assertions.Has("Main/Application", 522));
}

TEST_F(ApplicationObject, CursorNamesGiveTheShellsStandardCursors)
{
    using C = juce::MouseCursor;
    // Equal text is not enough for a cursor name: it is recognised by the buffer it shares with
    // the constant. This string has a buffer of its own and so must end up as an unknown name.
    const String lookAlike("UI_CURSOR_DROP_MOVE"); // same characters, not the constant
    struct Case
    {
        // A reference into the constants or to lookAlike above, all of which outlive the table.
        const String& name;
        C::StandardCursorType type;
        // False means the name is expected to fall back to the normal cursor and to raise an
        // assertion. UI_CURSOR_ARROW and UI_CURSOR_HELP give the same shape, and the assertion is
        // what tells them apart.
        bool inMap;
    };
    const std::vector<Case> cases = {
        {UI_CURSOR_HAND, C::PointingHandCursor, true},
        {UI_CURSOR_ARROW, C::NormalCursor, true},
        {UI_CURSOR_DEFAULT, C::NormalCursor, true},
        {UI_CURSOR_WAIT, C::WaitCursor, true},
        {UI_CURSOR_NO_DROP, C::DraggingHandCursor, true},
        {UI_CURSOR_SIZE_NWSE, C::TopLeftCornerResizeCursor, true},
        {UI_CURSOR_UP_ARROW, C::TopEdgeResizeCursor, true},
        {UI_CURSOR_HELP, C::NormalCursor, false},
        {UI_CURSOR_APP_STARTING, C::NormalCursor, false},
        {lookAlike, C::NormalCursor, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.GetCString());
        qm25ta::AssertionRecorder assertions;
        // The capture spans just the one call and is closed before the ASSERT below, which could
        // otherwise leave the test with stderr still redirected.
        testing::internal::CaptureStderr();
        const auto* cursor = static_cast<const juce::MouseCursor*>(GetCursor(c.name));
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_NE(cursor, nullptr);
        EXPECT_TRUE(*cursor == c.type);
        EXPECT_EQ(assertions.Has("Application/ApplicationBaseJuce", 863), !c.inMap);
        // That message belongs to the drop cursors of the next test; neither a mapped name nor the
        // fallback may print it.
        EXPECT_EQ(err.find("LoadCursor unimplemented"), std::string::npos);
        // Pointer equality, not just equal shape: GetCursor, called without an application
        // argument, must reach this application and make the result its current cursor.
        EXPECT_EQ(cursor, app->GetCurrentCursor()) << "the shell keeps the cursor it hands out";
    }
    // Both names map to the normal cursor, so the table above would pass even if they were one
    // object. This checks that they stay separate names.
    EXPECT_FALSE(UI_CURSOR_DEFAULT.SharesBufferWith(UI_CURSOR_ARROW)) << "a name object of its own";
}

TEST_F(ApplicationObject, DropCursorsKeepTheCurrentOneAndSplitOrMagnifierCursorsGiveNone)
{
    // Loads a known cursor first, so that there is something recognisable for the drop names to
    // leave in place.
    const juce::MouseCursor* hand = app->LoadCursor(UI_CURSOR_HAND);
    for (const String* name : {&UI_CURSOR_DROP_COPY, &UI_CURSOR_DROP_MOVE}) {
        const String copy = *name; // a copy is the same name
        testing::internal::CaptureStderr();
        EXPECT_EQ(app->LoadCursor(copy), hand);
        // The whole output is compared, so a drop name prints this line exactly once and nothing
        // else.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "LoadCursor unimplemented\n");
    }
    EXPECT_TRUE(*app->GetCurrentCursor() == juce::MouseCursor::PointingHandCursor);

    // Each name is paired with the line of its own assertion. Six different numbers show that
    // every name reaches its own branch and not a shared default.
    const std::vector<std::pair<const String*, int>> none = {
        {&UI_CURSOR_SPLIT_V, 117}, {&UI_CURSOR_SPLIT_H, 122},  {&UI_CURSOR_ROTATE, 127},
        {&UI_CURSOR_MAG, 132},     {&UI_CURSOR_MAG_PLUS, 137}, {&UI_CURSOR_MAG_MINUS, 142}};
    for (const auto& [name, line] : none) {
        qm25ta::AssertionRecorder assertions;
        EXPECT_EQ(GetCursor(*name), nullptr) << name->GetCString();
        EXPECT_TRUE(assertions.Has("Main/Application", line)) << name->GetCString();
    }
}

} // namespace

namespace {

using namespace QF;

// In these rows the upper hex digit decides the icon, 3 when it is zero and 1 otherwise, and the
// lower digit decides the buttons. For example 0x13 gives icon 1 with kOkCancel, 0x06 gives icon 3
// with kYesNoCancel, and 0x38 still gives kOkCancel.
TEST(ApplicationShell, MessageBoxFlagsChooseIconAndButtons)
{
    struct Row
    {
        uint32_t flags;
        int icon;
        MessageBoxForm::Buttons buttons;
    };
    const Row rows[] = {
        {0x00, 3, MessageBoxForm::kPlain},       {0x10, 1, MessageBoxForm::kPlain},
        {0x20, 1, MessageBoxForm::kPlain},       {0x01, 3, MessageBoxForm::kOkCancel},
        {0x13, 1, MessageBoxForm::kOkCancel},    {0x02, 3, MessageBoxForm::kYesNoCancel},
        {0x06, 3, MessageBoxForm::kYesNoCancel}, {0x04, 3, MessageBoxForm::kOkCancel},
        {0x38, 1, MessageBoxForm::kOkCancel},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flags);
        const MessageBoxForm form = GetMessageBoxForm(row.flags);
        EXPECT_EQ(form.icon, row.icon);
        EXPECT_EQ(form.buttons, row.buttons);
    }

    // Through the hook a box is answered at once with the hook's answer.
    std::vector<std::string> shown;
    // The hook receives the text before the caption, but the record puts the caption first. The
    // flags are written in decimal, so 0x10 appears as 16 in the expected string.
    SetMessageBoxHook([&](const String& text, const String& caption, uint32_t flags) {
        shown.push_back(std::string(caption.GetCString()) + "|" + text.GetCString() + "|" +
                        std::to_string(flags));
        return 0;
    });
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    EXPECT_EQ(app->ShowMessageBox(String("text"), String("Exception"), 0x10), 0);
    // The hook refers to the local vector by reference, so it must be removed before this test
    // returns; a later message box would otherwise write to a destroyed object.
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Exception|text|16"});
}

TEST(ApplicationShell, TheRootControlsSizeLimitsDecideWhetherTheWindowResizes)
{
    // Builds one limit from its three fields, so that a table row can spell out a whole layout:
    // whether it follows the children, the relative part and the absolute part.
    auto limit = [](bool toControl, float rel, double abs) {
        SizeLimit l;
        l.mToControl = toControl;
        l.mRel = rel;
        l.mAbs = abs;
        return l;
    };
    const SizeLimit none = limit(false, 0, 0);
    struct Row
    {
        const char* what;
        SizeLimit xMin, xMax, yMin, yMax;
        bool resizable;
    };
    // The last two rows differ just in the vertical minimum: 100 and 100 without maximums must
    // give a fixed window, 100 and 200 a resizable one. A limit on a single axis also leaves the
    // window resizable.
    const Row rows[] = {
        {"no limits", none, none, none, none, true},
        {"fixed on both axes", limit(false, 0, 800), limit(false, 0, 800), limit(false, 0, 480),
         limit(false, 0, 480), false},
        {"following the children on both axes", limit(true, 0, 0), limit(true, 0, 0), limit(true, 0, 0),
         limit(true, 0, 0), false},
        {"vertical limits only", none, none, limit(false, 0, 200), none, true},
        {"equal limits on a free axis", limit(false, 0, 100), none, limit(false, 0, 100), none, false},
        {"different limits", limit(false, 0, 100), none, limit(false, 0, 200), none, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        LLayoutDescriptor layout;
        layout.mXMinSize = row.xMin;
        layout.mXMaxSize = row.xMax;
        layout.mYMinSize = row.yMin;
        layout.mYMaxSize = row.yMax;
        EXPECT_EQ(IsMainWindowResizable(layout), row.resizable);
    }
}

TEST(ApplicationShell, OnlyTheExitRequestIsTheShellsToHandle)
{
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    // Created after the application, so the count of one below covers the notification alone.
    qm25ta::AssertionRecorder assertions;
    app->ReceiveNotification(nullptr,
                             ConstRCPtr<LNotification>(LNotification::Create("NID_SOMETHING_ELSE").Get()));
    EXPECT_EQ(assertions.Count(), 1u);
    EXPECT_TRUE(assertions.Has("Application/ApplicationBaseJuce", 1391));
    EXPECT_FALSE(app->IsExitRequested());
}

TEST(ApplicationShell, ThePowerKeyWithoutAMainControlOnlyReportsIt)
{
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    {
        qm25ta::AssertionRecorder assertions;
        testing::internal::CaptureStderr();
        // Called as a free function with no application argument, so it has to find the
        // application created above by itself.
        EXPECT_EQ(AppPowerButtonPressed(), 0) << "the native window's power key reaches the application";
        EXPECT_NE(testing::internal::GetCapturedStderr().find("LApplication::OnPowerButtonPressed\n"),
                  std::string::npos);
        EXPECT_TRUE(assertions.Has("Main/Application", 474)) << "no root window";
        EXPECT_EQ(assertions.Count(), 1u);
    }
    app->AddRootWindow(LRootWindow::Create(nullptr));
    // A fresh recorder, so that the single assertion counted here comes from the second press; the
    // first recorder ended with its block.
    qm25ta::AssertionRecorder assertions;
    app->OnPowerButtonPressed();
    EXPECT_TRUE(assertions.Has("Main/Application", 477)) << "a root control that is no main control";
    EXPECT_EQ(assertions.Count(), 1u);
    app->RemoveRootWindow(app->GetRootWindow(0));
}

TEST(ApplicationShell, AMissingRootControlStopsTheWindow)
{
    // Empties the factory so that no "mainControl" descriptor registered earlier in the process
    // can let the window be created after all.
    LControlFactory::Get().Clear();
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    try {
        app->CreateMainWindow(3);
        // Reached just when nothing was thrown. An exception of another type passes the handler
        // below and is reported by GoogleTest as a failure too.
        ADD_FAILURE() << "no \"mainControl\" descriptor";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Runtime Error : Null Pointer : Invalid Control Name :  : "
                               "Application/ApplicationBaseJuce : Line 1253");
    }
}

} // namespace

namespace {

using namespace QF;

// An application that cannot be copied, as every real one.
struct SingleApplication : LApplication
{
    SingleApplication() : LApplication(nullptr, String()) {}
    // Null means that there is no copy to give, which turns the attempt to share an unshareable
    // object into the logic_error expected below.
    RCPtr<LRefCountedObject> CreateCopy() const override { return nullptr; }
};

TEST(ApplicationShell, AnUnshareableApplicationIsNeverHeldTwice)
{
    RCPtr<LApplication> first(new SingleApplication);
    // Set while there is a single holder. From here on, a second RCPtr may not share the object
    // and has to ask CreateCopy for one of its own.
    first->SetUnshareable(true);
    try {
        RCPtr<LApplication> second(first);
        ADD_FAILURE() << "a second holder needs a copy, and there is none";
    } catch (const std::logic_error& e) {
        // The type's name is the compiler's.
        EXPECT_THAT(e.what(),
                    testing::MatchesRegex("Logic Error : [A-Za-z0-9_]*LApplication[A-Za-z0-9_]* :  : "
                                          "ObjectBase/RefCountedObject.h : Line 423"));
    }
    // A constructor that throws never gets its destructor run, so the attach has to undo its own
    // count. With 2 left here, releasing the first holder would not free the object.
    EXPECT_EQ(first->GetRefCount(), 1) << "the failed attach gave its reference back";
}

} // namespace

namespace {

using namespace QF;
namespace fs = std::filesystem;

// A board under the test's root: USB sticks behind hub ports, two radios.
struct PreparedBoard
{
    PreparedBoard()
    {
        const fs::path root = qm25::sysroot::root();
        // Both trees are removed first: create_symlink throws when a link already exists, and
        // leftover nodes would add unmounts that the tests don't expect.
        fs::remove_all(root / "dev");
        fs::remove_all(root / "sys/class/rfkill");
        fs::create_directories(root / "dev/disk/by-path");
        // The quote in sd'e1 is there to check how the name is quoted in the umount command. The
        // nodes are empty files, since the tests look at their names and not their contents.
        const char* const nodes[] = {"sda", "sda1", "sda2", "sdb1", "sd'e1", "sdc1"};
        for (const char* node : nodes)
            std::ofstream(root / "dev" / node);
        // The first link names the whole disk and has no "-part" ending, so it must not lead to an
        // unmount. Of the five partitions, the four behind ports 1.1, 1.3 and 1.4 are to be
        // unmounted.
        const std::pair<const char*, const char*> links[] = {
            {"platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0", "sda"},
            {"platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0-part1", "sda1"},
            {"platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0-part2", "sda2"},
            {"platform-ff500000.usb-usb-0:1.3:1.0-scsi-0:0:0:0-part1", "sdb1"},
            {"platform-ff500000.usb-usb-0:1.4:1.0-scsi-0:0:0:0-part1", "sd'e1"},
            {"platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0-part1", "sdc1"}, // the front port stays
        };
        // The target is relative to the link's own folder: "../../sda1" seen from dev/disk/by-path
        // is dev/sda1, so the links stay inside the test root.
        for (const auto& [name, node] : links)
            fs::create_symlink(std::string("../../") + node, root / "dev/disk/by-path" / name);
        for (const char* radio : {"rfkill0", "rfkill1"}) {
            // Both radios start as "1", so a later "0" proves that start-up wrote the file.
            fs::create_directories(root / "sys/class/rfkill" / radio);
            std::ofstream(root / "sys/class/rfkill" / radio / "soft") << "1";
        }
        // A folder whose name doesn't begin with rfkill and which has no soft file; start-up must
        // pass over it.
        fs::create_directories(root / "sys/class/rfkill/other");
    }
    // Returns the whole file as it stands, so a trailing newline would show up in the comparison.
    // A file that cannot be opened gives an empty string.
    static std::string Soft(const char* radio)
    {
        std::ifstream in(fs::path(qm25::sysroot::root()) / "sys/class/rfkill" / radio / "soft");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(ApplicationStartup, PreparesTheBoardThroughTheCommandRunner)
{
    PreparedBoard board;
    qm25ta::RecordingCommandRunner runner;
    runner.Script("hciconfig", {"", 256}); // a failing command leaves the start going
    // The board, the command runner, the audio devices and the MIDI ports must all be in place
    // before RunApplicationStartup, which uses each of them during the one call.
    qm25ta::ScopedCommandRunner scoped(runner);
    qm25ta::ListedAudioDevices::Install({"card", "QM21, USB Audio; Direct hardware device"});
    auto midi = std::make_shared<qm25ta::AnsweringMidiDevices>(
        std::vector<qm25ta::AnsweringMidiDevices::Pair>{{"Wheel", 1}, {"Surface", 0}});
    SetMidiDeviceAccess(midi);
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());

    // The interlock points the system bus into the test root, where none runs.
    qm25ta::AssertionRecorder assertions;
    testing::internal::CaptureStderr();
    app->RunApplicationStartup();
    const std::string traces = testing::internal::GetCapturedStderr();
    SetAudioIODeviceTypeFactory(nullptr);
    // Without the device-control library the engine starts all the same,
    // connected to nothing: its root works on the cache alone.
    EXPECT_FALSE(assertions.Has("Main/Application", 394));
    // The engine must report Connected even though its root module is marked offline, so the
    // connection state alone doesn't tell whether a device is behind it.
    ASSERT_TRUE(app->GetRootModuleEngine());
    EXPECT_EQ(app->GetRootModuleEngine()->GetConnectionState(), LRootModuleEngine::Connected);
    ASSERT_TRUE(app->GetRootModuleEngine()->GetRootModule());
    EXPECT_TRUE(app->GetRootModuleEngine()->GetRootModule()->offline);
    ASSERT_TRUE(app->GetTestEngineFactory());
    ASSERT_TRUE(app->GetTestFactory());

    std::vector<std::string> commands = runner.Commands();
    // Guards the begin() + 4 iterators below, which would be out of range on a shorter list.
    ASSERT_GE(commands.size(), 4u);
    // Partitions in the order the folder lists them: compared as a set.
    std::vector<std::string> unmounts(commands.begin(), commands.begin() + 4);
    std::sort(unmounts.begin(), unmounts.end());
    // Inside single quotes a quote is written by closing, adding an escaped quote and reopening,
    // so sd'e1 turns into 'sd'\''e1' in the shell command. The sort puts it first because a quote
    // sorts before letters.
    EXPECT_EQ(unmounts, (std::vector<std::string>{"umount '/dev/sd'\\''e1'", "umount '/dev/sda1'",
                                                  "umount '/dev/sda2'", "umount '/dev/sdb1'"}));
    // Unlike the unmounts, these are compared in order. The three commands after "hciconfig hci0
    // up" show that its scripted failure did not stop the sequence.
    EXPECT_EQ(std::vector<std::string>(commands.begin() + 4, commands.end()),
              (std::vector<std::string>{"kb90-usbmux-switch external", "kb90-usbmux-switch internal",
                                        "hciconfig hci0 up", "systemctl restart bluetooth",
                                        "connmanctl enable wifi", "connmanctl scan wifi"}));

    EXPECT_NE(traces.find("Audio device found: 2\nAudio device #0: \"card\"\n"
                          "Audio device #1: \"QM21, USB Audio; Direct hardware device\"\n"),
              std::string::npos)
        << traces;
    const size_t radios = traces.find("Disabling soft rfkill states:\n");
    ASSERT_NE(radios, std::string::npos) << traces;
    // The search is limited to the text from the heading onwards, so the names are looked for in
    // the radio list and not in earlier traces.
    const std::string listed = traces.substr(radios);
    EXPECT_NE(listed.find("    rfkill0\n"), std::string::npos) << traces;
    EXPECT_NE(listed.find("    rfkill1\n"), std::string::npos) << traces;
    EXPECT_EQ(listed.find("    other\n"), std::string::npos) << traces;
    EXPECT_EQ(PreparedBoard::Soft("rfkill0"), "0");
    EXPECT_EQ(PreparedBoard::Soft("rfkill1"), "0");
    EXPECT_FALSE(app->GetDBusClient()) << "no system bus";
    EXPECT_FALSE(app->GetBluetooth()) << "so no Bluetooth manager";

    // One identity request per port pair, then the start-up SysEx on the
    // control surface's port, built from its hex text.
    using Bytes = qm25ta::AnsweringMidiDevices::Bytes;
    const Bytes request = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    // The order is part of the check: both ports are asked to identify themselves before anything
    // else is sent, and the longer message then goes to Surface alone.
    const std::vector<std::pair<std::string, Bytes>> sent = {
        {"Wheel", request},
        {"Surface", request},
        {"Surface", {0xF0, 0x00, 0x02, 0x0B, 0x00, 0x0A, 0x42, 0x00, 0x00, 0xF7}}};
    EXPECT_EQ(midi->Sent(), sent);
    ASSERT_TRUE(app->GetMidiManager());
    EXPECT_STREQ(GetMidiOutputPortName(1, 0).GetCString(), "Wheel");

    // The Bluetooth test then fails on its own, with a line saying why.
    const RCPtr<LThreadedTest> bluetooth = app->GetTestFactory()->CreateTest(String("TID_IO_BLUETOOTH"));
    ASSERT_TRUE(bluetooth);
    testing::internal::CaptureStderr();
    EXPECT_EQ(bluetooth->RunTest(), LThreadedTest::Failed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No Bluetooth service"), std::string::npos);

    // The application is released while the MIDI access it was started with is still installed;
    // only then is the access withdrawn.
    app = nullptr;
    SetMidiDeviceAccess(nullptr);
    EXPECT_NE(traces.find("No D-Bus client: "), std::string::npos) << traces;
}

TEST(ApplicationStartup, TheBusClientConnectsToAPrivateSystemBus)
{
    const std::string root = qm25::sysroot::root();
    // The daemon creates its socket in this folder, so the folder has to exist before it starts.
    std::filesystem::create_directories(root + "/run/dbus");
    // The stream is a temporary and is closed at the end of this statement, so the configuration
    // is completely on disk when the daemon reads it.
    std::ofstream(root + "/system-bus.conf")
        << "<busconfig><type>system</type><listen>unix:path=" << root
        << "/run/dbus/system_bus_socket</listen>"
        << "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/></policy>"
        << "</busconfig>\n";
    qm25ta::GuardedCommandRunner guarded;
    std::string started;
    // With --fork the command returns once the daemon is in the background. The two print options
    // write to standard output, so the collected text holds the address on its first line and the
    // process ID on the next.
    guarded.Run("dbus-daemon --config-file=" + root +
                    "/system-bus.conf --fork --print-address=1 --print-pid=1",
                [&](const char* data, size_t size) { started.append(data, size); });
    std::istringstream lines(started);
    std::string address;
    pid_t pid = 0;
    ASSERT_TRUE(std::getline(lines, address) && lines >> pid) << started;
    // Done as soon as the process ID is known, because a failing ASSERT further down leaves the
    // test before the kill at its end.
    qm25ta::RegisterChildProcess(pid);
    // The bus comes up where the interlock points the system bus.
    EXPECT_EQ(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), address.substr(0, address.find(',')));

    RCPtr<KB90::LDBusClient> client = KB90::LDBusClient::GetInstance();
    ASSERT_TRUE(client);
    EXPECT_NE(client->GetConnection(), nullptr);
    EXPECT_EQ(KB90::LDBusClient::GetInstance().Get(), client.Get()) << "one client in the process";

    // Start-up keeps that client and builds the Bluetooth manager over it.
    {
        // Start-up issues its commands here as well, so they are recorded instead of run. The
        // block ends the application and the runner before the bus is stopped.
        qm25ta::RecordingCommandRunner runner;
        qm25ta::ScopedCommandRunner scoped(runner);
        RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
        testing::internal::CaptureStderr();
        app->RunApplicationStartup();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(app->GetDBusClient().Get(), client.Get());
        ASSERT_TRUE(app->GetBluetooth());
        EXPECT_EQ(app->GetBluetooth()->GetClient().Get(), client.Get());
        // The registered service is held through its interface, so the manager's pointer is
        // converted to LIBluetooth before the two are compared.
        EXPECT_EQ(KB90::GetApplicationBluetooth().Get(),
                  static_cast<KB90::LIBluetooth*>(app->GetBluetooth().Get()))
            << "the tests find the application's service";
    }
    ::kill(pid, SIGTERM);
}

} // namespace

namespace {

using namespace QF;

TEST(ApplicationStartup, TheFactoriesKnowEveryTestIDExactly)
{
    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    // Fills both factories without the rest of start-up, so this test needs neither a prepared
    // board nor a command runner.
    app->RegisterTests();
    const RCPtr<LTestEngineFactory> engines = app->GetTestEngineFactory();
    const RCPtr<LTestFactory> tests = app->GetTestFactory();
    ASSERT_TRUE(engines && tests);
    EXPECT_EQ(engines->GetCount(), 13u);
    EXPECT_EQ(tests->GetCount(), 12u);
    for (const char* id : LApplication::kTestIDs) {
        SCOPED_TRACE(id);
        const RCPtr<LTestEngine> engine = engines->CreateEngine(String(id));
        ASSERT_TRUE(engine);
        EXPECT_STREQ(engine->GetName().GetCString(), id);
        // The first engine is still held during this call, so a different address really means a
        // different object and not reused memory.
        EXPECT_NE(engines->CreateEngine(String(id)).Get(), engine.Get()) << "a new engine per call";
    }
    {
        qm25ta::AssertionRecorder assertions;
        EXPECT_FALSE(tests->CreateTest(String("TID_MIDI_LOOPBACK"))) << "its engine cannot start";
        EXPECT_FALSE(tests->CreateTest(String("tid_ram"))) << "IDs are exact";
        EXPECT_FALSE(engines->CreateEngine(String("TID_UNKNOWN")));
        // One assertion for each of the three refusals above: two from the test factory and one
        // from the engine factory.
        EXPECT_EQ(assertions.Count(), 3u);
    }

    const RCPtr<LThreadedTest> front = tests->CreateTest(String("TID_MEDIA_USB_FRONT_1"));
    auto* usb = dynamic_cast<KB90::LStorageTestUSB*>(front.Get());
    ASSERT_TRUE(usb);
    // Port 1.6 is the one whose partition start-up leaves mounted, while the rear ports are
    // unmounted, so this path must agree with the links in PreparedBoard.
    EXPECT_STREQ(usb->GetDiskPathName().GetCString(), "platform-ff500000.usb-usb-0:1.6:1.0-scsi-0:0:0:0");
    const RCPtr<LThreadedTest> back = tests->CreateTest(String("TID_MEDIA_USB_BACK_3"));
    ASSERT_TRUE(dynamic_cast<KB90::LStorageTestUSB*>(back.Get()));
    EXPECT_STREQ(dynamic_cast<KB90::LStorageTestUSB*>(back.Get())->GetDiskPathName().GetCString(),
                 "platform-ff500000.usb-usb-0:1.1:1.0-scsi-0:0:0:0");

    const RCPtr<LThreadedTest> usbb = tests->CreateTest(String("TID_IO_USBB"));
    auto* socket = dynamic_cast<KB90::LUSBBTestImpl*>(usbb.Get());
    ASSERT_TRUE(socket);
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(socket->GetRequirements().GetCount(), 1);
    EXPECT_EQ(socket->GetRequirements()[0].mPort, 0);
    EXPECT_EQ(socket->GetRequirements()[0].mConnection, 2);
    EXPECT_EQ(socket->GetFinalMuxState(), 0);

    const RCPtr<LThreadedTest> dummyTest = tests->CreateTest(String("TID_DUMMY"));
    auto* dummy = dynamic_cast<LDummyTest*>(dummyTest.Get());
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy->GetSleepTime(), 1000u);
    EXPECT_EQ(dummy->GetPresetResult(), 0);

    // A second registration keeps the first creator.
    EXPECT_EQ(
        engines->Register(String("TID_RAM"), [] { return RCPtr<LTestEngine>(new LTestEngine(String("x"))); }),
        QF_E_FAIL);
    EXPECT_STREQ(engines->CreateEngine(String("TID_RAM"))->GetName().GetCString(), "TID_RAM");
    EXPECT_EQ(tests->Register(String("TID_RAM"), [] { return RCPtr<LThreadedTest>(new LDummyTest(1, 1)); }),
              0);
    EXPECT_FALSE(dynamic_cast<LDummyTest*>(tests->CreateTest(String("TID_RAM")).Get()));
    // Removing an ID that was never registered returns 0 just like removing a present one; the
    // failed CreateTest at the end is what proves the removal.
    EXPECT_EQ(tests->Unregister(String("TID_ABSENT")), 0);
    EXPECT_EQ(tests->Unregister(String("TID_RAM")), 0);
    qm25ta::AssertionRecorder assertions;
    EXPECT_FALSE(tests->CreateTest(String("TID_RAM")));
}

// The skin's main control with its device view and the hidden shutdown panel.
struct PowerKey : testing::Test
{
    PowerKey()
    {
        // The classes must be registered before Show, which asks the factory to build the control
        // tree from descriptors by class name.
        RegisterTestAppControlClasses([](const String& key, ControlCreator create) {
            return LControlFactory::Get().RegisterControlClass(key, std::move(create));
        });
        app->AddRootWindow(LRootWindow::Create(nullptr));
    }
    ~PowerKey() override
    {
        // The control tree is detached from the window first, then the window is removed from the
        // application, while the application is still alive.
        app->GetRootWindow(0)->SetRootControl(nullptr);
        app->RemoveRootWindow(app->GetRootWindow(0));
    }
    // Builds the descriptor tree first and creates the controls from it in one go, so the main
    // control meets its children, or their absence, during creation. Parts that are not asked for
    // leave view or panel null. The ASSERTs leave just this helper and not the calling test.
    void Show(bool withDeviceView, bool withPanel)
    {
        const RCPtr<LControlDescriptor> main =
            LControlDescriptor::Create(String("TestApp.MainControl"), String("mainControl"));
        if (withDeviceView)
            qm25ta::DeviceViewDescriptor(main);
        if (withPanel) // its look carries the shutdown picture
            qm25ta::LooksDescriptor("TestApp.ShutdownPanel", "shutdownPanel", {}, 1, {}, main);
        const RCPtr<LControl> control = LControlFactory::Get().CreateChildControl(main, nullptr);
        ASSERT_TRUE(control);
        app->GetRootWindow(0)->SetRootControl(control);
        if (withDeviceView) {
            view = static_cast<LMainControl*>(control.Get())->GetDeviceView();
            ASSERT_TRUE(view);
            // The view reads the time from the fixture's now, so a test moves the clock by
            // assigning to it and nothing has to wait.
            view->SetMillisecondSource([this] { return now; });
        }
        if (withPanel) {
            panel = control->FindChildByName(String("shutdownPanel"));
            panel->SetVisible(false);
        }
    }
    // Captures stderr for one press. GoogleTest allows one stderr capture at a time, so don't call
    // this while another is open.
    std::string Press()
    {
        testing::internal::CaptureStderr();
        app->OnPowerButtonPressed();
        return testing::internal::GetCapturedStderr();
    }

    RCPtr<LApplication> app = LApplication::Create(LControlFactory::Get(), nullptr, String());
    RCPtr<LDeviceView> view;
    RCPtr<LControl> panel;
    // The value lies 4096 ms before the 32-bit wrap. 6000 ms later the counter reads 1904, and the
    // unsigned difference is still 6000, whereas comparing against an absolute deadline would go
    // wrong.
    uint32_t now = 0xFFFFF000u; // the counter wraps during the wait
    // Declared before the scoped object that refers to it, so the runner is still there when that
    // object is destroyed.
    qm25ta::RecordingCommandRunner runner;
    qm25ta::ScopedCommandRunner scoped{runner};
};

TEST_F(PowerKey, ShowsTheShutdownPanelAndPowersOffSixSecondsLater)
{
    Show(true, true);
    const std::string first = Press();
    EXPECT_NE(
        first.find("LApplication::OnPowerButtonPressed\nLKB90TestAppDeviceView::PerformSystemShutdown\n"),
        std::string::npos)
        << first;
    EXPECT_TRUE(view->IsShutdownRequested());
    EXPECT_FALSE(view->IsVisible(false));
    EXPECT_TRUE(panel->IsVisible(false));

    EXPECT_NE(Press().find("Shutdown has been already requested"), std::string::npos);
    const uint32_t requested = now;
    // The limit itself is excluded: at 5999 and at exactly 6000 ms nothing may be sent, and 6001
    // ms is the first value that triggers the power-off.
    for (uint32_t after : {5999u, 6000u}) {
        now = requested + after;
        view->ProcessIdle();
    }
    EXPECT_TRUE(runner.Commands().empty()) << "not before 6 s have passed";
    now = requested + 6001;
    testing::internal::CaptureStderr();
    view->ProcessIdle();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Initiating shutdown"), std::string::npos);
    // Further idle calls after the power-off must not send it again, which the single entry in the
    // recorded list confirms.
    now += 5000;
    view->ProcessIdle();
    EXPECT_EQ(runner.Commands(), std::vector<std::string>{"poweroff"}) << "recorded once, never run";
}

TEST_F(PowerKey, TheShutdownPictureStaysInTheFrameBuffer)
{
    // The length is given because the text ends in a NUL byte that belongs to the file: 12
    // characters plus the NUL make 13. Without it the string would stop short of the NUL.
    qm25ta::WriteSysrootFile("/sys/firmware/devicetree/base/compatible", std::string("kestrel,qm21\0", 13));
    qm25ta::WriteSysrootFile("/dev/fb0", "");
    qm25ta::WriteSysrootFile("/dev/fb0.geometry", "800 1280 32\n");
    Show(true, true);
    // The picture is 1280 by 800 while the geometry file says 800 by 1280. One uniform colour
    // makes the pixel checks below independent of how the picture is turned.
    juce::Image picture(juce::Image::ARGB, 1280, 800, false);
    picture.clear(picture.getBounds(),
                  juce::Colour(uint8_t(0x10), uint8_t(0x20), uint8_t(0x30), uint8_t(255)));
    panel->GetLook(0)->SetImage(LBitmap::CreateFromImage(picture), 0, false);
    Press();
    const std::string fb = qm25ta::ReadSysrootFile("/dev/fb0");
    // Removed before the first ASSERT, so that a failure here cannot leave later tests with a
    // frame buffer or a board name.
    for (const char* path : {"/dev/fb0", "/dev/fb0.geometry", "/sys/firmware/devicetree/base/compatible"})
        std::filesystem::remove(qm25ta::SysrootPath(path));
    ASSERT_EQ(fb.size(), 800u * 1280u * 4u);
    // Four bytes per pixel with red first; the last is 0 although the picture's alpha is 255. The
    // explicit length keeps that zero byte in the expected string. Checking the first and the last
    // pixel shows that the picture reaches both ends.
    EXPECT_EQ(fb.substr(0, 4), std::string("\x10\x20\x30\x00", 4)) << "the picture, before the power-off";
    EXPECT_EQ(fb.substr(fb.size() - 4), std::string("\x10\x20\x30\x00", 4));
    EXPECT_TRUE(runner.Commands().empty());
}

TEST_F(PowerKey, WithoutTheShutdownPanelTheBoardStaysOn)
{
    Show(true, false);
    Press();
    EXPECT_FALSE(view->IsShutdownRequested());
    EXPECT_TRUE(view->IsVisible(false));
    // Well past the 6 s delay, so a request that had been noted in spite of the missing panel
    // would send its command here.
    now += 10000;
    view->ProcessIdle();
    EXPECT_TRUE(runner.Commands().empty());
}

TEST_F(PowerKey, AMainControlWithoutDeviceViewIsReported)
{
    // Must exist before Show, because the missing view is reported while the main control is being
    // created and not at the key press.
    qm25ta::AssertionRecorder created;
    testing::internal::CaptureStderr();
    Show(false, true);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("LMainControl couldn't find viewDevice"),
              std::string::npos);
    EXPECT_TRUE(created.Has("UI/DriverCommon/MainControl", 141));
    // Separates the press from the creation above, so the count of one belongs to the key handler
    // alone.
    qm25ta::AssertionRecorder assertions;
    Press();
    EXPECT_TRUE(assertions.Has("Main/Application", 480));
    EXPECT_EQ(assertions.Count(), 1u);
    EXPECT_TRUE(runner.Commands().empty());
}

} // namespace
