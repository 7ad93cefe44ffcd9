/*
 * Checks how DisplayDevice opens the graphics card, the accelerator and the console, and how it
 * puts things back. FakeDevices stands in for the system calls and writes the ones that matter to
 * a log, so the tests can compare the exact order. The console mode is shared state: the device
 * changes it through the fake, and the tests read it back afterwards. The fake is declared before
 * the device in each case, because the device's destructor still calls it.
 */
#include "QFFramework/DisplayPort/DisplayDevice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace QF::Port;

struct FakeDevices : DeviceApi
{
    // The paths that can be opened, with the descriptor each returns. The numbers differ so that
    // "close 3" in the log can be told from "close 4"; erasing a path makes its open fail with -1.
    std::map<std::string, int> present{{"/dev/dri/card0", 3}, {"/dev/rga2", 4}, {"/dev/tty0", 5}};
    int consoleMode = kConsoleText;
    int cursorDriverResult = 0;
    uint64_t dumbCap = 1;
    std::vector<std::string> calls;

    int Open(const std::string& path, bool) override
    {
        calls.push_back("open " + path);
        auto it = present.find(path);
        return it == present.end() ? -1 : it->second;
    }
    void Close(int fd) override { calls.push_back("close " + std::to_string(fd)); }
    int GetDumbBufferCap(int, uint64_t& value) override
    {
        value = dumbCap;
        return 0;
    }
    // Succeeds without a log entry, so taking the master role does not show in the expected lists,
    // while dropping it does.
    int SetMaster(int) override { return 0; }
    int DropMaster(int) override
    {
        calls.push_back("drop master");
        return 0;
    }
    int GetConsoleMode(int, int& mode) override
    {
        mode = consoleMode;
        return 0;
    }
    int SetConsoleMode(int, int mode) override
    {
        calls.push_back("console " + std::to_string(mode));
        consoleMode = mode;
        return 0;
    }
    int CreateCursorDriver(int) override { return cursorDriverResult; }
    void DestroyCursorDriver() override { calls.push_back("cursor driver gone"); }
};

TEST(DisplayDevice, OpensInOrderScansAndRestoresTheConsoleAtShutdown)
{
    FakeDevices api;
    int scans = 0;
    {
        DisplayDevice device(api);
        ASSERT_TRUE(device.Open([&] { ++scans; }));
        EXPECT_EQ(device.GetRgaFd(), 4);
        EXPECT_EQ(api.consoleMode, kConsoleGraphics);
        EXPECT_EQ(scans, 1);
    }
    // Destroying the device is enough to shut it down. The console goes back to text (0) after the
    // card, the accelerator and the cursor driver are gone, and its own descriptor 5 is closed
    // last because the switch still needs it.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"open /dev/dri/card0", "open /dev/rga2", "open /dev/tty0",
                                                   "console 1", "drop master", "close 3", "close 4",
                                                   "cursor driver gone", "console 0", "close 5"}));
}

TEST(DisplayDevice, WithoutTheAcceleratorGoesOnAndSays)
{
    FakeDevices api;
    api.present.erase("/dev/rga2");
    DisplayDevice device(api);
    testing::internal::CaptureStderr();
    // A null scan callback is accepted, and the missing accelerator does not make Open fail.
    EXPECT_TRUE(device.Open(nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Raster graphics accelerator is not available.\n");
    EXPECT_EQ(device.GetRgaFd(), -1);
}

TEST(DisplayDevice, FailureAfterTheGraphicsSwitchLeavesTheConsoleInTextMode)
{
    FakeDevices api;
    // The cursor driver is created after the console switch, so this failure comes when there is
    // already something to undo.
    api.cursorDriverResult = -1;
    DisplayDevice device(api);
    EXPECT_FALSE(device.Open(nullptr));
    EXPECT_EQ(api.consoleMode, kConsoleText);
    EXPECT_FALSE(device.IsConsoleInGraphicsMode());

    // A console already in graphics mode is left as it was.
    FakeDevices graphics;
    graphics.consoleMode = kConsoleGraphics;
    DisplayDevice second(graphics);
    EXPECT_TRUE(second.Open(nullptr));
    second.Shutdown();
    EXPECT_EQ(graphics.consoleMode, kConsoleGraphics);
    // rfind with position 0 tests the start of the text: "console 1" would be caught, "open
    // /dev/tty0" is not.
    for (const std::string& call : graphics.calls)
        EXPECT_NE(call.rfind("console", 0), 0u) << call;

    // No dumb buffers: refused before anything is switched.
    FakeDevices plain;
    plain.dumbCap = 0;
    DisplayDevice third(plain);
    EXPECT_FALSE(third.Open(nullptr));
    // Compared while the device still exists, so calls made by its destructor are not in the list.
    EXPECT_EQ(plain.calls, (std::vector<std::string>{"open /dev/dri/card0"}));
}

} // namespace
