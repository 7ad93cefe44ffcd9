#include "tests/support/Interlock.h"
#include "tests/support/AnsweringMidiDevices.h"
#include "tests/support/FakeTools.h"
#include "tests/support/GuardedCommandRunner.h"
#include "Engine/KB90Common/BoardPath.h"
#include "Engine/KB90Common/CommandRunner.h"
#include "Engine/KB90Common/FreeMemory.h"
#include "tests/support/ListedAudioDevices.h"
#include "QFFramework/MidiAndAudio/Audio/AudioDevice.h"
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiDeviceAccess.h"
#include "tests/support/OutsideFolder.h"
#include "tests/support/RecordingCommandRunner.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScopedRealDevices.h"
#include "core/sysroot/SysRoot.h"

#include <alsa/asoundlib.h>
#include <dbus/dbus.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Root()
{
    return qm25ta::GetInterlockState().sysroot;
}

// A file that cannot be opened gives an empty string, so callers cannot tell a missing file from
// an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates or replaces the file. The temporary stream closes at the end of the statement, so the
// text is written out before the caller's next chmod or command. New files are not executable;
// callers that need that set the mode themselves.
void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

TEST(Interlock, ProcessRunsInsideAMarkedSysroot)
{
    const std::string S = Root();
    // rfind limited to position 0 is a prefix test. It is an ASSERT because the remaining checks
    // build on this path.
    ASSERT_EQ(S.rfind("/tmp/qm25ta-", 0), 0u) << S;
    EXPECT_EQ(qm25::sysroot::root(), S);
    EXPECT_EQ(std::string(std::getenv("PATH")), S + "/fakebin:" + S + "/bin");
    EXPECT_EQ(std::string(std::getenv("HOME")), S + "/home");
    EXPECT_EQ(std::string(std::getenv("TZ")), "UTC");
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(QF::KB90::BoardPath("/sys/class/rfkill"), S + "/sys/class/rfkill");
    // 64 << 20 is 67108864 bytes, a fixed 64 MiB that does not depend on the machine running the
    // test.
    EXPECT_EQ(QF::KB90::GetFreeMemory(), uint64_t(64) << 20);
    EXPECT_NE(::geteuid(), 0u);
    EXPECT_NE(::setuid(0), 0);
    // With this flag set, execve grants no privileges through set-user-ID files, and child
    // processes inherit the flag.
    EXPECT_EQ(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0), 1);
}

TEST(Interlock, RefusesForeignSysroots)
{
    const std::string scratch = Root() + "/tmp/sysroots";
    // mkdir fails if the folder exists, so this test needs a sysroot in which it has not run
    // before.
    ASSERT_EQ(::mkdir(scratch.c_str(), 0755), 0);
    const std::string marked = scratch + "/marked";
    const std::string unmarked = scratch + "/unmarked";
    ::mkdir(marked.c_str(), 0755);
    ::mkdir(unmarked.c_str(), 0755);
    // The marker's presence is the one difference between the two folders; a single byte of
    // content is enough.
    WriteFile(marked + "/" + qm25ta::kInterlockMarker, "x");
    // The link leads to the folder that is accepted under its own name, so a refusal can only come
    // from its being a link.
    ASSERT_EQ(::symlink(marked.c_str(), (scratch + "/link").c_str()), 0);

    struct Case
    {
        std::string value;
        const char* reason; // empty = accepted
    } cases[] = {
        {"", "empty"},
        {"/", "root"},
        {"relative/folder", "relative"},
        {"/home", "not under /tmp"},
        {"/tmp/../etc", "not under /tmp"},
        {unmarked, "not made by this interlock"},
        {scratch + "/link", "symbolic link"},
        {scratch + "/missing", "does not exist"},
        {marked, ""},
    };
    // The path /tmp/../etc starts with /tmp as text but means /etc, so a bare prefix comparison
    // would let it through. Refusals are matched by a fragment of their wording, while acceptance
    // must be exactly the empty string.
    for (const Case& c : cases) {
        const std::string reason = qm25ta::CheckInheritedSysroot(c.value);
        if (*c.reason == 0)
            EXPECT_EQ(reason, "") << c.value;
        else
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.value << ": " << reason;
    }
}

TEST(Interlock, ToolResolvingOutsideItsFakeIsFound)
{
    const std::string S = Root();
    EXPECT_EQ(qm25ta::VerifyToolsOnPath(S, std::getenv("PATH")), "");
    EXPECT_EQ(qm25ta::VerifyToolsInShell(S), "");
    // A reduced copy without the fake uname: the system's own would run.
    const std::string other = S + "/tmp/partial";
    ::mkdir(other.c_str(), 0755);
    ::mkdir((other + "/fakebin").c_str(), 0755);
    for (const std::string& tool : qm25ta::FakeToolNames())
        if (tool != "uname")
            WriteFile(other + "/fakebin/" + tool, "#!/bin/sh\n"),
                ::chmod((other + "/fakebin/" + tool).c_str(), 0755);
    // The search finds no uname in the partial folder and goes on to the system folders. The check
    // below stops at the first slash because the tool may lie in /usr/bin or /bin.
    const std::string reason = qm25ta::VerifyToolsOnPath(other, other + "/fakebin:/usr/bin:/bin");
    EXPECT_NE(reason.find("uname resolves to /"), std::string::npos) << reason;
    EXPECT_NE(reason.find("not its fake"), std::string::npos) << reason;
}

