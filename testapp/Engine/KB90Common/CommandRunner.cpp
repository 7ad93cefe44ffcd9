#include "KB90Common/CommandRunner.h"

#include <atomic>
#include <cstdio>

namespace QF {
namespace KB90 {

int PosixCommandRunner::Run(const std::string& command, const OutputSink& output)
{
    FILE* stream = ::popen(command.c_str(), "r");
    if (!stream)
        return -1;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, stream)) > 0)
        if (output)
            output(chunk, n);
    return ::pclose(stream);
}

namespace {
std::atomic<ICommandRunner*>& Installed()
{
    static std::atomic<ICommandRunner*> runner{nullptr};
    return runner;
}
} // namespace

ICommandRunner& GetCommandRunner()
{
    static PosixCommandRunner product;
    ICommandRunner* runner = Installed().load();
    return runner ? *runner : product;
}

void SetCommandRunner(ICommandRunner* runner)
{
    Installed().store(runner);
}

int RunCommand(const std::string& command, std::string* output)
{
    return GetCommandRunner().Run(command, [output](const char* data, size_t size) {
        if (output)
            output->append(data, size);
    });
}

std::string ShellQuote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += "'";
    return quoted;
}

} // namespace KB90
} // namespace QF
