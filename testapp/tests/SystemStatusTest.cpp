// Board state shown as kernel files, over the test sysroot.

#include "Engine/KB90Common/Board/BoardDevices.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"
#include "tests/support/FakeBoard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace QF;
using namespace QF::KB90;
using qm25ta::ReadSysrootFile;
using qm25ta::WriteSysrootFile;

std::vector<uint32_t> gSleeps;
void RecordSleep(uint32_t ms)
{
    gSleeps.push_back(ms);
}

struct SystemStatus : testing::Test
{
    SystemStatus()
    {
        gSleeps.clear();
        SetBoardSleepFunction(RecordSleep);
    }
    ~SystemStatus() override
    {
        SetBoardSleepFunction(nullptr);
        for (const char* folder :
             {"/sys/class/power_supply", "/sys/class/thermal", "/sys/bus/platform", "/proc/stat", "/dev/rtc"})
            fs::remove_all(qm25ta::SysrootPath(folder));
    }
};

TEST_F(SystemStatus, BatteryValuesAndTexts)
{
    const std::string battery = "/sys/class/power_supply/sbs-3-000b/";
    WriteSysrootFile(battery + "time_to_empty_avg", "3725\n");
    WriteSysrootFile(battery + "present", "0\n");
    WriteSysrootFile(battery + "status", "Charging\n");
    WriteSysrootFile(battery + "voltage_now", "12600000\n");
    WriteSysrootFile(battery + "temp", "296\n");
    WriteSysrootFile(battery + "capacity", "junk\n");
    struct Text
    {
        int32_t property;
        bool ok;
        const char* text;
    } texts[] = {{kBatteryTimeToEmptyAvg, true, "1:2"},
                 {kBatteryPresent, true, "No"},
                 {kBatteryStatus, true, "Charging"},
                 {kBatteryTimeToFullAvg, false, ""},
                 {kBatteryVoltageNow, false, "12600000"}};
    for (const Text& t : texts) {
        SCOPED_TRACE(t.property);
        String text;
        EXPECT_EQ(GetBatteryText(t.property, text), t.ok);
        EXPECT_STREQ(text.GetCString(), t.text);
    }
    float value = 0;
    String unit;
    ASSERT_TRUE(GetBatteryValue(kBatteryVoltageNow, value, unit));
    EXPECT_FLOAT_EQ(value, 12.6f);
    EXPECT_STREQ(unit.GetCString(), "V");
    ASSERT_TRUE(GetBatteryValue(kBatteryTemp, value, unit));
    EXPECT_FLOAT_EQ(value, 29.6f);
    ASSERT_TRUE(GetBatteryValue(kBatteryCapacity, value, unit)) << "garbled text reads as 0";
    EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(GetBatteryValue(kBatteryStatus, value, unit));
    EXPECT_FALSE(GetBatteryValue(23, value, unit));
}

TEST_F(SystemStatus, ThermalZones)
{
    WriteSysrootFile("/sys/class/thermal/thermal_zone1/temp", "45500\n");
    WriteSysrootFile("/sys/class/thermal/thermal_zone1/mode", "enabled\n");
    WriteSysrootFile("/sys/class/thermal/thermal_zone2/mode", "weird\n");
    WriteSysrootFile("/sys/class/thermal/cooling_device0/cur_state", "3\n");
    double degrees = 0;
    ASSERT_TRUE(GetThermalZoneTemperature(1, degrees));
    EXPECT_DOUBLE_EQ(degrees, 45.5);
    int32_t mode = 7;
    EXPECT_TRUE(GetThermalZoneMode(1, mode));
    EXPECT_EQ(mode, 0);
    mode = 7;
    EXPECT_FALSE(GetThermalZoneMode(2, mode));
    EXPECT_EQ(mode, 7);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(SetThermalZoneMode(1, kThermalZoneDisabled));
    EXPECT_FALSE(SetThermalZoneMode(3, kThermalZoneEnabled));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadSysrootFile("/sys/class/thermal/thermal_zone1/mode"), "disabled");
    EXPECT_EQ(ReadSysrootFile("/sys/class/thermal/cooling_device0/cur_state"), "0");
    EXPECT_NE(printed.find("Writing \"disabled\" to /sys/class/thermal/thermal_zone1/mode\nWriting \"0\" to "
                           "/sys/class/thermal/cooling_device0/cur_state\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Unknown zone: 3"), std::string::npos);
    EXPECT_FALSE(fs::exists(qm25ta::SysrootPath("/sys/class/thermal/thermal_zone3")));
    String text;
    EXPECT_TRUE(GetThermalZonesText(text));
    EXPECT_STREQ(text.GetCString(), "zone1: disabled\nzone2: weird");
}

TEST_F(SystemStatus, SDMuxWaitsOnlyForARealSwitch)
{
    WriteSysrootFile("/sys/bus/platform/devices/sd-mux/state", "internal\n");
    EXPECT_TRUE(IsSDMuxAvailable());
    EXPECT_FALSE(SetSDMuxState(2));
    EXPECT_TRUE(gSleeps.empty()) << "refused at once";
    ASSERT_TRUE(SetSDMuxState(kSDMuxExternal));
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{200});
    int32_t state = 9;
    ASSERT_TRUE(GetSDMuxState(state));
    EXPECT_EQ(state, 1);
    WriteSysrootFile("/sys/bus/platform/devices/sd-mux/state", "\n");
    EXPECT_FALSE(GetSDMuxState(state));
    EXPECT_EQ(state, 1);
}

