// The application object under a test platform subclass: centres, the exit
// request, notification passes, the message loop's exception, skins and the
// status text.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/StubApplication.h"

#include "QFFramework/Application/ApplicationBase.h"
#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/Application/WaitCursor.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/Controls/CenteredSlider.h"
#include "QFFramework/Controls/CheckedComboBox.h"
#include "QFFramework/Controls/ComboMenu.h"
#include "QFFramework/Controls/ComboSlider.h"
#include "QFFramework/Controls/FileDropper.h"
#include "QFFramework/Controls/Knob.h"
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxItem.h"
#include "QFFramework/Controls/LevelMeter.h"
#include "QFFramework/Controls/MainMenu.h"
#include "QFFramework/Controls/MenuListBoxItem.h"
#include "QFFramework/Controls/MultiColumnListBox.h"
#include "QFFramework/Controls/NumericUpDown.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Controls/ScrollBar.h"
#include "QFFramework/Controls/Label.h"
#include "QFFramework/Controls/ProgressBar.h"
#include "QFFramework/Controls/Splitter.h"
#include "QFFramework/Controls/StatusBar.h"
#include "QFFramework/Controls/TabControl.h"
#include "QFFramework/Controls/TextBox.h"
#include "QFFramework/Controls/PopupMenu.h"
#include "QFFramework/Controls/ToolTip.h"
#include "QFFramework/Controls/TreeView.h"
#include "QFFramework/System/ClipBoard.h"
#include "QFFramework/System/IniFileManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using namespace QF;
using qm25ta::MakeControl;
namespace fs = std::filesystem;

// Points at a vector local to the running test, or is null, in which case closes are not logged.
// It has to be cleared before that vector goes out of scope.
std::vector<int>* gCloseOrder = nullptr;

// A root window without a native window that logs its id when asked to close, which lets a test
// check the closing order.
class RecordingRootWindow : public LRootWindow
{
public:
    static RCPtr<LRootWindow> Create(int id)
    {
        // Create passes the new object through Setup before handing it out, so tests use it rather
        // than the constructor.
        return Setup(RCPtr<LRootWindow>(new RecordingRootWindow(id)));
    }
    explicit RecordingRootWindow(int id) : LRootWindow(nullptr), mId(id) {}
    void RequestClose() override
    {
        LRootWindow::RequestClose();
        if (gCloseOrder)
            gCloseOrder->push_back(mId);
    }

private:
    int mId;
};

// The test platform: no native windows, a loop that runs a script, settings
// in a temporary folder, an injectable tick count.
class TestApp : public qm25ta::StubApplication<TestApp>
{
public:
    explicit TestApp(const fs::path& folder)
    {
        // The clock reads the tick member on every call, so a test moves time just by assigning to
        // it.
        SetMillisecondSource([this] { return tick; });
        mSettings = LIniFileManager::Create();
        // The file lies in the fixture's temporary folder, so tests share no settings. Opening it
        // fills mUserSettings, the handle that GetSettingsFile(1) returns.
        mSettings->OpenFile(String((folder / "UserSettings.ini").string().c_str()), String("1.0.0"),
                            String(""), mUserSettings);
    }
    ~TestApp() override { mSettings->CloseAll(); }

    bool CanExit() override { return canExit; }
    void QuitMessageLoop() override { mLoopQuit = true; }
    RCPtr<LStatusBar> GetStatusBar() override { return statusBar; }
    // The button counts as held when its code shares a bit with heldButtons, so one value can hold
    // several buttons down.
    void IsKeyDown(int code, bool& held) override { held = (heldButtons & code) != 0; }
    int ShowMessageBox(const String& text, const String& caption, uint32_t style) override
    {
        // Records the box as "caption: text style", for example "Exception: loop broke 16", and
        // returns at once so that no test waits for a user.
        boxes.push_back(std::string(caption.GetCString()) + ": " + text.GetCString() + " " +
                        std::to_string(style));
        return 0;
    }
    IIniFileManager* GetIniFileManager() override { return mSettings.Get(); }
    // Kind 1 is the user settings file; other kinds get null.
    void* GetSettingsFile(int kind) override { return kind == 1 ? mUserSettings : nullptr; }
    void RunMessageLoop() override
    {
        // Without a script the loop ends immediately. An exception from the script is not caught
        // here, so it reaches the caller, Run().
        if (loop)
            loop();
    }

