#include "tests/support/Interlock.h"

#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/FakeTools.h"
#include "tests/support/GuardedCommandRunner.h"
#include "Engine/KB90Common/Board/BoardDevices.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "tests/support/ListedAudioDevices.h"
#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"
#include "tests/support/Sandbox.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <mutex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace qm25ta {

namespace {

// A function-local static is built on first use, so a caller running during static initialisation
// still gets a constructed object.
InterlockState& State()
{
    static InterlockState state;
    return state;
}

std::mutex& ChildMutex()
{
    static std::mutex m;
    return m;
}

// Hold ChildMutex() around every access: RegisterChildProcess and StopChildren both change this
// list.
std::vector<pid_t>& Children()
{
    static std::vector<pid_t> children;
    return children;
}

// Parents stand before their children, because CreateSysroot makes one level per mkdir call:
// "home" has to exist before "home/.config".
const char* const kSysrootFolders[] = {"fakebin", "bin",      "fake", "home", "home/.config", "tmp",
                                       "run",     "run/dbus", "alsa", "app",  "sys",          "proc",
                                       "dev",     "media",    "var",  "usr"};

// The board's memory as the tests' device folder tells it: a RAM test takes
// 60 MiB of it, never the machine's free memory.
const char* const kMemoryStandIn = "MemTotal:        4194304 kB\n"
                                   "MemFree:           65536 kB\n"
                                   "MemAvailable:      65536 kB\n";

// ALSA sees the null PCM and what a test adds in its ~/.asoundrc, never a
// card, the sequencer or a sound server.
const char* const kAlsaConfiguration =
    "# QM25TestApp test interlock: no card, no sequencer, no sound server.\n"
    "@hooks [ { func load files [ \"~/.asoundrc\" ] errors false } ]\n"
    "pcm.null { type null }\n";

// Returns true only when all the text was written and close succeeded. O_NOFOLLOW makes the open
// fail if the last path component is a symbolic link, so a link is not written through. The fchmod
// is needed because open's mode is cut by the umask and ignored for a file that already exists;
// without it a fake could lack its execute bit.
bool WriteFile(const std::string& path, const std::string& text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        return false;
    size_t done = 0;
    // A write may take only part of the text: with 100 bytes to go and 60 accepted, the next round
    // starts at byte 60. Zero counts as failure too, so the loop cannot spin without progress.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    ::fchmod(fd, mode);
    return ::close(fd) == 0;
}

// The tree is removed only if this process made it; an inherited sysroot is left to its owner.
// _Exit skips static destructors and atexit handlers, which is why stderr is flushed by hand.
[[noreturn]] void Fail(const std::string& reason)
{
    std::fprintf(stderr, "QM25TestApp test interlock: %s\n", reason.c_str());
    std::fflush(stderr);
    if (State().ownsSysroot && !State().sysroot.empty())
        RemoveTree(State().sysroot);
    std::_Exit(2);
}

// Returning zero keeps nftw walking, so an entry that cannot be removed does not end the cleanup
// of the others.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path) == 0 ? 0 : 0;
}

// Swapping the list out under the lock means the mutex is not held during the blocking waits, and
// a second call finds nothing to stop. A pid is waited for only if the signal could be sent.
void StopChildren()
{
    std::vector<pid_t> children;
    {
        std::lock_guard<std::mutex> lock(ChildMutex());
        children.swap(Children());
    }
    for (pid_t pid : children) {
        if (::kill(pid, SIGTERM) == 0)
            ::waitpid(pid, nullptr, 0);
    }
}

} // namespace

// The order counts: VerifyToolsInShell matches output lines to these names by index. It also
// pastes them unquoted into a script, so a name must hold no spaces or shell characters.
const std::vector<std::string>& FakeToolNames()
{
    static const std::vector<std::string> names = {
        "poweroff",  "reboot",    "halt",       "shutdown", "systemctl", "mount",
        "umount",    "modprobe",  "ifconfig",   "ip",       "ping",      "fw_printenv",
        "fw_setenv", "hciconfig", "connmanctl", "rfkill",   "hwclock",   "kb90-usbmux-switch",
        "dfu-util",  "dmesg",     "uname"};
    return names;
}

