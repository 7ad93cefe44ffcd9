/*
 * Checks the conversions, the byte records and the equality of Variant, then the text forms,
 * parsing, ordering and shared buffers of VariantEx. Record turns a value into its bytes through
 * Serialize, and Header builds the first 12 bytes of a record by hand, so that Deserialize can be
 * given records with a wrong size, numbering or type. Lists carry whole records one after another
 * as their payload, which is why the tests of damaged records go on to damaged lists. Where a
 * misuse should raise an assertion, a recorder is set up before the call and asked for it
 * afterwards by place and number.
 */
#include "QFFramework/Utilities/Storage/Variant.h"
#include "tests/support/AssertionRecorder.h"
#include "QFFramework/Utilities/Storage/VariantEx.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace QF;

// Returns the record of a value. The buffer has exactly GetSerializedSize bytes, so the check on
// Serialize also proves that the two methods agree on the length.
std::vector<unsigned char> Record(const Variant& v)
{
    std::vector<unsigned char> bytes(v.GetSerializedSize());
    EXPECT_EQ(v.Serialize(bytes.data(), static_cast<uint32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    return bytes;
}

// Three 32-bit words, low byte first: size, numbering, type. The size counts these 12 bytes as
// well, so a record with four payload bytes says 16.
std::vector<unsigned char> Header(uint32_t size, uint32_t numbering, uint32_t type)
{
    std::vector<unsigned char> r(12);
    for (int i = 0; i < 4; ++i) {
        r[i] = static_cast<unsigned char>(size >> (8 * i));
        r[4 + i] = static_cast<unsigned char>(numbering >> (8 * i));
        r[8 + i] = static_cast<unsigned char>(type >> (8 * i));
    }
    return r;
}

TEST(Variant, ConversionTable)
{
    Variant i8, d, f, s, u64, empty;
    // The byte 0xFF shows how the sign is treated. It widens with its sign to 32 bits, giving
    // 4294967295 unsigned, but ToUInt16 gives 255 and not 65535.
    i8.SetInt8(-1);
    EXPECT_EQ(i8.ToInt32(), -1);
    EXPECT_EQ(i8.ToUInt16(), 255);
    EXPECT_EQ(i8.ToUInt32(), 4294967295u);
    EXPECT_EQ(i8.ToUInt8(), 255);
    EXPECT_EQ(i8.ToInt64(), -1);
    EXPECT_DOUBLE_EQ(i8.ToDouble(), -1.0);

    // Halves round away from zero on both sides, and a value too large for the target stops at its
    // maximum, as 1e12 does at 2147483647.
    const std::pair<double, int32_t> rounding[] = {
        {2.5, 3}, {-2.5, -3}, {2.4999, 2}, {-0.4, 0}, {1e12, 2147483647}};
    for (const auto& [value, expected] : rounding) {
        d.SetDouble(value);
        EXPECT_EQ(d.ToInt32(), expected) << value;
    }
    d.SetDouble(-3.0);
    EXPECT_EQ(d.ToUInt32(), 0u) << "negative to unsigned is 0";
    f.SetFloat(300.0f);
    // 300 is 0x12C, and its low byte 0x2C is 44. The narrow target cuts, where the 32-bit one
    // above stops at its limit.
    EXPECT_EQ(f.ToInt8(), 44) << "300 cut to its low byte";

    // Variant does not parse text: "123" comes out as 3 in all these conversions. Parsing belongs
    // to VariantEx, tested below.
    s.SetString("123");
    EXPECT_EQ(s.ToInt8(), 3);
    EXPECT_EQ(s.ToInt32(), 3);
    EXPECT_EQ(s.ToUInt64(), 3u);
    EXPECT_DOUBLE_EQ(s.ToDouble(), 3.0);
    EXPECT_TRUE(s.ToBool());
    s.SetString("");
    EXPECT_FALSE(s.ToBool());

    u64.SetUInt64(0x1122334455667788ull);
    // Narrower targets take the low bits of the 64-bit value: the last four bytes here, the last
    // two on the next line.
    EXPECT_EQ(u64.ToInt32(), 0x55667788);
    EXPECT_EQ(u64.ToUInt16(), 0x7788);
    EXPECT_EQ(empty.ToInt64(), 0);
    EXPECT_FALSE(empty.ToBool());

    // A reference is true by its whole pointer, and reads stay in its bytes.
    unsigned char bytes[2] = {0x01, 0x02};
    Variant ref;
    ref.SetReference(bytes, 2, true);
    EXPECT_TRUE(ref.ToBool());
    // The two bytes are read low byte first, 0x01 + 0x02 * 256, and the missing upper two count as
    // 0.
    EXPECT_EQ(ref.ToInt32(), 0x0201) << "bytes past a short payload read as 0";
    ref.SetReference(nullptr, 0, false);
    EXPECT_FALSE(ref.ToBool());

    qm25ta::AssertionRecorder assertions;
    Variant list;
    // SetList also accepts an array of pointers, so a bare nullptr needs the cast to choose
    // between the two forms.
    list.SetList(static_cast<const Variant*>(nullptr), 0);
    EXPECT_EQ(list.ToInt32(), 0);
    EXPECT_TRUE(assertions.Has("Utilities/Storage/Variant", 1254)) << "a list is no number";
}

TEST(Variant, RecordsRoundTrip)
{
    Variant v;
    v.SetInt16(0x1234);
    // The first word is 0x0E = 14, the 12 header bytes plus two of payload. Then come numbering 1,
    // type 4, and 0x1234 with its low byte first.
    EXPECT_EQ(Record(v), (std::vector<unsigned char>{0x0E, 0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 0x34, 0x12}));

    Variant items[2];
    items[0].SetInt32(1);
    items[1].SetString("ab");
    Variant list;
    EXPECT_EQ(list.SetList(items, 2), Variant::kList);
    // 16 bytes for the integer record (12 + 4) and 15 for the text record (12 + 3, the NUL
    // included) make 31.
    EXPECT_EQ(list.GetSize(), 31u);
    EXPECT_EQ(list.GetElementCount(), 2u);
    Variant element;
    ASSERT_EQ(list.GetElement(1, element), 0);
    EXPECT_STREQ(element.GetString(), "ab");
    // An index past the end also empties the element, so the "ab" of the previous call does not
    // stay behind.
    EXPECT_EQ(list.GetElement(2, element), -1);
    EXPECT_TRUE(element.IsEmpty());
    uint32_t offset = 0;
    std::vector<int32_t> types;
    // The offset carries the walk: 0, then 16 after the integer, then 31 after the text. The call
    // that finds nothing more leaves it at 31.
    while (list.GetNextElement(offset, element) == 0)
        types.push_back(element.GetType());
    EXPECT_EQ(types, (std::vector<int32_t>{Variant::kInt32, Variant::kString}));
    EXPECT_EQ(offset, 31u);

    // Every type back through its record.
    Variant all[6];
    all[0].SetBool(true);
    all[1].SetUInt32(7);
    all[2].SetDouble(-1.5);
    all[3].SetUInt64(255);
    const unsigned char raw[3] = {1, 2, 3};
    all[4].SetBuffer(raw, 3);
    // Puts a list among the values, so nested records make the round trip too.
    all[5].Assign(list);
    for (const Variant& original : all) {
        const std::vector<unsigned char> r = Record(original);
        Variant back;
        ASSERT_EQ(back.Deserialize(r.data(), static_cast<uint32_t>(r.size())), 0) << original.GetType();
        EXPECT_TRUE(back == original) << original.GetType();
    }

    // The older numbering: type 2 is a signed 32-bit value.
    std::vector<unsigned char> old = Header(16, 0, 2);
    old.insert(old.end(), {5, 0, 0, 0});
    ASSERT_EQ(v.Deserialize(old.data(), 16), 0);
    EXPECT_EQ(v.GetType(), Variant::kInt32);
    EXPECT_EQ(v.ToInt32(), 5);

    // A list may have no payload and then has no elements. A text of the same length is refused
    // below, since not even its NUL is there.
    std::vector<unsigned char> emptyList = Header(12, 1, 16);
    ASSERT_EQ(v.Deserialize(emptyList.data(), 12), 0);
    EXPECT_EQ(v.GetType(), Variant::kList);
    EXPECT_EQ(v.GetElementCount(), 0u);
    std::vector<unsigned char> emptyText = Header(12, 1, 15);
    EXPECT_EQ(v.Deserialize(emptyText.data(), 12), QF_E_FAIL);

    Variant hollow;
    hollow.SetReference(nullptr, 0, false);
    unsigned char out[32];
    EXPECT_EQ(hollow.Serialize(out, sizeof out), QF_E_FAIL);
    // In a list it stays a whole (empty) record, so the walk keeps in step.
    const Variant* mixed[] = {&hollow, &items[0]};
    Variant withHollow;
    withHollow.SetList(mixed, 2);
    ASSERT_EQ(withHollow.GetElementCount(), 2u);
    ASSERT_EQ(withHollow.GetElement(1, element), 0);
    EXPECT_EQ(element.ToInt32(), 1);
    // The integer record needs 16 bytes, so 15 is one short. The next line offers plenty of room
    // but no buffer.
    EXPECT_EQ(items[0].Serialize(out, 15), QF_E_FAIL) << "too little room";
    EXPECT_EQ(items[0].Serialize(nullptr, 64), QF_E_FAIL);
}

TEST(Variant, MalformedRecordsAreRefusedInsideTheirBuffer)
{
    qm25ta::AssertionRecorder assertions;
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        // How many bytes Deserialize is told it has. This can be less than the vector holds: the
        // second case passes 15 of 16 bytes while the size word says 16.
        uint32_t available;
    };
    std::vector<unsigned char> withPayload = Header(16, 1, 6);
    withPayload.insert(withPayload.end(), {1, 0, 0, 0});
    std::vector<Case> cases = {
        {"shorter than a header", Header(12, 1, 0), 11},
        {"size word past the bytes", withPayload, 15},
        {"size word below the header", Header(8, 1, 0), 12},
        {"size word 0", Header(0, 1, 0), 12},
        {"type above 16", Header(12, 1, 17), 12},
        {"old type 11", Header(12, 0, 11), 12},
        {"old type 12", Header(12, 0, 12), 12},
        {"unknown numbering", Header(12, 2, 0), 12},
        {"inline type of the wrong length",
         [] {
             // The size word is true to the 14 bytes present, so the size checks have nothing to
             // object to. The fault is that type 6 needs four payload bytes, as in withPayload,
             // and gets two.
             std::vector<unsigned char> r = Header(14, 1, 6);
             r.insert(r.end(), {1, 2});
             return r;
         }(),
         14},
    };
    for (const Case& c : cases) {
        Variant v;
        // A value is already there, so the refusals are tried on a variant in use.
        v.SetInt32(9);
        EXPECT_EQ(v.Deserialize(c.bytes.data(), c.available), QF_E_FAIL) << c.what;
    }
    EXPECT_TRUE(assertions.Has("Utilities/Storage/Variant", 1777));

    // A text without its NUL ends at the record's end.
    std::vector<unsigned char> text = Header(15, 1, 15);
    text.insert(text.end(), {'a', 'b', 'c'});
    text.push_back('X'); // beyond the record
    Variant v;
    ASSERT_EQ(v.Deserialize(text.data(), 15), 0);
    EXPECT_STREQ(v.GetString(), "abc");

    // Lists whose size words are 0, short, or run past the payload: the walk
    // stops there, counting what came before.
    Variant good;
    good.SetInt32(1);
    const std::vector<unsigned char> first = Record(good);
    // Four ways a following record can be broken: a size of 0, which would never move the walk
    // forward, a size below the 12-byte header, a size past the end of the payload, and three
    // bytes that cannot hold a header.
    const std::vector<std::vector<unsigned char>> tails = {
        Header(0, 1, 0), Header(4, 1, 0), Header(64, 1, 14), {1, 2, 3}};
    for (const auto& tail : tails) {
        std::vector<unsigned char> payload = first;
        payload.insert(payload.end(), tail.begin(), tail.end());
        Variant list;
        // Set takes the payload as it is. SetList would build proper records, so a damaged list
        // has to be made this way.
        list.Set(Variant::kList, payload.data(), static_cast<uint32_t>(payload.size()));
        EXPECT_EQ(list.GetElementCount(), 1u);
        Variant element;
        EXPECT_EQ(list.GetElement(0, element), 0);
        EXPECT_EQ(element.ToInt32(), 1);
        EXPECT_EQ(list.GetElement(1, element), -1);
    }
    EXPECT_TRUE(assertions.Has("Utilities/Storage/Variant", 1913));
}

TEST(Variant, EqualityCopiesAndIdValueLists)
{
    Variant a, b;
    a.SetString("same");
    b.Assign(a);
    EXPECT_TRUE(a == b);
    // On two char pointers EXPECT_NE compares addresses, so this checks for separate storage, not
    // for different text.
    EXPECT_NE(a.GetString(), b.GetString()) << "an owned payload is copied";
    b.SetString("other");
    EXPECT_FALSE(a == b);
    Variant i32, u32;
    i32.SetInt32(1);
    u32.SetUInt32(1);
    EXPECT_FALSE(i32 == u32) << "types differ";
    EXPECT_TRUE(Variant() == Variant());

    Variant::IdValue pairs[2];
    pairs[0].id = 7;
    pairs[0].value.SetBool(true);
    // The second pair keeps an empty value, which must still make a full pair in the list.
    pairs[1].id = -2;
    Variant list;
    // A count of 0 is refused with -4, although SetList accepts an empty list.
    EXPECT_EQ(list.SetIdValueList(pairs, 0), -4);
    ASSERT_EQ(list.SetIdValueList(pairs, 2), 0);
    ASSERT_EQ(list.GetElementCount(), 2u);
    Variant pair, id;
    // A pair is itself a list with the ID at index 0, so the ID is reached in two steps.
    ASSERT_EQ(list.GetElement(1, pair), 0);
    ASSERT_EQ(pair.GetElement(0, id), 0);
    EXPECT_EQ(id.GetType(), Variant::kInt32);
    EXPECT_EQ(id.ToInt32(), -2);
}

TEST(VariantEx, TextFormsAndParsing)
{
    VariantEx v;
    // All rows run on the same object, so a setter must fully replace what the row before left.
    // The unsigned 64-bit value prints in hex without a prefix, the signed 8-bit one in decimal.
    const std::pair<std::function<void(VariantEx&)>, const char*> texts[] = {
        {[](VariantEx& x) { x.SetInt8(-5); }, "-5"},
        {[](VariantEx& x) { x.SetUInt64(255); }, "FF"},
        {[](VariantEx& x) { x.SetBool(true); }, "true"},
        {[](VariantEx& x) { x.Clear(); }, "<empty>"},
        {[](VariantEx& x) { x.SetList(static_cast<const Variant*>(nullptr), 0); }, "<empty array>"},
        {[](VariantEx& x) { x.SetString("a<b&c"); }, "a<b&c"},
    };
    for (const auto& [set, text] : texts) {
        set(v);
        EXPECT_EQ(v.ToString(), String(text)) << text;
    }
    v.SetString("a<b&c\"'>");
    EXPECT_EQ(v.ToXmlString(), String("a&lt;b&amp;c&quot;&apos;&gt;"));

    Variant items[2];
    items[0].SetInt32(1);
    items[1].SetString("ab");
    VariantEx list;
    list.SetList(items, 2);
    EXPECT_EQ(list.ToString(), String("array(2):\n  [0] 1\n  [1] ab"));

    // Capitals make no difference to "true", and "yes" does not count as true.
    const std::pair<const char*, bool> bools[] = {{"TRUE", true}, {"true", true}, {"yes", false}};
    for (const auto& [text, expected] : bools) {
        v.SetString(text);
        EXPECT_EQ(v.ToBool(), expected) << text;
    }
    // Parsing stops at the first character that is no digit, so "12abc" is 12. "-1" read as
    // unsigned wraps to 4294967295.
    v.SetString("12abc");
    EXPECT_EQ(v.ToInt32(), 12);
    v.SetString("-1");
    EXPECT_EQ(v.ToUInt32(), 4294967295u);
    v.SetString("2.5");
    EXPECT_DOUBLE_EQ(v.ToDouble(), 2.5);
}

TEST(VariantEx, CopiesShareTheBufferAndValuesOrder)
{
    // Made with new so that it can be deleted while the copy lives. The copy must then keep the
    // shared buffer alive.
    VariantEx* first = new VariantEx;
    first->SetString(String("shared"));
    VariantEx second(*first);
    EXPECT_EQ(first->GetString(), second.GetString()) << "one buffer";
    delete first;
    EXPECT_STREQ(second.GetString(), "shared");

    Variant plain;
    plain.SetString("plain");
    const VariantEx fromPlain(plain);
    EXPECT_STREQ(fromPlain.GetString(), "plain");
    EXPECT_NE(fromPlain.GetString(), plain.GetString()) << "copied into a buffer of its own";
    // Five letters and the NUL.
    EXPECT_EQ(fromPlain.GetBuffer()->GetSize(), 6u);
    VariantEx number;
    number.SetInt32(1);
    // An integer has no buffer behind it, and asking for one throws instead of returning null.
    EXPECT_THROW(number.GetBuffer(), std::runtime_error);

    VariantEx three, half, empty;
    three.SetInt32(3);
    half.SetDouble(2.5);
    // Numbers of different types compare by value, so integer 3 is above 2.5. An empty value sorts
    // below a number.
    EXPECT_EQ(VariantEx::Compare(three, half), 1);
    EXPECT_EQ(VariantEx::Compare(empty, half), -1);
    EXPECT_EQ(VariantEx::Compare(half, half), 0);
    VariantEx abc, abd;
    abc.SetString("abc");
    abd.SetString("abd");
    EXPECT_EQ(VariantEx::Compare(abc, abd), -1);

    RCPtr<LIBuffer> target;
    // The record starts at offset 4 of a buffer that the call itself creates. It returns the 16
    // bytes of the record, while the buffer holds 4 + 16 = 20, so the reader below must skip the
    // first four.
    ASSERT_EQ(three.SerializeInto(target, 4), 16);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->GetSize(), 20u);
    Variant back;
    ASSERT_EQ(back.Deserialize(static_cast<unsigned char*>(target->GetData()) + 4, 16), 0);
    EXPECT_EQ(back.ToInt32(), 3);
}

} // namespace
