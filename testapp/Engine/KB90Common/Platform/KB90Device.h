#pragma once

// Which board of the family this is, from the device tree, and its PCB
// revision. Both are read afresh on every call.

#include <cstdint>

namespace QF {
namespace KB90 {

enum DeviceType : uint32_t
{
    QT51 = 0,
    QT52 = 1,
    QT53 = 2,
    QT55 = 3,
    QT56 = 4,
    QN31 = 5,
    QN32 = 6,
    QM21 = 7,
    QM22 = 8,
    QM23 = 9,
    QM24 = 10,
    QV64 = 11,
    QV61 = 12,
    QV62 = 13,
    kNoDeviceMatched = 14,
};

extern const char* const kCompatiblePath;
extern const char* const kPCBRevisionPath;

struct CompatibleString
{
    const char* text;
    DeviceType type;
};
// In the order they are tried; a "qv65" board is a QV64 in every respect.
extern const CompatibleString kCompatibleStrings[15];

// The first compatible entry's leading part, as long as each table string,
// compared case-sensitively in table order; 14 when none is equal or the
// file cannot be read.
DeviceType GetDeviceType();
// "B" 0, "C" 1, "D" 2, "F" 3, "H" 4; anything else, nothing or no file 5.
uint32_t GetPCBRevision();

// "QT51" ... "QV62", "UNKNOWN" for 14; another value asserts and gives
// "UNKNOWN".
const char* GetDeviceTypeName(uint32_t type);
// "B", "C", "D/E/G", "F", "H", else ">H".
const char* GetPCBRevisionName(uint32_t index);

extern const char* const kBacklightPath;
// Raw brightness range of this model and revision.
void GetBacklightRange(uint32_t& minimum, uint32_t& maximum);
bool GetBacklightPercent(uint32_t& percent);
// Raw value of the percentage of the range, at most 255 for every model.
bool SetBacklightPercent(uint32_t percent);

} // namespace KB90
} // namespace QF
