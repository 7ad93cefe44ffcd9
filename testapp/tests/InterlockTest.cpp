#include "Interlock.h"
#include "FakeTools.h"
#include "GuardedCommandRunner.h"
#include "KB90Common/BoardPath.h"
#include "KB90Common/CommandRunner.h"
#include "KB90Common/FreeMemory.h"
#include "RecordingCommandRunner.h"
#include "sysroot/SysRoot.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Root()
{
    return qm25ta::GetInterlockState().sysroot;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

TEST(Interlock, ProcessRunsInsideAMarkedSysroot)
{
    const std::string S = Root();
    ASSERT_EQ(S.rfind("/tmp/qm25ta-", 0), 0u) << S;
    EXPECT_EQ(qm25::sysroot::root(), S);
    EXPECT_EQ(std::string(std::getenv("PATH")), S + "/fakebin:" + S + "/bin");
    EXPECT_EQ(std::string(std::getenv("HOME")), S + "/home");
    EXPECT_EQ(std::string(std::getenv("TZ")), "UTC");
    EXPECT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
    EXPECT_EQ(QF::KB90::BoardPath("/sys/class/rfkill"), S + "/sys/class/rfkill");
    EXPECT_EQ(QF::KB90::GetFreeMemory(), uint64_t(64) << 20);
    EXPECT_NE(::geteuid(), 0u);
    EXPECT_NE(::setuid(0), 0);
    EXPECT_EQ(::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0), 1);
}

TEST(Interlock, RefusesForeignSysroots)
{
    const std::string scratch = Root() + "/tmp/sysroots";
    ASSERT_EQ(::mkdir(scratch.c_str(), 0755), 0);
    const std::string marked = scratch + "/marked";
    const std::string unmarked = scratch + "/unmarked";
    ::mkdir(marked.c_str(), 0755);
    ::mkdir(unmarked.c_str(), 0755);
    WriteFile(marked + "/" + qm25ta::kInterlockMarker, "x");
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
    const std::string reason = qm25ta::VerifyToolsOnPath(other, other + "/fakebin:/usr/bin:/bin");
    EXPECT_NE(reason.find("uname resolves to /"), std::string::npos) << reason;
    EXPECT_NE(reason.find("not its fake"), std::string::npos) << reason;
}

TEST(Interlock, CommandGuardRefusesEscapes)
{
    const std::string S = Root();
    const std::string path = std::getenv("PATH");
    struct Case
    {
        std::string command;
        bool allowed;
    } cases[] = {
        {"poweroff", true},
        {"fw_printenv ethaddr | grep ethaddr", true},
        {"X=1 mount /dev/sda1 /media/usb && ls /media", true},
        {"cat /proc/stat > " + S + "/tmp/out", true},
        {"/bin/sh -c 'echo ok'", true},
        {S + "/app/QM25TestApp --version", true},
        {"echo \"$(uname -r)\"", true},
        {"/sbin/poweroff", false},
        {"/usr/sbin/reboot -f", false},
        {"echo hi | /sbin/halt", false},
        {"ls; /usr/bin/systemctl stop x", false},
        {"X=1 /usr/sbin/hwclock -w", false},
        {"echo $(/sbin/halt)", false},
        {"echo \"`/sbin/halt`\"", false},
        {"sh -c '/sbin/poweroff'", false},
        {"sh -c \"echo x; rm -rf /\"", false},
        {"python3 -c 'print(1)'", false},
        {"./escape", false},
        {S + "/../../sbin/reboot", false},
        {"$TOOL --now", false},
    };
    for (const Case& c : cases) {
        const std::string reason = qm25ta::GuardedCommandRunner::Check(c.command, S, path);
        EXPECT_EQ(reason.empty(), c.allowed) << c.command << ": " << reason;
    }

    // A refused command fails the test and does not run.
    qm25ta::GuardedCommandRunner guard;
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(guard.Run("/sbin/poweroff", nullptr), -1), "refused command");
}

TEST(Interlock, FakeToolsRecordAnswerAndKeepState)
{
    const std::string S = Root();
    std::string out;
    EXPECT_EQ(QF::KB90::RunCommand("poweroff -f", &out), 0);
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

    const std::string log = ReadFile(S + "/fake-tools.log");
    EXPECT_NE(log.find("poweroff -f\n"), std::string::npos) << log;
    EXPECT_NE(log.find("reboot\n"), std::string::npos) << log;
}

TEST(Interlock, RecordingRunnerNeverSpawns)
{
    qm25ta::RecordingCommandRunner recorder;
    recorder.Script("fw_printenv", {"ethaddr=aa\n", 0});
    recorder.Script("hwclock", {"", 1 << 8});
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
        std::ifstream in("/proc/self/exe", std::ios::binary);
        std::ofstream out(copy, std::ios::binary);
        out << in.rdbuf();
    }
    ASSERT_EQ(::chmod(copy.c_str(), 0755), 0);
    std::string out;
    const int refused =
        QF::KB90::RunCommand("QM25_SYSROOT=/var/tmp " + copy + " --gtest_list_tests 2>&1", &out);
    EXPECT_EQ(refused, 2 << 8) << out;
    EXPECT_EQ(out, "QM25TestApp test interlock: refused QM25_SYSROOT is not under /tmp: /var/tmp\n");

    out.clear();
    const int accepted = QF::KB90::RunCommand(copy + " --gtest_list_tests 2>&1", &out);
    EXPECT_EQ(accepted, 0) << out;
    EXPECT_NE(out.find("TestBinaryRefusesAnOutsideSysrootAndAcceptsItsOwn"), std::string::npos);
}

} // namespace
