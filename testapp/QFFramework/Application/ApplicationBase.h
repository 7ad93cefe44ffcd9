#pragma once

// The platform part of the application object: clocks, the exit request's
// close of the main window, and the idle timer's step. The host's own
// platform pieces (message loop, windows, message boxes) stay with T.

#include "QFFramework/Application/CursorNames.h"
#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Application/OSWindowJuce.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/System/Clock.h"

#include <cstring>
#include <functional>

namespace QF {

template <class T> class LApplicationBase : public LFrameworkApp
{
public:
    using LFrameworkApp::LFrameworkApp;

    // The millisecond source of GetTickCount and GetRunningTime (tests inject one).
    void SetMillisecondSource(std::function<uint32_t()> source)
    {
        mMilliseconds = source ? std::move(source) : std::function<uint32_t()>(&GetMillisecondCounter);
        mStartTime = mMilliseconds();
    }

    uint32_t GetTickCount() override { return mMilliseconds(); }
    // Only differences are added, taken unsigned, so the counter's wrap
    // after 2^32 ms never makes the time jump backwards.
    double GetRunningTime() override
    {
        const uint32_t now = mMilliseconds();
        mElapsedSeconds += static_cast<uint32_t>(now - mStartTime) / 1000.0;
        mStartTime = now;
        return mElapsedSeconds;
    }

    virtual bool CanExit() { return true; }

    int OpenControlWindow(const RCPtr<LControl>& control, int style) override
    {
        return OSWindow::OpenForControl(control, style);
    }

    // The cursor object of a name; it belongs to the shell and stays valid
    // until a lookup of another cursor.
    virtual const juce::MouseCursor* LoadCursor(const String& name) { return mCursors.Load(name); }
    const juce::MouseCursor* GetCurrentCursor() const { return mCursors.Current(); }
    const void* GetCursor(const String& name) override { return LoadCursor(name); }

    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override
    {
        if (!notification || std::strcmp(notification->GetName(), "NID_APP_EXIT_REQ") != 0) {
            // The shell subscribes to the exit request only.
            AssertionFailure("Application/ApplicationBaseJuce", 1391);
            LFrameworkApp::ReceiveNotification(source, notification);
            return;
        }
        if (!CanExit())
            return;
        LFrameworkApp::ReceiveNotification(source, notification);
        if (const RCPtr<LRootWindow> main = GetRootWindow(0)) {
            main->RequestClose();
            main->DispatchKeyParams(false);
        }
        QuitMessageLoop();
    }

    int RegisterFrameworkControls() override
    {
        const int result = LFrameworkApp::RegisterFrameworkControls();
        Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()), "NID_APP_EXIT_REQ");
        return result;
    }

    // The exit subscription holds the application: without its release the
    // shell's shutdown finds the application still referenced.
    int ReleaseServices() override
    {
        UnsubscribeAll();
        return LFrameworkApp::ReleaseServices();
    }

protected:
    // Ends the platform message loop (the JUCE application's quit).
    virtual void QuitMessageLoop() = 0;

private:
    std::function<uint32_t()> mMilliseconds{&GetMillisecondCounter};
    uint32_t mStartTime = GetMillisecondCounter();
    double mElapsedSeconds = 0.0;
    LCursorMap mCursors;
};

// The idle timer's step: "NID_IDLE" every 10 ms; while work is pending the
// next call comes after 1 ms and drains without idle notifications.
class IdleTimerStep
{
public:
    // The interval until the next call in ms; 0 once the exit is requested.
    int OnTimer(LFrameworkApp* app)
    {
        if (!app || app->IsExitRequested())
            return 0;
        mDraining = app->ProcessNotifications(!mDraining);
        return mDraining ? 1 : 10;
    }

private:
    bool mDraining = false;
};

} // namespace QF
