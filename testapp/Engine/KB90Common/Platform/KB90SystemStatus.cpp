#include "Engine/KB90Common/Platform/KB90SystemStatus.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "core/sysroot/SysRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

#include <string>

namespace QF {
namespace KB90 {

bool ListRfkillDevices(StringArrayT& out)
{
    return ListDirectory(String("/sys/class/rfkill"), false, true, String("rfkill"), out);
}

bool SetRfkillSoftState(const String& device, int32_t value)
{
    return WriteFileValue(String((std::string(device.GetCString()) + "/soft").c_str()),
                          String(std::to_string(value).c_str()));
}

bool SetAllRfkillSoftStates(int32_t value)
{
    StringArrayT devices;
    if (!ListRfkillDevices(devices))
        return false;
    bool all = true;
    for (int32_t i = 0; i < devices.GetCount(); ++i)
        all = SetRfkillSoftState(devices[i], value) && all;
    return all;
}

bool ReadRTC(DateTime& time)
{
    IBoardDevices& devices = GetBoardDevices();
    const int fd = devices.Open("/dev/rtc", O_RDONLY);
    if (fd < 0)
        return false;
    DateTime value;
    const bool ok = devices.ReadClock(fd, value) == 0;
    devices.Close(fd);
    if (!ok)
        return false;
    value.month += 1;
    value.year += 1900;
    time = value;
    return true;
}

bool SetRTC(const DateTime& time)
{
    IBoardDevices& devices = GetBoardDevices();
    const int fd = devices.Open("/dev/rtc", O_RDWR);
    if (fd < 0)
        return false;
    DateTime value = time;
    value.month -= 1;
    value.year -= 1900;
    const bool ok = devices.SetClock(fd, value) == 0;
    devices.Close(fd);
    return ok;
}

namespace {

const char* const kSDMuxPath = "/sys/bus/platform/devices/sd-mux/state";
const char* const kSupercapPath = "/sys/bus/iio/devices/iio:device0/in_voltage0_raw";

bool ReadNumber(const std::string& path, double& value)
{
    String text;
    if (!ReadFileValue(String(path.c_str()), text))
        return false;
    value = std::atof(text.GetCString());
    return true;
}

std::string ThermalModePath(int32_t zone)
{
    return "/sys/class/thermal/thermal_zone" + std::to_string(zone) + "/mode";
}

bool IsKnownZone(int32_t zone)
{
    if (zone == 1 || zone == 2)
        return true;
    std::fprintf(stderr, "Unknown zone: %d", zone);
    return false;
}

} // namespace

bool IsSDMuxAvailable()
{
    return IsFileAccessible(String(kSDMuxPath));
}

bool GetSDMuxState(int32_t& state)
{
    String value;
    if (!ReadFileValue(String(kSDMuxPath), value))
        return false;
    if (std::strcmp(value.GetCString(), "internal") == 0)
        state = kSDMuxInternal;
    else if (std::strcmp(value.GetCString(), "external") == 0)
        state = kSDMuxExternal;
    else
        return false;
    return true;
}

bool SetSDMuxState(int32_t state)
{
    if (state != kSDMuxInternal && state != kSDMuxExternal)
        return false;
    const bool written =
        WriteFileValue(String(kSDMuxPath), String(state == kSDMuxInternal ? "internal" : "external"));
    BoardSleep(200);
    return written;
}

bool IsSupercapVoltageAvailable()
{
    return IsFileAccessible(String(kSupercapPath));
}

bool ReadSupercapVoltageRaw(int32_t& raw)
{
    String value;
    if (!ReadFileValue(String(kSupercapPath), value)) {
        raw = 0;
        return false;
    }
    raw = std::atoi(value.GetCString());
    return true;
}

bool GetCPUFrequency(int32_t cpu, double& kHz)
{
    char path[128];
    std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/cpufreq/scaling_cur_freq", cpu);
    return ReadNumber(path, kHz);
}

bool GetMemoryClockRate(double& hertz)
{
    return ReadNumber("/sys/kernel/debug/clk/ddrphy/clk_rate", hertz);
}

bool GetGPUFrequency(double& hertz)
{
    return ReadNumber("/sys/class/devfreq/ffa30000.gpu/cur_freq", hertz);
}

void CPUStatistics::Measure(Sample& previous, const uint64_t (&counters)[10], Usage& usage)
{
    uint64_t total = 0;
    for (int i = 0; i < 7; ++i) {
        usage.values[i] = counters[i] - previous.counters[i];
        total += usage.values[i];
        previous.counters[i] = counters[i];
    }
    usage.values[kSystemShare] = usage.values[kSystem] + usage.values[kIRQ] + usage.values[kSoftIRQ];
    usage.values[kTotal] = total;
}

void CPUStatistics::Update()
{
    // One read into a fixed buffer: the status panel calls this every
    // second, so it stays cheap.
    const int fd = qm25::sysroot::openInside("/proc/stat", O_RDONLY);
    if (fd < 0)
        return;
    char text[8192];
    ssize_t length;
    do
        length = ::read(fd, text, sizeof text - 1);
    while (length < 0 && errno == EINTR);
    ::close(fd);
    if (length <= 0)
        return;
    text[length] = '\0';
    const char* line = text;
    for (int index = 0; index < 5 && *line; ++index) {
        const char* end = std::strchr(line, '\n');
        uint64_t counters[10] = {};
        if (index == 0) {
            const char* blank = std::strchr(line, ' ');
            if (blank && (!end || blank < end) && blank - line <= 5) {
                char* cursor = const_cast<char*>(blank);
                for (uint64_t& counter : counters)
                    counter = std::strtoull(cursor, &cursor, 10);
                Measure(mPreviousTotal, counters, mTotal);
            }
        } else if (std::strncmp(line, "cpu", 3) == 0) {
            char* cursor = const_cast<char*>(line + 3);
            const long cpu = std::strtol(cursor, &cursor, 10);
            for (uint64_t& counter : counters)
                counter = std::strtoull(cursor, &cursor, 10);
            if (cpu < 0 || cpu > 3)
                gDebugTracer.TraceLine(1, "Unexpected CPU index: %ld", cpu);
            else
                Measure(mPrevious[cpu], counters, mUsage[cpu]);
        }
        if (!end)
            break;
        line = end + 1;
    }
}

bool CPUStatistics::GetCPUUsage(int32_t cpu, Usage& usage) const
{
    if (cpu < 0 || cpu > 3)
        return false;
    usage = mUsage[cpu];
    return true;
}

bool GetThermalZoneTemperature(int32_t zone, double& degrees)
{
    double milli;
    if (!ReadNumber("/sys/class/thermal/thermal_zone" + std::to_string(zone) + "/temp", milli))
        return false;
    degrees = milli / 1000.0;
    return true;
}

bool GetThermalZoneMode(int32_t zone, int32_t& mode)
{
    if (!IsKnownZone(zone))
        return false;
    String value;
    if (!ReadFileValue(String(ThermalModePath(zone).c_str()), value))
        return false;
    if (std::strcmp(value.GetCString(), "enabled") == 0)
        mode = kThermalZoneEnabled;
    else if (std::strcmp(value.GetCString(), "disabled") == 0)
        mode = kThermalZoneDisabled;
    else
        return false;
    return true;
}

namespace {

bool WriteZoneMode(int32_t zone, const std::string& text)
{
    if (!IsKnownZone(zone))
        return false;
    const std::string path = ThermalModePath(zone);
    std::fprintf(stderr, "Writing \"%s\" to %s\n", text.c_str(), path.c_str());
    if (!WriteFileValue(String(path.c_str()), String(text.c_str())))
        return false;
    if (text != "disabled")
        return true;
    const std::string cooling =
        "/sys/class/thermal/cooling_device" + std::to_string(zone == 1 ? 0 : 1) + "/cur_state";
    std::fprintf(stderr, "Writing \"0\" to %s\n", cooling.c_str());
    return WriteFileValue(String(cooling.c_str()), String("0"));
}

} // namespace

bool SetThermalZoneMode(int32_t zone, int32_t mode)
{
    if (!IsKnownZone(zone))
        return false;
    if (mode != kThermalZoneEnabled && mode != kThermalZoneDisabled)
        return false;
    return WriteZoneMode(zone, mode == kThermalZoneEnabled ? "enabled" : "disabled");
}

bool SetThermalZonesModeText(const String& text)
{
    const bool first = WriteZoneMode(1, text.GetCString());
    const bool second = WriteZoneMode(2, text.GetCString());
    return first && second;
}

bool GetThermalZonesText(String& text)
{
    String first, second;
    const bool a = ReadFileValue(String(ThermalModePath(1).c_str()), first);
    const bool b = ReadFileValue(String(ThermalModePath(2).c_str()), second);
    text = String::FormatString("zone1: %s\nzone2: %s", a ? first.GetCString() : "",
                                b ? second.GetCString() : "");
    return a && b;
}

bool RebindTouchPanelDriver()
{
    const char* const device = "4-0041";
    const char* const unbind = "/sys/bus/i2c/drivers/ili2116_i2c/unbind";
    const char* const bind = "/sys/bus/i2c/drivers/ili2116_i2c/bind";
    if (!WriteFileValue(String(unbind), String(device))) {
        std::fprintf(stderr, "Failed to unbind driver: %s, %s", unbind, device);
        return false;
    }
    if (!WriteFileValue(String(bind), String(device))) {
        std::fprintf(stderr, "Failed to bind driver: %s, %s", bind, device);
        return false;
    }
    return true;
}

namespace {

const char* const kBatteryFiles[] = {"capacity",
                                     "charge_full",
                                     "charge_full_design",
                                     "charge_now",
                                     "current_now",
                                     "cycle_count",
                                     "energy_full",
                                     "energy_full_design",
                                     "energy_now",
                                     "health",
                                     "manufacturer",
                                     "model_name",
                                     "present",
                                     "serial_number",
                                     "status",
                                     "technology",
                                     "temp",
                                     "time_to_empty_avg",
                                     "time_to_full_avg",
                                     "type",
                                     "voltage_max_design",
                                     "voltage_min_design",
                                     "voltage_now"};

bool ReadBatteryFile(int32_t property, String& text)
{
    if (property < 0 || property > kBatteryVoltageNow)
        return false;
    return ReadFileValue(
        String((std::string("/sys/class/power_supply/sbs-3-000b/") + kBatteryFiles[property]).c_str()), text);
}

} // namespace

bool GetBatteryValue(int32_t property, float& value, String& unit)
{
    String text;
    if (!ReadBatteryFile(property, text))
        return false;
    const float raw = static_cast<float>(std::atof(text.GetCString()));
    switch (property) {
    case kBatteryCapacity:
        value = raw;
        unit = String("%");
        return true;
    case kBatteryChargeFull:
    case kBatteryChargeFullDesign:
    case kBatteryChargeNow:
        value = raw / 1000000.0f;
        unit = String("Ah");
        return true;
    case kBatteryCurrentNow:
        value = raw / 1000000.0f;
        unit = String("A");
        return true;
    case kBatteryCycleCount:
        value = raw;
        unit = String();
        return true;
    case kBatteryEnergyFull:
    case kBatteryEnergyFullDesign:
    case kBatteryEnergyNow:
        value = raw / 1000000.0f;
        unit = String("Wh");
        return true;
    case kBatteryTemp:
        value = raw / 10.0f;
        unit = String("C");
        return true;
    case kBatteryVoltageMaxDesign:
    case kBatteryVoltageMinDesign:
    case kBatteryVoltageNow:
        value = raw / 1000000.0f;
        unit = String("V");
        return true;
    default:
        return false;
    }
}

bool GetBatteryText(int32_t property, String& text)
{
    if (!ReadBatteryFile(property, text))
        return false;
    switch (property) {
    case kBatteryHealth:
    case kBatteryManufacturer:
    case kBatteryModelName:
    case kBatterySerialNumber:
    case kBatteryStatus:
    case kBatteryTechnology:
    case kBatteryType:
        return true;
    case kBatteryPresent:
        text = String(std::strcmp(text.GetCString(), "1") == 0 ? "Yes" : "No");
        return true;
    case kBatteryTimeToEmptyAvg:
    case kBatteryTimeToFullAvg: {
        const unsigned seconds = static_cast<unsigned>(std::strtoul(text.GetCString(), nullptr, 10));
        text = String::FormatString("%u:%u", seconds / 3600, (seconds % 3600) / 60);
        return true;
    }
    default:
        return false;
    }
}

} // namespace KB90
} // namespace QF
