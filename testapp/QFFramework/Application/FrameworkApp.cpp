/*
 * Runs the life of the framework's application object, from hooking it up to the services through
 * the message loop to its teardown. The constructor publishes the object and installs callbacks
 * through which controls reach it; RegisterFrameworkControls then registers the control classes
 * and selects the stored skin. Run wraps the subclass's message loop in notification passes, which
 * serve the notification centres first and the root windows after them. The root window list is
 * shared by most of this: index 0 is the main window, and the others are closed on an exit
 * request.
 */
#include "QFFramework/Application/FrameworkApp.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/Application/StandardControls.h"
#include "QFFramework/Application/WaitCursor.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/StatusBar.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/System/ClipBoard.h"
#include "QFFramework/System/HotKeyManager.h"
#include "QFFramework/System/IniFileManager.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace QF {

// Does not own the object: the constructor sets it and the destructor clears it.
LFrameworkApp* gApplication = nullptr;
const char* const kDefaultNotificationCenterName = "application";

namespace {
constexpr const char* kFile = "Application/FrameworkApp";
// Lookups return references, so a miss needs a null pointer that outlives the call.
const RCPtr<LRootWindow> kNoRootWindow;
} // namespace

// The callbacks installed here capture this and call virtual methods, some of them pure in this
// class. None may be called until the subclass is fully constructed.
LFrameworkApp::LFrameworkApp(const RCPtr<LStringTable>& frameworkStrings, const String& commandLine)
    : mCommandLine(commandLine), mFrameworkStringTable(frameworkStrings)
{
    gApplication = this;
    mHotKeyManager =
        new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(GetDefaultNotificationCenter().Get()));
    mClipboard = LClipboard::Create();
    mAppStringTable = LControlFactory::Get().GetStringTable(nullptr, String(""));
    // The controls reach the application through the services.
    SetAppHotKeys(mHotKeyManager.Get());
    SetAppTickCountProvider([this] { return GetTickCount(); });
    SetAppActiveRootWindowProvider([this] { return GetActiveRootWindow().Get(); });
    // IsKeyDown answers through its reference, so held starts as false in case an implementation
    // leaves it alone.
    SetAppKeyStateProvider([this](int key) {
        bool held = false;
        IsKeyDown(key, held);
        return held;
    });
    SetAppPowerButtonHandler([this] {
        OnPowerButtonPressed();
        return 0;
    });
    SetAppMousePositionProvider([this] { return GetMousePosition(); });
    SetAppMouseButtonsProvider([this] { return GetMouseButtons(); });
}

LFrameworkApp::~LFrameworkApp()
{
    // The subclass is gone: nothing may reach its operations any more.
    SetAppPowerButtonHandler(nullptr);
    SetAppMousePositionProvider(nullptr);
    SetAppMouseButtonsProvider(nullptr);
    SetAppActiveRootWindowProvider(nullptr);
    SetAppKeyStateProvider(nullptr);
    SetAppTickCountProvider(nullptr);
    SetAppHotKeys(nullptr);
    UnsubscribeAll();
    RCPtr<LNotificationCenterManager> manager;
    // Swapped into a local first, so the shared slot no longer holds the manager while its
    // reference is released.
    std::swap(manager, LNotificationCenterManager::GetInstance());
    manager = nullptr;
    LNotification::SetPoolingEnabled(false);
    // A later application object may have taken the pointer over; it is then left alone.
    if (gApplication == this)
        gApplication = nullptr;
    // Null when ReleaseServices has already run.
    if (mClipboard)
        mClipboard->UnsubscribeAll();
}

void LFrameworkApp::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                        const ConstRCPtr<LNotification>& notification)
{
    if (!notification || std::strcmp(notification->GetName(), "NID_APP_EXIT_REQ") != 0)
        return;
    // Set before any window closes and never reset here; the idle timer's step stops once it sees
    // it.
    mExitRequested = true;
    // The main window (index 0) is the subclass's to close: it ends the loop.
    for (size_t i = mRootWindows.size(); i-- > 1;) {
        // An extra window still open at exit trips the assertion but is closed all the same. With
        // three windows the loop visits 2, then 1.
        AssertionFailure(kFile, 282);
        mRootWindows[i]->RequestClose();
    }
}

// The result says whether notifications are still pending after the last pass, not whether the
// loop failed.
bool LFrameworkApp::Run()
{
    if (const RCPtr<LRootWindow>& main = GetRootWindow(0)) {
        main->InvalidateAll();
        if (IWindowOSServices* os = main->GetOSServices())
            os->RepaintWindow();
    }
    OnMainWindowReady();
    ProcessNotifications(true);
    String message;
    // Cleared only when the loop returns normally, so an exception with an empty message still
    // counts as a failure.
    bool failed = true;
    try {
        RunMessageLoop();
        failed = false;
    } catch (const ExceptionBase& e) {
        message = String(e.GetMessage());
    } catch (const std::exception& e) {
        message = String(e.what());
    } catch (...) {
        message = String("Unknown Exception");
    }
    if (failed) {
        ShowMessageBox(message, String("Exception"), 16);
        // The qualified call bypasses any override of Post and uses the queue's own, leaving the
        // request to the pass below.
        if (RCPtr<LNotification> exit = LNotification::Create("NID_APP_EXIT_REQ"))
            GetDefaultNotificationCenter()->LNotificationQueue::Post(ConstRCPtr<LNotification>(exit.Get()));
    }
    return ProcessNotifications(true);
}

