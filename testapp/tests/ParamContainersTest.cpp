/*
 * Checks the containers that carry parameter ids and values as nested Variant lists, and the cache
 * that stores one entry per id. Helpers build lists by hand, so that both the byte form and
 * elements the containers would not build themselves can be tried. The status codes matter
 * throughout: 0 for done, 1 for unchanged or not found, and negative values for refusals. The
 * cache tests add a hook that records which indices were reported as changed.
 */
#include "DeviceControlClient/Inc/ParamContainers.h"
#include "Engine/TestAppCommon/ParamCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace QF;

Variant Int32(int32_t v)
{
    Variant r;
    r.SetInt32(v);
    return r;
}

Variant Text(const char* t)
{
    Variant r;
    r.SetString(t);
    return r;
}

Variant List(std::vector<Variant> parts)
{
    Variant r;
    r.SetList(parts.data(), static_cast<uint32_t>(parts.size()));
    return r;
}

// Asks for the size first and gives Serialize a buffer of just that length, so the comparison
// covers the whole record.
std::vector<unsigned char> Record(const Variant& v)
{
    std::vector<unsigned char> bytes(v.GetSerializedSize());
    v.Serialize(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Appends the lowest byte first whatever the host's byte order: 44 becomes 2C 00 00 00.
void Word(std::vector<unsigned char>& out, uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(w >> (8 * i)));
}

// Reads until the first status other than 0, so the walk ends at the end of the list but also at
// an element that can't be read.
std::vector<int32_t> Ids(const ParamValues& values)
{
    std::vector<int32_t> ids;
    Variant v;
    ParamDescriptor d;
    for (uint32_t i = 0; values.GetValue(i, v, d) == 0; ++i)
        ids.push_back(d.ParamID);
    return ids;
}

TEST(ParamContainers, RangeElementsHaveTheLibrarysByteForm)
{
    Variant element;
    ParamRange{0, 96}.ToVariant(element);
    std::vector<unsigned char> expected;
    Word(expected, 44); // list record: header + two 16-byte int32 records
    Word(expected, 1);
    Word(expected, Variant::kList);
    // Each int32 record is four words, 4 * 4 = 16 bytes; two of them plus the 12-byte list header
    // make the 44 above.
    for (uint32_t v : {0u, 96u}) {
        Word(expected, 16);
        Word(expected, 1);
        Word(expected, Variant::kInt32);
        Word(expected, v);
    }
    EXPECT_EQ(Record(element), expected);

    // A value element leads with the value, then the id, then the key.
    Variant value;
    MakeParamValueElement(Int32(7), -4, Variant(), value);
    Variant parts[3];
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(value.GetElement(i, parts[i]), 0);
    EXPECT_EQ(parts[0], Int32(7));
    EXPECT_EQ(parts[1], Int32(-4));
    EXPECT_TRUE(parts[2].IsEmpty());
}

TEST(ParamContainers, RangesAndDescriptors)
{
    ParamRanges ranges;
    const ParamRange one{0, 96};
    ASSERT_EQ(ranges.Set(&one, 1), 0);
    ParamDescriptors all;
    ASSERT_EQ(ParamDescriptors::FromRanges(all, ranges), 0);
    ASSERT_EQ(all.GetElementCount(), 96u);
    for (uint32_t i = 0; i < 96; ++i) {
        ParamDescriptor d;
        ASSERT_EQ(all.GetDescriptor(i, d), 0);
        EXPECT_EQ(d.ParamID, static_cast<int32_t>(i));
        EXPECT_TRUE(d.Key.IsEmpty());
    }

    // A range is a first id and a count, so {5, 2} gives 5 and 6, and {10, 1} gives 10 alone.
    const ParamRange two[] = {{5, 2}, {10, 1}};
    ranges.Set(two, 2);
    ParamDescriptors some;
    ParamDescriptors::FromRanges(some, ranges);
    std::vector<int32_t> ids;
    ParamDescriptor d;
    for (uint32_t i = 0; some.GetDescriptor(i, d) == 0; ++i)
        ids.push_back(d.ParamID);
    EXPECT_EQ(ids, (std::vector<int32_t>{5, 6, 10}));

    // The 9s are markers. An index past the end overwrites them with -1 and 0, while the malformed
    // range further down leaves them alone, so the two refusals can be told apart by more than
    // their codes.
    ParamRange r{9, 9};
    EXPECT_EQ(ranges.GetRange(2, r), -4);
    EXPECT_EQ(r.first, -1);
    EXPECT_EQ(r.count, 0);
    ParamRanges bad;
    // Assigning through the Variant base goes around Set and puts in a range of three elements
    // instead of two.
    bad.Variant::Assign(List({List({Int32(1), Int32(2), Int32(3)})}));
    r = {9, 9};
    EXPECT_EQ(bad.GetRange(0, r), -7);
    EXPECT_EQ(r.first, 9);
    EXPECT_EQ(ranges.Set(nullptr, 0), -4);
}

TEST(ParamContainers, ValueListsStayInDescriptorOrder)
{
    ParamValues values;
    for (int32_t id : {5, 3, 4})
        EXPECT_EQ(values.SetValue(ParamDescriptor(id), Int32(id * 10)), 0);
    EXPECT_EQ(Ids(values), (std::vector<int32_t>{3, 4, 5}));
    // Unsigned order: a system id sorts after every module id.
    EXPECT_EQ(values.SetValue(ParamDescriptor(-2), Int32(1)), 0);
    // Read as unsigned, -2 is 4294967294, which puts it behind 5.
    EXPECT_EQ(Ids(values), (std::vector<int32_t>{3, 4, 5, -2}));

    const Variant before = values;
    // Writing an equal value returns 1 and leaves the list as it was; 41 in place of 40 is a
    // change and returns 0.
    EXPECT_EQ(values.SetValue(ParamDescriptor(4), Int32(40)), 1);
    EXPECT_EQ(static_cast<const Variant&>(values), before);
    EXPECT_EQ(values.SetValue(ParamDescriptor(4), Int32(41)), 0);
    Variant v;
    EXPECT_EQ(values.FindValue(ParamDescriptor(4), v), 0);
    EXPECT_EQ(v, Int32(41));
    // The key is part of the identity: id 4 is present without a key, but not with "k". A miss
    // also empties the output.
    EXPECT_EQ(values.FindValue(ParamDescriptor(4, Text("k")), v), 1);
    EXPECT_TRUE(v.IsEmpty());

    EXPECT_EQ(values.Assign(nullptr, 0), -4);
    EXPECT_EQ(Ids(values), (std::vector<int32_t>{3, 4, 5, -2}));
}

// Reports come from outside; a bad element is refused, the list kept.
TEST(ParamContainers, MalformedValueElementsAreRefusedWithoutChange)
{
    struct Case
    {
        const char* name;
        Variant element;
    };
    const std::vector<Case> cases = {
        {"two elements", List({Int32(1), Int32(2)})},
        {"four elements", List({Int32(1), Int32(2), Variant(), Variant()})},
        {"not a list", Int32(3)},
        {"text id", List({Int32(1), Text("7"), Variant()})},
        {"float id",
         [] {
             Variant f;
             f.SetFloat(2.5f);
             return List({Int32(1), f, Variant()});
         }()},
    };
    for (const auto& c : cases) {
        ParamValues values;
        // Goes around SetValue, which would build a proper element, to place the bad one in the
        // list.
        values.Variant::Assign(List({c.element}));
        const Variant before = values;
        // Both outputs start with recognisable contents, so the checks show that a failed read
        // resets them instead of leaving old data behind.
        Variant v = Int32(9);
        ParamDescriptor d(77);
        EXPECT_EQ(values.GetValue(0, v, d), -7) << c.name;
        EXPECT_TRUE(v.IsEmpty()) << c.name;
        EXPECT_EQ(d.ParamID, -1) << c.name;
        // The write is for another id, yet the one unreadable element is enough to refuse it.
        EXPECT_EQ(values.SetValue(ParamDescriptor(1), Int32(1)), -7) << c.name;
        EXPECT_EQ(static_cast<const Variant&>(values), before) << c.name;
        EXPECT_LT(values.FindValue(ParamDescriptor(1), v), 0) << c.name;
    }

    // Any integer type is an id.
    Variant id16;
    id16.SetInt16(12);
    ParamValues narrow;
    narrow.Variant::Assign(List({List({Int32(5), id16, Variant()})}));
    Variant v;
    ParamDescriptor d;
    EXPECT_EQ(narrow.GetValue(0, v, d), 0);
    EXPECT_EQ(d.ParamID, 12);
    // Past the end gives -4, unlike the -7 of an element that can't be read.
    EXPECT_EQ(narrow.GetValue(1, v, d), -4);
}

// Notes each reported index before passing the call on, so the base class still does its own part.
class CountingCache : public LParamCache
{
public:
    using LParamCache::LParamCache;
    std::vector<int32_t> changed;

protected:
    QFRESULT OnValueChanged(int32_t index, const Variant& value) override
    {
        changed.push_back(index);
        return LParamCache::OnValueChanged(index, value);
    }
};

TEST(ParamCache, PlainWritesReportOnlyChanges)
{
    // With 96 entries the valid ids are 0 to 95, so 96 and -1 are the nearest ones outside.
    CountingCache cache(96);
    EXPECT_EQ(cache.SetValue(ParamDescriptor(96), Int32(1), true), -1);
    EXPECT_EQ(cache.SetValue(ParamDescriptor(-1), Int32(1), true), -1);
    Variant v;
    EXPECT_EQ(cache.GetValue(ParamDescriptor(-1), v), -1);

    EXPECT_EQ(cache.SetValue(ParamDescriptor(3), Int32(5), true), 0);
    EXPECT_EQ(cache.SetValue(ParamDescriptor(3), Int32(5), true), 1);
    Variant int16;
    int16.SetInt16(5);
    // The same number in another type is a change.
    EXPECT_EQ(cache.SetValue(ParamDescriptor(3), int16, true), 0);
    // With the last argument false the write succeeds but isn't reported, which is why 4 is
    // missing from the list below.
    EXPECT_EQ(cache.SetValue(ParamDescriptor(4), Int32(1), false), 0);
    EXPECT_EQ(cache.changed, (std::vector<int32_t>{3, 3}));
    EXPECT_EQ(cache.GetValue(ParamDescriptor(3), v), 0);
    EXPECT_EQ(v.GetType(), Variant::kInt16);
}

TEST(ParamCache, KeyedWritesMakeTheEntryAList)
{
    CountingCache cache(96);
    const ParamDescriptor keyed(7, Text("a"));
    EXPECT_EQ(cache.SetValue(keyed, Int32(1), true), 0);
    EXPECT_EQ(cache.SetValue(keyed, Int32(1), true), 1);
    Variant v;
    EXPECT_EQ(cache.GetValue(keyed, v), 0);
    EXPECT_EQ(v, Int32(1));
    EXPECT_EQ(cache.GetValue(ParamDescriptor(7, Text("b")), v), 1);
    EXPECT_TRUE(v.IsEmpty());
    // Without a key the read returns the whole entry, a list with one element of value, id and
    // key.
    EXPECT_EQ(cache.GetValue(ParamDescriptor(7), v), 0);
    ASSERT_EQ(v.GetType(), Variant::kList);
    Variant expected;
    MakeParamValueElement(Int32(1), 7, Text("a"), expected);
    EXPECT_EQ(v, List({expected}));
    // Two keyed writes were made, but the second was equal to the first and isn't reported.
    EXPECT_EQ(cache.changed, (std::vector<int32_t>{7}));
}

} // namespace
