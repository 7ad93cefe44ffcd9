#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qm25ta {

// Marks a test sysroot made by the interlock; an inherited QM25_SYSROOT is
// accepted only with it (a test process started by another test).
constexpr const char* kInterlockMarker = ".qm25ta-interlock";

// Each step answers an empty text when it holds, else the reason of refusal.
std::string CheckInheritedSysroot(const std::string& value);
std::string CreateSysroot(std::string& path);
std::string InstallFakeTools(const std::string& sysroot);
void SetTestEnvironment(const std::string& sysroot);
// The file execvp would run for a bare name, searching pathValue; "" when none.
std::string FindOnPath(const std::string& name, const std::string& pathValue);
std::string VerifyToolsOnPath(const std::string& sysroot, const std::string& pathValue);
std::string VerifyToolsInShell(const std::string& sysroot);
std::string VerifyBoardPaths(const std::string& sysroot);
// The machine's tools that the sysroot's "bin" folder links: the only names
// besides the fakes that a command of a test finds.
const std::vector<std::string>& SystemToolNames();
// The virtual MIDI peer and sound card (no ports, no devices) as the
// process's default device layers.
void InstallStandInDevices();

struct InterlockState
{
    std::string sysroot;
    bool ownsSysroot = false;
};
const InterlockState& GetInterlockState();

// Children a test starts (private daemons, the launched application) are
// stopped by the interlock at exit.
void RegisterChildProcess(pid_t pid);

void RemoveTree(const std::string& path);

// The whole interlock, then the tests. Status 2 and one
// "QM25TestApp test interlock: <reason>" line on any failure.
int RunInterlocked(int argc, char** argv);

} // namespace qm25ta