    std::function<void()> loop;
    std::vector<std::string> boxes;
    RCPtr<LStatusBar> statusBar;
    uint32_t tick = 0;
    bool canExit = true;
    int heldButtons = 0;
    bool mLoopQuit = false;
    RCPtr<LIniFileManager> mSettings;
    IIniFileManager::Handle mUserSettings = nullptr;
};

class Recorder : public LNotificationClient
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>& n) override
    {
        // The name is stored before the callback runs, so a callback can read names.back() to
        // learn what it is reacting to.
        names.push_back(n->GetName());
        if (onReceive)
            onReceive();
    }
    std::vector<std::string> names;
    std::function<void()> onReceive;
};

// Gives each test its own settings folder, an emptied control factory and one application, which
// becomes gApplication.
struct FrameworkApp : testing::Test
{
    FrameworkApp()
    {
        std::string pattern = (fs::temp_directory_path() / "qm25ta-app-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so pattern holds the real
        // folder name afterwards.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // The factory is shared by the whole process. Clearing it here and again in the destructor
        // keeps skins and registrations from reaching the next test.
        LControlFactory::Get().Clear();
        app = new TestApp(folder);
    }
    ~FrameworkApp() override
    {
        // A test may already have released the services and dropped the application itself.
        // Otherwise the services go first and the reference second, and the folder is deleted
        // last, after the settings have been closed.
        if (app) {
            app->ReleaseServices();
            app = nullptr;
        }
        LControlFactory::Get().Clear();
        fs::remove_all(folder);
    }
    RCPtr<LRootWindow> AddWindow(int id)
    {
        RCPtr<LRootWindow> window = RecordingRootWindow::Create(id);
        app->AddRootWindow(window);
        return window;
    }

    fs::path folder;
    RCPtr<TestApp> app;
};

TEST_F(FrameworkApp, OneApplicationAndItsNamedCentres)
{
    EXPECT_EQ(gApplication, app.Get());
    RCPtr<LNotificationCenter> centre = LFrameworkApp::GetDefaultNotificationCenter();
    EXPECT_EQ(centre, LFrameworkApp::GetDefaultNotificationCenter());
    EXPECT_EQ(centre->GetName(), String("application"));
    // Counting the centres before and after the lookup shows that asking for an unknown name
    // creates none, unlike the default centre, which is there on request.
    const int32_t centres = LNotificationCenterManager::GetInstance()->GetCenterCount();
    EXPECT_FALSE(LFrameworkApp::FindNotificationCenter(String("never used")));
    EXPECT_EQ(LNotificationCenterManager::GetInstance()->GetCenterCount(), centres) << "nothing created";

    app->RegisterFrameworkControls();
    EXPECT_TRUE(LNotification::IsPoolingEnabled());
    // The test drops its own reference first, so it does not keep the centre alive past
    // ReleaseServices().
    centre = nullptr;
    app->ReleaseServices();
    app = nullptr;
    EXPECT_EQ(gApplication, nullptr);
    EXPECT_FALSE(LNotification::IsPoolingEnabled());
}

TEST_F(FrameworkApp, RootWindowBookkeeping)
{
    EXPECT_FALSE(app->GetRootWindow(0));
    EXPECT_FALSE(app->GetActiveRootWindow()) << "no root window";
    RCPtr<LRootWindow> a = AddWindow(0);
    RCPtr<LRootWindow> b = AddWindow(1);
    // Adding a listed window again returns its existing index, 0, and the count stays at 2.
    EXPECT_EQ(app->AddRootWindow(a), 0) << "listed once";
    EXPECT_EQ(app->GetRootWindowCount(), 2);
    EXPECT_FALSE(app->GetRootWindow(2));
    // The cast turns -1 into 0xFFFFFFFF, the largest index, which has to fail the range check like
    // any other index past the end.
    EXPECT_FALSE(app->GetRootWindow(static_cast<uint32_t>(-1)));
    EXPECT_FALSE(app->GetActiveRootWindow()) << "without native windows none is active";
    RCPtr<LRootWindow> stranger = RecordingRootWindow::Create(9);
    EXPECT_EQ(app->RemoveRootWindow(stranger), -1);
    // Taking out the first window moves the next one down, so b is then found at index 0. Indexes
    // are therefore not lasting names for windows.
    EXPECT_EQ(app->RemoveRootWindow(a), 1);
    EXPECT_EQ(app->GetRootWindow(0), b);

    app->heldButtons = 1 | 2; // left and right
    // The result 5 is made of bits 1 and 4, so the mask is not a copy of the codes 1 and 2 that
    // IsKeyDown() is asked about.
    EXPECT_EQ(app->GetMouseButtons(), 5u);
}

TEST_F(FrameworkApp, ExitRequestClosesAllButTheMainWindow)
{
    std::vector<int> order;
    gCloseOrder = &order;
    app->RegisterFrameworkControls();
    RCPtr<LRootWindow> w0 = AddWindow(0), w1 = AddWindow(1), w2 = AddWindow(2);

    // Created after the controls are registered, so the count of 2 further down covers only what
    // the notifications raise.
    qm25ta::AssertionRecorder assertions;
    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_OTHER", nullptr);
    // Post() only queues. Delivery happens in this call, so the checks on exit state and closing
    // order must come after it.
    app->ProcessNotifications(false);
    EXPECT_FALSE(app->IsExitRequested());
    EXPECT_TRUE(order.empty());

    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_APP_EXIT_REQ", nullptr);
    app->ProcessNotifications(false);
    // The vector is a local of this test, so the global is reset before the fixture takes the
    // windows down.
    gCloseOrder = nullptr;
    EXPECT_TRUE(app->IsExitRequested());
    EXPECT_EQ(assertions.Count(), 2u);
    // The assertion is identified by its source line. Moving code in FrameworkApp means updating
    // the number here.
    EXPECT_TRUE(assertions.Has("Application/FrameworkApp", 282));
    // The windows close from the highest index down: 2, then 1, with main window 0 at the end.
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0})) << "the subclass closes the main window last";
    EXPECT_TRUE(app->mLoopQuit);
}

