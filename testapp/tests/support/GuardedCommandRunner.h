#pragma once

#include "KB90Common/CommandRunner.h"

#include <string>

namespace qm25ta {

// Runs real shell commands for tests, but only those whose every command
// word stays inside the test sysroot: an absolute executable must be
// /bin/sh or lie under the sysroot, a bare name must resolve to a fake tool
// or be on a short read-only allow-list. Anything else fails the test with
// "refused command" and is not run.
class GuardedCommandRunner : public QF::KB90::ICommandRunner
{
public:
    int Run(const std::string& command, const OutputSink& output) override;

    // Empty when the command may run, else why not.
    static std::string Check(const std::string& command, const std::string& sysroot,
                             const std::string& pathValue);

private:
    QF::KB90::PosixCommandRunner mRunner;
};

} // namespace qm25ta
