#pragma once

// Puts every output line of a command into a threaded test's log: the test
// derives from ExternalCommandExecuter<itself> and hands the executer to a
// command as its output sink (or, for a generic command, as its observer).

#include "Engine/KB90Common/ExternalCommand.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {
namespace KB90 {

// T derives from LThreadedTest and from this class, and befriends it for Log.
// Holds no command: a command points to the executer, never the reverse, so
// every command given this sink ends before its test does. One command at a
// time: the single tokenizer would interleave two commands' lines.
template <class T>
class ExternalCommandExecuter : public IExternalCommandOutputSink, public IExternalCommandOutputTokenizerSink
{
public:
    ExternalCommandExecuter() : mTokenizer(String("\n")) { mTokenizer.SetSink(this); }
    ExternalCommandExecuter(const ExternalCommandExecuter&) = delete;
    ExternalCommandExecuter& operator=(const ExternalCommandExecuter&) = delete;

    // A partial line of an earlier run never joins the next run's output.
    void OnCommandStarted() override { mTokenizer.OnCommandStarted(); }
    void OnCommandFinished() override { mTokenizer.OnCommandFinished(); }
    void OnCommandOutput(const String& chunk) override { mTokenizer.OnCommandOutput(chunk); }
    void OnTokenizingStarted() override {}
    void OnTokenizingFinished() override {}
    void OnToken(const String& line) override { WriteLog(line); }

    // Runs the command with its lines in the log; true when it could be run,
    // and then its wait status (exit code × 256) is in status. A command that
    // could not run leaves status as it was.
    bool ExecuteCommand(ExternalCommand& command, int32_t& status)
    {
        WriteLog(String::FormatString("Executing command: %s", command.GetCommand().GetCString()));
        command.SetOutputSink(this);
        const bool executed = command.Execute();
        if (executed) {
            status = command.GetExitStatus();
            WriteLog(String::FormatString("Exit status: %d", status));
        } else {
            WriteLog(String("Failed to execute"));
        }
        return executed;
    }

    bool ExecuteCommand(const String& commandLine, int32_t& status)
    {
        ExternalCommand command(commandLine, true);
        return ExecuteCommand(command, status);
    }

protected:
    ~ExternalCommandExecuter() = default;

private:
    void WriteLog(const String& line) { static_cast<T*>(this)->Log(line); }

    ExternalCommandOutputTokenizer mTokenizer;
};

} // namespace KB90
} // namespace QF
