#pragma once

// Board state the kernel shows as files: the radio kill switches.

#include "Engine/KB90Common/Board/BoardDevices.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {
namespace KB90 {

// The folders under "/sys/class/rfkill" named "rfkill...".
bool ListRfkillDevices(StringArrayT& out);
// Writes the value to "<device>/soft": 1 blocks the radio, 0 frees it.
bool SetRfkillSoftState(const String& device, int32_t value);
// Every switch; false when listing or any write failed (all are tried).
bool SetAllRfkillSoftStates(int32_t value);

bool ReadRTC(DateTime& time);
bool SetRTC(const DateTime& time);

enum SDMuxState : int32_t
{
    kSDMuxInternal = 0,
    kSDMuxExternal = 1,
};
bool IsSDMuxAvailable();
bool GetSDMuxState(int32_t& state);
// Gives the card 200 ms to switch hosts, whatever the write's result.
bool SetSDMuxState(int32_t state);

bool IsSupercapVoltageAvailable();
bool ReadSupercapVoltageRaw(int32_t& raw);
constexpr int32_t GetSupercapFullScaleRaw()
{
    return 670;
}

bool GetCPUFrequency(int32_t cpu, double& kHz);
bool GetMemoryClockRate(double& hertz);
bool GetGPUFrequency(double& hertz);

// CPU load over the interval between two updates, from "/proc/stat".
class CPUStatistics
{
public:
    enum
    {
        kUser,
        kNice,
        kSystem,
        kIdle,
        kIOWait,
        kIRQ,
        kSoftIRQ,
        kSystemShare,
        kTotal,
        kUsageValues
    };
    struct Usage
    {
        uint64_t values[kUsageValues] = {};
    };
    void Update();
    // CPU 0-3.
    bool GetCPUUsage(int32_t cpu, Usage& usage) const;
    const Usage& GetTotalUsage() const { return mTotal; }

private:
    struct Sample
    {
        uint64_t counters[7] = {};
    };
    static void Measure(Sample& previous, const uint64_t (&counters)[10], Usage& usage);
    Sample mPreviousTotal;
    Sample mPrevious[4];
    Usage mTotal;
    Usage mUsage[4];
};

enum ThermalZoneMode : int32_t
{
    kThermalZoneEnabled = 0,
    kThermalZoneDisabled = 1,
};
// Zones 1 and 2; degrees Celsius.
bool GetThermalZoneTemperature(int32_t zone, double& degrees);
bool GetThermalZoneMode(int32_t zone, int32_t& mode);
// A disabled zone also stops its cooling device.
bool SetThermalZoneMode(int32_t zone, int32_t mode);
bool SetThermalZonesModeText(const String& text);
bool GetThermalZonesText(String& text);

bool RebindTouchPanelDriver();

enum BatteryProperty : int32_t
{
    kBatteryCapacity = 0,
    kBatteryChargeFull,
    kBatteryChargeFullDesign,
    kBatteryChargeNow,
    kBatteryCurrentNow,
    kBatteryCycleCount,
    kBatteryEnergyFull,
    kBatteryEnergyFullDesign,
    kBatteryEnergyNow,
    kBatteryHealth,
    kBatteryManufacturer,
    kBatteryModelName,
    kBatteryPresent,
    kBatterySerialNumber,
    kBatteryStatus,
    kBatteryTechnology,
    kBatteryTemp,
    kBatteryTimeToEmptyAvg,
    kBatteryTimeToFullAvg,
    kBatteryType,
    kBatteryVoltageMaxDesign,
    kBatteryVoltageMinDesign,
    kBatteryVoltageNow,
};
bool GetBatteryValue(int32_t property, float& value, String& unit);
bool GetBatteryText(int32_t property, String& text);

} // namespace KB90
} // namespace QF
