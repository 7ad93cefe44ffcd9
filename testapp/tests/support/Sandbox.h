#pragma once

#include <string>
#include <vector>

namespace qm25ta {

// Address and thread sanitizers map a shadow of the address space, which no
// address-space or data limit leaves room for: the sanitizer's own memory
// limit holds instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kShadowSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kShadowSanitizer = true;
#else
constexpr bool kShadowSanitizer = false;
#endif
#else
constexpr bool kShadowSanitizer = false;
#endif

// What the operating-system wall of the tests looks like from inside
// (scripts/testapp-sandbox.sh makes it with bubblewrap).
struct SandboxFacts
{
    bool rootReadOnly = false;
    bool sysReadOnly = false;
    bool procSysReadOnly = false;
    std::vector<std::string> devices;    // /dev entries beyond the minimal set
    std::vector<std::string> interfaces; // network interfaces but loopback
    std::vector<std::string> busSockets; // system and session bus sockets in reach
    bool privileged = true;              // root, or any capability
    bool newPrivileges = true;           // "no new privileges" not set
    bool ownUserNamespace = false;
    bool controllingTerminal = true;
    bool machineSys = true;     // /sys is the kernel's, not the board's stand-in
    bool machineMemInfo = true; // /proc/meminfo is the kernel's
    bool memoryLimited = false; // a limit it cannot raise, or the sanitizer's
};

SandboxFacts GatherSandboxFacts();

// Empty when the facts are those of the sandbox, else what is missing.
std::string CheckSandbox(const SandboxFacts& facts);

// The line with which a test binary started outside its sandbox refuses.
std::string SandboxRefusal(const std::string& reason, const std::string& program);

// Kills every process of the sandbox that runs the file at `program` (a test's own copy of a
// program), so that a hang fails the test instead of holding the whole run.
void KillCopiesOf(const std::string& program);

} // namespace qm25ta
