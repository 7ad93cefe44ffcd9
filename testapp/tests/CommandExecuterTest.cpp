// The command executer: a command's output lines in a threaded test's log,
// run through the interlock's guarded runner.

#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/ExternalCommandExecuter.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;
using namespace QF::KB90;

class CommandsTest : public LThreadedTest, public ExternalCommandExecuter<CommandsTest>
{
    friend class ExternalCommandExecuter<CommandsTest>;

public:
    explicit CommandsTest(std::vector<std::string> commands) : mCommands(std::move(commands)) {}
    int32_t RunTest() override
    {
        for (const std::string& command : mCommands) {
            int32_t status = 12345;
            const bool executed = ExecuteCommand(String(command.c_str()), status);
            Log(String::FormatString("[executed=%d status=%d]", executed, status));
        }
        return Succeeded;
    }

private:
    std::vector<std::string> mCommands;
};

std::vector<std::string> LogOf(const std::vector<std::string>& commands)
{
    RCPtr<CommandsTest> test(new CommandsTest(commands));
    const qm25ta::ThreadedTestRun run = qm25ta::RunThreadedTest(*test);
    EXPECT_TRUE(run.finished);
    return run.log;
}

TEST(CommandExecuter, LineAssembly)
{
    const std::string longLine(300, 'x');
    struct Case
    {
        std::string command;
        std::vector<std::string> lines;
        int status;
    } cases[] = {
        {"printf 'a\\nb'", {"a", "b"}, 0},
        {"printf 'a\\n\\nb\\n'", {"a", "b"}, 0},
        // Longer than a chunk: logged once, whole.
        {"printf '" + longLine + "\\n'", {longLine}, 0},
        {"true", {}, 0},
        {"sh -c 'echo failing; exit 1'", {"failing"}, 256},
    };
    for (const Case& c : cases) {
        std::vector<std::string> expected = {"Executing command: " + c.command};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("Exit status: " + std::to_string(c.status));
        expected.push_back("[executed=1 status=" + std::to_string(c.status) + "]");
        EXPECT_EQ(LogOf({c.command}), expected) << c.command;
    }
}

TEST(CommandExecuter, APartialLineNeverJoinsTheNextRun)
{
    EXPECT_EQ(LogOf({"printf 'tail'", "printf 'head\\n'"}),
              (std::vector<std::string>{"Executing command: printf 'tail'", "tail", "Exit status: 0",
                                        "[executed=1 status=0]", "Executing command: printf 'head\\n'",
                                        "head", "Exit status: 0", "[executed=1 status=0]"}));
}

// A runner that cannot start anything.
struct DeadRunner : ICommandRunner
{
    int Run(const std::string&, const OutputSink&) override { return -1; }
};

TEST(CommandExecuter, ACommandThatCannotStartLeavesTheStatusAlone)
{
    DeadRunner dead;
    ICommandRunner& previous = GetCommandRunner();
    SetCommandRunner(&dead);
    const std::vector<std::string> log = LogOf({"true"});
    SetCommandRunner(&previous);
    EXPECT_EQ(log, (std::vector<std::string>{"Executing command: true", "Failed to execute",
                                             "[executed=0 status=12345]"}));
}

} // namespace