const std::vector<std::string>& FakeToolWrites()
{
    // support/fakebin/fake-tool: its log, its state files and the
    // multiplexer's state, which its switch tool keeps.
    static const std::vector<std::string> files = {"fake-tools.log", "fake/",
                                                   "sys/devices/platform/usb-mux/"};
    return files;
}

const std::vector<std::string>& SystemToolNames()
{
    // The command guard's read-only tools, what the fakes use, and the
    // private bus.
    static const std::vector<std::string> names = {"sh",    "cat",  "ls",    "grep",       "sed",   "printf",
                                                   "echo",  "test", "[",     "true",       "false", "sleep",
                                                   "mkdir", "mv",   "touch", "dbus-daemon"};
    return names;
}

// Returns why an inherited value is refused, or an empty string. The text checks come first, then
// those that touch the disk, so the path is already absolute and normalised when it is looked up.
std::string CheckInheritedSysroot(const std::string& value)
{
    if (value.empty())
        return "QM25_SYSROOT is empty";
    if (value[0] != '/')
        return "QM25_SYSROOT is relative: " + value;
    const auto normal = qm25::sysroot::normalise(value);
    if (!normal || *normal == "/")
        return "QM25_SYSROOT is the machine's root: " + value;
    if (normal->compare(0, 5, "/tmp/") != 0)
        return "QM25_SYSROOT is not under /tmp: " + value;
    struct stat info;
    // With lstat a link at the end of the path is seen as a link; stat would report its target and
    // hide it.
    if (::lstat(normal->c_str(), &info) != 0)
        return "QM25_SYSROOT does not exist: " + value;
    if (S_ISLNK(info.st_mode))
        return "QM25_SYSROOT is a symbolic link: " + value;
    if (!S_ISDIR(info.st_mode))
        return "QM25_SYSROOT is not a folder: " + value;
    // The lstat above examines only the last component. If /tmp/a were a link to /home/x, /tmp/a/b
    // would pass as a folder, but it resolves to /home/x/b and is refused here.
    char resolved[PATH_MAX];
    if (!::realpath(normal->c_str(), resolved) || std::string(resolved).compare(0, 5, "/tmp/") != 0)
        return "QM25_SYSROOT leaves /tmp: " + value;
    if (::lstat((*normal + "/" + kInterlockMarker).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "QM25_SYSROOT was not made by this interlock: " + value;
    return {};
}

// The path is set as soon as the folder exists, before the later steps can fail. RunInterlocked
// reads a non-empty path as ownership, so a half-built tree is removed by Fail.
std::string CreateSysroot(std::string& path)
{
    // This must be a writable array, since mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/qm25ta-XXXXXX";
    if (!::mkdtemp(pattern))
        return std::string("cannot create the test sysroot: ") + std::strerror(errno);
    path = pattern;
    for (const char* folder : kSysrootFolders)
        if (::mkdir((path + "/" + folder).c_str(), 0755) != 0)
            return "cannot create " + path + "/" + folder;
    if (!WriteFile(path + "/" + kInterlockMarker, "QM25TestApp test sysroot\n", 0644))
        return "cannot mark the test sysroot " + path;
    return {};
}

// Every fake gets the same script text under its own file name. Rerunning on an inherited sysroot
// works: the files are truncated and rewritten, and links already there are accepted through
// EEXIST.
std::string InstallFakeTools(const std::string& sysroot)
{
    const auto& scripts = FakeToolScripts();
    if (scripts.empty())
        return "no fake tool template compiled in";
    const std::string text = scripts.front().text;
    for (const std::string& tool : FakeToolNames())
        if (!WriteFile(sysroot + "/fakebin/" + tool, text, 0755))
            return "cannot install the fake " + tool;
    // The only other names a command finds: any other tool, run by the tests
    // or by the program they launch, is not found instead of being the
    // machine's own.
    for (const std::string& tool : SystemToolNames()) {
        // The search path is fixed instead of taken from PATH, which in an inherited environment
        // may already point into a sysroot. A tool the machine lacks gets no link and is no error.
        const std::string system = FindOnPath(tool, "/usr/bin:/bin");
        const std::string link = sysroot + "/bin/" + tool;
        if (!system.empty() && ::symlink(system.c_str(), link.c_str()) != 0 && errno != EEXIST)
            return "cannot link " + tool + " into the test sysroot";
    }
    if (!WriteFile(sysroot + "/alsa/asound.conf", kAlsaConfiguration, 0644))
        return "cannot write the ALSA configuration";
    if (!WriteFile(sysroot + "/proc/meminfo", kMemoryStandIn, 0644))
        return "cannot write the board's memory stand-in";
    return {};
}

// PATH holds just the two sysroot folders, with fakebin first so that a fake wins over a link of
// the same name. The tzset call makes the C library take up the new TZ.
void SetTestEnvironment(const std::string& S)
{
    ::setenv("QM25_SYSROOT", S.c_str(), 1);
    ::setenv("PATH", (S + "/fakebin:" + S + "/bin").c_str(), 1);
    ::setenv("HOME", (S + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (S + "/home/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (S + "/home/.cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (S + "/run").c_str(), 1);
    ::setenv("TMPDIR", (S + "/tmp").c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + S + "/run/dbus/system_bus_socket").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("ALSA_CONFIG_PATH", (S + "/alsa/asound.conf").c_str(), 1);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("JACK_DEFAULT_SERVER");
    ::setenv("QM25_REALTIME", "0", 1);
    ::setenv("TZ", "UTC", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::tzset();
}

// Returns the first regular, executable match, or an empty string. Links are followed, so the
// entries in the sysroot's bin folder count as files.
std::string FindOnPath(const std::string& name, const std::string& pathValue)
{
    size_t pos = 0;
    // The comparison includes the end so that a trailing empty entry is seen: "/a:" has size 3,
    // the first round leaves pos at 3, and the second reads an empty folder, which becomes ".".
    while (pos <= pathValue.size()) {
        size_t end = pathValue.find(':', pos);
        if (end == std::string::npos)
            end = pathValue.size();
        std::string folder = pathValue.substr(pos, end - pos);
        if (folder.empty())
            folder = "."; // as execvp reads an empty entry
        const std::string candidate = folder + "/" + name;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        pos = end + 1;
    }
    return {};
}

std::string VerifyToolsOnPath(const std::string& S, const std::string& pathValue)
{
    for (const std::string& tool : FakeToolNames()) {
        const std::string found = FindOnPath(tool, pathValue);
        if (found != S + "/fakebin/" + tool)
            return tool + " resolves to " + (found.empty() ? std::string("nothing") : found) +
                   ", not its fake";
    }
    return {};
}

// Asks a real shell, since its own lookup can differ from FindOnPath: for a builtin, command -v
// prints the bare name, which fails the comparison. The echo fallback keeps one line per tool, so
// the indexes stay aligned when a tool is missing.
std::string VerifyToolsInShell(const std::string& S)
{
    std::string script = "for t in";
    for (const std::string& tool : FakeToolNames())
        script += " " + tool;
    script += "; do command -v \"$t\" || echo \"$t: missing\"; done";
    std::string output;
    QF::KB90::PosixCommandRunner runner;
    // The sink appends because output may arrive in pieces that split a line; lines are cut only
    // after the run ends.
    const int status = runner.Run("/bin/sh -c '" + script + "'",
                                  [&](const char* data, size_t size) { output.append(data, size); });
    if (status != 0)
        return "the shell check of the fake tools failed";
    std::istringstream lines(output);
    std::string line;
    size_t index = 0;
    while (std::getline(lines, line)) {
        if (index >= FakeToolNames().size())
            break;
        const std::string& tool = FakeToolNames()[index++];
        if (line != S + "/fakebin/" + tool)
            return "the shell resolves " + tool + " to " + line;
    }
    // Catches output that stopped early, where each line that did arrive was right.
    if (index != FakeToolNames().size())
        return "the shell check of the fake tools answered too little";
    return {};
}

std::string VerifyBoardPaths(const std::string& S)
{
    if (QF::KB90::BoardPath("/sys/class/rfkill") != S + "/sys/class/rfkill")
        return "board paths do not resolve inside the test sysroot";
    if (!QF::KB90::BoardPath("/../etc").empty())
        return "a board path escapes the test sysroot";
    if (&QF::KB90::GetBoardDevices() != &QF::KB90::GetFileBoardDevices())
        return "the board device layer is not the file-backed one";
    return {};
}

void InstallStandInDevices()
{
    QF::SetDefaultMidiDeviceAccess(
        std::make_shared<AnsweringMidiDevices>(std::vector<AnsweringMidiDevices::Pair>{}));
    // Only the type named "ALSA" gets a device type, with an empty device list; any other type
    // yields null.
    QF::SetDefaultAudioIODeviceTypeFactory([](const QF::String& type) -> QF::AudioIODeviceType* {
        return type == QF::String("ALSA") ? new ListedAudioDevices({}) : nullptr;
    });
    QF::SetMidiDeviceAccess(nullptr);
    QF::SetAudioIODeviceTypeFactory(nullptr);
}

const InterlockState& GetInterlockState()
{
    return State();
}

void RegisterChildProcess(pid_t pid)
{
    std::lock_guard<std::mutex> lock(ChildMutex());
    Children().push_back(pid);
}

// FTW_DEPTH visits contents before their folder, as a folder must be empty to be removed. FTW_PHYS
// keeps the walk from following links, so the links in bin are deleted and not the system tools
// behind them.
void RemoveTree(const std::string& path)
{
    if (path.empty() || path == "/")
        return;
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

int RunInterlocked(int argc, char** argv)
{
    InterlockState& state = State();
    // 0. Nothing runs outside the operating-system wall.
    const std::string outside = CheckSandbox(GatherSandboxFacts());
    if (!outside.empty()) {
        std::fprintf(stderr, "%s\n", SandboxRefusal(outside, argc > 0 ? argv[0] : "<test binary>").c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    // 1. Sysroot.
    if (const char* inherited = std::getenv("QM25_SYSROOT")) {
        const std::string reason = CheckInheritedSysroot(inherited);
        if (!reason.empty())
            Fail("refused " + reason);
        state.sysroot = *qm25::sysroot::normalise(inherited);
    } else {
        const std::string reason = CreateSysroot(state.sysroot);
        // Set before the reason is looked at, because Fail relies on it to remove a tree that was
        // only partly created.
        state.ownsSysroot = !state.sysroot.empty();
        if (!reason.empty())
            Fail(reason);
    }
    const std::string& S = state.sysroot;
    // 2. Fakes, 3. environment, 4. verification.
    std::string reason = InstallFakeTools(S);
    if (reason.empty()) {
        SetTestEnvironment(S);
        // PATH is read back from the environment, so the check covers the value that child
        // processes will inherit.
        reason = VerifyToolsOnPath(S, std::getenv("PATH"));
    }
    if (reason.empty())
        reason = VerifyToolsInShell(S);
    if (reason.empty())
        reason = VerifyBoardPaths(S);
    if (!reason.empty())
        Fail(reason);
    // 5. Defaults of the seams for the whole process: stand-ins for MIDI and
    // audio devices (the memory's is in the sysroot), 6. the command guard.
    InstallStandInDevices();
    // Static because SetCommandRunner is given its address, which must stay valid after this
    // function returns.
    static GuardedCommandRunner guarded;
    QF::KB90::SetCommandRunner(&guarded);
    // 7. The sandbox gave no privilege; no child may gain one either.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        Fail("cannot forbid new privileges");

    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    // 8. Exit.
    StopChildren();
    // Children are stopped first, so they cannot write into the tree while it is being removed.
    // After a failed run an owned tree stays for inspection; an inherited one is left alone either
    // way.
    if (state.ownsSysroot) {
        if (result == 0)
            RemoveTree(S);
        else
            std::fprintf(stderr, "QM25TestApp test sysroot kept at %s\n", S.c_str());
    }
    return result;
}

} // namespace qm25ta
