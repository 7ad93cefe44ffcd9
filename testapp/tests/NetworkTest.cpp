// Network attributes and routes from the test sysroot; MAC address and
// serial number through the fake boot-environment and network tools.

#include "tests/support/FakeBoard.h"
#include "Engine/KB90Common/Platform/KB90Network.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using namespace QF::KB90;
using qm25ta::FakeToolCalls;
using qm25ta::WriteSysrootFile;

std::vector<int> Bytes(const Array<unsigned char>& bytes)
{
    std::vector<int> out;
    for (int32_t i = 0; i < bytes.GetCount(); ++i)
        out.push_back(bytes[i]);
    return out;
}

Array<unsigned char> Mac(std::vector<unsigned char> bytes)
{
    Array<unsigned char> out;
    for (unsigned char b : bytes)
        out.Add(b);
    return out;
}

const char* const kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(Network, DefaultGatewayFromTheRouteTable)
{
    struct Case
    {
        const char* name;
        std::string table;
        bool ok;
        const char* gateway;
    } cases[] = {
        {"default route on line 3",
         std::string(kRouteHeader) + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
             "wlan0\t0010A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n" +
             "eth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n",
         true, "192.168.1.1"},
        {"no default route", std::string(kRouteHeader) + "eth0\t0000A8C0\t00000000\t0001\n", false, "-"},
        {"non-hex gateway", std::string(kRouteHeader) + "eth0\t00000000\tzz01A8C0\t0003\n", false, "-"},
        {"short line", std::string(kRouteHeader) + "eth0\t00000000\n", false, "-"},
        {"header only", kRouteHeader, false, "-"},
        {"empty", "", false, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSysrootFile("/proc/net/route", c.table);
        unsigned int address = 0;
        ASSERT_EQ(GetDefaultGateway(address), c.ok);
        if (c.ok) {
            EXPECT_STREQ(FormatIPv4Address(address).GetCString(), c.gateway);
        }
    }
    fs::remove(qm25ta::SysrootPath("/proc/net/route"));
    unsigned int address = 7;
    EXPECT_FALSE(GetDefaultGateway(address));
    EXPECT_EQ(address, 7u);
}

TEST(Network, InterfaceAttributes)
{
    WriteSysrootFile("/sys/class/net/eth0/operstate", "up\n");
    WriteSysrootFile("/sys/class/net/eth0/duplex", "full\n");
    WriteSysrootFile("/sys/class/net/eth0/speed", "1000\n");
    WriteSysrootFile("/sys/class/net/eth0/address", "00:1a:2b:3c:4d:5e\n");
    WriteSysrootFile("/sys/class/net/wlan0/operstate", "dormant\n");
    WriteSysrootFile("/sys/class/net/wlan0/speed", "fast\n");
    int32_t state = 9, duplex = 9, speed = 9;
    EXPECT_TRUE(GetLinkState(GetNetworkInterfaceName(0), state));
    EXPECT_EQ(state, 0);
    EXPECT_TRUE(GetDuplex(String("eth0"), duplex));
    EXPECT_EQ(duplex, 1);
    EXPECT_TRUE(GetLinkSpeed(String("eth0"), speed));
    EXPECT_EQ(speed, 1000);
    state = 9;
    EXPECT_FALSE(GetLinkState(String("wlan0"), state)) << "an unknown state";
    EXPECT_EQ(state, 9);
    EXPECT_TRUE(GetLinkSpeed(String("wlan0"), speed));
    EXPECT_EQ(speed, 0) << "non-numeric text reads as 0";
    EXPECT_FALSE(GetDuplex(String("wlan0"), duplex)) << "no such file";
    EXPECT_FALSE(GetLinkState(String("../../../proc"), state)) << "not an interface name";
    Array<unsigned char> mac;
    EXPECT_TRUE(GetCurrentMACAddress(String("eth0"), mac));
    EXPECT_STREQ(BytesToHexString(mac).GetCString(), "00:1A:2B:3C:4D:5E");
    EXPECT_STREQ(GetLinkStateName(5), "<unknown>");
    EXPECT_STREQ(GetNetworkInterfaceName(2).GetCString(), "");
    fs::remove_all(qm25ta::SysrootPath("/sys/class/net"));
}

TEST(Network, ParsingMACAddresses)
{
    Array<unsigned char> bytes;
    EXPECT_FALSE(ParseMACAddress(String("00:11:22"), bytes));
    EXPECT_EQ(Bytes(bytes), (std::vector<int>{0, 0x11, 0x22, 0, 0, 0}));
    EXPECT_FALSE(ParseMACAddress(String(""), bytes));
    EXPECT_EQ(bytes.GetCount(), 6);
    EXPECT_TRUE(ParseMACAddress(String("0A:0b:FF:10:20:30"), bytes));
    EXPECT_EQ(Bytes(bytes), (std::vector<int>{0x0a, 0x0b, 0xff, 0x10, 0x20, 0x30}));
    EXPECT_TRUE(IsAllZero(Mac({0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(IsAllZero(Array<unsigned char>()));
    EXPECT_FALSE(IsSameAddress(Mac({1, 2}), Mac({1, 2, 3})));
    EXPECT_STREQ(BytesToHexString(Array<unsigned char>()).GetCString(), "");
}

struct BootEnvironment : testing::Test
{
    BootEnvironment() { qm25ta::ResetFakeTools(); }
    ~BootEnvironment() override { qm25ta::ResetFakeTools(); }
};

TEST_F(BootEnvironment, PermanentMACRoundTrip)
{
    Array<unsigned char> read;
    EXPECT_FALSE(GetPermanentEthernetMAC(read)) << "unset";
    ASSERT_TRUE(SetPermanentEthernetMAC(Mac({0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e})));
    ASSERT_TRUE(GetEthernetMAC(String("wlan0"), kPermanentMACAddress, read));
    EXPECT_EQ(Bytes(read), (std::vector<int>{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}));
    EXPECT_EQ(FakeToolCalls(),
              (std::vector<std::string>{"fw_printenv ethaddr", "fw_setenv ethaddr 00:1A:2B:3C:4D:5E",
                                        "fw_printenv ethaddr"}));
    // Output without "ethaddr=".
    WriteSysrootFile("/fake/fw_printenv.out", "garbage\n");
    EXPECT_FALSE(GetPermanentEthernetMAC(read));
    EXPECT_FALSE(GetEthernetMAC(String("eth0"), 2, read));
}

TEST_F(BootEnvironment, CurrentMACTakesTheInterfaceDownAndUp)
{
    ASSERT_TRUE(SetEthernetMAC(String("wlan0"), kCurrentMACAddress, Mac({1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(FakeToolCalls(),
              (std::vector<std::string>{"ifconfig eth0 down", "ifconfig eth0 hw ether 01:02:03:04:05:06",
                                        "ifconfig eth0 up"}));
    // A failing tool is a failure, and the interface still comes back up.
    qm25ta::ResetFakeTools();
    WriteSysrootFile("/fake/ifconfig.status", "1\n");
    EXPECT_FALSE(SetCurrentEthernetMAC(Mac({1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(FakeToolCalls(), (std::vector<std::string>{"ifconfig eth0 down", "ifconfig eth0 up"}));
}

TEST_F(BootEnvironment, SerialNumbersAreStoredUnchanged)
{
    String serial("kept");
    EXPECT_FALSE(GetSerialNumber(serial)) << "unset: the tool fails";
    EXPECT_STREQ(serial.GetCString(), "");

    const char* const texts[] = {
        "KB90A1234567890", "it's",      "say \"hi\"",  "two  words", "$(reboot)", "`poweroff`",
        "a;poweroff",      "x && halt", "caf\xc3\xa9", "*",          ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        qm25ta::ResetFakeTools();
        ASSERT_TRUE(SetSerialNumber(String(text)));
        ASSERT_TRUE(GetSerialNumber(serial));
        EXPECT_EQ(std::string(serial.GetCString()), text);
        EXPECT_EQ(qm25ta::ReadSysrootFile("/fake/fw_env"), std::string("serial#=") + text + "\n");
        const std::vector<std::string> calls = FakeToolCalls();
        ASSERT_EQ(calls.size(), 2u) << "no second command ran";
        EXPECT_EQ(calls[0].rfind("fw_setenv serial# ", 0), 0u);
    }

    // A leading '-' would be an option of the tool: refused, nothing run.
    qm25ta::ResetFakeTools();
    EXPECT_FALSE(SetSerialNumber(String("-f")));
    EXPECT_TRUE(FakeToolCalls().empty());
    // A failing tool is a failure.
    WriteSysrootFile("/fake/fw_setenv.status", "127\n");
    EXPECT_FALSE(SetSerialNumber(String("KB90")));
}

} // namespace