// True while the centres or any window have work left; the idle timer's step then comes back after
// 1 ms instead of 10.
bool LFrameworkApp::ProcessNotifications(bool idle)
{
    bool pending = ProcessNotificationCenters(idle);
    for (size_t i = mRootWindows.size(); i-- > 0;) {
        const RCPtr<LRootWindow> window = mRootWindows[i]; // a dispatch may remove it
        if (window->DispatchKeyParams(idle))
            pending = true;
    }
    return pending;
}

// Adding a window twice gives its existing index. The first one added becomes index 0, the main
// window.
int LFrameworkApp::AddRootWindow(const RCPtr<LRootWindow>& window)
{
    auto it = std::find(mRootWindows.begin(), mRootWindows.end(), window);
    if (it != mRootWindows.end())
        return static_cast<int>(it - mRootWindows.begin());
    mRootWindows.push_back(window);
    return static_cast<int>(mRootWindows.size()) - 1;
}

// Returns how many windows remain, or -1 for an unknown one. Later windows move down: removing
// index 1 of three returns 2 and turns index 2 into 1, so stored indexes go stale.
int LFrameworkApp::RemoveRootWindow(const RCPtr<LRootWindow>& window)
{
    auto it = std::find(mRootWindows.begin(), mRootWindows.end(), window);
    if (it == mRootWindows.end())
        return -1;
    mRootWindows.erase(it);
    return static_cast<int>(mRootWindows.size());
}

// The reference points into the list, so copy the pointer before anything can add or remove a
// window.
const RCPtr<LRootWindow>& LFrameworkApp::GetRootWindow(uint32_t index) const
{
    return index < mRootWindows.size() ? mRootWindows[index] : kNoRootWindow;
}

const RCPtr<LRootWindow>& LFrameworkApp::GetActiveRootWindow() const
{
    // Searched from the newest, so the later window wins if two report themselves active.
    for (size_t i = mRootWindows.size(); i-- > 0;)
        if (mRootWindows[i]->IsActiveWindow())
            return mRootWindows[i];
    return kNoRootWindow;
}

// The result is in screen coordinates: a window's own position is converted, while JUCE's is
// already on the screen and only rounded.
PointT<int> LFrameworkApp::GetMousePosition()
{
    if (const RCPtr<LRootWindow>& window = GetActiveRootWindow())
        return window->GetOSServices()->ClientToScreen(window->GetMousePosition());
    const juce::Point<float> p = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    return {juce::roundToInt(p.x), juce::roundToInt(p.y)};
}

uint32_t LFrameworkApp::GetMouseButtons()
{
    if (const RCPtr<LRootWindow>& window = GetActiveRootWindow())
        return window->GetMouseButtons();
    uint32_t buttons = 0;
    // Pairs of key code and result bit, which do not run in parallel: code 4 sets 2 and code 2
    // sets 4, so codes 1 and 2 held together give 5.
    const std::pair<int, uint32_t> codes[] = {{1, 1u}, {4, 2u}, {2, 4u}};
    for (const auto& [code, bit] : codes) {
        bool held = false;
        IsKeyDown(code, held);
        if (held)
            buttons |= bit;
    }
    return buttons;
}

int LFrameworkApp::RegisterFrameworkControls()
{
    // Only a std::exception becomes a message box and a failed result; anything else thrown passes
    // to the caller.
    try {
        LNotification::SetPoolingEnabled(true);
        RegisterStandardControls([](const String& key, ControlCreator create) {
            return LControlFactory::Get().RegisterControlClass(key, std::move(create));
        });
        mHotKeyManager->RegisterHotKeys(mAppStringTable, "GHK");
        mClipboard->Initialize();
        // With 3 skins a stored 7 becomes 2 and -1 becomes 0. With none SetSkin is not called, so
        // no default font is set here.
        const int skins = LControlFactory::Get().GetSkinCount();
        // Clamped both ways: a negative stored index or no skin must never
        // select outside the skin list.
        if (skins > 0)
            SetSkin(std::clamp(GetCurrentSkinIndex(), 0, skins - 1));
    } catch (const std::exception& e) {
        ShowMessageBox(String(e.what()), String("Error"), 16);
        return QF_E_FAIL;
    }
    return 0;
}

