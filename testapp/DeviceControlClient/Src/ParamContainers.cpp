#include "DeviceControlClient/Inc/ParamContainers.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Storage/VariantEx.h"

#include <string>
#include <vector>

namespace QF {

namespace {

const char* const kFile = "../DeviceControlClient/Inc/ParamContainers";

// The elements of a list of exactly `expected` records, read in one walk.
bool SplitList(const Variant& list, Variant* parts, uint32_t expected)
{
    if (list.GetType() != Variant::kList)
        return false;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < expected; ++i)
        if (list.GetNextElement(offset, parts[i]) != 0)
            return false;
    Variant extra;
    return list.GetNextElement(offset, extra) != 0 && offset == list.GetSize();
}

// A walk that stopped before the end met a record it could not read.
bool StoppedEarly(const Variant& list, uint32_t offset)
{
    return list.GetType() == Variant::kList && offset != list.GetSize();
}

// The element at `index`, by walking; -4 past the end (or past a malformed
// record, where the list's readable part ends).
int32_t ElementAt(const Variant& list, uint32_t index, Variant& element)
{
    uint32_t offset = 0;
    for (uint32_t i = 0;; ++i) {
        if (list.GetNextElement(offset, element) != 0)
            return kParamListOutOfRange;
        if (i == index)
            return 0;
    }
}

} // namespace

bool ReadParamInteger(const Variant& element, int32_t& out)
{
    switch (element.GetType()) {
    case Variant::kInt8:
    case Variant::kUInt8:
    case Variant::kInt16:
    case Variant::kUInt16:
    case Variant::kInt32:
    case Variant::kUInt32:
    case Variant::kInt64:
    case Variant::kUInt64:
        out = element.ToInt32();
        return true;
    default:
        return false;
    }
}

void ParamRange::ToVariant(Variant& element) const
{
    Variant parts[2];
    parts[0].SetInt32(first);
    parts[1].SetInt32(count);
    element.SetList(parts, 2);
}

void ParamDescriptor::ToVariant(Variant& element) const
{
    Variant parts[2];
    parts[0].SetInt32(ParamID);
    parts[1].Assign(Key);
    element.SetList(parts, 2);
}

bool ParamDescriptor::operator<(const ParamDescriptor& other) const
{
    const auto a = static_cast<uint32_t>(ParamID);
    const auto b = static_cast<uint32_t>(other.ParamID);
    if (a != b)
        return a < b;
    return VariantEx(Key).LessThan(other.Key);
}

bool ParamDescriptor::Matches(int32_t id, const Variant& key) const
{
    return ParamID == id && Key == key;
}

int32_t ParamRanges::Set(const ParamRange* ranges, uint32_t count)
{
    if (!ranges || count == 0)
        return kParamListOutOfRange;
    std::vector<Variant> elements(count);
    for (uint32_t i = 0; i < count; ++i)
        ranges[i].ToVariant(elements[i]);
    SetList(elements.data(), count);
    return 0;
}

int32_t ParamRanges::GetRange(uint32_t index, ParamRange& range) const
{
    Variant element;
    if (ElementAt(*this, index, element) != 0) {
        range = {-1, 0};
        return kParamListOutOfRange;
    }
    Variant parts[2];
    ParamRange read;
    if (!SplitList(element, parts, 2) || !ReadParamInteger(parts[0], read.first) ||
        !ReadParamInteger(parts[1], read.count))
        return kParamListMalformed;
    range = read;
    return 0;
}

int32_t ParamDescriptors::FromRanges(ParamDescriptors& descriptors, const ParamRanges& ranges)
{
    std::vector<Variant> elements;
    ParamRange range;
    for (uint32_t r = 0; ranges.GetRange(r, range) != kParamListOutOfRange; ++r) {
        // A malformed range adds nothing; a negative count likewise.
        for (int32_t k = 0; k < range.count; ++k) {
            elements.emplace_back();
            ParamDescriptor(range.first + k).ToVariant(elements.back());
        }
        range = {};
    }
    descriptors.SetList(elements.data(), static_cast<uint32_t>(elements.size()));
    return 0;
}

int32_t ParamDescriptors::Set(const ParamDescriptor* records, uint32_t count)
{
    if (!records || count == 0)
        return kParamListOutOfRange;
    std::vector<Variant> elements(count);
    for (uint32_t i = 0; i < count; ++i)
        records[i].ToVariant(elements[i]);
    SetList(elements.data(), count);
    return 0;
}

