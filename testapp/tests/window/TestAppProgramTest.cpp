// The factory test program itself, started as a process (a copy beside a
// fixture Resources folder in the test's own folder) under the virtual X
// server, with message boxes recorded on stderr instead of shown.

#include "KB90Common/CommandRunner.h"
#include "sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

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

    fs::path folder;
    std::string program;
};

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
