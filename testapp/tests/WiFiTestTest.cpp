// The Wi-Fi test against the sysroot's clock file and the fake ip,
// systemctl and connmanctl.

#include "Engine/KB90Common/Platform/WiFiTest.h"
#include "tests/support/FakeBoard.h"
#include "tests/support/ThreadedTestRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace QF;
using namespace QF::KB90;
using namespace qm25ta;

// The path as the test under check sees it. SysrootPath turns it into the real location, while log
// messages carry it unchanged.
const char* const kClock = "/sys/kernel/debug/clk/sdio0_sample/clk_rate";

class WiFiTest : public testing::Test
{
protected:
    void SetUp() override { ResetFakeTools(); }
    // Removing a file that does not exist is no error, so tests that never write the clock file
    // can share this cleanup.
    void TearDown() override { std::filesystem::remove(SysrootPath(kClock)); }
    // Builds a new test object for each call. An unfinished run is reported without stopping the
    // caller, which still gets the log.
    static ThreadedTestRun Run()
    {
        RCPtr<LThreadedTest> test = LWiFiCMTest::Create();
        ThreadedTestRun run = RunThreadedTest(*test);
        EXPECT_TRUE(run.finished);
        return run;
    }
    // Matches only at the start of a recorded call, so "systemctl" covers that tool with whatever
    // arguments follow.
    static bool Called(const std::string& prefix)
    {
        for (const std::string& call : FakeToolCalls())
            if (call.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

TEST_F(WiFiTest, TheSdioClockCheck)
{
    // wlan0 missing: a clock that passes goes on to the interface check and ends there.
    WriteSysrootFile("/fake/ip.status", "1\n");
    // The limit is inclusive: 25000000 passes and 24999999 does not. Text that is no number counts
    // as 0 and fails, whereas a missing file skips the check and lets the run go on.
    struct Case
    {
        const char* file; // null: no file
        const char* clockLine;
        bool passes;
    } cases[] = {
        {"25000000\n", "sdio0 clock rate is 25000000, required >= 25000000", true},
        {"24999999\n", "sdio0 clock rate is 24999999, required >= 25000000", false},
        {"abc\n", "sdio0 clock rate is 0, required >= 25000000", false},
        {nullptr, "Checking sdio0 clock rate skipped", true},
    };
    // The cases share one fixture, so each must write or remove the clock file itself; cleanup
    // comes only after the last.
    for (const Case& c : cases) {
        if (c.file)
            WriteSysrootFile(kClock, c.file);
        else
            std::filesystem::remove(SysrootPath(kClock));
        const ThreadedTestRun run = Run();
        // The result is Failed in each case, from the clock or from the missing interface. Only
        // the log tells which, through the interface line below.
        EXPECT_EQ(run.result, LThreadedTest::Failed);
        EXPECT_TRUE(run.Has(c.clockLine)) << c.clockLine;
        EXPECT_EQ(run.Has("Checking for wlan0 interface"), c.passes) << c.clockLine;
        if (!c.file)
            EXPECT_TRUE(run.Has(std::string("Failed to read ") + kClock));
    }
}

TEST_F(WiFiTest, NoWlan0InterfaceFailsWithoutTouchingConnman)
{
    WriteSysrootFile("/fake/ip.status", "1\n");
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    // The logged value is the raw wait status, which holds the exit code in its second byte: 1 ·
    // 256 = 256.
    EXPECT_TRUE(run.Has("Exit status: 256"));
    // Being the last line shows that the run ended at the interface check.
    EXPECT_EQ(run.log.back(), "Could not find wlan0 interface");
    EXPECT_TRUE(Called("ip link show wlan0"));
    EXPECT_FALSE(Called("systemctl"));
    EXPECT_FALSE(Called("connmanctl"));
}

TEST_F(WiFiTest, ANetworkInTheFirstListingPassesDespiteAFailedRestart)
{
    // The failing systemctl must not end the run; the listing alone decides the result.
    WriteSysrootFile("/fake/systemctl.status", "1\n");
    WriteSysrootFile("/fake/connmanctl.out", "*AO MyNet  wifi_0123456789ab_4d794e6574_managed_psk\n");
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Succeeded);
    EXPECT_TRUE(run.Has("Executing command: connmanctl enable wifi"));
    EXPECT_TRUE(run.Has("Attempt #1, delay 1000 ms"));
    // A network found in the first listing ends the attempts, so the longer delay is not reached.
    EXPECT_FALSE(run.Has("Attempt #2, delay 2718 ms"));
    EXPECT_EQ(run.log.back(), "Some WiFi networks found");
}

// Slow by design: the three listings wait 1000, 2718 and 7389 ms.
TEST_F(WiFiTest, ListingsWithoutNetworksFailAfterThreeAttempts)
{
    // The listing is not empty but holds only an ethernet service, which must not count as a Wi-Fi
    // network.
    WriteSysrootFile("/fake/connmanctl.out", "*AR Wired  ethernet_0a1b2c3d4e5f_cable\n");
    const ThreadedTestRun run = Run();
    EXPECT_EQ(run.result, LThreadedTest::Failed);
    for (const char* line :
         {"Attempt #1, delay 1000 ms", "Attempt #2, delay 2718 ms", "Attempt #3, delay 7389 ms"})
        EXPECT_TRUE(run.Has(line)) << line;
    // One message per attempt; the waits add up to 11107 ms.
    EXPECT_EQ(run.Count("No WiFi networks found"), 3u);
}

} // namespace
