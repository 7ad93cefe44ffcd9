#pragma once

// The JUCE side of the application: the JUCE application object that starts
// and ends the framework application T (over LApplicationBase<T>), its idle
// timer, the start-up guard, the path service and the framework main.
//
// T provides: static RCPtr<T> CreateInstance(LControlFactory&, const
// RCPtr<LStringTable>& frameworkStrings, const String& commandLine),
// int GetMainWindowShowMode(), int CreateMainWindow(int showMode) (makes
// root window 0), and the LFrameworkApp operations.

#include "QFFramework/Application/ApplicationBase.h"
#include "QFFramework/Application/IWindowOSServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unistd.h>

namespace QF {

// The start-up error box (tests replace it: the real one is modal).
using StartupAlert = std::function<void(const String& caption, const String& message)>;
void SetStartupAlert(StartupAlert alert);
void ShowStartupAlert(const String& caption, const String& message);

// The path service of the test application: 0 the executable's folder,
// 1 its "Resources", 2/3 the common/user application-data folders (created),
// 4 the home folder; others throw the out-of-range error.
String GetApplicationPath(int id);
// The folder of an executable's path: the text before the last "/", "/"
// when that is the first character, the whole text without one.
String ExecutableFolder(const String& executable);

// Runs `start` and turns anything it throws into the start-up error box,
// with the texts of the framework string table when it has them; false then.
bool GuardStartup(const RCPtr<LStringTable>& frameworkStrings, const std::function<bool()>& start);

// Runs the idle pass: every 10 ms, every 1 ms while work is pending, none
// once the exit is requested.
template <class T> class IdleTimer : public juce::Timer
{
public:
    void timerCallback() override
    {
        int next = mStep.OnTimer(gApplication);
        if (next == 0)
            next = 10;
        if (next != mPeriod) {
            mPeriod = next;
            startTimer(next);
        }
    }
    int GetPeriod() const { return mPeriod; }

private:
    IdleTimerStep mStep;
    int mPeriod = 10;
};

template <class T> class JuceFrameworkApp : public juce::JUCEApplication, public virtual LRefCountedObject
{
public:
    static RCPtr<JuceFrameworkApp>& Current()
    {
        static RCPtr<JuceFrameworkApp>* current = new RCPtr<JuceFrameworkApp>;
        return *current;
    }
    static RCPtr<T>& CurrentApplication()
    {
        static RCPtr<T>* application = new RCPtr<T>;
        return *application;
    }

    const juce::String getApplicationName() override { return {}; }
    const juce::String getApplicationVersion() override { return {}; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String& commandLineText) override
    {
        mInitialiseEntered = true;
        Current() = this;
        const String commandLine(commandLineText.toRawUTF8());
        LControlFactory& factory = LControlFactory::Get();
        const QFRESULT loaded = factory.LoadResources(GetPath(1), 9);
        if (loaded < 0)
            ThrowFailedResult(loaded, kFile, 205);
        mStringTable = factory.GetFrameworkStringTable();
        RCPtr<T> app = T::CreateInstance(factory, mStringTable, commandLine);
        CurrentApplication() = app;
        app->BeforeRegisterControls(commandLine);
        int result = app->RegisterFrameworkControls();
        if (result < 0)
            ThrowFailedResult(result, kFile, 241);
        app->AfterRegisterControls(commandLine);
        result = app->CreateMainWindow(app->GetMainWindowShowMode());
        if (result < 0)
            ThrowFailedResult(result, kFile, 224);
        const RCPtr<LRootWindow> window = app->GetRootWindow(0);
        RCPtr<LControl> main = window ? factory.CreateControl(app->GetMainControlName(), window) : nullptr;
        result = main ? window->SetRootControl(main) : QF_E_FAIL;
        if (result < 0)
            ThrowFailedResult(result, kFile, 228);
        app->OnMainWindowReady();
        if (IWindowOSServices* services = window->GetOSServices())
            services->Show(5);
        mIdleTimer.startTimer(10);
    }

    void shutdown() override
    {
        mIdleTimer.stopTimer();
        RCPtr<T> app = CurrentApplication();
        if (app)
            app->ReleaseServices();
        CurrentApplication() = nullptr;
        if (app && app->GetRefCount() != 1)
            AssertionFailure("Application/ApplicationBaseJuce", 267);
        app = nullptr;
        mStringTable = nullptr;
        Current() = nullptr;
    }

    // JUCE's start-up (single-instance check, then initialise) under the guard.
    bool TryInitialise()
    {
        // Through the base: JUCEApplication makes its override private.
        const bool started = GuardStartup(
            mStringTable, [this] { return static_cast<juce::JUCEApplicationBase*>(this)->initialiseApp(); });
        // Refused before initialise: another instance holds the lock. The
        // toolkit says so only in its debug builds.
#if !JUCE_DEBUG
        if (!started && !mInitialiseEntered)
            juce::Logger::outputDebugString("Another instance is running - quitting...");
#endif
        return started;
    }

    // The framework main: the whole life of the program; the exit status is 0.
    static int CreateApplication()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* {
            return new JuceFrameworkApp;
        };
        juce::ScopedJuceInitialiser_GUI gui;
        RCPtr<JuceFrameworkApp> host(new JuceFrameworkApp);
        Current() = host;
        if (host->TryInitialise()) {
            if (RCPtr<T> app = CurrentApplication())
                app->Run();
            host->shutdown();
            juce::MessageManager::getInstance()->stopDispatchLoop();
        } else if (RCPtr<T> app = CurrentApplication()) {
            // A start-up that failed after the main window was made closes
            // it: nothing of the window outlives the toolkit.
            if (const RCPtr<LRootWindow> window = app->GetRootWindow(0))
                if (IWindowOSServices* services = window->GetOSServices())
                    services->Destroy(0);
        }
        Current() = nullptr;
        host = nullptr;
        return 0;
    }

    virtual String GetPath(int id)
    {
        return GetApplicationPath(id);
    }
    IdleTimer<T>& GetIdleTimer()
    {
        return mIdleTimer;
    }
    const RCPtr<LStringTable>& GetFrameworkStringTable() const
    {
        return mStringTable;
    }

private:
    static constexpr const char* kFile = "Application/ApplicationBaseJuce";

    RCPtr<LStringTable> mStringTable;
    IdleTimer<T> mIdleTimer;
    bool mInitialiseEntered = false;
};

} // namespace QF