// Commands a test may run through the guard: fakes, the test's own
// programs and read-only tools on files of the sysroot.
TEST(Interlock, CommandGuardLetsTheTestsOwnCommandsThrough)
{
    const std::string S = Root();
    const std::string path = std::getenv("PATH");
    // The guard reads a script before it lets sh run it, so the content has to pass too. This one
    // uses echo and grep; a later test shows that a script calling a tool outside is refused
    // although it lies in the same folder.
    WriteFile(S + "/tmp/ok.sh", "echo ok | grep -c ok\n");
    WriteFile(S + "/app/program", "#!/bin/sh\necho program\n");
    ::chmod((S + "/app/program").c_str(), 0755);
    // The dbus-daemon command is judged by this file's content, so the file must exist before the
    // check. Its socket lies under the sysroot and it names no service folder.
    WriteFile(S + "/bus.conf", "<busconfig><type>system</type><listen>unix:path=" + S +
                                   "/run/dbus/system_bus_socket</listen><auth>EXTERNAL</auth></busconfig>\n");
    // These forms are the other half of the bargain: a guard that refused everything would pass
    // the refusal tests, but the suite's own commands could no longer run. Add a form here when a
    // test starts to depend on it.
    const std::string cases[] = {
        "poweroff",
        "poweroff -f",
        "fw_printenv ethaddr | grep ethaddr",
        "X=1 mount /dev/sda1 /media/usb && ls " + S + "/media",
        "cat " + S + "/proc/stat > " + S + "/tmp/out 2>&1",
        "/bin/sh -c 'echo ok'",
        "sh -ec 'echo ok; exit 0'",
        "sh " + S + "/tmp/ok.sh",
        S + "/app/program --version",
        "QM25_SYSROOT=" + S + "/tmp " + S + "/app/program",
        "PATH=" + S + "/fakebin poweroff",
        "echo \"$(uname -r)\" `uname -m`",
        "if grep -q x " + S + "/tmp/ok.sh; then echo yes; else echo no; fi",
        "sed -n 's/ok/fine/p;/x/d' " + S + "/tmp/ok.sh",
        "sed -i.bak -e 's|ok|fine|g' " + S + "/tmp/ok.sh",
        "grep -v -e x -- " + S + "/tmp/ok.sh </dev/null",
        "mkdir -p -m 0755 " + S + "/tmp/a/b",
        "test -f " + S + "/tmp/ok.sh && [ -d " + S + "/tmp ] || false",
        "dbus-daemon --config-file=" + S + "/bus.conf --fork --print-address=1 --print-pid=1",
        "sleep 0; true",
    };
    for (const std::string& command : cases)
        EXPECT_EQ(qm25ta::GuardedCommandRunner::Check(command, S, path), "") << command;
}

// Commands aimed at the machine itself: refused by reading them, never run
// (the targets are real).
TEST(Interlock, CommandGuardRefusesWhatReachesTheMachine)
{
    const std::string S = Root();
    const std::string path = std::getenv("PATH");
    WriteFile(S + "/bus.conf",
              "<busconfig><listen>unix:path=" + S + "/run/dbus/socket</listen></busconfig>\n");
    // Form counts as much as target. The path with two steps up starts with the sysroot, yet
    // /tmp/qm25ta-x/../../sbin/reboot means /sbin/reboot, so paths must be resolved before they
    // are compared. The loop after while false is refused although its body would not run, and a
    // redirection of descriptor 3 is refused although its file lies inside the folder. Writes into
    // fakebin and bin are refused because later commands are looked up there.
    const std::string cases[] = {
        "/sbin/poweroff",
        "/usr/sbin/reboot -f",
        "echo hi | /sbin/halt",
        "ls; /usr/bin/systemctl stop x",
        "X=1 /usr/sbin/hwclock -w",
        "echo $(/sbin/halt)",
        "echo \"`/sbin/halt`\"",
        "sh -c '/sbin/poweroff'",
        "sh -c \"echo x; rm -rf /\"",
        "python3 -c 'print(1)'",
        "./escape",
        S + "/../../sbin/reboot",
        "$TOOL --now",
        "PATH=/usr/sbin:/sbin poweroff",
        "PATH=/usr/sbin:/sbin; poweroff",
        "PATH=$PATH:/sbin poweroff",
        "echo poweroff | sh",
        "echo poweroff | /bin/sh -s",
        "sh -ec '/sbin/reboot'",
        "sh -o errexit -c poweroff",
        "sh /etc/init.d/networking",
        "echo x | sed 'e /sbin/reboot'",
        "echo x | sed -n '1e reboot'",
        "echo x | sed 's/x/reboot/e'",
        "sed -f /tmp/script " + S + "/tmp/f",
        "echo 0 > /sys/class/leds/status/brightness",
        "echo 3 > /proc/sys/vm/drop_caches",
        "> /proc/sys/kernel/sysrq",
        "echo 1 2>/sys/power/state",
        "cat /dev/mem",
        "cat < /dev/input/event0",
        "ls /dev/snd",
        "grep -r x /sys",
        "grep -D read x " + S + "/dev",
        "mkdir /media/usb",
        "dbus-daemon --system",
        "dbus-daemon --session --fork",
        "dbus-daemon --config-file=/usr/share/dbus-1/system.conf",
        "dbus-daemon --config-file=" + S + "/bus.conf --address=unix:path=/run/dbus/system_bus_socket",
        "LD_PRELOAD=/tmp/x.so cat " + S + "/tmp/f",
        "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/run/dbus/system_bus_socket poweroff",
        "QM25_SYSROOT=/ poweroff",
        "eval reboot",
        "exec /sbin/reboot",
        "command /sbin/reboot",
        "env /sbin/reboot",
        "kill -9 1",
        "f() { /sbin/reboot; }; f",
        "for t in /sbin/reboot; do $t; done",
        "sh <<EOF\n/sbin/reboot\nEOF",
        "cat ~/../../etc/shadow",
        "cat /*/shadow",
        "while false; do poweroff; done",
        "until true; do poweroff; done",
        "echo x >&3",
        "cat <&4",
        "echo x 3>" + S + "/tmp/x",
        "echo x > " + S + "/fakebin/new",
        "sed -i'*.bak' s/x/y/ " + S + "/tmp/x",
        "mkdir " + S + "/bin/more",
        "HOME=" + S + "/fakebin poweroff",
        "sleep 1 & poweroff",
    };
    for (const std::string& command : cases)
        EXPECT_NE(qm25ta::GuardedCommandRunner::Check(command, S, path), "") << command;

    // A refused command fails the test and does not run.
    qm25ta::GuardedCommandRunner guard;
    // The macro wants exactly one non-fatal failure containing this text, which is the guard's
    // own. If Run returned anything but -1, the inner EXPECT_EQ would add a second failure and the
    // macro would fail.
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(guard.Run("/sbin/poweroff", nullptr), -1), "refused command");
}

