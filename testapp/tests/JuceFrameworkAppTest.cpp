// The JUCE host of the application: start-up from a resource folder to the
// main control and the idle timer, the start-up guard, shut-down and the
// path service.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/StubApplication.h"

#include "QFFramework/Application/JuceFrameworkApp.h"
#include "QFFramework/System/IniFileManager.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using namespace QF;

// Runs a small application inside the JUCE host and checks its whole life: resource loading, main
// window and control, idle timer, start-up failures and shut-down. The test host redirects the
// resource path to a temporary folder, and each test writes the XML files it wants there before
// calling initialise(), which creates the application through CreateInstance. The fixture keeps
// JUCE initialised and collects start-up alerts as text instead of showing them. The application
// is reference counted, so references held by a test affect what shut-down reports. The path
// service is checked separately, without the fixture.
class HostedApp : public qm25ta::StubApplication<HostedApp>
{
public:
    static RCPtr<HostedApp> CreateInstance(LControlFactory&, const RCPtr<LStringTable>& strings,
                                           const String& commandLine)
    {
        return RCPtr<HostedApp>(new HostedApp(strings, commandLine));
    }
    HostedApp(const RCPtr<LStringTable>& strings, const String& commandLine)
        : StubApplication<HostedApp>(strings, commandLine)
    {
        mSettings = LIniFileManager::Create();
    }

    int GetMainWindowShowMode() { return 3; }
    int CreateMainWindow(int) { return AddRootWindow(LRootWindow::Create(nullptr)); }

    // Has to match the SubControl name in the Skins.xml written by the first test, where the main
    // control is looked up and its name compared.
    String GetMainControlName() override { return String("mainControl"); }
    // Hands out a plain pointer; mSettings keeps the manager alive for as long as the application
    // exists.
    IIniFileManager* GetIniFileManager() override { return mSettings.Get(); }

    RCPtr<LIniFileManager> mSettings;
};

// Posts its notification once more while it is being drained: work pending.
class Reposter : public LNotificationClient
{
public:
    // Only the first delivery posts again, so the queue is non-empty after one drain and empty
    // after the second.
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>&) override
    {
        if (mReposts++ == 0)
            LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_TEST_WORK", nullptr);
    }

private:
    int mReposts = 0;
};

// The host with its resource folder in the test's own folder.
class TestHost : public JuceFrameworkApp<HostedApp>
{
public:
    explicit TestHost(std::string resources) : mResources(std::move(resources)) {}
    // Redirects path ID 1, the resource folder, and leaves other IDs to the real host.
    String GetPath(int id) override
    {
        return id == 1 ? String(mResources.c_str()) : JuceFrameworkApp<HostedApp>::GetPath(id);
    }

private:
    std::string mResources;
};

struct JuceHost : testing::Test
{
    JuceHost()
    {
        std::string pattern = qm25::sysroot::root() + "/res-XXXXXX";
        resources = ::mkdtemp(&pattern[0]);
        LControlFactory::Get().Clear();
        // The lambda captures the fixture, so the destructor must take the alert away before the
        // fixture is gone. Each alert is stored as "caption: message".
        SetStartupAlert([this](const String& caption, const String& message) {
            alerts.push_back(std::string(caption.GetCString()) + ": " + message.GetCString());
        });
    }
    ~JuceHost() override
    {
        SetStartupAlert(nullptr);
        LControlFactory::Get().Clear();
    }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(resources + "/" + name) << text;
    }

    // Declared first so that it is destroyed last: JUCE stays initialised while the other members
    // go.
    const juce::ScopedJuceInitialiser_GUI juce;
    std::string resources;
    std::vector<std::string> alerts;
};

TEST_F(JuceHost, InitialiseBuildsTheMainControlAndShutdownReleasesTheApplication)
{
    // Empty root elements are enough for the two string files; the start needs them to exist and
    // parse, not to hold strings.
    Write("StringTables.xml", "<R/>");
    Write("FrameworkStrings.xml", "<R/>");
    Write("Skins.xml", "<Resources>\n<Application Name=\"TestApp\"/>\n<Skins>\n<Skin Name=\"main\">\n"
                       "<SubControl Class=\"Framework.Panel\" Name=\"mainControl\"/>\n</Skin>\n</Skins>\n"
                       "</Resources>\n");
    RCPtr<TestHost> host(new TestHost(resources));
    host->initialise({});
    RCPtr<HostedApp> app = JuceFrameworkApp<HostedApp>::CurrentApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(gApplication, app.Get());
    ASSERT_TRUE(app->GetRootWindow(0));
    RCPtr<LControl> main = app->GetRootWindow(0)->GetRootControl();
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->GetName() == "mainControl");
    EXPECT_TRUE(host->GetIdleTimer().isTimerRunning());
    EXPECT_EQ(host->GetIdleTimer().getTimerInterval(), 10);

    // The idle pass drains at 1 ms while work is pending, then returns to
    // 10 ms; after the exit request no pass runs and it stays at 10 ms.
    RCPtr<Reposter> work(new Reposter);
    work->Subscribe(String("application"), "NID_TEST_WORK");
    // One notification is queued. The first timer pass delivers it and the client posts another,
    // so work is pending and the period drops to 1. The second pass delivers that one, nothing is
    // reposted, and the period returns to 10.
    LFrameworkApp::GetDefaultNotificationCenter()->Post("NID_TEST_WORK", nullptr);
    host->GetIdleTimer().timerCallback();
    EXPECT_EQ(host->GetIdleTimer().GetPeriod(), 1);
    host->GetIdleTimer().timerCallback();
    EXPECT_EQ(host->GetIdleTimer().GetPeriod(), 10);
    work->UnsubscribeAll();

    // Drops the control so that the application pointer is the one reference the test deliberately
    // keeps through shut-down, which the expected assertion reports.
    main = nullptr;
    qm25ta::AssertionRecorder assertions;
    host->shutdown();
    EXPECT_FALSE(JuceFrameworkApp<HostedApp>::CurrentApplication());
    EXPECT_FALSE(host->GetIdleTimer().isTimerRunning());
    EXPECT_TRUE(assertions.Has("Application/ApplicationBaseJuce", 267))
        << "the test still holds the application";
    // Releases the last reference; the application is destroyed here rather than in shutdown(),
    // and the global pointer is cleared with it.
    app = nullptr;
    EXPECT_EQ(gApplication, nullptr);
}

