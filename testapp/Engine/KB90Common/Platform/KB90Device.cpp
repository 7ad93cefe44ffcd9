#include "KB90Common/Platform/KB90Device.h"

#include "KB90Common/Platform/KB90Platform.h"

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

} // namespace KB90
} // namespace QF
