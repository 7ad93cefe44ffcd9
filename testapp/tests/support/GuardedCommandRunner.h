#pragma once

#include "Engine/KB90Common/CommandRunner.h"

#include <string>
#include <vector>

namespace qm25ta {

// Runs real commands for tests, but only those it can see through and whose
// every effect stays inside the test sysroot: a second wall behind the
// operating-system sandbox, which holds without it. The text is read with
// the shell's own rules (quotes, escapes, substitutions, redirections,
// assignments, keywords). Every command of it must be a fake tool, a program
// under the sysroot, /bin/sh, or a read-only tool of a short list, found
// through the PATH that command gets; every path argument and redirection
// target must lie inside the sysroot once its links are followed; nested
// shell scripts (sh -c, a script file inside the sysroot) get the same
// check. What it trusts by where it lies stays as the test made it: nothing
// may write the fakes or the links to the read-only tools (fakebin, bin), a
// program (a file with an execute bit), or a file that the same command runs
// or reads as a script or a bus configuration; what a stand-in it runs may
// write counts as written. A command waits while another one runs that may
// write what it has checked by its text, or has checked what it may write.
// Refused: what it cannot see through (a shell reading standard input, shell
// options it does not know, words made by expansions where a command or a
// path goes, here-documents, loops and functions), commands in the
// background, redirections of descriptors beyond 0-2 (the test process's
// own), the command-running and file-writing features of the allowed tools
// (sed's e, w and r), a system or session bus, a private one that starts
// services, a bus configuration or a script it cannot read as the bus and
// the shell do (not plain UTF-8, a document type, references), and variables
// that steer the loader or the shell. A refused command fails the test with
// "refused command" and is not run. A command of one fixed form runs as an
// argument vector, without a shell.
class GuardedCommandRunner : public QF::KB90::ICommandRunner
{
public:
    int Run(const std::string& command, const OutputSink& output) override;

    // How a command would run.
    struct Verdict
    {
        std::string refusal;           // empty when it may run
        std::string program;           // set when it runs without a shell
        std::vector<std::string> argv; // its arguments, argv[0] as written
    };
    static Verdict Analyse(const std::string& command, const std::string& sysroot,
                           const std::string& pathValue);

    // Empty when the command may run, else why not.
    static std::string Check(const std::string& command, const std::string& sysroot,
                             const std::string& pathValue);

    // Runs waiting for another one to end, which may write what they have
    // checked or has checked what they may write.
    static int RunsWaiting();

private:
    QF::KB90::PosixCommandRunner mRunner;
};

} // namespace qm25ta
