/*
 * Measures how well the process is confined and decides whether tests may run.
 * GatherSandboxFacts() only probes the system and fills a SandboxFacts; CheckSandbox() only judges
 * one, so the rules can be exercised with made-up facts. The judgement is the first reason for
 * refusal, or empty text when all conditions hold, and SandboxRefusal() wraps a reason into the
 * message for the user. KillCopiesOf() stands apart and ends running processes by their
 * executable.
 */
#include "tests/support/Sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <net/if.h>
#include <set>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qm25ta {

namespace {

bool ReadOnly(const char* folder)
{
    // A failed query counts as writable, which leads to refusal.
    struct statvfs info;
    return ::statvfs(folder, &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

// The value of a "Name:\tvalue" line of /proc/self/status.
std::string StatusField(const std::string& name)
{
    std::ifstream in("/proc/self/status");
    // The colon is part of the comparison, so a field whose name merely begins with `name` does
    // not match.
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size() + 1, name + ":") == 0) {
            const size_t value = line.find_first_not_of(" \t", name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
    return {};
}

} // namespace

SandboxFacts GatherSandboxFacts()
{
    SandboxFacts facts;
    facts.rootReadOnly = ReadOnly("/");
    facts.sysReadOnly = ReadOnly("/sys");
    facts.procSysReadOnly = ReadOnly("/proc/sys");

    // bubblewrap's own /dev; no sound, MIDI, input, DRM, framebuffer, memory
    // or disk node.
    static const std::set<std::string> minimal = {"console", "core",   "fd",     "full",    "null",
                                                  "ptmx",    "pts",    "random", "shm",     "stderr",
                                                  "stdin",   "stdout", "tty",    "urandom", "zero"};
    if (DIR* dev = ::opendir("/dev")) {
        while (const dirent* entry = ::readdir(dev)) {
            const std::string name = entry->d_name;
            // Anything outside the list is reported, so a "snd" folder alone is enough for
            // refusal.
            if (name != "." && name != ".." && !minimal.count(name))
                facts.devices.push_back(name);
        }
        ::closedir(dev);
    }

    if (struct if_nameindex* names = ::if_nameindex()) {
        // The array ends with an entry of index 0. Loopback is the one interface allowed.
        for (struct if_nameindex* n = names; n->if_index != 0; ++n)
            if (std::strcmp(n->if_name, "lo") != 0)
                facts.interfaces.push_back(n->if_name);
        ::if_freenameindex(names);
    }

    struct stat info;
    for (const char* socket : {"/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket"})
        if (::stat(socket, &info) == 0)
            facts.busSockets.push_back(socket);
    // For user id 1000 this is /run/user/1000/bus, the usual place of a session bus.
    const std::string runtime = "/run/user/" + std::to_string(::getuid()) + "/bus";
    if (::stat(runtime.c_str(), &info) == 0)
        facts.busSockets.push_back(runtime);

    // Permitted capabilities count as well as effective ones, since a process can raise the former
    // into the latter. The kernel prints each set as 16 hex digits; a field that cannot be read
    // gives "" and so counts as privileged.
    facts.privileged = ::geteuid() == 0 || StatusField("CapEff") != "0000000000000000" ||
                       StatusField("CapPrm") != "0000000000000000";
    // Only an answer of 1 means the flag is set; an error of -1 is treated as able to gain
    // privileges.
    facts.newPrivileges = ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1;

    // The machine's own namespace maps every id to itself.
    std::ifstream map("/proc/self/uid_map");
    // The line "0 0 4294967295" maps the whole id range to itself and means the machine's
    // namespace, while "1000 1000 1" means a separate one. An empty map, as in a new namespace
    // with no mapping written yet, also counts as separate.
    unsigned long inside = 0, outside = 0, count = 0;
    facts.ownUserNamespace =
        !(map >> inside >> outside >> count) || !(inside == 0 && outside == 0 && count == 4294967295UL);

    // /dev/tty opens only for a process with a controlling terminal, so success is itself the
    // finding; the descriptor is not used otherwise.
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    facts.controllingTerminal = tty >= 0;
    if (tty >= 0)
        ::close(tty);

    // The board's stand-ins are plain files; the kernel's are its own file
    // systems, which show the machine's interfaces, addresses and memory.
    struct statfs system;
    // Decided by file system type, not by content. A path that cannot be queried counts as the
    // machine's.
    facts.machineSys = ::statfs("/sys", &system) != 0 || system.f_type == SYSFS_MAGIC;
    facts.machineMemInfo = ::statfs("/proc/meminfo", &system) != 0 || system.f_type == PROC_SUPER_MAGIC;

    rlimit data{};
    // The hard limit is what matters, because a process may raise its own soft limit up to it.
    facts.memoryLimited = ::getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_max != RLIM_INFINITY;
    if (kShadowSanitizer)
        for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
            const char* options = std::getenv(name);
            // The searched text is 18 characters long, so `limit + 18` points at the number:
            // "hard_rss_limit_mb=2048" gives 2048. A value of 0 sets no limit and does not count.
            const char* limit = options ? std::strstr(options, "hard_rss_limit_mb=") : nullptr;
            facts.memoryLimited = facts.memoryLimited || (limit && std::atol(limit + 18) > 0);
        }
    return facts;
}

std::string CheckSandbox(const SandboxFacts& facts)
{
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    // The order of the checks decides which reason is reported when several conditions fail.
    if (!facts.rootReadOnly)
        return "the root file system is writable";
    if (!facts.sysReadOnly)
        return "/sys is writable";
    if (!facts.procSysReadOnly)
        return "/proc/sys is writable";
    if (!facts.devices.empty())
        return "/dev holds " + list(facts.devices);
    if (!facts.interfaces.empty())
        return "the network is reachable through " + list(facts.interfaces);
    if (!facts.busSockets.empty())
        return "a message bus is reachable at " + list(facts.busSockets);
    if (facts.privileged)
        return "it runs with privileges";
    if (facts.newPrivileges)
        return "it may gain new privileges";
    if (!facts.ownUserNamespace)
        return "it runs in the machine's user namespace";
    if (facts.controllingTerminal)
        return "it shares a terminal session";
    if (facts.machineSys)
        return "/sys is the machine's";
    if (facts.machineMemInfo)
        return "/proc/meminfo is the machine's";
    if (!facts.memoryLimited)
        return "its memory is not limited";
    return {};
}

std::string SandboxRefusal(const std::string& reason, const std::string& program)
{
    return "QM25TestApp test interlock: refused to run outside the test sandbox (" + reason +
           "); run it through ctest, or as scripts/testapp-sandbox.sh " + program + " [ARGUMENT]...";
}

void KillCopiesOf(const std::string& program)
{
    namespace fs = std::filesystem;
    // `program` has to be the absolute, resolved path, since it is compared with the target of the
    // exe link. The calling process is not exempt: given its own executable, it kills itself too.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are process ids, which also keeps std::stoi() below
        // from meeting other text.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process may exit during the scan or belong to another user. The failed read then gives
        // an empty path instead of an exception, and the process is passed over.
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error).string() == program)
            ::kill(std::stoi(name), SIGKILL);
    }
}

} // namespace qm25ta
