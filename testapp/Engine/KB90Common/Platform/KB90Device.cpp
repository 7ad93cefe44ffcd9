#include "Engine/KB90Common/Platform/KB90Device.h"

#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <cstring>

namespace QF {
namespace KB90 {

const char* const kCompatiblePath = "/sys/firmware/devicetree/base/compatible";
const char* const kPCBRevisionPath = "/sys/firmware/devicetree/base/kestrel,kb90-pcb-rev";

const CompatibleString kCompatibleStrings[15] = {
    {"kestrel,qt51", QT51}, {"kestrel,qt52", QT52}, {"kestrel,qt53", QT53}, {"kestrel,qt55", QT55},
    {"kestrel,qt56", QT56}, {"kestrel,qn31", QN31}, {"kestrel,qn32", QN32}, {"kestrel,qm21", QM21},
    {"kestrel,qm22", QM22}, {"kestrel,qm23", QM23}, {"kestrel,qm24", QM24}, {"kestrel,qv61", QV61},
    {"kestrel,qv62", QV62}, {"kestrel,qv64", QV64}, {"kestrel,qv65", QV64},
};

DeviceType GetDeviceType()
{
    String value;
    if (!ReadFileValue(String(kCompatiblePath), value))
        return kNoDeviceMatched;
    for (const CompatibleString& entry : kCompatibleStrings) {
        // A shorter value is compared whole, so it never equals the longer string.
        const size_t length = std::strlen(entry.text);
        if (std::strncmp(value.GetCString(), entry.text, length) == 0)
            return entry.type;
    }
    return kNoDeviceMatched;
}

uint32_t GetPCBRevision()
{
    String value;
    if (!ReadFileValue(String(kPCBRevisionPath), value))
        return 5;
    static const char* const kRevisions[] = {"B", "C", "D", "F", "H"};
    for (uint32_t i = 0; i < 5; ++i)
        if (std::strcmp(value.GetCString(), kRevisions[i]) == 0)
            return i;
    return 5;
}

const char* GetDeviceTypeName(uint32_t type)
{
    static const char* const kNames[] = {"QT51", "QT52", "QT53", "QT55", "QT56", "QN31", "QN32",   "QM21",
                                         "QM22", "QM23", "QM24", "QV64", "QV61", "QV62", "UNKNOWN"};
    if (type <= kNoDeviceMatched)
        return kNames[type];
    AssertionFailure("Engine/KB90Common/Platform/KB90Device", 70);
    return "UNKNOWN";
}

const char* GetPCBRevisionName(uint32_t index)
{
    static const char* const kNames[] = {"B", "C", "D/E/G", "F", "H"};
    return index < 5 ? kNames[index] : ">H";
}

const char* const kBacklightPath = "/sys/devices/platform/mipi-backlight/backlight/mipi-backlight/brightness";

void GetBacklightRange(uint32_t& minimum, uint32_t& maximum)
{
    minimum = 0;
    switch (GetDeviceType()) {
    case QT52:
    case QT55:
    case QT56:
    case QN32:
    case QM21:
    case QM22:
    case QV64:
    case QV61:
    case QV62:
        maximum = GetPCBRevision() <= 1 ? 120 : 227;
        break;
    case QT53:
        maximum = 95;
        break;
    default:
        maximum = 255;
        break;
    }
}

bool GetBacklightPercent(uint32_t& percent)
{
    String value;
    if (!ReadFileValue(String(kBacklightPath), value))
        return false;
    uint32_t minimum, maximum;
    GetBacklightRange(minimum, maximum);
    const float raw = static_cast<float>(static_cast<uint32_t>(std::atoi(value.GetCString())));
    percent = static_cast<uint32_t>(std::floor(raw * 100.0f / static_cast<float>(maximum - minimum) + 0.5f));
    return true;
}

bool SetBacklightPercent(uint32_t percent)
{
    uint32_t minimum, maximum;
    GetBacklightRange(minimum, maximum);
    float raw =
        std::floor(static_cast<float>(maximum - minimum) * (static_cast<float>(percent) / 100.0f) + 0.5f);
    if (raw > 255.0f)
        raw = 255.0f;
    return WriteFileValue(String(kBacklightPath), String(std::to_string(static_cast<uint32_t>(raw)).c_str()));
}

} // namespace KB90
} // namespace QF
