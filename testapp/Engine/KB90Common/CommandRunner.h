#pragma once

#include <functional>
#include <string>
#include <vector>

namespace QF {
namespace KB90 {

// The only way test application code runs a shell command. Tests put a
// recording or guarded runner in place of the product one.
class ICommandRunner
{
public:
    using OutputSink = std::function<void(const char* data, size_t size)>;
    virtual ~ICommandRunner() = default;
    // Runs the text with "/bin/sh -c"; output chunks reach the sink as they
    // arrive. Returns the raw wait status (exit code × 256 for a normal
    // exit), or -1 when the command could not be started.
    virtual int Run(const std::string& command, const OutputSink& output) = 0;
};

// "/bin/sh -c" on the board; the command gets no descriptor beyond the
// standard three.
class PosixCommandRunner : public ICommandRunner
{
public:
    int Run(const std::string& command, const OutputSink& output) override;
};

// The process's runner; null restores the product one. The caller keeps the
// runner alive while it is installed.
ICommandRunner& GetCommandRunner();
void SetCommandRunner(ICommandRunner* runner);

// Runs a program file with the given arguments (argv[0] first) directly,
// without a shell: nothing in them is read as shell text. Output and status
// as ICommandRunner::Run; -1 when it could not be started.
int RunProgram(const std::string& file, const std::vector<std::string>& arguments,
               const ICommandRunner::OutputSink& output);

// Convenience: the whole output as one text.
int RunCommand(const std::string& command, std::string* output = nullptr);

// One shell word that stands for exactly the given text, for every value a
// command is built from that is not a constant of the program.
std::string ShellQuote(const std::string& text);

} // namespace KB90
} // namespace QF