TEST_F(JuceHost, StartupFailuresShowOneErrorBox)
{
    // No resource files: loading fails, the guard shows the default texts.
    RCPtr<TestHost> host(new TestHost(resources));
    // With no string table the guard falls back to its built-in caption and message. The exception
    // does not escape: the guard turns it into a false result and one alert.
    EXPECT_FALSE(GuardStartup(nullptr, [&] {
        host->initialise({});
        return true;
    }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Error: The application encountered problems during startup and will now close.");

    // The table has a caption but no message, so the expected alert mixes the table's text with
    // the default one. Throwing an int shows that the guard does not rely on std::exception.
    RCPtr<LStringTable> table = LStringTable::Create();
    table->SetString("STARTUP_ERROR_CAPTION", String("Start-up"));
    EXPECT_FALSE(GuardStartup(table, []() -> bool { throw 42; }));
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1], "Start-up: The application encountered problems during startup and will now close.");
    EXPECT_TRUE(GuardStartup(table, [] { return true; }));
    EXPECT_EQ(alerts.size(), 2u);
}

TEST_F(JuceHost, ResourcesAreReadInOrderAndUnparsableSkinsStopTheStart)
{
    Write("StringTables.xml", "<R/>");
    Write("FrameworkStrings.xml", "<R/>");
    Write("Skins.xml", "<Resources><Skins>");
    // The kernel reports each open of a file in the folder, in order.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch starts after the files are written, because writing opens them too and would add
    // events. It must also be in place before initialise() for the reads to be seen.
    ASSERT_GE(::inotify_add_watch(watch, resources.c_str(), IN_OPEN), 0);
    RCPtr<TestHost> host(new TestHost(resources));
    try {
        host->initialise({});
        ADD_FAILURE() << "skins that do not parse end the start";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "Failed Result : QFRESULT = 80000008 :  : Application/ApplicationBaseJuce : Line 205");
    }
    std::vector<std::string> opened;
    // Aligned because the bytes are read in place as inotify_event structures.
    alignas(struct inotify_event) char buffer[4096];
    // The descriptor is non-blocking, so read() fails once the queue is empty and ends the loop
    // instead of waiting. One read can return several events.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            // A length of 0 marks an event on the folder itself, which has no name to record.
            if (event->len > 0)
                opened.emplace_back(event->name);
            // Events vary in size: the fixed header is followed by len bytes of name including
            // padding, so both parts are needed to reach the next one.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    ::close(watch);
    EXPECT_EQ(opened, (std::vector<std::string>{"StringTables.xml", "FrameworkStrings.xml", "Skins.xml"}));
    EXPECT_FALSE(JuceFrameworkApp<HostedApp>::CurrentApplication()) << "no application was made";
}

TEST(ApplicationPaths, FoldersByPathId)
{
    const std::string exe = GetApplicationPath(0).GetCString();
    ASSERT_FALSE(exe.empty());
    EXPECT_NE(exe.back(), '/');
    EXPECT_EQ(std::string(GetApplicationPath(1).GetCString()), exe + "/Resources");
    EXPECT_FALSE(GetApplicationPath(4).IsEmpty());
    try {
        GetApplicationPath(7);
        ADD_FAILURE() << "an unknown path ID throws";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(),
                     "Out of Range : Unknown Path ID. :  : Application/ApplicationBaseJuce : Line 483");
    }
    // The folder is what precedes the last slash. "/x" keeps the root as "/", a name without a
    // slash comes back unchanged, and "/a/b/" loses just its trailing slash.
    const std::pair<const char*, const char*> folders[] = {
        {"/usr/bin/x", "/usr/bin"}, {"/x", "/"}, {"x", "x"}, {"/a/b/", "/a/b"}};
    for (const auto& [executable, folder] : folders)
        EXPECT_EQ(ExecutableFolder(String(executable)), String(folder)) << executable;
}

} // namespace
