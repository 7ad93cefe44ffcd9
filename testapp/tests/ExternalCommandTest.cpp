// Commands run through the interlock's guarded runner: real /bin/sh, the
// fake board tools, nothing outside the test sysroot.

#include "Engine/KB90Common/ExternalCommand.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/RecordingCommandRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;

// Start and finish calls from both interfaces go into one log, which keeps their order; chunks and
// tokens are stored apart so each can be compared as a list.
struct Events : IExternalCommandOutputSink, IExternalCommandOutputTokenizerSink
{
    std::vector<std::string> log;
    std::vector<std::string> chunks, tokens;
    void OnCommandStarted() override { log.push_back("started"); }
    void OnCommandFinished() override { log.push_back("finished"); }
    void OnCommandOutput(const String& chunk) override { chunks.push_back(chunk.GetCString()); }
    void OnTokenizingStarted() override { log.push_back("tokenizing"); }
    void OnTokenizingFinished() override { log.push_back("tokenized"); }
    void OnToken(const String& token) override { tokens.push_back(token.GetCString()); }
};

// Plain copies of what one run gave, still usable after the runner and its sinks are gone.
struct CommandRun
{
    std::vector<size_t> chunkSizes;
    std::vector<std::string> tokens;
    std::string output;
    int32_t status;
    bool result;
};

// Runs one command and records both the raw chunks and the tokens made from them. The command has
// one output sink, so a function set passes each chunk to the recorder and to the tokenizer.
CommandRun RunTokenized(const std::string& command)
{
    Events events;
    ExternalCommandOutputTokenizer tokenizer(String("\n"));
    tokenizer.SetSink(&events);
    // The tokenizer is told of start and finish too: a last line without a line end, such as
    // "last" in "a\nlast", still has to come out as a token.
    ExternalCommandOutputSinkToFunctionSet fan([&] { tokenizer.OnCommandStarted(); },
                                               [&] { tokenizer.OnCommandFinished(); },
                                               [&](const String& chunk) {
                                                   events.OnCommandOutput(chunk);
                                                   tokenizer.OnCommandOutput(chunk);
                                               });
    ExternalCommand runner(String(command.c_str()), false);
    runner.SetOutputSink(&fan);
    CommandRun run;
    run.result = runner.Execute();
    run.status = runner.GetExitStatus();
    run.output = runner.GetOutput().GetCString();
    for (const std::string& chunk : events.chunks)
        run.chunkSizes.push_back(chunk.size());
    run.tokens = events.tokens;
    return run;
}