int32_t ParamDescriptors::GetDescriptor(uint32_t index, ParamDescriptor& descriptor) const
{
    Variant element;
    if (ElementAt(*this, index, element) != 0)
        return kParamListOutOfRange;
    Variant parts[2];
    int32_t id = -1;
    if (!SplitList(element, parts, 2) || !ReadParamInteger(parts[0], id))
        return kParamListMalformed;
    descriptor.ParamID = id;
    descriptor.Key = parts[1];
    return 0;
}

String ParamDescriptorToString(const ParamDescriptor& descriptor)
{
    return String(std::to_string(static_cast<uint32_t>(descriptor.ParamID)).c_str());
}

void MakeParamValueElement(const Variant& value, int32_t id, const Variant& key, Variant& element)
{
    Variant parts[3];
    parts[0].Assign(value);
    parts[1].SetInt32(id);
    parts[2].Assign(key);
    element.SetList(parts, 3);
}

int32_t ReadParamValueElement(const Variant& element, Variant& value, ParamDescriptor& descriptor)
{
    value.Clear();
    descriptor.ParamID = -1;
    descriptor.Key.Clear();
    Variant parts[3];
    int32_t id = -1;
    if (!SplitList(element, parts, 3) || !ReadParamInteger(parts[1], id))
        return kParamListMalformed;
    value = parts[0];
    descriptor.ParamID = id;
    descriptor.Key = parts[2];
    return 0;
}

int32_t ParamValues::GetValue(uint32_t index, Variant& value, ParamDescriptor& descriptor) const
{
    value.Clear();
    descriptor.ParamID = -1;
    descriptor.Key.Clear();
    Variant element;
    if (ElementAt(*this, index, element) != 0)
        return kParamListOutOfRange;
    return ReadParamValueElement(element, value, descriptor);
}

int32_t ParamValues::FindValue(const ParamDescriptor& descriptor, Variant& value) const
{
    uint32_t offset = 0;
    Variant element;
    ParamDescriptor read;
    while (GetNextElement(offset, element) == 0) {
        const int32_t r = ReadParamValueElement(element, value, read);
        if (r < 0) {
            value.Clear();
            return r;
        }
        if (read.Matches(descriptor.ParamID, descriptor.Key))
            return 0;
    }
    value.Clear();
    return StoppedEarly(*this, offset) ? kParamListMalformed : 1;
}

int32_t ParamValues::SetValue(const ParamDescriptor& descriptor, const Variant& value)
{
    std::vector<ParamValue> records;
    records.reserve(8);
    uint32_t offset = 0;
    Variant element;
    ParamDescriptor read;
    Variant readValue;
    int32_t found = -1;
    int32_t inserted = -1;
    while (GetNextElement(offset, element) == 0) {
        const int32_t r = ReadParamValueElement(element, readValue, read);
        if (r < 0)
            return r;
        if (read.Matches(descriptor.ParamID, descriptor.Key)) {
            if (found >= 0)
                AssertionFailure(kFile, 578);
            if (readValue == value)
                return 1;
            found = static_cast<int32_t>(records.size());
        } else if (found < 0 && inserted < 0 && !(read < descriptor)) {
            inserted = static_cast<int32_t>(records.size());
            records.push_back({descriptor.ParamID, descriptor.Key, value});
        }
        records.push_back({read.ParamID, read.Key, readValue});
    }
    if (StoppedEarly(*this, offset))
        return kParamListMalformed;
    if (found >= 0)
        records[static_cast<size_t>(found)].Value = value;
    else if (inserted < 0)
        records.push_back({descriptor.ParamID, descriptor.Key, value});
    if (records.empty())
        return kParamListOutOfRange;
    return Assign(records.data(), static_cast<uint32_t>(records.size()));
}

int32_t ParamValues::Assign(const ParamValue* records, uint32_t count)
{
    if (!records || count == 0)
        return kParamListOutOfRange;
    std::vector<Variant> elements(count);
    for (uint32_t i = 0; i < count; ++i)
        MakeParamValueElement(records[i].Value, records[i].ParamID, records[i].Key, elements[i]);
    SetList(elements.data(), count);
    return 0;
}

} // namespace QF
