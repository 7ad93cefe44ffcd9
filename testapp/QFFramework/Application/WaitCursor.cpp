/*
 * Puts up the wait cursor and status text in the constructor and takes them back in the
 * destructor. The window and both earlier cursors are kept in between, so the destructor restores
 * the same window even if another became active meanwhile. Without an application neither does
 * anything.
 */
#include "QFFramework/Application/WaitCursor.h"

#include "QFFramework/Application/CursorNames.h"
#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/ControlBase/RootWindow.h"

namespace QF {

LWaitCursor::LWaitCursor(const String& statusText)
{
    if (!gApplication)
        return;
    mWindow = gApplication->GetActiveRootWindow();
    if (!mWindow)
        mWindow = gApplication->GetRootWindow(0);
    if (mWindow) {
        mPreviousCursor = mWindow->SetNamedCursor(UI_CURSOR_WAIT);
        if (IWindowOSServices* services = mWindow->GetOSServices())
            mPreviousNativeCursor = services->SetCursor(gApplication->GetCursor(UI_CURSOR_WAIT));
    }
    gApplication->SetStatusText(statusText, 1);
    gApplication->ProcessNotifications(true);
}

LWaitCursor::~LWaitCursor()
{
    if (!gApplication)
        return;
    if (mWindow) {
        // No previous cursor is the arrow.
        const String previous = mPreviousCursor.IsEmpty() ? UI_CURSOR_DEFAULT : mPreviousCursor;
        mWindow->SetNamedCursor(previous);
        // The native cursor goes back as saved; if none was, the named one is looked up instead.
        if (IWindowOSServices* services = mWindow->GetOSServices())
            services->SetCursor(mPreviousNativeCursor ? mPreviousNativeCursor
                                                      : gApplication->GetCursor(previous));
    }
    gApplication->ResetStatusText(0);
}

} // namespace QF