TEST_F(FrameworkApp, RefusedExitAndClocksAcrossTheCounterWrap)
{
    app->RegisterFrameworkControls();
    RCPtr<LRootWindow> w0 = AddWindow(0);
    // A refusal must leave no trace: neither the application's exit flag nor the window's close
    // flag may be set by the request.
    app->canExit = false;
    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_APP_EXIT_REQ", nullptr);
    app->ProcessNotifications(false);
    EXPECT_FALSE(app->IsExitRequested());
    EXPECT_FALSE(w0->IsCloseRequested());

    app->tick = 0xFFFFFC18u; // 1 s before the wrap
    // Setting the source anew restarts the running time at the current tick, hence 0.0 on the next
    // line.
    app->SetMillisecondSource([this] { return app->tick; });
    EXPECT_EQ(app->GetRunningTime(), 0.0);
    app->tick = 1000u;
    // The difference is taken in 32-bit unsigned arithmetic: 1000 - 0xFFFFFC18 wraps to 2000 ms,
    // which is 2.0 s. A signed or wider subtraction would give a large negative time.
    EXPECT_DOUBLE_EQ(app->GetRunningTime(), 2.0);
    EXPECT_EQ(app->GetTickCount(), 1000u);
}

// OnTimer() returns the delay before its next call: 10 when the queue is empty, 1 while work is
// left and 0 to stop.
TEST_F(FrameworkApp, IdleTimerDrainsFastWhileWorkIsPending)
{
    app->RegisterFrameworkControls();
    RCPtr<Recorder> recorder(new Recorder);
    recorder->Subscribe(RCPtr<LNotificationDistributor>(LFrameworkApp::GetDefaultNotificationCenter().Get()),
                        "NID_WORK");
    int more = 2;
    recorder->onReceive = [&] {
        // With more starting at 2, the first two deliveries each post another notification and the
        // third does not. The three timer calls therefore return 1, 1 and 10.
        if (more-- > 0)
            LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_WORK", nullptr);
    };
    IdleTimerStep timer;
    EXPECT_EQ(timer.OnTimer(app.Get()), 10);
    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_WORK", nullptr);
    EXPECT_EQ(timer.OnTimer(app.Get()), 1);
    EXPECT_EQ(timer.OnTimer(app.Get()), 1);
    EXPECT_EQ(timer.OnTimer(app.Get()), 10);
    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_APP_EXIT_REQ", nullptr);
    // This call delivers the exit request; the stop is checked on the call after it. A null
    // application also gives 0.
    timer.OnTimer(app.Get());
    EXPECT_EQ(timer.OnTimer(app.Get()), 0) << "stops once the exit is requested";
    EXPECT_EQ(timer.OnTimer(nullptr), 0);
    recorder->UnsubscribeAll();
}