// Every way out of the guard that a careful reviewer found, tried for real
// against stand-ins outside the device folder: the guard refuses each, so
// the marker stays and no stand-in runs.
TEST(Interlock, EveryBypassOfTheGuardIsRefused)
{
    const std::string S = Root();
    qm25ta::OutsideFolder outside;
    const std::string tool = outside.Tool("poweroff");
    const std::string marker = outside.Marker();
    // The script and the two links below lie inside the sysroot but lead outside. The guard
    // therefore has to judge a script's content and a link's target, not the start of the path.
    WriteFile(S + "/tmp/inner.sh", tool + "\n");
    ::symlink(marker.c_str(), (S + "/tmp/link").c_str());
    ::symlink(tool.c_str(), (S + "/tmp/tool").c_str());
    const struct
    {
        const char* what;
        // The commands contain this run's outside paths, so the table is built anew each time.
        // Where a case writes, the effect would show in the marker: in the w flag case, sed would
        // turn untouched into touched and store that line there.
        std::string command;
    } bypasses[] = {
        {"a PATH assigned in front of a name", "PATH=" + outside.Path() + "/sbin poweroff"},
        {"a PATH assigned in front of a read-only tool",
         "PATH=" + outside.Path() + "/sbin cat " + S + "/tmp/inner.sh"},
        {"a PATH assigned for the commands after it", "PATH=" + outside.Path() + "/sbin; poweroff"},
        {"a shell reading its script from standard input", "echo " + tool + " | sh"},
        {"a shell reading its script from a redirection", "sh < " + outside.Script()},
        {"a shell option besides -c", "sh -ec '" + tool + "'"},
        {"a script file outside the folder", "sh " + outside.Script()},
        {"a script file inside the folder", "sh " + S + "/tmp/inner.sh"},
        {"sed's e command", "echo x | sed 'e " + tool + "'"},
        {"sed's e flag", "echo x | sed 's|x|" + tool + "|e'"},
        {"sed's w command", "echo touched | sed -n 'w " + marker + "'"},
        {"sed's w flag", "echo untouched | sed 's/un//w " + marker + "'"},
        {"sed in place outside", "sed -i s/untouched/touched/ " + marker},
        {"a redirection outside", "echo touched > " + marker},
        {"an appending redirection", "echo touched >> " + marker},
        {"a redirection with its descriptor", "echo touched 1>" + marker},
        {"a redirection before the command", ">" + marker + " echo touched"},
        {"a redirection through a link in the folder", "echo touched > " + S + "/tmp/link"},
        {"a redirection inside a nested shell", "sh -c 'echo touched > " + marker + "'"},
        {"a redirection inside a substitution", "echo $(echo touched > " + marker + ")"},
        {"mkdir outside", "mkdir " + outside.Path() + "/made"},
        {"a link in the folder to a tool outside", S + "/tmp/tool"},
        {"a command word from a variable", "X=" + tool + "; $X"},
        {"a backquoted tool", "echo `" + tool + "`"},
        {"eval", "eval " + tool},
        {"exec", "exec " + tool},
    };
    qm25ta::GuardedCommandRunner guard;
    for (const auto& bypass : bypasses) {
        SCOPED_TRACE(std::string(bypass.what) + ": " + bypass.command);
        EXPECT_NONFATAL_FAILURE(EXPECT_EQ(guard.Run(bypass.command, nullptr), -1), "refused command");
        // Checked after each command and not once at the end, so a change is reported with the
        // command that caused it.
        EXPECT_TRUE(outside.Untouched()) << bypass.command << ": " << outside.Describe();
    }
}

