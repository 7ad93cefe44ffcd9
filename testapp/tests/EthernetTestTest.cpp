// The Ethernet test against the sysroot's eth0 and the fake connmanctl and
// ping.

#include "Engine/KB90Common/Platform/EthernetTest.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace QF;
using namespace QF::KB90;
using namespace qm25ta;

// The last column is the service id. The tests expect it unchanged in the connmanctl calls: the
// wifi one to disconnect, the ethernet one to connect.
const char* const kListing = "*AO MyNet                wifi_0123456789ab_4d794e6574_managed_psk\n"
                             "*AR Wired                ethernet_0a1b2c3d4e5f_cable\n";
// The whole command line as the fake ping logs it. Its target is the gateway from the route table
// written in SetUp().
const char* const kPing = "ping -I eth0 -c 100 -s 65000 -w 2 -A -q 192.168.1.1";

// SetUp() describes a board on which the test passes; each case then changes the one or two files
// it is about. The sysroot is shared by the cases, so what they replace has to be put back.
class EthernetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeTools();
        WriteSysrootFile("/sys/class/net/eth0/operstate", "up\n");
        WriteSysrootFile("/sys/class/net/eth0/speed", "1000\n");
        WriteSysrootFile("/sys/class/net/eth0/address", "0a:1b:2c:3d:4e:5f\n");
        // Addresses in this table are hex in little-endian byte order: 0101A8C0 is C0 A8 01 01
        // read backwards, that is 192.168.1.1. The row with destination 00000000 is the default
        // route; the first row is the local subnet and has no gateway.
        WriteSysrootFile("/proc/net/route", "Iface\tDestination\tGateway\tFlags\n"
                                            "eth0\t0001A8C0\t00000000\t0001\n"
                                            "eth0\t00000000\t0101A8C0\t0003\n");
        WriteSysrootFile("/fake/fw_env", "ethaddr=0A:1B:2C:3D:4E:5F\n");
        WriteSysrootFile("/fake/connmanctl.out", kListing);
        // Kept because ScriptPingRuns() overwrites the tool; TearDown() writes it back for the
        // next test.
        mPingTool = ReadSysrootFile("/fakebin/ping");
    }
    void TearDown() override
    {
        WriteSysrootFile("/fakebin/ping", mPingTool);
        std::filesystem::remove(SysrootPath("/proc/net/route"));
    }
    // A ping whose summary per run comes from fake/ping.<run> (the default
    // one without such a file); every call is still logged.
    void ScriptPingRuns()
    {
        // The script counts its calls in fake/ping.count, starting from 0 when that file is
        // absent, so the first call is run 1. The read loop drops a last line that has no line
        // end, so a scripted fake/ping.<run> has to end in a newline.
        WriteSysrootFile(
            "/fakebin/ping",
            "#!/bin/sh\nS=\"$QM25_SYSROOT\"\nprintf 'ping %s\\n' \"$*\" >>\"$S/fake-tools.log\"\n"
            "n=0; [ -f \"$S/fake/ping.count\" ] && read -r n <\"$S/fake/ping.count\"\n"
            "n=$((n + 1)); echo $n >\"$S/fake/ping.count\"\n"
            "if [ -f \"$S/fake/ping.$n\" ]; then while IFS= read -r l; do echo \"$l\"; done "
            "<\"$S/fake/ping.$n\"; else echo '100 packets transmitted, 100 packets received, "
            "0% packet loss'; fi\n");
        // The shell can start the script only if it is executable.
        std::filesystem::permissions(SysrootPath("/fakebin/ping"), std::filesystem::perms(0755));
    }
    // Runs the whole test to its end. An unfinished run is recorded as a failure here but still
    // returned, so the caller's own checks add their details.
    ThreadedTestRun Run()
    {
        RCPtr<LThreadedTest> test = LEthernetTestImpl::Create();
        ThreadedTestRun run = RunThreadedTest(*test);
        EXPECT_TRUE(run.finished);
        return run;
    }
    // Counts logged calls that start with the prefix: rfind() with position 0 can match only at
    // the start. A bare "ping" therefore counts pings with any arguments, while kPing counts just
    // the exact form and what may follow it.
    static size_t Calls(const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& call : FakeToolCalls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }

    std::string mPingTool;
};

TEST_F(EthernetTest, SucceedsWithTenLosslessPingsToTheGateway)
{
    // Nothing is changed from SetUp(), so this is the full path: services, link speed, addresses,
    // gateway, then the pings. The address file is in lower case, but the log shows the address in
    // upper case.
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    for (const char* line :
         {"Disconnecting any connman wifi services",
          "Disconnecting service \"wifi_0123456789ab_4d794e6574_managed_psk\"",
          "Connecting connman ethernet service", "Connecting service \"ethernet_0a1b2c3d4e5f_cable\"",
          "Ethernet link speed: 1000 Mbit/s", "Ethernet interface current MAC address: 0A:1B:2C:3D:4E:5F",
          "Ethernet interface permanent MAC address: 0A:1B:2C:3D:4E:5F", "Found default gateway: 192.168.1.1",
          "=============== Ping test run #10 ==============="})
        EXPECT_TRUE(run.Has(line)) << line;
    EXPECT_EQ(run.Count(std::string("Executing command: ") + kPing), 10u);
    EXPECT_EQ(run.Count("Lost packets: 0 %"), 10u);
    // The ping's own lines are in the log as well.
    EXPECT_EQ(run.Count("4 packets transmitted, 4 packets received, 0% packet loss"), 10u);
    EXPECT_EQ(Calls("connmanctl disconnect wifi_0123456789ab_4d794e6574_managed_psk"), 1u);
    EXPECT_EQ(Calls("connmanctl connect ethernet_0a1b2c3d4e5f_cable"), 1u);
    EXPECT_EQ(Calls(kPing), 10u);
}