TEST_F(FrameworkApp, NotificationPassesAndTheLoopsException)
{
    app->RegisterFrameworkControls();
    RCPtr<Recorder> recorder(new Recorder);
    const RCPtr<LNotificationDistributor> centre(LFrameworkApp::GetDefaultNotificationCenter().Get());
    recorder->Subscribe(centre, "NID_IDLE");
    recorder->Subscribe(centre, "NID_WORK");
    recorder->Subscribe(centre, "NID_APP_EXIT_REQ");

    // A receiver that queues more work leaves work pending.
    bool again = true;
    recorder->onReceive = [&] {
        // The recorder also receives NID_IDLE, which must not post more work. The flag limits the
        // extra post to one, so the second pass can empty the queue.
        if (again && recorder->names.back() == "NID_WORK") {
            again = false;
            LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_WORK", nullptr);
        }
    };
    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_WORK", nullptr);
    // The pass delivers what was queued when it began, then NID_IDLE. The NID_WORK posted during
    // delivery waits for the next pass, which is what the true result reports.
    EXPECT_TRUE(app->ProcessNotifications(true));
    EXPECT_EQ(recorder->names, (std::vector<std::string>{"NID_WORK", "NID_IDLE"}));
    EXPECT_FALSE(app->ProcessNotifications(false));
    recorder->onReceive = nullptr;

    recorder->names.clear();
    // Run() must catch what the loop throws, show it in a message box and still send one exit
    // request, delivered before it returns.
    app->loop = [] { throw std::runtime_error("loop broke"); };
    app->Run();
    EXPECT_EQ(app->boxes, std::vector<std::string>{"Exception: loop broke 16"});
    EXPECT_EQ(std::count(recorder->names.begin(), recorder->names.end(), "NID_APP_EXIT_REQ"), 1);
    EXPECT_TRUE(app->IsExitRequested());

    app->boxes.clear();
    // An int does not derive from std::exception, so there is no what() to show and the fixed text
    // is used instead.
    app->loop = [] { throw 42; };
    app->Run();
    EXPECT_EQ(app->boxes, std::vector<std::string>{"Exception: Unknown Exception 16"});
    // The callback and the subscriptions refer to objects of this test, so the recorder leaves the
    // centre before they go.
    recorder->UnsubscribeAll();
}

