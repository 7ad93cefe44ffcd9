// The USB multiplexer, the hub's port status over the fake I2C bus, the USB-B
// socket test and the version probes, over the test sysroot.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/FakeBoard.h"
#include "Engine/KB90Common/Board/BoardDevices.h"
#include "Engine/KB90Common/Platform/KB90USB.h"
#include "Engine/KB90Common/USBBTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using namespace QF::KB90;
using qm25ta::FakeToolCalls;
using qm25ta::ReadSysrootFile;
using qm25ta::WriteSysrootFile;

// Waits asked for by the code under test, in milliseconds and in call order. The fixture empties
// the list before a test, so a test can compare it whole.
std::vector<uint32_t> gSleeps;
void RecordSleep(uint32_t ms)
{
    // Returning at once means the 2000, 100 and 1000 ms waits of the socket test cost no real
    // time.
    gSleeps.push_back(ms);
}

// 16 reply bytes with the given port-status bytes at 4-11.
std::string HubReply(std::vector<int> ports)
{
    // Pads a short list with zeros and cuts a long one, so the reply stays at 4 + 8 + 4 = 16
    // bytes. HubReply({0x01}) gives port 0 the byte 01 and the other seven 00.
    ports.resize(8, 0);
    std::string text = "aa bb cc dd";
    char byte[8];
    for (int port : ports) {
        std::snprintf(byte, sizeof byte, " %02x", port);
        text += byte;
    }
    return text + " 01 02 03 04\n";
}

struct USB : testing::Test
{
    USB()
    {
        // The fake tools and the wait list outlive a test, so both are emptied before the
        // recording sleep function goes in.
        qm25ta::ResetFakeTools();
        gSleeps.clear();
        SetBoardSleepFunction(RecordSleep);
    }
    ~USB() override
    {
        // Takes RecordSleep out again, so later tests of the process no longer write to gSleeps.
        SetBoardSleepFunction(nullptr);
        qm25ta::ResetFakeTools();
        // The bus files have to go before the query at the end. That query then finds no bus and
        // fails, and a failed query leaves the shared status record without an answer.
        for (const char* path : {"/sys/devices/platform/usb-mux", "/dev/i2c-1", "/dev/i2c-1.reply",
                                 "/dev/i2c-1.writes", "/dev/bus", "/sys/firmware", "/tmp/platform-version"})
            fs::remove_all(qm25ta::SysrootPath(path));
        // The next query starts from no valid answer.
        QueryHubPortStatus(GetHubPortStatusRecord());
    }
};