TEST_F(EthernetTest, ALinkBelowGigabitFailsBeforeTheAddresses)
{
    // 100 is a valid speed but too low. The speed line has to be the last one logged, so neither
    // an address line nor a ping may follow.
    WriteSysrootFile("/sys/class/net/eth0/speed", "100\n");
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    EXPECT_EQ(run.log.back(), "Ethernet link speed: 100 Mbit/s");
    EXPECT_EQ(run.Find("Ethernet interface"), -1);
    EXPECT_EQ(Calls("ping"), 0u);
}

TEST_F(EthernetTest, NoDefaultRouteIsInconclusiveAfterTheAddressLines)
{
    // Just the subnet row is left. Its gateway is 00000000, so no row offers an address to ping.
    WriteSysrootFile("/proc/net/route",
                     "Iface\tDestination\tGateway\tFlags\neth0\t0001A8C0\t00000000\t0001\n");
    // No "ethaddr=" in the boot environment either: said, and no effect.
    std::filesystem::remove(SysrootPath("/fake/fw_env"));
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Inconclusive);
    EXPECT_TRUE(run.Has("Ethernet interface current MAC address: 0A:1B:2C:3D:4E:5F"));
    EXPECT_TRUE(run.Has("Failed to get permanent MAC address of ethernet interface"));
    EXPECT_EQ(run.log.back(), "Failed to find default gateway");
    EXPECT_EQ(Calls("ping"), 0u);
}

TEST_F(EthernetTest, ALossInRunSevenEndsTheTestThere)
{
    ScriptPingRuns();
    // Runs 1 to 6 have no file of their own and get the lossless default summary. Run 7 reports 1
    // %, so seven calls are logged and an eighth would mean the test went on after a loss.
    WriteSysrootFile("/fake/ping.7", "100 packets transmitted, 99 packets received, 1% packet loss\n");
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    EXPECT_EQ(run.log.back(), "Lost packets: 1 %");
    EXPECT_TRUE(run.Has("=============== Ping test run #7 ==============="));
    EXPECT_FALSE(run.Has("=============== Ping test run #8 ==============="));
    EXPECT_EQ(Calls("ping"), 7u);
}

TEST_F(EthernetTest, PingSummaries)
{
    // The last log line reads 0 % in all three cases, even where no summary was recognised, so the
    // result has to be checked as well. The first case shows that letter case does not matter.
    struct Case
    {
        const char* output;
        int32_t result;
        const char* lost;
    } cases[] = {
        {"100 PACKETS TRANSMITTED, 100 PACKETS RECEIVED, 0% PACKET LOSS\n", LThreadedTest::Succeeded,
         "Lost packets: 0 %"},
        // The iputils form never matches: a run without a summary fails.
        {"100 packets transmitted, 100 received, 0% packet loss, time 99ms\n", LThreadedTest::Failed,
         "Lost packets: 0 %"},
        {"ping: sendto: Network unreachable\n", LThreadedTest::Failed, "Lost packets: 0 %"},
    };
    // Each case starts from reset tools, and the boot environment is written again after the
    // reset.
    for (const auto& c : cases) {
        ResetFakeTools();
        WriteSysrootFile("/fake/fw_env", "ethaddr=0A:1B:2C:3D:4E:5F\n");
        WriteSysrootFile("/fake/ping.out", c.output);
        const ThreadedTestRun run = Run();
        EXPECT_EQ(run.result, c.result) << c.output;
        EXPECT_EQ(run.log.back(), c.lost) << c.output;
    }
}

TEST_F(EthernetTest, AHostileServiceIdStaysOneLiteralArgument)
{
    // As unquoted shell text this id would run touch, once through $(...) and once after the
    // semicolon. ${IFS} takes the place of a space, so the id remains a single word in the service
    // listing.
    const std::string id = "wifi_$(touch${IFS}pwned);touch${IFS}pwned2";
    WriteSysrootFile("/fake/connmanctl.out", "*AO x " + id + "\n");
    const ThreadedTestRun run = Run();
    EXPECT_TRUE(run.Has("Disconnecting service \"" + id + "\""));
    // The logged argument has to match the id character for character, with nothing expanded. The
    // checks below look for the files touch would have left.
    EXPECT_EQ(Calls("connmanctl disconnect " + id), 1u);
    EXPECT_FALSE(std::filesystem::exists(SysrootPath("/pwned")));
    EXPECT_FALSE(std::filesystem::exists(SysrootPath("/tmp/pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists("pwned2"));
}

TEST(PingCommand, AReplyLineNeedsAllFourMarks)
{
    RCPtr<LPingCommand> ping = LPingCommand::Create(String("192.168.1.1"));
    EXPECT_EQ(std::string(ping->GetCommand().GetCString()), "ping -I eth0 -c 4 192.168.1.1");
    // This line has no ttl= part, so it does not count as a reply; the next one has it and does.
    ping->OnToken(String("64 bytes from 192.168.1.1: seq=0 time=0.1 ms"));
    EXPECT_FALSE(ping->Succeeded());
    ping->OnToken(String("64 bytes from 192.168.1.1: seq=1 ttl=64 time=0.1 ms"));
    EXPECT_TRUE(ping->Succeeded());
    // A new run clears the earlier success, so a command that is executed again cannot pass on an
    // old reply.
    ping->OnTokenizingStarted();
    EXPECT_FALSE(ping->Succeeded());
    // Any other target text reaches the shell as one word.
    EXPECT_EQ(std::string(LPingCommand::Create(String("a;b"))->GetCommand().GetCString()),
              "ping -I eth0 -c 4 'a;b'");
}

} // namespace
