#include "Engine/KB90Common/CommandRunner.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace QF {
namespace KB90 {

int PosixCommandRunner::Run(const std::string& command, const OutputSink& output)
{
    FILE* stream = ::popen(command.c_str(), "r");
    if (!stream)
        return -1;
    // read(2), not fread: output reaches the sink as the command writes it,
    // not once a whole buffer has filled.
    const int fd = ::fileno(stream);
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && output)
            output(chunk, static_cast<size_t>(n));
    return ::pclose(stream);
}

int RunProgram(const std::string& file, const std::vector<std::string>& arguments,
               const ICommandRunner::OutputSink& output)
{
    if (arguments.empty())
        return -1;
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return -1;
    }
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && output)
            output(chunk, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return status;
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