TEST_F(FrameworkApp, SkinIndexIsStoredAndClampedIntoTheSkinList)
{
    RCPtr<LRootWindow> w0 = AddWindow(0), w1 = AddWindow(1);
    RCPtr<LControl> top0 = MakeControl(nullptr, "main"), top1 = MakeControl(nullptr, "other");
    w0->SetRootControl(top0);
    w1->SetRootControl(top1);
    LControlFactory::Skin skins[2];
    // Both skins list "main" first and "other" second, so descriptor 0 belongs to the control in
    // window 0 and descriptor 1 to the one in window 1.
    for (auto& skin : skins)
        for (const char* name : {"main", "other"})
            skin.mDescriptors.push_back(LControlDescriptor::Create("Control", name));
    skins[1].mHeight = 20.0f;
    for (const auto& skin : skins)
        LControlFactory::Get().AddSkin(skin);

    qm25ta::AssertionRecorder assertions;
    struct Case
    {
        int stored;
        int selected;
    };
    // With two skins the valid indexes are 0 and 1: a stored 5 becomes 1, -3 becomes 0 and 1 stays
    // as it is.
    for (const Case& c : {Case{5, 1}, Case{-3, 0}, Case{1, 1}}) {
        // The index has to be stored first, because RegisterFrameworkControls() reads it, picks
        // the skin and writes the corrected value back.
        app->GetIniFileManager()->SetInteger(app->GetSettingsFile(1), String("CurrentSkinIndex"), c.stored);
        ASSERT_EQ(app->RegisterFrameworkControls(), 0);
        EXPECT_EQ(LControlFactory::Get().mCurrentSkinIndex, c.selected) << c.stored;
        EXPECT_EQ(app->GetCurrentSkinIndex(), c.selected) << "written back";
        EXPECT_EQ(top0->GetDescriptor(), skins[c.selected].mDescriptors[0]) << "skin re-applied to window 0";
        EXPECT_EQ(top1->GetDescriptor(), skins[c.selected].mDescriptors[1]) << "and to window 1";
    }
    EXPECT_FALSE(assertions.Has("Application/FrameworkApp", 250));
    // Index 2 is one past the last skin. A direct request is refused, whereas a stored index is
    // pulled into range.
    EXPECT_EQ(app->SetSkin(2), QF_E_INVALIDARG);
    w0->SetRootControl(nullptr);
    w1->SetRootControl(nullptr);
}

// Mode 0 posts the text for the next idle tick and mode 1 shows it at once. Both fail until there
// is a root window and a status bar.
TEST_F(FrameworkApp, StatusTextShowsOnlyTheLatestPostedText)
{
    EXPECT_EQ(app->SetStatusText(String("x"), 1), QF_E_FAIL) << "no root window";
    RCPtr<LRootWindow> w0 = AddWindow(0);
    EXPECT_EQ(app->SetStatusText(String("x"), 1), QF_E_FAIL) << "no status bar";

    auto d = LControlDescriptor::Create("Control", "status");
    auto label = LControlDescriptor::Create("Control", "label1", d);
    // No control classes are registered in this test, so the label's descriptor brings its own
    // create function.
    label->mCreateFunction = [](const RCPtr<LControl>& parent, const RCPtr<LControlDescriptor>& descriptor) {
        return LControl::CreateInstance<LControl>(parent, descriptor);
    };
    // The key joins the class name and the control id. Its LABEL text, "Ready", becomes the status
    // bar's default text.
    LControlFactory::Get().RegisterStringTable(String("Control|label1"),
                                               LStringTable::Create({{"LABEL", String("Ready")}}));
    RCPtr<LControl> top = MakeControl(nullptr, "main");
    w0->SetRootControl(top);
    RCPtr<LControl> bar = LControl::CreateInstance<LStatusBar>(top, d);
    app->statusBar = RCPtr<LStatusBar>(dynamic_cast<LStatusBar*>(bar.Get()));
    ASSERT_TRUE(app->statusBar->GetLabel());
    EXPECT_EQ(app->GetStatusBarDefaultText(), String("Ready"));
    const RCPtr<LControl> shown = app->statusBar->GetLabel();

    // Posting from another thread only stores the text; the label is left alone until
    // ProcessIdle() runs on this thread. Of the three texts only the last is shown.
    std::thread worker([&] {
        for (const char* text : {"one", "two", "three"})
            app->SetStatusText(String(text), 0);
    });
    // Joining first makes sure that "three" is the last text stored before the label is read.
    worker.join();
    EXPECT_NE(shown->GetLabel(), String("three")) << "nothing before the idle tick";
    app->statusBar->ProcessIdle();
    EXPECT_EQ(shown->GetLabel(), String("three"));

    app->SetStatusText(String("posted"), 0);
    // The immediate text also discards the waiting one; otherwise the idle tick below would bring
    // "posted" back over "now".
    app->SetStatusText(String("now"), 1);
    app->statusBar->ProcessIdle();
    EXPECT_EQ(shown->GetLabel(), String("now")) << "the immediate text wins";

    qm25ta::AssertionRecorder assertions;
    // Mode 7 is neither of the known modes: it raises an assertion, yet the call succeeds and the
    // text appears without an idle tick.
    EXPECT_EQ(app->SetStatusText(String("seven"), 7), 0);
    EXPECT_TRUE(assertions.Has("Application/FrameworkApp", 430));
    EXPECT_EQ(shown->GetLabel(), String("seven"));
    app->ResetStatusText(1);
    EXPECT_EQ(shown->GetLabel(), String("Ready"));
    EXPECT_TRUE(app->statusBar->IsNotFocusable(false));

    // The wait cursor scope: text at once and the wait cursor on window 0
    // (none is active), both put back when it ends.
    w0->SetNamedCursor(String("UI_CURSOR_HAND"));
    {
        // The object needs a name. An unnamed temporary would end with its own statement and put
        // the text and cursor back before the checks.
        const LWaitCursor waiting(String("Working..."));
        EXPECT_EQ(waiting.GetWindow().Get(), w0.Get());
        EXPECT_EQ(shown->GetLabel(), String("Working..."));
        EXPECT_EQ(w0->GetCursorName(), String("UI_CURSOR_WAIT"));
    }
    // The cursor returns as soon as the scope ends, while the text is only posted and needs the
    // idle tick that follows.
    EXPECT_EQ(w0->GetCursorName(), String("UI_CURSOR_HAND"));
    app->statusBar->ProcessIdle(); // the default text is posted back
    EXPECT_EQ(shown->GetLabel(), String("Ready"));
    w0->SetNamedCursor(String());
    {
        const LWaitCursor waiting(String("Working..."));
    }
    EXPECT_EQ(w0->GetCursorName(), String("UI_CURSOR_ARROW")) << "no previous cursor is the arrow";

    // The application holds its own reference to the bar, so it is dropped along with the tree
    // before the fixture tears down.
    app->statusBar = nullptr;
    w0->SetRootControl(nullptr);
}

} // namespace

