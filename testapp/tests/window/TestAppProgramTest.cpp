// The factory test program itself, started as a process (a copy beside a
// fixture Resources folder in the test's own folder) under the virtual X
// server, with message boxes recorded on stderr instead of shown.

#include "Engine/KB90Common/CommandRunner.h"
#include "tests/support/Sandbox.h"
#include "tests/window/XClient.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The root control gives the main window its place and size on the screen;
// it is the application's main control over its device view, so the skin's
// classes come from the application's registration.
const char* const kSkins =
    "<Resources>\n<Application Name=\"QM25TestApp\"/>\n"
    // The tab button's nine states: result, and result + 4 while entered.
    "<Looks><Look Name=\"tab0\"/><Look Name=\"tab1\"/><Look Name=\"tab2\"/><Look Name=\"tab3\"/><Look "
    "Name=\"tab4\"/><Look Name=\"tab5\"/><Look Name=\"tab6\"/><Look Name=\"tab7\"/><Look "
    "Name=\"tab8\"/></Looks>\n"
    "<LookLists><LookList Name=\"tabStates\" NumLooks=\"9\"><Look Name=\"tab0\" Index=\"0\"/><Look "
    "Name=\"tab1\" Index=\"1\"/><Look Name=\"tab2\" Index=\"2\"/><Look Name=\"tab3\" Index=\"3\"/><Look "
    "Name=\"tab4\" Index=\"4\"/><Look Name=\"tab5\" Index=\"5\"/><Look Name=\"tab6\" Index=\"6\"/><Look "
    "Name=\"tab7\" Index=\"7\"/><Look Name=\"tab8\" Index=\"8\"/></LookList></LookLists>\n"
    "<Skins>\n<Skin Name=\"main\">\n"
    "<SubControl Class=\"TestApp.MainControl\" Name=\"mainControl\" XPositionToControl=\"Screen\""
    " YPositionToControl=\"Screen\" XSizeAbs=\"800\" YSizeAbs=\"480\">\n"
    "<SubControl Class=\"TestApp.DeviceView\" Name=\"viewDevice\" XSizeAbs=\"800\" YSizeAbs=\"480\">\n"
    "<SubControl Class=\"TestApp.DiagnosticPage.TabControl\" Name=\"tabControl\" XSizeAbs=\"800\" "
    "YSizeAbs=\"440\">\n"
    "<SubControl Class=\"TestApp.DiagnosticPage.TabControl.ButtonHolder\" Name=\"buttonHolder\" "
    "XSizeAbs=\"800\" YSizeAbs=\"40\">\n"
    "<SubControl Class=\"TestApp.MultiStateButton.TestAppStatusButton\" Name=\"diagnostic\" XSizeAbs=\"120\" "
    "YSizeAbs=\"40\">"
    "<Skin Name=\"tab\" LookList=\"tabStates\"/></SubControl>\n"
    "</SubControl>\n"
    "<SubControl Class=\"TestApp.DiagnosticPage.TabControl.PageHolder\" Name=\"pageHolder\" "
    "YPositionAbs=\"40\" XSizeAbs=\"800\" YSizeAbs=\"400\">\n"
    "<SubControl Class=\"TestApp.HardwareControl.ButtonGroup\" Name=\"diagnostic\" XSizeAbs=\"800\" "
    "YSizeAbs=\"400\"/>\n"
    "</SubControl>\n"
    "</SubControl>\n"
    "<SubControl Class=\"TestApp.MultiStateButton.TestAppStatusButton\" Name=\"resetButton\" "
    "YPositionAbs=\"440\" XSizeAbs=\"120\" YSizeAbs=\"40\">"
    "<Skin Name=\"button\" LookList=\"tabStates\"/></SubControl>\n"
    "</SubControl>\n"
    "<SubControl Class=\"TestApp.ShutdownPanel\" Name=\"shutdownPanel\" IsVisible=\"false\"/>\n"
    "</SubControl>\n</Skin>\n</Skins>\n</Resources>\n";

struct TestAppProgram : testing::Test
{
    TestAppProgram()
    {
        folder = fs::path(qm25::sysroot::root()) / "QM25TestApp";
        fs::create_directories(folder);
        program = (folder / "QM25TestApp").string();
        fs::copy_file(QM25TESTAPP_EXECUTABLE, program, fs::copy_options::overwrite_existing);
        ::setenv("QM25TESTAPP_RECORD_MESSAGE_BOXES", "1", 1);
    }
    ~TestAppProgram() override
    {
        ::unsetenv("QM25TESTAPP_RECORD_MESSAGE_BOXES");
        fs::remove_all(folder);
    }

    void WriteResources(const std::string& skins, const std::string& frameworkStrings = "<R/>") const
    {
        fs::create_directories(folder / "Resources");
        std::ofstream(folder / "Resources" / "StringTables.xml") << "<R/>";
        std::ofstream(folder / "Resources" / "FrameworkStrings.xml") << frameworkStrings;
        std::ofstream(folder / "Resources" / "Skins.xml") << skins;
    }

    // Runs the program to its end; the output is stdout and stderr together.
    int Run(const std::string& arguments, std::string& output) const
    {
        return QF::KB90::RunCommand("'" + program + "'" + arguments + " 2>&1", &output);
    }

    // Kills what still runs this test's own copy of the program, so that a
    // hang fails the test instead of holding the whole run.
    void KillProgram() const { qm25ta::KillCopiesOf(program); }

    fs::path folder;
    std::string program;
};

