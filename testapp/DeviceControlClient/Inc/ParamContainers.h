#pragma once

// Parameter addresses, ranges and values, and the list forms in which they
// cross to the device-control library. The library reads and writes the same
// lists, so their element layout is fixed: ranges [first, count],
// descriptors [id, key], values [value, id, key], ids and counts as 32-bit
// integers.

#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Storage/Variant.h"

#include <cstdint>

namespace QF {

// List results: 0 success, 1 nothing to do, -4 index out of range or missing
// input, -7 malformed element.
constexpr int32_t kParamListOutOfRange = -4;
constexpr int32_t kParamListMalformed = -7;

struct ParamRange
{
    int32_t first = 0;
    int32_t count = 0;

    void ToVariant(Variant& element) const;
};

struct ParamDescriptor
{
    int32_t ParamID = -1;
    Variant Key;

    ParamDescriptor() = default;
    explicit ParamDescriptor(int32_t id) : ParamID(id) {}
    ParamDescriptor(int32_t id, const Variant& key) : ParamID(id), Key(key) {}

    void ToVariant(Variant& element) const;
    // Unsigned ids first, so system parameters (negative) sort last; then
    // the key's own order.
    bool operator<(const ParamDescriptor& other) const;
    // Lookups: same id and equal keys.
    bool Matches(int32_t id, const Variant& key) const;
};

struct ParamValue
{
    int32_t ParamID = -1;
    Variant Key;
    Variant Value;
};

// A 16-byte device-search filter; the system always passes an empty filter.
struct GUID
{
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};
};

// The record the library fills for one device; only the flag byte at
// kRemoteFlagOffset is read.
struct DeviceInfo
{
    static constexpr uint32_t kSize = 260;
    static constexpr uint32_t kRemoteFlagOffset = 252;
    uint8_t bytes[kSize] = {};
};
static_assert(sizeof(GUID) == 16, "the library reads 16-byte filters");
static_assert(sizeof(DeviceInfo) == 260, "the library writes 260 bytes");

// Reads an identifier or count element: any integer type, nothing else (a
// text or float id is a malformed element, never a guess).
bool ReadParamInteger(const Variant& element, int32_t& out);

class ParamRanges : public Variant
{
public:
    // 0, or -4 for no records.
    int32_t Set(const ParamRange* ranges, uint32_t count);
    int32_t GetRange(uint32_t index, ParamRange& range) const;
};

class ParamDescriptors : public Variant
{
public:
    static int32_t FromRanges(ParamDescriptors& descriptors, const ParamRanges& ranges);
    int32_t Set(const ParamDescriptor* records, uint32_t count);
    // 0, -4 past the end, -7 for a malformed element.
    int32_t GetDescriptor(uint32_t index, ParamDescriptor& descriptor) const;
};

class ParamValues : public Variant
{
public:
    int32_t GetValue(uint32_t index, Variant& value, ParamDescriptor& descriptor) const;
    // 0 found, 1 absent, negative for a malformed element on the way.
    int32_t FindValue(const ParamDescriptor& descriptor, Variant& value) const;
    // Insert or update, keeping descriptor order: 0 changed, 1 equal value
    // already there, negative for a malformed list (left unchanged).
    int32_t SetValue(const ParamDescriptor& descriptor, const Variant& value);
    int32_t Assign(const ParamValue* records, uint32_t count);
    using Variant::Assign;
};

// A descriptor's text form: its id in unsigned decimal.
String ParamDescriptorToString(const ParamDescriptor& descriptor);

// One element [value, id, key] of a value list.
void MakeParamValueElement(const Variant& value, int32_t id, const Variant& key, Variant& element);
// Splits one element of a value list; -7 unless it is a list of three whose
// id is an integer.
int32_t ReadParamValueElement(const Variant& element, Variant& value, ParamDescriptor& descriptor);

} // namespace QF