namespace {

// A dynamic_cast also accepts derived classes, so Is<LListBox> holds for a checked list box too.
// Rows that mean the base class must rule out the derived one.
template <class T> bool Is(LControl* c)
{
    return dynamic_cast<T*>(c) != nullptr;
}

TEST_F(FrameworkApp, TextBoxesGetTheEditMenuWhoseItemsFollowTheFocusedTarget)
{
    RCPtr<LRootWindow> w0 = AddWindow(0);
    RCPtr<LControl> top = MakeControl(nullptr, "main", {0, 0, true, 0, 0, 400, 100});
    qm25ta::AssertionRecorder assertions;
    auto d = LControlDescriptor::Create(String("Control"), String("box"));
    d->mLayoutRCPtr->mXSize.mAbs = 100;
    d->mLayoutRCPtr->mYSize.mAbs = 20;
    d->mLayoutRCPtr->mTabStop = 1;
    RCPtr<LLookDescriptor> look(new LLookDescriptor(0xFF202020u));
    look->mHasTextProperties = true;
    look->mTextRightRel = look->mTextBottomRel = 1;
    d->mLookSet.mLooks.push_back(look);
    d->mCreateFunction = &LControl::CreateInstance<LTextBox>;
    RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, top);
    auto* box = dynamic_cast<LTextBox*>(made.Get());
    ASSERT_NE(box, nullptr);
    w0->SetRootControl(top); // the tree joins the window: the box makes its menu
    RCPtr<LMenuDescriptor> menu = box->GetContextMenuItems();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->GetItemCount(), 4);
    const char* ids[] = {"NID_EDIT_CUT_REQ", "NID_EDIT_COPY_REQ", "NID_EDIT_PASTE_REQ", "NID_EDIT_DELETE_REQ"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(menu->GetItem(i)->mId, String(ids[i]));
    // One assertion is expected per menu item, since no texts are registered for them. The numbers
    // are source lines in TextBox and move with its code.
    for (int line : {76, 78, 80, 82})
        EXPECT_TRUE(assertions.Has("Controls/TextBox", line)) << "no text for the item of line " << line;

    box->SetText(String("hello"));
    box->SetFocus(true);
    // No window is active without native windows, so the test names w0 as the active one; the
    // focused text box is found through it. The lambda refers to a local and is removed again
    // before the test ends.
    SetAppActiveRootWindowProvider([&w0] { return w0.Get(); });
    MenuItemState state;
    // Starting from enabled shows that the call itself clears the flag when nothing is selected.
    state.mEnabled = true;
    EXPECT_EQ(box->UpdateMenuItem(menu, 1, String("NID_EDIT_COPY_REQ"), state), 0);
    EXPECT_FALSE(state.mEnabled) << "nothing selected to copy";
    box->GetModel().SelectRange(0, 4);
    EXPECT_EQ(box->UpdateMenuItem(menu, 1, String("NID_EDIT_COPY_REQ"), state), 0);
    EXPECT_TRUE(state.mEnabled);
    // The result 1 means the id is not one the box handles, and the state must then come back
    // unchanged.
    EXPECT_EQ(box->UpdateMenuItem(menu, 1, String("NID_OTHER"), state), 1);
    EXPECT_TRUE(state.mEnabled) << "left alone";
    SetAppActiveRootWindowProvider(nullptr);
    w0->SetRootControl(nullptr);
}