TEST(ExternalCommand, OutputArrivesInLineChunksAndLineTokens)
{
    // With its line end this makes 300 characters, which arrive as chunks of 127, 127 and 46. The
    // tokenizer has to join them into one token again.
    const std::string line299(299, '7');
    struct Case
    {
        const char* name;
        std::string command;
        // Chunks keep the line end and tokens do not: a blank line is a chunk of size 1 but gives
        // no token.
        std::vector<size_t> chunkSizes;
        std::vector<std::string> tokens;
        std::string output;
    } cases[] = {
        {"nothing printed", "true", {}, {}, ""},
        {"no final line end", "printf 'a\\nlast'", {2, 4}, {"a", "last"}, "a\nlast"},
        {"299-character line", "printf '%s\\n' " + line299, {127, 127, 46}, {line299}, line299 + "\n"},
        {"blank line dropped", "printf 'one\\n\\ntwo\\n'", {4, 1, 4}, {"one", "two"}, "one\n\ntwo\n"},
        {"carriage return kept", "printf 'x\\r\\n'", {3}, {"x\r"}, "x\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandRun run = RunTokenized(c.command);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.chunkSizes, c.chunkSizes);
        EXPECT_EQ(run.tokens, c.tokens);
        EXPECT_EQ(run.output, c.output);
    }
}

TEST(ExternalCommand, ExitStatusIsTheRawWaitStatus)
{
    ExternalCommand fresh(String("true"));
    // Before the first run there is no status to report, and -1 stands for that.
    EXPECT_EQ(fresh.GetExitStatus(), -1);

    const CommandRun failing = RunTokenized("sh -c 'exit 1'");
    // Execute() tells whether the command was run, not whether it succeeded. The exit code is in
    // the second byte of the wait status: 1 becomes 1 * 256 = 256, and 127 becomes 0x7f00.
    EXPECT_TRUE(failing.result);
    EXPECT_EQ(failing.status, 256);

    // A tool the shell cannot find: its status 127 (the guard runs no unknown
    // name, so the fake plays the missing tool).
    qm25ta::ResetFakeTools();
    qm25ta::WriteSysrootFile("/fake/uname.status", "127\n");
    const CommandRun missing = RunTokenized("uname -r");
    EXPECT_TRUE(missing.result);
    EXPECT_EQ(missing.status, 0x7f00);
    EXPECT_EQ(missing.output, "");
    // Puts the fake uname back, so that its status 127 does not reach later tests.
    qm25ta::ResetFakeTools();

    auto generic = KB90::LGenericExternalCommand::Create(String("sh -c 'exit 1'"), String("\n"));
    generic->Execute();
    // Unlike Execute(), Succeeded() takes the exit status into account.
    EXPECT_FALSE(generic->Succeeded());
}

TEST(ExternalCommand, GenericCommandAccumulatesOutputAndShowsItsObserver)
{
    // Collects the tokens through the OnToken() override; the base class does the running and
    // splitting.
    struct Lines : KB90::LGenericExternalCommand
    {
        using LGenericExternalCommand::LGenericExternalCommand;
        std::vector<std::string> lines;
        void OnToken(const String& token) override { lines.push_back(token.GetCString()); }
    };
    RCPtr<Lines> command(new Lines(String("printf 'a\\nb'"), String("\n")));
    Events observer;
    command->SetOutputObserver(&observer);
    ASSERT_TRUE(command->Execute());
    ASSERT_TRUE(command->Execute());
    EXPECT_TRUE(command->Succeeded());
    // Output is added up over both runs, so "a\nb" twice gives "a\nba\nb". Tokens are split per
    // run: the unfinished "b" is not joined with the next "a".
    EXPECT_EQ(std::string(command->GetOutput().GetCString()), "a\nba\nb");
    EXPECT_EQ(command->lines, (std::vector<std::string>{"a", "b", "a", "b"}));
    // The observer sees the command's own start, finish and raw chunks, but no tokenizing calls.
    EXPECT_EQ(observer.log, (std::vector<std::string>{"started", "finished", "started", "finished"}));
    EXPECT_EQ(observer.chunks, (std::vector<std::string>{"a\n", "b", "a\n", "b"}));

    // A plain ExternalCommand starts its output afresh with each run, so the second run leaves a
    // single "a\nb".
    ExternalCommand plain(String("printf 'a\\nb'"));
    plain.Execute();
    plain.Execute();
    EXPECT_EQ(std::string(plain.GetOutput().GetCString()), "a\nb");
}

TEST(ExternalCommand, SecondExecuteWhileRunningIsRefused)
{
    // A runner that, while the command runs, tries the same command again.
    struct Reentering : KB90::ICommandRunner
    {
        ExternalCommand* command = nullptr;
        // Starts as true, so a false afterwards can only come from the refused inner call.
        bool inner = true;
        int Run(const std::string&, const OutputSink& output) override
        {
            inner = command->Execute();
            output("x\n", 2);
            return 0;
        }
    } runner;
    // The runner is declared before this guard and so outlives it.
    qm25ta::ScopedCommandRunner installed(runner);
    ExternalCommand command(String("echo x"));
    runner.command = &command;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(command.Execute());
    const std::string traced = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(runner.inner);
    EXPECT_NE(traced.find("Command execution is still in progress: echo x"), std::string::npos) << traced;
    // The refused call must not disturb the outer run: its output and status still arrive.
    EXPECT_EQ(std::string(command.GetOutput().GetCString()), "x\n");
    EXPECT_EQ(command.GetExitStatus(), 0);
}

TEST(ExternalCommand, ScriptTextIsTrimmedOrUnknown)
{
    // The space and tab in front and the carriage return and line end behind are cut off, leaving
    // "4.4.189". The script may itself begin with a line end and be indented.
    String text;
    EXPECT_TRUE(
        KB90::RunScriptForText(String("\n\t\t#!/bin/sh\n\t\tprintf ' \\t4.4.189\\r\\n'\n\t\t"), text));
    EXPECT_STREQ(text.GetCString(), "4.4.189");
    qm25ta::ResetFakeTools();
    qm25ta::WriteSysrootFile("/fake/uname.status", "127\n");
    // Status 127 makes the call return false and replaces the earlier text with "UNKNOWN". Below,
    // exit code 3 still counts as true and keeps "half".
    EXPECT_FALSE(KB90::RunScriptForText(String("uname -r"), text));
    EXPECT_STREQ(text.GetCString(), "UNKNOWN");
    // A script that fails for another reason still gives its text.
    EXPECT_TRUE(KB90::RunScriptForText(String("printf 'half'; sh -c 'exit 3'"), text));
    EXPECT_STREQ(text.GetCString(), "half");
    qm25ta::ResetFakeTools();
}

} // namespace