TEST_F(SystemStatus, ClocksSupercapAndTouchDriver)
{
    WriteSysrootFile("/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq", "1416000\n");
    WriteSysrootFile("/sys/class/devfreq/ffa30000.gpu/cur_freq", "junk\n");
    double value = -1;
    ASSERT_TRUE(GetCPUFrequency(2, value));
    EXPECT_DOUBLE_EQ(value, 1416000.0);
    ASSERT_TRUE(GetGPUFrequency(value));
    EXPECT_DOUBLE_EQ(value, 0.0) << "garbled text reads as 0";
    EXPECT_FALSE(GetMemoryClockRate(value));

    int32_t raw = 9;
    EXPECT_FALSE(IsSupercapVoltageAvailable());
    EXPECT_FALSE(ReadSupercapVoltageRaw(raw));
    EXPECT_EQ(raw, 0);
    WriteSysrootFile("/sys/bus/iio/devices/iio:device0/in_voltage0_raw", "469\n");
    EXPECT_TRUE(IsSupercapVoltageAvailable());
    ASSERT_TRUE(ReadSupercapVoltageRaw(raw));
    EXPECT_EQ(raw, 469);
    fs::remove_all(qm25ta::SysrootPath("/sys/bus/iio"));

    // Without the driver's folder both writes fail: the unbind is the last.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RebindTouchPanelDriver());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to unbind driver: /sys/bus/i2c/drivers/ili2116_i2c/unbind, 4-0041");
    WriteSysrootFile("/sys/bus/i2c/drivers/ili2116_i2c/unbind", "");
    WriteSysrootFile("/sys/bus/i2c/drivers/ili2116_i2c/bind", "");
    EXPECT_TRUE(RebindTouchPanelDriver());
    EXPECT_EQ(ReadSysrootFile("/sys/bus/i2c/drivers/ili2116_i2c/bind"), "4-0041");
    fs::remove_all(qm25ta::SysrootPath("/sys/bus/i2c"));
    fs::remove_all(qm25ta::SysrootPath("/sys/devices/system"));
    fs::remove_all(qm25ta::SysrootPath("/sys/class/devfreq"));
}

TEST_F(SystemStatus, CPUUsageOverAnInterval)
{
    WriteSysrootFile("/proc/stat", "cpu  10 0 5 100 0 0 0 0 0 0\n"
                                   "cpu0 1 0 1 10 0 0 0 0 0 0\ncpu1 1 0 1 10 0 0 0 0 0 0\n"
                                   "cpu2 1 0 1 10 0 0 0 0 0 0\ncpu9 1 0 1 10 0 0 0 0 0 0\n");
    CPUStatistics statistics;
    testing::internal::CaptureStderr();
    statistics.Update();
    WriteSysrootFile("/proc/stat", "cpu  20 0 10 300 0 1 1 0 0 0\n"
                                   "cpu0 2 0 3 110 0 1 1 0 0 0\ncpu1 1 0 1 10 0 0 0 0 0 0\n"
                                   "cpu2 1 0 1 10 0 0 0 0 0 0\ncpu9 1 0 1 10 0 0 0 0 0 0\n");
    statistics.Update();
    const std::string traced = testing::internal::GetCapturedStderr();
    CPUStatistics::Usage usage;
    ASSERT_TRUE(statistics.GetCPUUsage(0, usage));
    EXPECT_EQ(usage.values[CPUStatistics::kIdle], 100u);
    EXPECT_EQ(usage.values[CPUStatistics::kSystemShare], 4u);
    EXPECT_EQ(usage.values[CPUStatistics::kTotal], 105u);
    EXPECT_EQ(statistics.GetTotalUsage().values[CPUStatistics::kTotal], 217u);
    EXPECT_FALSE(statistics.GetCPUUsage(4, usage));
    EXPECT_NE(traced.find("Unexpected CPU index: 9"), std::string::npos);
}

TEST_F(SystemStatus, ClockReadsAndSets)
{
    DateTime time;
    EXPECT_FALSE(ReadRTC(time)) << "no clock";
    WriteSysrootFile("/dev/rtc", "2026-12-20 01:02:03\n");
    ASSERT_TRUE(ReadRTC(time));
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.month, 12);
    EXPECT_EQ(time.second, 3);
    time.year = 2027;
    time.month = 1;
    ASSERT_TRUE(SetRTC(time));
    EXPECT_EQ(ReadSysrootFile("/dev/rtc"), "2027-01-20 01:02:03\n");
    // No calendar time: read as no clock, never as a day or month the views
    // would name out of range.
    for (const char* text : {"garbage", "2026-13-20 01:02:03", "2026-00-20 01:02:03", "2026-12-00 01:02:03",
                             "2026-12-32 01:02:03", "2026-12-20 24:02:03", "2026-12-20 01:60:03",
                             "2026-12-20 01:02:61", "-2147483648-12-20 01:02:03", "10000-12-20 01:02:03"}) {
        WriteSysrootFile("/dev/rtc", text);
        EXPECT_FALSE(ReadRTC(time)) << text;
    }
}

} // namespace