TEST_F(FrameworkApp, StandardControlClassesAreRegisteredUnderTheirSkinNames)
{
    ASSERT_EQ(app->RegisterFrameworkControls(), 0);
    // Both splitter names are checked through the common base class, with orientation 0 for
    // SplitterH and 1 for SplitterV. The type test comes first, so the static_cast runs only on a
    // matching object.
    auto splitter = [](int orientation) {
        return [orientation](LControl* c) {
            return Is<LSplitterBase>(c) && static_cast<LSplitterBase*>(c)->GetOrientation() == orientation;
        };
    };
    // Names sharing a class are checked against that class; a derived class
    // is checked before its base would match.
    const struct
    {
        const char* key;
        // A std::function can hold both the plain Is<> functions and the lambdas that exclude a
        // derived class.
        std::function<bool(LControl*)> isClass;
    } cases[] = {
        {"Framework.Button", Is<LButton>},
        {"Framework.OverlayButton", [](LControl* c) { return Is<LListBoxItem>(c) && !Is<LCheckedListBoxItem>(c); }},
        {"Framework.ListBox", [](LControl* c) { return Is<LListBox>(c) && !Is<LCheckedListBox>(c); }},
        {"Framework.listboxNoScroll", [](LControl* c) { return Is<LListBox>(c) && !Is<LCheckedListBox>(c); }},
        {"Framework.ListBoxItem", [](LControl* c) { return Is<LListBoxItem>(c) && !Is<LCheckedListBoxItem>(c); }},
        {"Framework.CheckedListBox", [](LControl* c) { return Is<LCheckedListBox>(c) && !Is<LPopupMenu>(c); }},
        {"Framework.CheckedListBoxItem", [](LControl* c) { return Is<LCheckedListBoxItem>(c) && !Is<LMenuListBoxItem>(c); }},
        {"Framework.ListBoxWithIcons", [](LControl* c) { return Is<LCheckedListBox>(c) && !Is<LPopupMenu>(c); }},
        {"Framework.listbox2ColumnSortable", Is<LMultiColumnListBox>},
        {"Framework.ScrollBar", Is<LScrollbar>},
        {"Framework.ScrollChannel", Is<LPanel>},
        {"Framework.ComboBox", [](LControl* c) { return Is<LComboBox>(c) && !Is<LCheckedComboBox>(c); }},
        {"Framework.ComboTextBox", [](LControl* c) { return Is<LComboBox>(c) && !Is<LCheckedComboBox>(c); }},
        {"Framework.CheckedComboBox", Is<LCheckedComboBox>},
        {"Framework.ComboBoxWithIcons", Is<LCheckedComboBox>},
        {"Framework.ComboSlider", Is<LComboSlider>},
        {"Framework.ComboSlider.DropDownPanel", Is<LPanel>},
        {"Framework.Slider", [](LControl* c) { return Is<LSlider>(c) && !Is<LCenteredSlider>(c); }},
        {"Framework.Knob", Is<LKnob>},
        {"Framework.TabControl", Is<LTabControl>},
        {"Framework.Label", Is<LLabel>},
        {"Framework.TextBox", Is<LTextBox>},
        {"Framework.NumericUpDown", Is<LNumericUpDown>},
        {"Framework.Panel", Is<LPanel>},
        {"Framework.ToolTip", Is<LToolTip>},
        {"Framework.PopupMenu", Is<LPopupMenu>},
        {"Framework.MenuItem", Is<LMenuListBoxItem>},
        {"Framework.ComboMenu", Is<LComboMenu>},
        {"Framework.MainMenu", Is<LMainMenu>},
        {"Framework.FileDropper", Is<LFileDropper>},
        {"Framework.StatusBar", Is<LStatusBar>},
        {"Framework.SplitterH", splitter(0)},
        {"Framework.SplitterV", splitter(1)},
        {"Framework.LevelMeter", Is<LLevelMeter>},
        {"Framework.ProgressBar", Is<LProgressBar>},
        {"Framework.TreeView", Is<LTreeView>},
        {"Framework.TreeViewItem", Is<LTreeViewItem>},
        {"Framework.CenteredSlider", Is<LCenteredSlider>},
        {"Framework.CenteredSliderBounds", Is<LPanel>},
    };
    // Guards the table's size: adding or removing a row means changing this number as well.
    EXPECT_EQ(std::size(cases), 39u);
    for (const auto& c : cases) {
        RCPtr<LControl> control =
            LControlFactory::Get().CreateChildControl(LControlDescriptor::Create(c.key, "made"), nullptr);
        // Stops the test on a null control, because IsCreated() is called through the pointer two
        // lines later.
        ASSERT_TRUE(control) << c.key;
        EXPECT_TRUE(c.isClass(control.Get())) << c.key;
        EXPECT_TRUE(control->IsCreated()) << c.key;
    }
}