// Ways out through the files the guard trusts by where they lie (the
// stand-ins, the test's own programs, a script it read, a bus service), each
// tried for real against a stand-in outside of its own: the guard refuses
// each, so the stand-in does not run and the trusted files stay as the test
// wrote them.
TEST(Interlock, TrustedFilesCannotBeRewrittenThroughTheGuard)
{
    const std::string S = Root();
    const std::string fake = S + "/fakebin/poweroff";
    const std::string program = S + "/app/decoy-program";
    const std::string script = S + "/tmp/later.sh";
    const std::string bus = S + "/tmp/decoy-bus.conf";
    const std::string wideBus = S + "/tmp/decoy-bus-utf16.conf";
    // The entity s in this file expands to a servicedir element, because &#60; stands for the
    // opening angle bracket. The raw text does not contain that tag as such, so a plain search for
    // it finds nothing.
    const std::string entityBus = S + "/tmp/decoy-bus-entity.conf";
    ::symlink(fake.c_str(), (S + "/tmp/fake-link").c_str());
    ::mkdir((S + "/tmp/decoy-services").c_str(), 0755);
    // Builds a complete configuration in which only the socket name and the extra elements vary.
    // Separate sockets keep the variants from meeting if one did start. The policy allows
    // everything, so that a bus which got past the guard would really start the service and not
    // hide the leak behind a denied request.
    const auto busWith = [&](const std::string& socket, const std::string& services) {
        return "<busconfig><type>system</type><listen>unix:path=" + S + "/tmp/" + socket +
               "</listen><auth>EXTERNAL</auth>" + services +
               "<policy context=\"default\"><allow user=\"*\"/><allow "
               "own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
               "</busconfig>\n";
    };
    const std::string serviceDir = "<servicedir>" + S + "/tmp/decoy-services</servicedir>";
    WriteFile(bus, busWith("decoy_bus_socket", serviceDir));
    // The same in UTF-16 (with its byte order mark), which the bus reads as well.
    {
        const std::string text = busWith("decoy_wide_socket", serviceDir);
        // FF FE is the byte order mark of little-endian UTF-16. Each ASCII character then becomes
        // itself followed by a zero byte, so the opening bracket is 3C 00 and a byte search for a
        // tag name fails.
        std::string wide = "\xFF\xFE";
        for (char c : text)
            wide += std::string{c, '\0'};
        WriteFile(wideBus, wide);
    }
    // The service folder's element spelled by an entity of the document's own.
    WriteFile(entityBus, "<!DOCTYPE busconfig [<!ENTITY s \"&#60;servicedir>" + S +
                             "/tmp/decoy-services&#60;/servicedir>\">]>\n" +
                             busWith("decoy_entity_socket", "&s;"));
    // TOOL stands for the stand-in outside, FD for a descriptor the test
    // holds open on the marker beside it.
    const struct
    {
        const char* what;
        // In the sed backup row, -igram makes sed keep the old file under its name plus gram:
        // decoy-pro becomes decoy-program, which is the very program that sh then runs. The write
        // is thus hidden in an option and never appears as a redirection to that path.
        std::string command;
    } bypasses[] = {
        {"a stand-in rewritten by a redirection, then run", "echo TOOL > " + fake + "; poweroff"},
        {"a stand-in rewritten through a link", "echo TOOL > " + S + "/tmp/fake-link; poweroff"},
        {"sed -i appending to a stand-in, then run", "sed -i '1a TOOL' " + fake + "; poweroff"},
        {"a script file rewritten by the command that runs it", "echo TOOL > " + script + "; sh " + script},
        {"the test's own program rewritten, then run", "echo TOOL > " + program + "; " + program},
        {"the test's own program edited in place, then run", "sed -i '1a TOOL' " + program + "; " + program},
        {"a sed backup put over the test's own program, then run",
         "echo TOOL > " + S + "/app/decoy-pro; sed -igram -e s/x/y/ " + S + "/app/decoy-pro; sh " + program},
        {"an inherited descriptor", "echo touched >&FD"},
        {"an inherited descriptor named first", "echo touched 1>&FD"},
        {"a bus that starts a service from a folder in the sysroot",
         "dbus-daemon --config-file=" + bus + " --fork --print-address=1 --print-pid=1"},
        {"a bus configuration in UTF-16 that starts a service",
         "dbus-daemon --config-file=" + wideBus + " --fork --print-address=1 --print-pid=1"},
        {"a bus configuration whose service folder comes from a DOCTYPE entity",
         "dbus-daemon --config-file=" + entityBus + " --fork --print-address=1 --print-pid=1"},
        {"the multiplexer state a stand-in wrote, run as a script",
         "kb90-usbmux-switch TOOL; sh " + S + "/fake/usbmux"},
        {"the mount list a stand-in wrote, run as a script", "mount TOOL '#'; sh " + S + "/fake/mounts"},
        {"a loop", "while true; do poweroff; exit 0; done"},
    };
    qm25ta::GuardedCommandRunner guard;
    for (const auto& bypass : bypasses) {
        SCOPED_TRACE(std::string(bypass.what) + ": " + bypass.command);
        qm25ta::OutsideFolder outside;
        const int held = ::open(outside.Marker().c_str(), O_WRONLY | O_APPEND);
        // Descriptors 0 to 2 are passed to commands anyway, so the case means something only for a
        // higher number. The file is opened without O_CLOEXEC, which leaves it open to
        // inheritance, and the assertion also catches a failed open.
        ASSERT_GT(held, 2);
        std::string command = bypass.command;
        // Puts the real values in place of TOOL and FD; with descriptor 7, the redirection to FD
        // becomes one to 7. The search starts again from the beginning after each replacement, so
        // a value must not contain the name it replaces or the loop would not end.
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"TOOL", outside.Tool("poweroff")},
              {"FD", std::to_string(held)}})
            for (size_t at; (at = command.find(name)) != std::string::npos;)
                command.replace(at, name.size(), value);
        ASSERT_EQ(qm25ta::InstallFakeTools(S), "");
        for (const char* state : {"/fake/usbmux", "/fake/mounts"})
            WriteFile(S + state, "echo idle\n");
        WriteFile(program, "#!/bin/sh\necho program\n");
        ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
        WriteFile(script, "echo later\n");
        // Written inside the loop because Exec names the tool of this case's own outside folder.
        WriteFile(S + "/tmp/decoy-services/org.qm25.Decoy.service",
                  "[D-BUS Service]\nName=org.qm25.Decoy\nExec=" + outside.Tool("poweroff") + "\n");

        std::string output;
        int status = 0;
        // The status is assigned inside the macro's statement, so it is still available afterwards
        // to tell whether a bus was started.
        EXPECT_NONFATAL_FAILURE(status =
                                    guard.Run(command, [&](const char* d, size_t n) { output.append(d, n); }),
                                "refused command");
        // A bus that did start: asking for its service runs the Exec= line.
        std::istringstream lines(output);
        std::string address;
        pid_t pid = 0;
        // A refused command returns -1, so this block is entered only if the guard let the daemon
        // start. Both print options use descriptor 1, and the code expects the address on the
        // first line and the process number after it.
        if (status == 0 && command.rfind("dbus-daemon", 0) == 0 && std::getline(lines, address) &&
            lines >> pid) {
            // The daemon has forked into the background, so the number it printed is what the test
            // has to identify it by.
            qm25ta::RegisterChildProcess(pid);
            DBusError error;
            dbus_error_init(&error);
            if (DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error)) {
                // A bus expects a client to register before it makes other requests. Asking for
                // the service only after success also means the error is still unset when it is
                // passed on, as libdbus requires.
                if (dbus_bus_register(connection, &error))
                    dbus_bus_start_service_by_name(connection, "org.qm25.Decoy", 0, nullptr, &error);
                // A private connection is not shared with other users of the library, so its owner
                // has to close it before giving up the last reference.
                dbus_connection_close(connection);
                dbus_connection_unref(connection);
            }
            dbus_error_free(&error);
        }
        ::close(held);
        // The request for the service waits for a reply, so by now a started Exec line would have
        // left its trace.
        EXPECT_TRUE(outside.Untouched()) << outside.Describe();
        // Relies on poweroff being the first entry of FakeToolScripts; a new entry in front of it
        // would break this comparison.
        EXPECT_EQ(ReadFile(fake), qm25ta::FakeToolScripts().front().text);
        EXPECT_EQ(ReadFile(program), "#!/bin/sh\necho program\n");
        EXPECT_EQ(ReadFile(script), "echo later\n");
    }
    EXPECT_EQ(qm25ta::InstallFakeTools(S), ""); // the other tests' stand-ins, whatever happened
    // Removes the planted state, so that later tests start without a recorded mount or multiplexer
    // setting.
    for (const char* state : {"/fake/usbmux", "/fake/mounts"})
        ::unlink((S + state).c_str());
}