TEST_F(USB, HubPortStatusBytes)
{
    HubPortStatus& hub = GetHubPortStatusRecord();
    uint8_t status = 0;
    // An empty file makes the bus exist. Without the .reply file beside it nothing answers, so the
    // query fails and port 0 has no status.
    WriteSysrootFile("/dev/i2c-1", "");
    EXPECT_FALSE(QueryHubPortStatus(hub)) << "the bus answers nothing";
    EXPECT_FALSE(GetHubPortStatus(hub, 0, status));

    WriteSysrootFile("/dev/i2c-1.reply", HubReply({0x03, 0x04, 0, 0, 0, 0x13, 0x13, 0x33}));
    ASSERT_TRUE(QueryHubPortStatus(hub));
    // Two queries have run by now, yet the log is expected to hold one sequence of three writes
    // and a read. The module load, in contrast, is logged for both queries.
    EXPECT_EQ(ReadSysrootFile("/dev/i2c-1.writes"),
              "2D: 00 00 03 80 00 FF\n2D: 99 3E 00\n2D: 00 00\n2D: read\n");
    EXPECT_EQ(FakeToolCalls(), (std::vector<std::string>{"modprobe i2c-dev", "modprobe i2c-dev"}));
    // The status is not simply the reply byte. Port 5 replies 0x13 and reads as 0x02, port 7
    // replies 0x33 and reads as 0x22, while port 0 keeps its 0x03. Status 0 has a text of its own,
    // but 0x04 gives an empty one. The trailing blanks belong to the texts.
    struct Case
    {
        int port;
        uint8_t status;
        const char* text;
    } cases[] = {{0, 0x03, "USB3Connected USB2Connected "},
                 {1, 0x04, ""},
                 {2, 0, "Disconnected"},
                 {5, 0x02, "USB2Connected "},
                 {7, 0x22, "USB2Connected USB2Suspended "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        ASSERT_TRUE(GetHubPortStatus(hub, c.port, status));
        EXPECT_EQ(status, c.status);
        EXPECT_STREQ(GetHubPortStatusText(status).GetCString(), c.text);
    }
    // Eight status bytes mean ports 0 to 7, so 8 is the first number refused.
    EXPECT_FALSE(GetHubPortStatus(hub, 8, status));
    // A failed query: no answer until the next success.
    fs::remove(qm25ta::SysrootPath("/dev/i2c-1.reply"));
    EXPECT_FALSE(QueryHubPortStatus(hub));
    EXPECT_FALSE(GetHubPortStatus(hub, 0, status));
}

TEST_F(USB, MuxStateFromItsFile)
{
    // 9 is no state the multiplexer can have, so finding kUSBMuxInternal afterwards proves that
    // the call wrote its result.
    int32_t state = 9;
    EXPECT_TRUE(GetUSBMuxState(state)) << "a board without multiplexer";
    EXPECT_EQ(state, kUSBMuxInternal);
    ASSERT_TRUE(SetUSBMuxState(kUSBMuxExternal));
    ASSERT_TRUE(GetUSBMuxState(state));
    EXPECT_EQ(state, kUSBMuxExternal);
    // An unknown word in the state file fails the call and also sets the state to -1, so the
    // external state read just before does not linger in the variable.
    WriteSysrootFile("/sys/devices/platform/usb-mux/state", "sideways\n");
    EXPECT_FALSE(GetUSBMuxState(state));
    EXPECT_EQ(state, -1);
    EXPECT_FALSE(SetUSBMuxState(2));
    String name;
    // A failed lookup still fills in the name, so a caller can print it without testing the return
    // value.
    EXPECT_FALSE(GetUSBMuxStateName(5, name));
    EXPECT_STREQ(name.GetCString(), "unknown");
}

struct Socket
{
    int32_t result;
    std::string log;
};

// Runs one socket test over the given pairs of port number and required status. The verdict on
// each port is found in the trace, so stderr is captured around the run and returned with the
// result.
Socket RunSocketTest(std::vector<LUSBBTestImpl::PortStatusRequirement> requirements)
{
    Array<LUSBBTestImpl::PortStatusRequirement> list;
    for (const auto& r : requirements)
        list.Add(r);
    RCPtr<LThreadedTest> test = LUSBBTestImpl::Create(list, 0);
    testing::internal::CaptureStderr();
    Socket socket;
    socket.result = test->RunTest();
    // Ending the capture here matters for callers that loop: Google Test allows a single stderr
    // capture at a time.
    socket.log = testing::internal::GetCapturedStderr();
    return socket;
}

TEST_F(USB, SocketTestPassesAndRestoresTheMux)
{
    WriteSysrootFile("/dev/i2c-1", "");
    WriteSysrootFile("/dev/i2c-1.reply", HubReply({0x01}));
    const Socket socket = RunSocketTest({{0, LUSBBTestImpl::USB3Connection}});
    EXPECT_EQ(socket.result, LThreadedTest::Succeeded) << socket.log;
    EXPECT_NE(socket.log.find("Connection requirement for port #0 (upstream): USB3Connection (PASSED)"),
              std::string::npos)
        << socket.log;
    // The order is the point: the multiplexer goes external before the hub is queried, and back to
    // internal after it.
    EXPECT_EQ(FakeToolCalls(), (std::vector<std::string>{"kb90-usbmux-switch external", "modprobe i2c-dev",
                                                         "kb90-usbmux-switch internal"}));
    // The whole list is compared, so an added, dropped or reordered wait fails the test.
    EXPECT_EQ(gSleeps, (std::vector<uint32_t>{2000, 100, 1000}));
}

TEST_F(USB, SocketTestFailuresStillRestoreTheMux)
{
    struct Case
    {
        const char* name;
        // Tested for null and nothing else. The text itself is not written anywhere; a non-null
        // value makes the loop write a reply whose eight port bytes are 0.
        const char* reply;
        // DontCare still fails when the hub gives no answer, because the ports have to be read
        // before a requirement can be judged.
        std::vector<LUSBBTestImpl::PortStatusRequirement> requirements;
        const char* line;
    } cases[] = {
        {"disconnected",
         "port0=0",
         {{0, LUSBBTestImpl::USB3Connection}},
         "Connection requirement for port #0 (upstream): USB3Connection (FAILED)"},
        {"no hub answer", nullptr, {{0, LUSBBTestImpl::DontCare}}, "Failed to read ports status"},
        {"unknown port",
         "port0=0",
         {{9, LUSBBTestImpl::USB3Connection}},
         "Connection requirement for port #9 (UNKNOWN): USB3Connection (FAILED)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the call log, so the last call checked below belongs to this case and not to the
        // one before.
        qm25ta::ResetFakeTools();
        // With the state file gone, the "internal" read at the end of the loop must have been
        // written during this run.
        fs::remove_all(qm25ta::SysrootPath("/sys/devices/platform/usb-mux"));
        WriteSysrootFile("/dev/i2c-1", "");
        fs::remove(qm25ta::SysrootPath("/dev/i2c-1.reply"));
        if (c.reply)
            WriteSysrootFile("/dev/i2c-1.reply", HubReply({0}));
        qm25ta::AssertionRecorder assertions;
        const Socket socket = RunSocketTest(c.requirements);
        EXPECT_EQ(socket.result, LThreadedTest::Failed);
        EXPECT_NE(socket.log.find(c.line), std::string::npos) << socket.log;
        // Comparing the last call alone suits all three cases, whatever was called before it.
        EXPECT_EQ(FakeToolCalls().back(), "kb90-usbmux-switch internal");
        EXPECT_EQ(ReadSysrootFile("/sys/devices/platform/usb-mux/state"), "internal\n");
    }
    // A port that cannot be read counts as not connected.
    WriteSysrootFile("/dev/i2c-1.reply", HubReply({0x01}));
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(RunSocketTest({{9, LUSBBTestImpl::NotConnected}}).result, LThreadedTest::Succeeded);
    // The test succeeds, but asking for port 9 still raises one assertion.
    EXPECT_EQ(assertions.Count(), 1u);
}

TEST_F(USB, DeviceVersionsFromTheirDescriptors)
{
    // Builds an 18-byte USB device descriptor with its 16-bit fields low byte first: vendor 0x2b73
    // becomes 73 2b at bytes 8 and 9. A smaller size cuts the end off, and 12 loses the release
    // number at bytes 12 and 13.
    auto descriptor = [](uint16_t vendor, uint16_t product, uint16_t bcd, size_t size = 18) {
        std::string bytes(18, '\0');
        bytes[0] = 18;
        bytes[1] = 1;
        bytes[8] = char(vendor & 0xff), bytes[9] = char(vendor >> 8);
        bytes[10] = char(product & 0xff), bytes[11] = char(product >> 8);
        bytes[12] = char(bcd & 0xff), bytes[13] = char(bcd >> 8);
        return bytes.substr(0, size);
    };
    WriteSysrootFile("/dev/bus/usb/001/001", descriptor(0x1d6b, 0x0002, 0x0404));
    WriteSysrootFile("/dev/bus/usb/001/002", descriptor(0x2b73, 0x0010, 0x1203, 12)); // short read
    WriteSysrootFile("/dev/bus/usb/002/005", descriptor(0x2b73, 0x0010, 0x1203));
    WriteSysrootFile("/dev/bus/usb/003/007", descriptor(0x2b73, 0x0011, 0x0123));
    String version;
    ASSERT_TRUE(GetUSBDeviceVersion(0x2b73, 0x0010, version));
    EXPECT_STREQ(version.GetCString(), "12.03 (1203)");
    ASSERT_TRUE(FindUSBDeviceVersion(0x2b73, 0x0011, 1, version));
    EXPECT_STREQ(version.GetCString(), "0.1.2.3 (0123)");
    EXPECT_FALSE(GetUSBDeviceVersion(0x2b73, 0x0099, version));
    // The failed lookup replaces the version left by the call before it.
    EXPECT_STREQ(version.GetCString(), "UNKNOWN");
}

TEST_F(USB, VersionProbes)
{
    WriteSysrootFile("/fake/uname.out", "4.4.189-kb90\n");
    String text;
    ASSERT_TRUE(GetKernelVersion(text));
    EXPECT_STREQ(text.GetCString(), "4.4.189-kb90");
    // The length 2 is given because a string made from the bare literal would stop at the NUL. The
    // reader has to drop that NUL from the revision.
    WriteSysrootFile("/sys/firmware/devicetree/base/kestrel,kb90-pcb-rev", std::string("D\0", 2));
    ASSERT_TRUE(GetBoardHardwareRevision(text));
    EXPECT_STREQ(text.GetCString(), "D");
    // The good output file is still in place, so it is the exit status 127 that makes the version
    // unknown.
    WriteSysrootFile("/fake/uname.status", "127\n");
    EXPECT_FALSE(GetKernelVersion(text));
    EXPECT_STREQ(text.GetCString(), "UNKNOWN");

    WriteSysrootFile("/sys/devices/platform/ffa30000.gpu/gpuinfo", "Mali-T86x MP4 r1p0 0x0860\n");
    ASSERT_TRUE(GetSoCVariant(text));
    EXPECT_STREQ(text.GetCString(), "W");
    WriteSysrootFile("/sys/bus/i2c/devices/4-0041/fw_version", "6.0.1.3\n");
    WriteSysrootFile("/sys/bus/i2c/devices/4-0041/name", "ili2117\n");
    ASSERT_TRUE(GetTouchPanelFirmwareVersion(text));
    EXPECT_STREQ(text.GetCString(), "6.0.1.3");
    ASSERT_TRUE(GetTouchPanelModel(text));
    EXPECT_STREQ(text.GetCString(), "#UMOH9344MD-T");
    WriteSysrootFile("/sys/devices/platform/ff0d0000.dwmmc/mmc_host/mmc1/mmc1:0001/mmc1:0001:1/device",
                     "0xa9bf\n");
    WriteSysrootFile("/fake/dmesg.out", "[    3.1] brcmfmac: brcmfmac43456-sdio for chip BCM4345/9\n");
    ASSERT_TRUE(GetWiFiModuleName(text));
    EXPECT_STREQ(text.GetCString(), "AP6256");
    // The fixture's destructor does not list these three trees, so the test removes them itself.
    fs::remove_all(qm25ta::SysrootPath("/sys/devices/platform/ff0d0000.dwmmc"));
    fs::remove_all(qm25ta::SysrootPath("/sys/bus/i2c"));
    fs::remove_all(qm25ta::SysrootPath("/sys/devices/platform/ffa30000.gpu"));

    // World-writable files are read as data: control characters never pass.
    EXPECT_FALSE(GetSharedPlatformVersion(text));
    // The escape byte comes back as a question mark, the printable "[2J" after it stays, and the
    // text ends at the first newline.
    WriteSysrootFile("/tmp/platform-version", "2.1.0\x1b[2J\nsecond line");
    ASSERT_TRUE(GetSharedPlatformVersion(text));
    EXPECT_STREQ(text.GetCString(), "2.1.0?[2J");
}

} // namespace