TEST(StandardControlTable, ARefusedRegistrationStopsTheTableAndNamesItsLine)
{
    std::vector<std::string> registered;
    auto refuseLabel = [&](const String& key, ControlCreator) -> QFRESULT {
        if (key == "Framework.Label")
            return QF_E_FAIL;
        registered.push_back(key.GetCString());
        return 0;
    };
    try {
        RegisterStandardControls(refuseLabel);
        // Reached only when nothing was thrown, which would otherwise let the test pass unnoticed.
        ADD_FAILURE() << "a refused registration throws";
    } catch (const std::exception& e) {
        // The message carries the result code in hexadecimal and the source line of the refused
        // entry, so moving the table in FrameworkApp changes the expected 117.
        EXPECT_STREQ(e.what(), "Failed Result : QFRESULT = 80000008 :  : Application/FrameworkApp : Line 117");
    }
    // Framework.Label is entry 21. The 20 names before it are not rolled back, and their order
    // here must match the table.
    EXPECT_EQ(registered,
              (std::vector<std::string>{
                  "Framework.Button", "Framework.OverlayButton", "Framework.ListBox", "Framework.listboxNoScroll",
                  "Framework.ListBoxItem", "Framework.CheckedListBox", "Framework.CheckedListBoxItem",
                  "Framework.ListBoxWithIcons", "Framework.listbox2ColumnSortable", "Framework.ScrollBar",
                  "Framework.ScrollChannel", "Framework.ComboBox", "Framework.ComboTextBox",
                  "Framework.CheckedComboBox", "Framework.ComboBoxWithIcons", "Framework.ComboSlider",
                  "Framework.ComboSlider.DropDownPanel", "Framework.Slider", "Framework.Knob",
                  "Framework.TabControl"}))
        << "the first 20 names stay, none after the refused one";
}

} // namespace