TEST_F(TestAppProgram, OpensItsWindowAndExitsCleanlyWhenItIsClosed)
{
    WriteResources(kSkins);
    XClient x;
    ASSERT_TRUE(x.IsOpen()) << "runs under the virtual X server";
    for (const std::string arguments : {"", " -v --anything"}) {
        SCOPED_TRACE(arguments);
        // The server drops an ended program's window a little after its exit:
        // the last run's window must not pass for this one's.
        const auto goneDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (x.CountClosableWindows() != 0 && std::chrono::steady_clock::now() < goneDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(x.CountClosableWindows(), 0) << "no window is left from the last run";
        std::string output;
        int status = -1;
        std::atomic<bool> ended{false};
        std::thread run([&] {
            status = Run(arguments, output);
            ended = true;
        });
        // The count that ends the wait: the toolkit may make the window's
        // native peer anew while starting, so a second look can find none.
        // The board preparation before the window takes 3 s by design.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        int windows = 0;
        while ((windows = x.CountClosableWindows()) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(windows, 1) << "the main window opens";
        // A close that arrives while the program still starts can stay unread
        // in its X queue (the toolkit reads the queue only when more data
        // comes in), as a user's first click may: close again until it ends.
        const auto closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int tick = 0; !ended && std::chrono::steady_clock::now() < closeDeadline; ++tick) {
            if (tick % 25 == 0)
                x.CloseAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(ended) << "the program ends when its window is closed";
        if (!ended)
            KillProgram();
        run.join();
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("PathID 1: " + folder.string() + "/Resources\n"), std::string::npos) << output;
        EXPECT_EQ(output.find("MessageBox"), std::string::npos) << output;
        EXPECT_EQ(output.find("not registered"), std::string::npos) << output;
        // Nothing is written once the exit sequence has begun.
        const size_t exitSequence = output.find("Exit sequence\n");
        ASSERT_NE(exitSequence, std::string::npos) << output;
        EXPECT_EQ(output.substr(exitSequence), "Exit sequence\n");
        // The fixture skin leaves the loader things to report, its device
        // view has no test groups for the lookups that configure them, and
        // this machine has no device-control library; nothing else may assert.
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Assertion") != std::string::npos) {
                EXPECT_TRUE(line.find("ControlBase/ControlFactory.cpp") != std::string::npos ||
                            line.find("UI/TestAppCommon/TabControlTestModuleView:74") != std::string::npos ||
                            line.find("Main/Application:394") != std::string::npos)
                    << line;
            }
        }
    }
}

TEST_F(TestAppProgram, ASecondInstanceQuitsAtOnceWithoutAWindow)
{
    WriteResources(kSkins);
    XClient x;
    ASSERT_TRUE(x.IsOpen());
    const auto goneDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (x.CountClosableWindows() != 0 && std::chrono::steady_clock::now() < goneDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(x.CountClosableWindows(), 0);
    std::string firstOutput;
    std::atomic<bool> firstEnded{false};
    std::thread first([&] {
        Run("", firstOutput);
        firstEnded = true;
    });
    // The count that ends the wait: while the program starts the toolkit may make the window's
    // native peer anew, so a second look can find none. The output is read only once the run
    // has ended: until then its thread still writes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int windows = 0;
    while ((windows = x.CountClosableWindows()) == 0 && !firstEnded && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(windows, 1) << (firstEnded ? firstOutput : std::string("the first start still runs"));

    std::string output;
    int status = -1;
    std::atomic<bool> secondEnded{false};
    std::thread second([&] {
        status = Run(" --second", output);
        secondEnded = true;
    });
    const auto secondDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!secondEnded && std::chrono::steady_clock::now() < secondDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(secondEnded) << "the second start quits by itself";
    if (!secondEnded)
        KillProgram(); // both: the test has failed
    second.join();
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Another instance is running - quitting..."), std::string::npos) << output;
    EXPECT_EQ(output.find("PathID"), std::string::npos) << "it never initialises: " << output;
    // At most the first start's window: it may be between two native peers of its own.
    EXPECT_LE(x.CountClosableWindows(), 1) << "no second window";

    const auto closeDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int tick = 0; !firstEnded && std::chrono::steady_clock::now() < closeDeadline; ++tick) {
        if (tick % 25 == 0)
            x.CloseAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!firstEnded)
        KillProgram();
    first.join();
    EXPECT_TRUE(firstEnded);
}

TEST_F(TestAppProgram, StartupFailureShowsTheErrorBoxAndExitsZero)
{
    const std::string defaultBox =
        "MessageBox 0x10: Error: The application encountered problems during startup and will now close.\n";
    std::string output;
    EXPECT_EQ(Run("", output), 0) << output;
    EXPECT_NE(output.find(defaultBox), std::string::npos) << "no Resources folder: " << output;

    output.clear();
    WriteResources("<Resources><Skins>");
    EXPECT_EQ(Run("", output), 0) << output;
    EXPECT_NE(output.find(defaultBox), std::string::npos) << "skins that do not parse: " << output;

    // Resources load but name no "mainControl": the framework table's texts.
    output.clear();
    WriteResources(
        "<Resources>\n<Application Name=\"QM25TestApp\"/>\n<Skins>\n<Skin Name=\"main\">\n"
        "<SubControl Class=\"Framework.Panel\" Name=\"other\"/>\n</Skin>\n</Skins>\n</Resources>\n",
        "<R><StringTable ID=\"Framework\">"
        "<String ID=\"STARTUP_ERROR\"><Locale LCID=\"9\">Start-up failed.</Locale></String>"
        "<String ID=\"STARTUP_ERROR_CAPTION\"><Locale LCID=\"9\">Factory test</Locale></String>"
        "</StringTable></R>");
    EXPECT_EQ(Run("", output), 0) << output;
    EXPECT_NE(output.find("MessageBox 0x10: Factory test: Start-up failed.\n"), std::string::npos) << output;
}

} // namespace
