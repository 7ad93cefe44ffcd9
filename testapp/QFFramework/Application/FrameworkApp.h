#pragma once

// The one application object of the framework: root windows, the named
// notification centres, global hot keys, clipboard, skins and the exit
// request. The platform subclass supplies everything that touches the
// platform (message loop, windows, message boxes, settings files, clocks).

#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <vector>

namespace QF {

class IIniFileManager;
class LClipboard;
class LControl;
class LFont;
class LGlobalHotKeyManager;
class LRootWindow;
class LStatusBar;
class LStringTable;

class LFrameworkApp;
extern LFrameworkApp* gApplication;
extern const char* const kDefaultNotificationCenterName;

class LFrameworkApp : public LNotificationClient
{
public:
    LFrameworkApp(const RCPtr<LStringTable>& frameworkStrings, const String& commandLine);
    ~LFrameworkApp() override;

    // Handles "NID_APP_EXIT_REQ": closes every root window but the main one.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;

    virtual int BeforeRegisterControls(const String&) { return 0; }
    virtual int AfterRegisterControls(const String&) { return 0; }
    virtual bool Run();
    virtual bool IsExitRequested() const { return mExitRequested; }
    virtual String GetVersionString() = 0;
    virtual String GetMainControlName() = 0;
    virtual RCPtr<LStatusBar> GetStatusBar();
    virtual int GetDefaultFontSpec(String& face, float& height, int& style) = 0;
    virtual RectT<int> GetMainDisplayArea() = 0;
    virtual int GetCurrentSkinIndex();
    virtual int SetSkin(int index);
    virtual double GetRunningTime() = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual void IsKeyDown(int keyCode, bool& held) = 0;
    virtual int ShowMessageBox(const String& text, const String& caption, uint32_t style) = 0;
    virtual int AddRootWindow(const RCPtr<LRootWindow>& window);
    virtual int RemoveRootWindow(const RCPtr<LRootWindow>& window);
    virtual IIniFileManager* GetIniFileManager() = 0;
    // Opens the control in a new top-level window with a root window of its
    // own; a style other than 0 gives the window a close button. The new
    // root window's index, or a failed result.
    virtual int OpenControlWindow(const RCPtr<LControl>& control, int style) = 0;
    virtual void* GetSettingsFile(int kind) = 0;
    virtual PointT<int> GetMousePosition();
    virtual uint32_t GetMouseButtons();
    virtual bool ProcessNotifications(bool idle);
    virtual void OnPowerButtonPressed() {}
    // The platform's cursor of a cursor name (null: the platform's default).
    virtual const void* GetCursor(const String&) { return nullptr; }
    virtual int RegisterFrameworkControls();
    virtual void OnMainWindowReady() {}
    virtual void RunMessageLoop() = 0;
    virtual int ReleaseServices();

    const RCPtr<LRootWindow>& GetRootWindow(uint32_t index) const;
    const RCPtr<LRootWindow>& GetActiveRootWindow() const;
    int GetRootWindowCount() const { return static_cast<int>(mRootWindows.size()); }
    int SetStatusText(const String& text, int mode);
    int ResetStatusText(int mode);
    String GetStatusBarDefaultText();
    const RCPtr<LGlobalHotKeyManager>& GetHotKeyManager() const { return mHotKeyManager; }
    const RCPtr<LClipboard>& GetClipboard() const { return mClipboard; }
    const RCPtr<LStringTable>& GetFrameworkStringTable() const { return mFrameworkStringTable; }
    const RCPtr<LFont>& GetDefaultFont() const { return mDefaultFont; }

    static String GetString(const char* id);
    static RCPtr<LNotificationCenter> GetNotificationCenter(const String& name);
    static RCPtr<LNotificationCenter> GetDefaultNotificationCenter();
    static RCPtr<LNotificationCenter> FindNotificationCenter(const String& name);
    static bool ProcessNotificationCenters(bool idle);

private:
    String mCommandLine;
    std::vector<RCPtr<LRootWindow>> mRootWindows;
    RCPtr<LStringTable> mFrameworkStringTable;
    RCPtr<LStringTable> mAppStringTable;
    bool mExitRequested = false;
    RCPtr<LFont> mDefaultFont;
    RCPtr<LGlobalHotKeyManager> mHotKeyManager;
    RCPtr<LClipboard> mClipboard;
};

} // namespace QF