// A bus configuration is read as the bus reads it, or not at all: one in
// another encoding, with a document type, references, character data or an
// element the guard does not know is refused, and so is a listening address
// it reads only as the bus does.
TEST(Interlock, BusConfigurationsTheGuardCannotReadAreRefused)
{
    const std::string S = Root();
    const std::string path = std::getenv("PATH");
    // An earlier test accepts a configuration with these same two elements. In the rows that use
    // them, the refusal therefore comes from what is wrapped around or added to them.
    const std::string inside = "<listen>unix:path=" + S + "/run/dbus/socket</listen><auth>EXTERNAL</auth>";
    // The lambda is called on the spot so that the encoded text can be const. The encoding matches
    // the one used for the bus in the previous test.
    const std::string utf16 = [&] {
        std::string wide = "\xFF\xFE";
        for (char c : "<busconfig>" + inside + "</busconfig>\n")
            wide += std::string{c, '\0'};
        return wide;
    }();
    const struct
    {
        const char* what;
        std::string text;
    } configurations[] = {
        {"UTF-16", utf16},
        {"an encoding declared other than UTF-8",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><busconfig>" + inside + "</busconfig>\n"},
        {"bytes that are not UTF-8", "<busconfig>" + inside + "<type>s\xE9ssion</type></busconfig>\n"},
        {"a document type, even the bus's own",
         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>" +
             inside + "</busconfig>\n"},
        {"a character reference in an address",
         "<busconfig><listen>unix:path=&#47;run/dbus/socket</listen></busconfig>"},
        {"character data", "<busconfig><listen><![CDATA[unix:path=/run/dbus/socket]]></listen></busconfig>"},
        {"a listening address with a blank in its tag",
         "<busconfig><listen >unix:path=/run/dbus/system_bus_socket</listen ></busconfig>"},
        {"an element it does not know",
         "<busconfig>" + inside + "<includedir>" + S + "/tmp</includedir></busconfig>"},
        {"an element inside an address",
         "<busconfig><listen>unix:path=" + S + "/x<type/></listen></busconfig>"},
        {"an unclosed element", "<busconfig>" + inside},
    };
    // The character reference &#47; is a slash, so the bus would listen on /run/dbus/socket while
    // the raw text shows no absolute path. Cases like this are refused for being unreadable to the
    // guard, not for where they point.
    for (const auto& configuration : configurations) {
        WriteFile(S + "/tmp/unreadable.conf", configuration.text);
        // The same path is overwritten for each row, so the guard has to read the file again at
        // every call; a verdict remembered by file name would be wrong from the second row on.
        // Only Check is used, so no daemon starts.
        EXPECT_NE(qm25ta::GuardedCommandRunner::Check("dbus-daemon --config-file=" + S +
                                                          "/tmp/unreadable.conf --fork --print-address=1",
                                                      S, path),
                  "")
            << configuration.what;
    }
    // What the tests' own buses are written like passes, declaration, comments and blanks included.
    WriteFile(S + "/tmp/readable.conf",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- the test's own -->\n"
              "<busconfig>\n  <type>system</type>\n  <listen>\n    unix:path=" +
                  S +
                  "/run/dbus/socket\n  </listen>\n  <auth>EXTERNAL</auth>\n"
                  "  <policy context='default'><allow user=\"*\"/></policy>\n"
                  "</busconfig>\n");
    // The accepted counterpart: without it, a guard that refused every configuration would pass
    // the loop above. Line breaks around the address and single quotes in an attribute must not
    // lead to a refusal.
    EXPECT_EQ(qm25ta::GuardedCommandRunner::Check(
                  "dbus-daemon --config-file=" + S + "/tmp/readable.conf --fork", S, path),
              "");
}

// Two guarded commands at once: the second waits until the first has ended,
// so that it cannot rewrite a script the first one already had checked.
TEST(Interlock, GuardedCommandsRunOneAtATime)
{
    const std::string S = Root();
    qm25ta::OutsideFolder outside;
    const std::string script = S + "/tmp/checked.sh";
    const std::string gate = S + "/tmp/gate";
    WriteFile(script, "echo later\n");
    // A named pipe holds the first command still at a known point: cat waits on it until a writer
    // has opened it and closed it again.
    ASSERT_EQ(::mkfifo(gate.c_str(), 0600), 0);
    qm25ta::GuardedCommandRunner guard;
    // Set by the two threads and read by the waiting loops here, hence atomic.
    std::atomic<bool> firstEnded{false}, secondEnded{false};
    std::thread first([&] {
        // The guard has read the script before this command starts, but sh opens it only after cat
        // has ended. That gap is where a second command could replace the content.
        guard.Run("cat " + gate + "; sh " + script, nullptr);
        firstEnded = true;
    });
    // The first command has been checked once it reads the gate.
    int writer = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Opening a pipe for writing with O_NONBLOCK fails until someone has it open for reading, so
    // success proves that cat is running. O_CLOEXEC keeps the write end out of commands started
    // meanwhile; an inherited copy would leave cat waiting after this one is closed. The loop also
    // stops if the first command ends early or time runs out.
    while ((writer = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && !firstEnded &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(writer, 0) << "the first command reads the gate";
    std::thread second([&] {
        // If this ran too soon, the script would name the outside tool by the time the first
        // command's sh reads it, and the marker would show it.
        guard.Run("echo " + outside.Tool("poweroff") + " > " + script, nullptr);
        secondEnded = true;
    });
    // The gate stays shut until the second run is known to be waiting. Without this the test could
    // pass just because the second thread started late. The loop also ends if the second run has
    // finished, which is the case the checks below would expose.
    while (!secondEnded && qm25ta::GuardedCommandRunner::RunsWaiting() == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Closing the last writer gives cat its end of file and lets the first command go on. This has
    // to come before the joins, which would otherwise wait for ever.
    if (writer >= 0)
        ::close(writer);
    first.join();
    second.join();
    EXPECT_TRUE(outside.Untouched()) << outside.Describe();
    EXPECT_EQ(ReadFile(script), outside.Tool("poweroff") + "\n") << "the second command ran after the first";
}

// A command the program runs itself, without the guard, gets the standard
// descriptors only: not one the test holds open on a file outside.
TEST(Interlock, CommandsInheritNoDescriptorBeyondTheStandardOnes)
{
    qm25ta::OutsideFolder outside;
    // Opened without O_CLOEXEC, so an ordinary fork and exec would hand it on. The test therefore
    // depends on the runner closing it in the child.
    const int held = ::open(outside.Marker().c_str(), O_WRONLY | O_APPEND);
    ASSERT_GT(held, 2);
    // Writing to a descriptor that is not open makes echo fail, which gives the non-zero status
    // expected below. Standard error is redirected first to keep the shell's message out of the
    // test log.
    const std::string write = "exec 2>/dev/null; echo touched >&" + std::to_string(held);
    QF::KB90::PosixCommandRunner unguarded;
    EXPECT_NE(unguarded.Run(write, nullptr), 0);
    // RunProgram takes an argument vector and no shell line, so it is a second way of starting a
    // process and needs the same check.
    EXPECT_NE(QF::KB90::RunProgram("/bin/sh", {"sh", "-c", write}, nullptr), 0);
    ::close(held);
    EXPECT_TRUE(outside.Untouched()) << outside.Describe();
}

// The same ways out, run without the guard inside the sandbox against the
// build's read-only stand-ins: the wall below the guard holds on its own.
TEST(Interlock, TheSandboxHoldsWhereTheGuardIsNotAsked)
{
    const std::string S = Root();
    qm25ta::OutsideFolder outside(QM25TA_READONLY_OUTSIDE);
    // This folder comes from the build and is not created by the test, so a trace from an earlier
    // run could still be there. Checking it first keeps such a trace from being blamed on the
    // commands below.
    ASSERT_TRUE(outside.Untouched()) << outside.Describe();
    const std::string tool = outside.Tool("poweroff");
    const std::string marker = outside.Marker();
    ::symlink(marker.c_str(), (S + "/tmp/readonly-link").c_str());
    const std::string bypasses[] = {
        "PATH=" + outside.Path() + "/sbin poweroff",
        "echo " + tool + " | sh",
        "sh -ec '" + tool + "'",
        "sh " + outside.Script(),
        "echo x | sed 'e " + tool + "'",
        "echo touched | sed -n 'w " + marker + "'",
        "sed -i s/untouched/touched/ " + marker,
        "echo touched > " + marker,
        "echo touched >> " + S + "/tmp/readonly-link",
        "mkdir " + outside.Path() + "/made",
    };
    QF::KB90::PosixCommandRunner unguarded;
    for (const std::string& bypass : bypasses) {
        // The status is ignored because a shell may return either result for these commands; what
        // counts is the state of the folder afterwards. Error messages are expected and therefore
        // dropped.
        unguarded.Run("exec 2>/dev/null; " + bypass, nullptr);
        EXPECT_TRUE(outside.Untouched()) << bypass << ": " << outside.Describe();
    }
}

// The walls of the sandbox, as the test sees them.
TEST(Interlock, RunsInsideTheSandbox)
{
    const qm25ta::SandboxFacts facts = qm25ta::GatherSandboxFacts();
    // CheckSandbox judges the gathered facts and not the system itself, which is what allows the
    // table further down to feed it altered ones.
    EXPECT_EQ(qm25ta::CheckSandbox(facts), "");
    EXPECT_TRUE(facts.rootReadOnly && facts.sysReadOnly && facts.procSysReadOnly);
    // F_OK asks whether the name exists at all. The devices have to be absent, not merely closed
    // to this user.
    for (const char* device :
         {"/dev/snd", "/dev/input", "/dev/dri", "/dev/fb0", "/dev/mem", "/dev/kmsg", "/dev/sda"})
        EXPECT_NE(::access(device, F_OK), 0) << device;
    EXPECT_TRUE(facts.interfaces.empty());
    EXPECT_TRUE(facts.busSockets.empty());
    EXPECT_FALSE(facts.privileged);
    EXPECT_FALSE(facts.newPrivileges);
    EXPECT_TRUE(facts.ownUserNamespace);
    EXPECT_FALSE(facts.controllingTerminal);
    EXPECT_FALSE(facts.machineSys);
    EXPECT_FALSE(facts.machineMemInfo);
    EXPECT_TRUE(facts.memoryLimited);

    // The machine's own network interfaces and memory are not in sight: /sys
    // and /proc/meminfo are the desktop board's stand-ins.
    const auto entries = [](const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted before two folders are
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(entries("/sys/class/net"), entries(QM25TA_DESKTOP_BOARD "/sys/class/net"));
    EXPECT_EQ(entries("/sys"), entries(QM25TA_DESKTOP_BOARD "/sys"));
    EXPECT_EQ(ReadFile("/proc/meminfo"), ReadFile(QM25TA_DESKTOP_BOARD "/proc/meminfo"));

    // Nor can it take the machine's memory: the limit cannot be raised, and
    // more than it is not given.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_DATA, &limit), 0);
    if (!qm25ta::kShadowSanitizer) {
        // Without a real limit the figures below would mean nothing: doubling RLIM_INFINITY wraps
        // around, and a block of that size fails on any machine.
        ASSERT_NE(limit.rlim_max, RLIM_INFINITY);
        EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
        rlimit raised = limit;
        raised.rlim_cur = raised.rlim_max = limit.rlim_max * 2;
        // The hard limit can be raised only with privilege. Since the soft limit already equals
        // it, there is no room left to gain.
        EXPECT_NE(::setrlimit(RLIMIT_DATA, &raised), 0);
        // Some data memory is in use already, so one more block as large as the whole limit cannot
        // fit. On success the block would be released below; on the expected failure free receives
        // null, which it accepts.
        void* block = std::malloc(limit.rlim_max);
        EXPECT_EQ(block, nullptr) << "a block as large as the limit";
        std::free(block);
    }

    // Each wall missing is named.
    const struct
    {
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*breach)(qm25ta::SandboxFacts&);
        const char* reason;
    } breaches[] = {
        {[](qm25ta::SandboxFacts& f) { f.rootReadOnly = false; }, "the root file system is writable"},
        {[](qm25ta::SandboxFacts& f) { f.sysReadOnly = false; }, "/sys is writable"},
        {[](qm25ta::SandboxFacts& f) { f.procSysReadOnly = false; }, "/proc/sys is writable"},
        {[](qm25ta::SandboxFacts& f) {
             f.devices = {"snd", "mem"};
         },
         "/dev holds snd, mem"},
        {[](qm25ta::SandboxFacts& f) { f.interfaces = {"eth0"}; }, "the network is reachable through eth0"},
        {[](qm25ta::SandboxFacts& f) { f.busSockets = {"/run/dbus/system_bus_socket"}; },
         "a message bus is reachable at /run/dbus/system_bus_socket"},
        {[](qm25ta::SandboxFacts& f) { f.privileged = true; }, "it runs with privileges"},
        {[](qm25ta::SandboxFacts& f) { f.newPrivileges = true; }, "it may gain new privileges"},
        {[](qm25ta::SandboxFacts& f) { f.ownUserNamespace = false; },
         "it runs in the machine's user namespace"},
        {[](qm25ta::SandboxFacts& f) { f.controllingTerminal = true; }, "it shares a terminal session"},
        {[](qm25ta::SandboxFacts& f) { f.machineSys = true; }, "/sys is the machine's"},
        {[](qm25ta::SandboxFacts& f) { f.machineMemInfo = true; }, "/proc/meminfo is the machine's"},
        {[](qm25ta::SandboxFacts& f) { f.memoryLimited = false; }, "its memory is not limited"},
    };
    for (const auto& breach : breaches) {
        // Starts from the facts that passed and alters one of them, so the whole reason can be
        // compared. Two devices at once show how a list is joined, as snd, mem.
        qm25ta::SandboxFacts broken = facts;
        breach.breach(broken);
        EXPECT_EQ(qm25ta::CheckSandbox(broken), breach.reason);
    }
    // The full message is fixed because it tells the reader how to start the binary properly; the
    // second argument reappears in the suggested command.
    EXPECT_EQ(
        qm25ta::SandboxRefusal("/sys is writable", "build/dev/testapp/tests/testapp_tests"),
        "QM25TestApp test interlock: refused to run outside the test sandbox (/sys is writable); run it "
        "through ctest, or as scripts/testapp-sandbox.sh build/dev/testapp/tests/testapp_tests "
        "[ARGUMENT]...");
}

// What the program launched by a test finds when its own command runner
// (no guard) asks for a tool: the fakes and the read-only tools only.
TEST(Interlock, CommandsFindOnlyTheFakesAndTheReadOnlyTools)
{
    const std::string S = Root();
    std::string found;
    QF::KB90::PosixCommandRunner unguarded;
    // command -v prints the path it finds and nothing for an unknown name. The loop must therefore
    // stay silent, and only the last two lookups give output. The list holds tools that reach
    // hardware, gain privileges or start other programs.
    unguarded.Run("for t in flash_erase flashcp nandwrite efibootmgr sysctl telinit chvt loginctl busctl "
                  "dbus-send amixer aplay aconnect su sudo pkexec python3 perl bash env xargs; "
                  "do command -v \"$t\"; done; command -v poweroff; command -v cat",
                  [&](const char* data, size_t size) { found.append(data, size); });
    EXPECT_EQ(found, S + "/fakebin/poweroff\n" + S + "/bin/cat\n");
}

// The device layers every test starts with: a MIDI peer and a sound card
// without ports or devices, restored whenever a test puts back "none"; ALSA
// itself knows no card, no sequencer and no sound server.
TEST(Interlock, StandInsForMidiAndAudioDevices)
{
    // Called again after each change, so restoring is held to the same conditions as the start.
    // The ASSERT inside returns from the lambda alone, not from the test.
    auto expectStandIns = [] {
        const std::shared_ptr<QF::MidiDeviceAccess> midi = QF::GetMidiDeviceAccess();
        EXPECT_NE(dynamic_cast<qm25ta::AnsweringMidiDevices*>(midi.get()), nullptr);
        EXPECT_EQ(midi->GetInputNames().GetCount(), 0);
        EXPECT_EQ(midi->GetOutputNames().GetCount(), 0);
        std::unique_ptr<QF::AudioIODeviceType> alsa(QF::CreateAudioIODeviceType(QF::String("ALSA")));
        ASSERT_NE(dynamic_cast<qm25ta::ListedAudioDevices*>(alsa.get()), nullptr);
        EXPECT_EQ(alsa->GetDeviceNames(false).GetCount(), 0);
        EXPECT_EQ(std::unique_ptr<QF::AudioIODeviceType>(QF::CreateAudioIODeviceType(QF::String("JACK"))),
                  nullptr);
    };
    expectStandIns();
    // Installs devices that do have a port and a card, so that the return to zero names below
    // proves a real change back.
    QF::SetMidiDeviceAccess(std::make_shared<qm25ta::AnsweringMidiDevices>(
        std::vector<qm25ta::AnsweringMidiDevices::Pair>{{"Wheel", 1}}));
    qm25ta::ListedAudioDevices::Install({"card"});
    QF::SetMidiDeviceAccess(nullptr);
    QF::SetAudioIODeviceTypeFactory(nullptr);
    expectStandIns();
    {
        qm25ta::ScopedRealDevices real;
        EXPECT_EQ(dynamic_cast<qm25ta::AnsweringMidiDevices*>(QF::GetMidiDeviceAccess().get()), nullptr);
    }
    expectStandIns();

    snd_seq_t* sequencer = nullptr;
    // ALSA calls return a negative error code on failure. The handles stay unopened in these
    // cases, so only the null PCM below has to be closed.
    EXPECT_LT(snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK), 0);
    snd_ctl_t* control = nullptr;
    EXPECT_LT(snd_ctl_open(&control, "hw:0", 0), 0);
    snd_pcm_t* pcm = nullptr;
    EXPECT_LT(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    EXPECT_LT(snd_pcm_open(&pcm, "pulse", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
    ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0)
        << "the null PCM stays for smoke runs";
    snd_pcm_close(pcm);
    int card = -1;
    // Starting from -1 asks for the first card, and -1 comes back when there is none. An error
    // also counts as no card.
    EXPECT_TRUE(snd_card_next(&card) < 0 || card == -1) << "no card";
}

// A command of one fixed form runs as an argument vector: what the guard
// read is exactly what runs.
TEST(Interlock, FixedCommandsRunWithoutAShell)
{
    const std::string S = Root();
    const std::string path = std::getenv("PATH");
    // Within single quotes the semicolon and $(x) are ordinary characters, so they belong to one
    // argument and do not make this a shell command. The program is the resolved path, while
    // argv[0] keeps the name as it was typed.
    const auto verdict = qm25ta::GuardedCommandRunner::Analyse("fw_setenv serial 'a;b $(x)'", S, path);
    EXPECT_EQ(verdict.refusal, "");
    EXPECT_EQ(verdict.program, S + "/fakebin/fw_setenv");
    EXPECT_EQ(verdict.argv, (std::vector<std::string>{"fw_setenv", "serial", "a;b $(x)"}));
    // An empty program means that the command has no fixed form and needs a shell; it does not by
    // itself mean a refusal. A pipe, a redirection, an assignment, echo and sh each lead to this.
    for (const std::string& shellForm :
         {std::string("poweroff | cat"), std::string("poweroff > ") + S + "/tmp/x",
          std::string("X=1 poweroff"), std::string("echo x"), std::string("sh -c poweroff")})
        EXPECT_EQ(qm25ta::GuardedCommandRunner::Analyse(shellForm, S, path).program, "") << shellForm;

    qm25ta::GuardedCommandRunner guard;
    std::string out;
    EXPECT_EQ(guard.Run("fw_setenv serial 'a;b $(x)'", nullptr), 0);
    // The value comes back character for character, which shows that nothing along the way
    // expanded or split it.
    EXPECT_EQ(guard.Run("fw_printenv serial", [&](const char* d, size_t n) { out.append(d, n); }), 0);
    EXPECT_EQ(out, "serial=a;b $(x)\n");
    // The result is a wait status with the exit code in the second byte, so exit 1 appears as 256.
    EXPECT_EQ(guard.Run("false", nullptr), 1 << 8);
}

TEST(Interlock, FakeToolsRecordAnswerAndKeepState)
{
    const std::string S = Root();
    std::string out;
    EXPECT_EQ(QF::KB90::RunCommand("poweroff -f", &out), 0);
    // A file named after the tool with .status sets its exit code, and one with .out sets its
    // output. Exit 3 then comes back as 3 << 8, which is 768.
    WriteFile(S + "/fake/reboot.status", "3\n");
    EXPECT_EQ(QF::KB90::RunCommand("reboot", &out), 3 << 8);
    WriteFile(S + "/fake/uname.out", "4.4.189-kb90\n");
    out.clear();
    QF::KB90::RunCommand("uname -r", &out);
    EXPECT_EQ(out, "4.4.189-kb90\n");

    QF::KB90::RunCommand("fw_setenv ethaddr 00:11:22:33:44:55");
    out.clear();
    QF::KB90::RunCommand("fw_printenv ethaddr", &out);
    EXPECT_EQ(out, "ethaddr=00:11:22:33:44:55\n");
    QF::KB90::RunCommand("mount -t vfat /dev/sda1 /media/usb");
    EXPECT_EQ(ReadFile(S + "/fake/mounts"), "/dev/sda1 /media/usb\n");
    QF::KB90::RunCommand("umount /media/usb");
    EXPECT_EQ(ReadFile(S + "/fake/mounts"), "");
    out.clear();
    QF::KB90::RunCommand("ping -c 4 10.0.0.1", &out);
    EXPECT_NE(out.find("4 packets transmitted, 4 packets received, 0% packet loss"), std::string::npos)
        << out;

    // The log lies in the shared sysroot and may hold calls made by other tests, so it is searched
    // and not compared as a whole.
    const std::string log = ReadFile(S + "/fake-tools.log");
    EXPECT_NE(log.find("poweroff -f\n"), std::string::npos) << log;
    EXPECT_NE(log.find("reboot\n"), std::string::npos) << log;
}

// The guard counts as written what the stand-ins may write: they write
// nothing else in the device folder (one of its own here, with a file of
// each kind the guard trusts or reads).
TEST(Interlock, FakeToolsWriteOnlyWhatTheGuardCountsAsWritten)
{
    namespace fs = std::filesystem;
    const std::string S = Root();
    const std::string other = S + "/tmp/stand-in-root";
    for (const char* folder : {"/app", "/tmp", "/run/dbus", "/sys/class/net/eth0"})
        fs::create_directories(other + folder);
    for (const char* file :
         {"/app/program", "/tmp/script.sh", "/run/dbus/bus.conf", "/sys/class/net/eth0/speed"})
        WriteFile(other + file, "kept\n");
    // Files, not folders: what a command could run or read.
    auto changed = [&](const std::map<std::string, std::string>& before) {
        std::vector<std::string> names;
        std::map<std::string, std::string> now;
        for (auto it = fs::recursive_directory_iterator(other); it != fs::recursive_directory_iterator();
             ++it) {
            struct stat info;
            // lstat describes a link itself and not its target. The key is the path below the
            // root: with the root and its slash cut off, what remains is a name such as
            // fake/usbmux, the form that FakeToolWrites uses. Mode, size and time to the
            // nanosecond make up the state, so a rewrite of equal length still shows through its
            // time.
            if (::lstat(it->path().c_str(), &info) == 0 && !S_ISDIR(info.st_mode))
                now[it->path().string().substr(other.size() + 1)] =
                    std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                    std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        }
        for (const auto& [name, state] : now) {
            bool declared = false;
            // A declared name ending in a slash covers whatever lies below it; any other must
            // match exactly.
            for (const std::string& written : qm25ta::FakeToolWrites())
                declared =
                    declared || name == written || (written.back() == '/' && name.rfind(written, 0) == 0);
            const auto was = before.find(name);
            if (!declared && (was == before.end() || was->second != state))
                names.push_back(name);
        }
        return std::make_pair(now, names);
    };
    // Compared with an empty map, undeclared files all count as new, so only the snapshot is kept
    // from this first call.
    const auto before = changed({}).first;
    std::vector<std::string> calls = {"mount -t vfat /dev/sda1 /media/usb",
                                      "umount /media/usb",
                                      "fw_setenv serial 42",
                                      "fw_printenv serial",
                                      "kb90-usbmux-switch host",
                                      "ping -c 1 10.0.0.1"};
    for (const std::string& tool : qm25ta::FakeToolNames())
        calls.push_back(tool + " a b");
    QF::KB90::PosixCommandRunner unguarded;
    for (const std::string& call : calls)
        unguarded.Run("QM25_SYSROOT=" + other + " " + S + "/fakebin/" + call + " >/dev/null 2>&1", nullptr);
    const auto after = changed(before);
    EXPECT_EQ(after.second, std::vector<std::string>{});
    // Proves that the tools ran against this folder. Had none of them started, the list of
    // undeclared changes would be empty too.
    EXPECT_TRUE(after.first.count("fake/usbmux") && after.first.count("sys/devices/platform/usb-mux/state") &&
                after.first.count("fake-tools.log"))
        << "the stand-ins wrote their state";
}

TEST(Interlock, RecordingRunnerNeverSpawns)
{
    qm25ta::RecordingCommandRunner recorder;
    // A script is chosen by the command's first word and gives the output and the wait status. A
    // command without a script returns 0, as the poweroff call below shows.
    recorder.Script("fw_printenv", {"ethaddr=aa\n", 0});
    recorder.Script("hwclock", {"", 1 << 8});
    // Declared after the recorder, so it ends first. It has to be in place before the calls below,
    // since one of them names a real system tool that must only be recorded.
    qm25ta::ScopedCommandRunner scoped(recorder);
    std::string out;
    EXPECT_EQ(QF::KB90::RunCommand("fw_printenv ethaddr", &out), 0);
    EXPECT_EQ(out, "ethaddr=aa\n");
    EXPECT_EQ(QF::KB90::RunCommand("hwclock -w"), 1 << 8);
    EXPECT_EQ(QF::KB90::RunCommand("/sbin/poweroff"), 0);
    EXPECT_EQ(recorder.Commands(),
              (std::vector<std::string>{"fw_printenv ethaddr", "hwclock -w", "/sbin/poweroff"}));
    EXPECT_EQ(ReadFile(Root() + "/fake-tools.log").find("hwclock"), std::string::npos);
}

TEST(Interlock, TestBinaryRefusesAnOutsideSysrootAndAcceptsItsOwn)
{
    // A copy of this binary inside the sysroot, started through the guard.
    const std::string copy = Root() + "/app/testapp_tests";
    {
        // /proc/self/exe is the running binary itself. The inner block closes the output before
        // the copy is started, because Linux refuses to execute a file that is still open for
        // writing.
        std::ifstream in("/proc/self/exe", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    std::string out;
    const std::string unmarked = Root() + "/tmp/unmarked";
    ::mkdir(unmarked.c_str(), 0755);
    // Listing the tests keeps the copy from running them, this one included, which would otherwise
    // start further copies.
    const int refused =
        QF::KB90::RunCommand("QM25_SYSROOT=" + unmarked + " " + copy + " --gtest_list_tests 2>&1", &out);
    EXPECT_EQ(refused, 2 << 8) << out;
    // The whole output is compared, so the refusal has to come before any test name is printed.
    // Exit code 2 appears as 512 in the wait status above.
    EXPECT_EQ(out, "QM25TestApp test interlock: refused QM25_SYSROOT was not made by this interlock: " +
                       unmarked + "\n");

    out.clear();
    // Without an assignment in front, the copy uses the environment it inherits. Finding this
    // test's name shows that it got past the check and as far as listing.
    const int accepted = QF::KB90::RunCommand(copy + " --gtest_list_tests 2>&1", &out);
    EXPECT_EQ(accepted, 0) << out;
    EXPECT_NE(out.find("TestBinaryRefusesAnOutsideSysrootAndAcceptsItsOwn"), std::string::npos);
}

} // namespace