// Falls back to 0 without a settings file or when the read fails. The stored value is returned
// unchecked, so callers must limit it to the skin count.
int LFrameworkApp::GetCurrentSkinIndex()
{
    void* file = GetSettingsFile(1);
    IIniFileManager* settings = GetIniFileManager();
    if (!file || !settings)
        return 0;
    int value = 0;
    if (settings->GetInteger(file, String("CurrentSkinIndex"), 0, value) < 0) {
        AssertionFailure(kFile, 220);
        value = 0;
    }
    return value;
}

int LFrameworkApp::SetSkin(int index)
{
    String face;
    float height = 0.0f;
    int style = 0;
    const int font = GetDefaultFontSpec(face, height, style);
    // Thrown before anything has changed, so the previous skin and font stay in force.
    if (font < 0)
        ThrowFailedResult(font, kFile, 233);
    LControlFactory& factory = LControlFactory::Get();
    if (index < 0 || index >= factory.GetSkinCount())
        return QF_E_INVALIDARG; // the skin list is never read outside
    // Set before the font and descriptor calls below, which are not given an index themselves.
    factory.mCurrentSkinIndex = index;
    factory.GetSkinFont(face, height, style);
    mDefaultFont = LFont::GetCached(face, style, height);
    for (const RCPtr<LRootWindow>& window : mRootWindows) {
        const LWaitCursor waiting(String("Loading Skin..."));
        const bool active = window->IsActiveWindow();
        // The counted reference keeps the control alive while focus is taken away and the
        // descriptors are reapplied. Focus is restored only in the window that was active.
        const RCPtr<LControl> focused = window->GetFocusedControl();
        if (active)
            window->SetFocusControl(nullptr);
        if (factory.ReapplyDescriptor(window->GetRootControl()) < 0)
            AssertionFailure(kFile, 250);
        window->InvalidateAll();
        if (active && focused)
            window->SetFocusControl(focused);
    }
    // Saved last: a failed write asserts, but the new skin stays applied and the call still
    // returns 0.
    void* file = GetSettingsFile(1);
    if (IIniFileManager* settings = GetIniFileManager(); file && settings)
        if (settings->SetInteger(file, String("CurrentSkinIndex"), index) < 0)
            AssertionFailure(kFile, 262);
    return 0;
}

// This class has no bar, so the status text calls fail unless a subclass supplies one.
RCPtr<LStatusBar> LFrameworkApp::GetStatusBar()
{
    return nullptr;
}

int LFrameworkApp::SetStatusText(const String& text, int mode)
{
    // The bar is asked for only once a main window exists.
    const RCPtr<LStatusBar> bar = GetRootWindow(0) ? GetStatusBar() : nullptr;
    if (!bar)
        return QF_E_FAIL;
    if (mode == 0)
        return bar->PostStatusText(text);
    // Mode 0 posts the text and mode 1 sets it at once; any other mode asserts and is then treated
    // as 1.
    if (mode != 1)
        AssertionFailure(kFile, 430);
    return bar->SetStatusTextNow(text);
}

int LFrameworkApp::ResetStatusText(int mode)
{
    const RCPtr<LStatusBar> bar = GetRootWindow(0) ? GetStatusBar() : nullptr;
    if (!bar)
        return QF_E_FAIL;
    if (mode == 0)
        return bar->PostStatusText(bar->GetDefaultText());
    if (mode != 1)
        AssertionFailure(kFile, 455);
    return bar->SetStatusTextNow(bar->GetDefaultText());
}

String LFrameworkApp::GetStatusBarDefaultText()
{
    const RCPtr<LStatusBar> bar = GetRootWindow(0) ? GetStatusBar() : nullptr;
    return bar ? bar->GetDefaultText() : String();
}

int LFrameworkApp::ReleaseServices()
{
    mHotKeyManager = nullptr;
    // A subscription holds its client, so it is ended before the reference is dropped.
    if (mClipboard)
        mClipboard->UnsubscribeAll();
    mClipboard = nullptr;
    SetAppHotKeys(nullptr);
    return 0;
}

String LFrameworkApp::GetString(const char* id)
{
    String text;
    // Without an application or a string table the lookup is skipped; the assertion fires and the
    // text is returned empty.
    if (!gApplication || !gApplication->mAppStringTable || !gApplication->mAppStringTable->Lookup(id, text))
        AssertionFailure(kFile, 0);
    return text;
}

RCPtr<LNotificationCenter> LFrameworkApp::GetNotificationCenter(const String& name)
{
    // The QF:: prefix is needed: unqualified, the name would find this method and recurse. The
    // same goes for the next two.
    return QF::GetNotificationCenter(name);
}

RCPtr<LNotificationCenter> LFrameworkApp::GetDefaultNotificationCenter()
{
    return QF::GetDefaultNotificationCenter();
}

RCPtr<LNotificationCenter> LFrameworkApp::FindNotificationCenter(const String& name)
{
    return QF::FindNotificationCenter(name);
}

bool LFrameworkApp::ProcessNotificationCenters(bool idle)
{
    return ProcessAllNotificationCenters(idle);
}

} // namespace QF
