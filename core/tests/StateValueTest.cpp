/*
 * Checks State values at the byte level: what the builders write at which offset, how buffers are
 * shared and copied, and which values are refused as malformed or as unfit to come from outside.
 * The small readers at the top return a marker when an offset lies outside the value, so a short
 * buffer appears as a mismatch. Two more helpers, raw and withInt, build damaged values on purpose
 * for the refusal tests. A layout change has to be made in the builder, in the table of expected
 * fields and in the damaged cases together, since these use fixed offsets.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/StateValue.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using qm25test::MessageCapture;

// INT32_MIN stands for "out of range"; no expected field uses it, so a read past the end cannot
// pass by chance.
int32_t i32(const State& v, int offset)
{
    return v.readOr<int32_t>(offset, INT32_MIN);
}
float f32(const State& v, int offset)
{
    return v.readOr<float>(offset, -12345.0f);
}
// A byte lies between 0 and 255, so -1 can only mean that the offset is out of range.
int byteAt(const State& v, int offset)
{
    const uint8_t* p = v.bytes(offset, 1);
    return p ? *p : -1;
}
// Near the end of a value the field is clipped to what is left: "BC" at offset 62 of a 65-byte
// string list is read with a width of 3, not 32. The text ends at the first NUL or at the end of
// the field.
std::string textAt(const State& v, int offset, int field)
{
    if (offset < v.size)
        field = std::min(field, v.size - offset);
    const uint8_t* p = v.bytes(offset, field);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           strnlen(reinterpret_cast<const char*>(p), size_t(field)))
             : std::string("<out of range>");
}

TEST(StateValue, CopiesShareTheBufferUntilTheLast)
{
    State first = StateValue::makeString("deck");
    State second = first;
    EXPECT_TRUE(second.sharesBufferWith(first));
    EXPECT_EQ(second.shareCount(), 2);
    // Overwriting one holder lowers the count but must not free the buffer, because the second
    // still reads its text from it.
    first = State();
    EXPECT_EQ(second.shareCount(), 1);
    EXPECT_EQ(StateValue::stringText(second), QStringLiteral("deck"));

    // State::copy is the deep copy: same type, size and bytes in a buffer of its own. Plain
    // assignment shares the buffer, so code that patches bytes needs this one.
    const State deep = State::copy(second);
    EXPECT_FALSE(deep.sharesBufferWith(second));
    EXPECT_EQ(deep.type, second.type);
    ASSERT_EQ(deep.size, second.size);
    EXPECT_EQ(std::memcmp(deep.data, second.data, size_t(deep.size)), 0);

    // An empty value keeps its tag but has neither size nor buffer, so a type alone says nothing
    // about readable data.
    const State empty = StateValue::makeEmpty(StateTag::Integer);
    EXPECT_EQ(empty.type, StateTag::Integer);
    EXPECT_EQ(empty.size, 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_TRUE(State().isEmpty());
    // A negative size yields a value of type NoValue, not one with the requested tag.
    EXPECT_EQ(StateValue::allocate(StateTag::ByteArray, -4).type, State::NoValue);
}

// Byte layouts the readers, the state files and the peers rely on.
TEST(StateValue, BuilderLayouts)
{
    struct Field
    {
        int offset;
        int width; // 1 byte, 4 int32, -4 float, 0 text of up to 32 bytes, 64 text of up to 64 bytes
        // A double holds int32 and float values exactly, so one member serves the byte, integer
        // and float checks.
        double expected;
        // Used with widths 0 and 64 only; the numeric widths leave it null.
        const char* text = nullptr;
    };
    struct Case
    {
        const char* name;
        State value;
        int32_t type;
        int32_t size;
        // May be empty, as for makeDouble, where only type, size and well-formedness are checked.
        std::vector<Field> fields;
    };
    // A child list is a count of 4 bytes, then for each name a length that includes the NUL, the
    // text and 8 more bytes. "Deck1" takes 4 + 6 + 8 = 18, so the second entry starts at 4 + 18 =
    // 22. "Überblick" has 10 UTF-8 bytes, hence length 11. The string list has its table at 52,
    // two offsets of 4 bytes, and texts from 60 on: "A" takes 2 bytes, so "BC" starts at 62.
    const Case cases[] = {
        {"makeStringValue", StateValue::makeStringValue("ab"), 8, 4, {{0, 1, 'a'}, {2, 1, 0}, {3, 1, 1}}},
        {"makeStringValue empty", StateValue::makeStringValue(""), 8, 2, {{0, 1, 0}, {1, 1, 1}}},
        {"makeEmptyString", StateValue::makeEmptyString(), 8, 2, {{0, 1, 0}, {1, 1, 1}}},
        {"makeStringValueFlagged", StateValue::makeStringValueFlagged("ab"), 8, 4, {{2, 1, 1}, {3, 1, 1}}},
        {"makeTwoStateValue",
         StateValue::makeTwoStateValue("No", "Yes", true),
         1,
         160,
         {{0, 4, 0},
          {4, 4, 0},
          {8, 1, 0},
          {9, 1, 1},
          {10, 1, 1},
          {11, 1, 0},
          {24, 1, 0},
          {25, 1, 0},
          {27, 1, 1},
          {28, 0, 0, "No"},
          {60, 0, 0, "Yes"},
          {92, 64, 0, "Unassigned"},
          {156, 4, 0}}},
        {"makeTwoStateValueOn",
         StateValue::makeTwoStateValueOn("Off", "On"),
         1,
         160,
         {{24, 1, 1}, {25, 1, 1}, {27, 1, 0}, {28, 0, 0, "Off"}, {60, 0, 0, "On"}, {156, 4, 1}}},
        {"makeActionTriggerValue",
         StateValue::makeActionTriggerValue("Off", "On"),
         3,
         160,
         {{24, 1, 0}, {27, 1, 0}, {156, 4, 0}}},
        {"makeActionHold", StateValue::makeActionHold("a", "b", true), 2, 160, {{27, 1, 1}}},
        {"makeEmptyActionTrigger",
         StateValue::makeEmptyActionTrigger(),
         3,
         160,
         {{28, 0, 0, ""}, {60, 0, 0, ""}}},
        {"makeTwoState on",
         StateValue::makeTwoState(true, false, "a", "b", false),
         1,
         160,
         {{24, 1, 1}, {25, 1, 0}, {156, 4, 1}}},
        {"makeNormalizedFloatValue",
         StateValue::makeNormalizedFloatValue("%.1f dB", 8, nullptr, 0.25f, 0.5f, -1.0f, 2.0f, 0.125f),
         0,
         96,
         {{0, 4, 0},
          {8, 1, 0},
          {9, 1, 1},
          {10, 1, 1},
          {11, 1, 0},
          {24, -4, 0.25},
          {28, -4, 0.5},
          {32, -4, 0.25},
          {36, -4, 0.5},
          {40, -4, -1.0},
          {44, -4, 2.0},
          {48, -4, 0.125},
          {52, 4, 0},
          {56, 0, 0, "%.1f dB"}}},
        {"makeNormalizedFloat curve",
         StateValue::makeNormalizedFloat("%d", 3, 0, 0, 0, 0, 1, 0),
         0,
         88,
         {{52, 4, 3}}},
        {"makeInteger",
         StateValue::makeInteger(5, 10),
         10,
         48,
         {{10, 1, 1}, {24, 4, 5}, {28, 4, 0}, {32, 4, 5}, {36, 4, 5}, {40, 4, 10}}},
        {"makeIntegerNoDefault",
         StateValue::makeIntegerNoDefault(-3, 3),
         10,
         48,
         {{24, 4, 0}, {28, 4, -1}, {32, 4, 0}}},
        {"makeIntegerWithDefault above range",
         StateValue::makeIntegerWithDefault(20, 0, 10),
         10,
         48,
         {{24, 4, 10}, {28, 4, 20}, {32, 4, 10}}},
        {"makeIntegerWithDefault inverted range",
         StateValue::makeIntegerWithDefault(7, 10, 0),
         10,
         48,
         {{24, 4, 10}, {32, 4, 10}}},
        {"makeDeltaAction", StateValue::makeDeltaAction(), 7, 32, {{9, 1, 1}, {10, 1, 1}, {24, -4, 0}}},
        {"makeTime", StateValue::makeTime(), 12, 20, {{0, 4, 0}, {16, 1, 0}, {17, 1, 0}}},
        {"makeDouble", StateValue::makeDouble(), 14, 8, {}},
        {"makeUrlState default",
         StateValue::makeUrlState(QUrl(), false, true),
         27,
         2,
         {{0, 1, 0}, {1, 1, 1}}},
        {"fromUrl",
         State::fromUrl(QUrl(QStringLiteral("file:///a b")), true, false),
         27,
         13,
         {{0, 1, 'f'}, {11, 1, 1}, {12, 1, 0}}},
        {"makeEmptyChildList", StateValue::makeEmptyChildList(), 6, 4, {{0, 4, 0}}},
        {"makeChildList",
         StateValue::makeChildList({QStringLiteral("Deck1"), QString::fromUtf8("Überblick")}),
         6,
         4 + (4 + 6 + 8) + (4 + 11 + 8),
         {{0, 4, 2},
          {4, 4, 6},
          {8, 0, 0, "Deck1"},
          {14, 4, 4},
          {18, 4, 0},
          {22, 4, 11},
          {26, 0, 0,
           "\xc3\x9c"
           "berblick"},
          {37, 4, 4}}},
        {"makeStringList",
         StateValue::makeStringList(1, 0, QStringList{QStringLiteral("A"), QStringLiteral("BC")}, 4, true),
         4,
         52 + 8 + 5,
         {{9, 1, 1},
          {10, 1, 0},
          {24, 4, 2},
          {28, 4, 0},
          {32, 4, 1},
          {36, 4, 0},
          {40, 1, 1},
          {44, 4, 52},
          {52, 4, 60},
          {56, 4, 62},
          {60, 0, 0, "A"},
          {62, 0, 0, "BC"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.type, c.type);
        // Fatal on purpose: with a wrong size the offsets below would no longer mean anything.
        ASSERT_EQ(c.value.size, c.size);
        // What the builders produce has to pass the same check that guards values read from
        // elsewhere.
        EXPECT_TRUE(StateValue::isWellFormed(c.value));
        for (const Field& f : c.fields) {
            SCOPED_TRACE(f.offset);
            switch (f.width) {
            case 1:
                EXPECT_EQ(byteAt(c.value, f.offset), int(f.expected));
                break;
            case 4:
                EXPECT_EQ(i32(c.value, f.offset), int32_t(f.expected));
                break;
            // The negative width marks a float, because 4 is taken by int32.
            case -4:
                EXPECT_FLOAT_EQ(f32(c.value, f.offset), float(f.expected));
                break;
            default:
                // Handles widths 0 and 64; 0 is shorthand for the usual 32-byte text field.
                EXPECT_EQ(textAt(c.value, f.offset, f.width ? f.width : 32), std::string(f.text));
                break;
            }
        }
    }
}

TEST(StateValue, LongLabelsAreCutAtACharacterBoundaryAndKeepTheirNeighbours)
{
    // 30 ASCII bytes and a two-byte character: the character would end past byte 31.
    const std::string label0 = std::string(30, 'x') + "\xc3\xa9" + "tail";
    // The two-byte character would fill bytes 30 and 31, but byte 31 is needed for the NUL. The
    // whole character is dropped, which leaves 30 bytes and no broken UTF-8.
    const State value = StateValue::makeTwoStateValue(label0.c_str(), "On", false);
    EXPECT_EQ(textAt(value, TwoStateLayout::Label0, 32), std::string(30, 'x'));
    EXPECT_EQ(byteAt(value, TwoStateLayout::Label0 + 31), 0);
    // The second label starts right after the first one's 32 bytes, so an overrun would show here.
    EXPECT_EQ(textAt(value, TwoStateLayout::Label1, 32), "On");

    // 31 bytes and the NUL fill the field exactly: the longest label that is kept whole.
    const std::string exact(31, 'y');
    const State kept = State::fromName(exact.c_str(), "b", false);
    EXPECT_EQ(textAt(kept, TwoStateLayout::Label0, 32), exact);
    EXPECT_EQ(textAt(kept, TwoStateLayout::Label1, 32), "b");
}

TEST(StateValue, FormatLongerThan31BytesIsLoggedAndStoredEmpty)
{
    const std::string ok(31, 'f');
    const std::string tooLong(32, 'g');
    MessageCapture log;
    const State kept = StateValue::makeNormalizedFloatValue(ok.c_str(), 0, nullptr, 0, 0, 0, 1, 0);
    EXPECT_EQ(textAt(kept, NormalizedFloatLayout::Format, 32), ok);
    EXPECT_EQ(log.messages().size(), 0u);

    // Unlike a label, a format that is too long is not shortened but left empty. The other fields
    // of the record are still filled, as the value 0.5 shows.
    const State dropped = StateValue::makeNormalizedFloatValue(tooLong.c_str(), 0, nullptr, 0.5f, 0, 0, 1, 0);
    EXPECT_EQ(textAt(dropped, NormalizedFloatLayout::Format, 32), "");
    EXPECT_FLOAT_EQ(f32(dropped, NormalizedFloatLayout::Value), 0.5f);
    EXPECT_TRUE(log.contains(
        QStringLiteral("Error: Format string to long ( %1 )").arg(QString::fromStdString(tooLong))));
}

TEST(StateValue, NormalizedFloatHandsBackTheRecordForItsExtraBytes)
{
    uint8_t* record = nullptr;
    const State value = StateValue::makeNormalizedFloatValue("%f", 4, &record, 0, 0, 0, 1, 0);
    // The pointer handed back is the start of the record, not of the extra bytes. The fixed part
    // takes 88 bytes, so 4 extra bytes give a size of 92.
    ASSERT_EQ(record, value.data);
    EXPECT_EQ(value.size, 92);
}

TEST(StateValue, StringText)
{
    EXPECT_EQ(StateValue::stringText(StateValue::makeString(QStringLiteral("Größe"))),
              QStringLiteral("Größe"));
    EXPECT_EQ(StateValue::stringText(StateValue::makeEmptyString()), QString());
    // A value of another type reads as empty text; its bytes are not interpreted as characters.
    EXPECT_EQ(StateValue::stringText(StateValue::makeInteger(0, 1)), QString());
    // Stops at an inner NUL.
    EXPECT_EQ(StateValue::stringText(StateValue::makeString(QByteArray("ab\0cd", 5))), QStringLiteral("ab"));
}

// Builds a value of any tag with the given words in front and zeros behind them. The size is words
// * 4 + extraBytes, so {4, 4} with 2 extra bytes gives 10. Nothing checks that the size suits the
// tag, which is what the refusal tests need.
State raw(int32_t type, std::vector<int32_t> words, int32_t extraBytes = 0)
{
    uint8_t* p = nullptr;
    const int32_t size = int32_t(words.size() * 4) + extraBytes;
    State v = StateValue::allocate(type, size, &p);
    if (size)
        std::memset(p, 0, size_t(size));
    if (!words.empty())
        std::memcpy(p, words.data(), words.size() * 4);
    return v;
}

// Copies deeply before patching: a State passed by value still shares its buffer, and writing into
// that would damage the original for the cases that follow. The offset is not checked, so offset +
// 4 must lie within the value.
State withInt(State v, int offset, int32_t value)
{
    State c = State::copy(v);
    std::memcpy(c.data + offset, &value, 4);
    return c;
}

// Values from a file or a peer are checked before anything reads their offsets.
TEST(StateValue, MalformedValuesAreRefused)
{
    // Without extra bytes the offset table starts at 48. The cases that patch offset 48 therefore
    // change the first entry, and an entry of 48 points back into the table itself.
    const State list =
        StateValue::makeStringList(0, 0, QStringList{QStringLiteral("A"), QStringLiteral("B")}, 0, false);
    const State children = StateValue::makeChildList({QStringLiteral("x")});
    State unterminatedFormat = StateValue::makeNormalizedFloat("%d", 0, 0, 0, 0, 0, 1, 0);
    unterminatedFormat = State::copy(unterminatedFormat);
    // Fills all 32 bytes of the format field, so no NUL is left within it.
    std::memset(unterminatedFormat.data + NormalizedFloatLayout::Format, 'x', 32);
    State unterminatedName = State::copy(children);
    // The name starts at 8, after the count and its length, so "x" is byte 8 and its NUL is byte
    // 9. Overwriting that NUL leaves the length right but the text unterminated.
    unterminatedName.data[4 + 4 + 1] = 'z';

    // Apart from the last case these values have a real buffer, and the fault lies in its size or
    // contents. The array case, for example, has 12 bytes, one and a half elements of 8; the
    // add-child case announces 4 + 4 bytes but carries 2.
    struct Case
    {
        const char* name;
        State value;
    } cases[] = {
        {"truncated two-state", raw(StateTag::TwoState, {}, 100)},
        {"truncated integer", raw(StateTag::Integer, {}, 40)},
        {"truncated normalized float", raw(StateTag::NormalizedFloat, {}, 60)},
        {"unterminated format", unterminatedFormat},
        {"bi-linear of the wrong size", raw(StateTag::BiLinear, {}, 88)},
        {"string of one byte", raw(StateTag::String, {}, 1)},
        {"child list without count", raw(StateTag::ChildList, {}, 2)},
        {"child list count beyond payload", withInt(children, 0, 2)},
        {"child list negative count", withInt(children, 0, -1)},
        {"child list name length beyond payload", withInt(children, 4, 1000)},
        {"child list negative name length", withInt(children, 4, -8)},
        {"child list unterminated name", unterminatedName},
        {"child list trailing bytes", raw(StateTag::ChildList, {0, 0})},
        {"string list table beyond payload", withInt(list, StringListLayout::TableOffset, 1 << 20)},
        {"string list table before header", withInt(list, StringListLayout::TableOffset, 8)},
        {"string list huge count", withInt(list, StringListLayout::Count, 1 << 28)},
        {"string list entry offset outside", withInt(list, 48, 1 << 20)},
        {"string list entry into the table", withInt(list, 48, 48)},
        {"selectable list without its extra area",
         raw(StateTag::SelectableStringList, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 48})},
        {"dsp parameter text beyond payload", withInt(raw(StateTag::WzParam, {}, 24), 12, 100)},
        {"step lane of the wrong size", raw(StateTag::BPCLane, {}, 1020)},
        {"64-bit array of a partial element", raw(StateTag::Int64Array, {}, 12)},
        {"add-child command lengths beyond payload", raw(StateTag::ChildListAdd, {4, 4}, 2)},
        {"remove-child command without index", raw(StateTag::ChildListRemove, {}, 2)},
        {"buffer missing with a size",
         [] {
             // Set up by hand to get a size without a buffer; the check must refuse it before
             // following the null pointer.
             State v;
             v.type = StateTag::String;
             v.size = 10;
             return v;
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(StateValue::isWellFormed(c.value)) << c.name;
        // A malformed value must fail the stricter check for outside values too, so callers of
        // isValidExternal need no second test.
        EXPECT_FALSE(StateValue::isValidExternal(c.value)) << c.name;
    }
}

TEST(StateValue, OnlyTagsThatMayCrossTheProcessBoundaryAreTakenFromOutside)
{
    EXPECT_TRUE(StateValue::isValidExternal(StateValue::makeString("x")));
    EXPECT_TRUE(StateValue::isValidExternal(StateValue::makeEmptyChildList()));
    EXPECT_TRUE(StateValue::isValidExternal(StateValue::makeInteger(0, 3)));
    // A State without a value counts as valid from outside, so receivers have to cope with one.
    EXPECT_TRUE(StateValue::isValidExternal(State()));
    EXPECT_TRUE(StateValue::isValidExternal(raw(StateTag::ChildListRemove, {0})));

    const State ring = raw(StateTag::LockFreeRingBuffer, {0, 3600, 0, 0, 0});
    const State buffer = raw(StateTag::Buffer, {7, 1, 2});
    // Both values are sound in layout, so the refusals below come from the tag alone. Passing
    // isWellFormed is not enough for a value from a file or a peer.
    EXPECT_TRUE(StateValue::isWellFormed(ring));
    EXPECT_TRUE(StateValue::isWellFormed(buffer));
    EXPECT_FALSE(StateValue::isValidExternal(ring));
    EXPECT_FALSE(StateValue::isValidExternal(buffer));
    EXPECT_FALSE(StateValue::isValidExternal(raw(State::AttributeRecord, {0, 0, 0})));
    // The tags 28 and 999 are given as plain numbers: a tag from outside can be any integer, and
    // these must be turned down as well.
    EXPECT_FALSE(StateValue::isValidExternal(raw(28, {0})));
    EXPECT_FALSE(StateValue::isValidExternal(raw(999, {0})));
}

} // namespace
