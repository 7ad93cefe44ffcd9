#pragma once

#include "core/refcount/Refcounted.h"
#include "core/statetree/State.h"

#include <QStringList>

class QColor;

#include <string>

class LockFreeRingBuffer;
class QByteArray;
class QString;
class QUrl;

// Type tags of property values, commands and attribute changes.
namespace StateTag {
enum : int32_t
{
    NormalizedFloat = 0,
    TwoState = 1,
    ActionHold = 2,
    ActionTrigger = 3,
    StringList = 4,
    SelectableStringList = 5,
    ChildList = 6,
    DeltaAction = 7,
    String = 8,
    Ping = 9,
    Integer = 10,
    BiLinear = 11,
    Time = 12,
    Meter = 13,
    Double = 14,
    ByteArray = 15,
    Color = 16,
    Int64Array = 17,
    TimeCode = 18,
    TimeCodeLength = 19,
    Buffer = 20,
    WzParam = 21,
    NoTranslator = 22,
    BPCLane = 23,
    LockFreeRingBuffer = 24,
    StringMap = 25,
    PlatterMidi = 26,
    Url = 27,
    LastValueTag = 27,

    FirstCommand = 1001,
    ChildListAdd = 1044,
    ChildListRemove = 1045,
    LastCommand = 1055,
};
} // namespace StateTag

// The first 24 bytes of every value that controllers can drive (tags 0, 1, 2, 3, 4, 5, 7, 10,
// 11, 13, 25).
namespace ControllerHeader {
enum : int32_t
{
    ChangeKind = 0,
    TakeOver = 4,
    Flashing = 8,
    Editable = 9,
    PickedUp = 10, // "active" byte: 1 at creation except for the string lists
    ShowSoft = 11,
    TimeStamp = 16,
    Size = 24,
};
// Change kinds above this one are bookkeeping that engine controls ignore.
constexpr int32_t LastValueChangeKind = 4;
void write(uint8_t* payload, bool activeByte);
} // namespace ControllerHeader

namespace TwoStateLayout {
enum : int32_t
{
    Value = 24,
    Default = 25,
    Stored = 26,
    Wrap = 27,
    Label0 = 28,
    Label1 = 60,
    LabelSize = 32,
    LearnedExpression = 92,
    LearnedExpressionSize = 64,
    TrueCount = 156,
    Size = 160,
};
}

namespace NormalizedFloatLayout {
enum : int32_t
{
    Value = 24,
    Default = 28,
    Soft = 32,
    Stored = 36,
    Minimum = 40,
    Maximum = 44,
    Grid = 48,
    Curve = 52,
    Format = 56,
    FormatSize = 32,
    Size = 88,
};
}

namespace IntegerLayout {
enum : int32_t
{
    Value = 24,
    Default = 28,
    Stored = 32,
    Minimum = 36,
    Maximum = 40,
    Size = 48
};
}

namespace StringListLayout {
enum : int32_t
{
    Count = 24,
    DefaultIndex = 28,
    SelectedIndex = 32,
    StoredIndex = 36,
    Wrap = 40,
    TableOffset = 44,
    Extra = 48,
};
}

// The extra area of a selectable string list (tag 5), behind the string-list fields.
namespace SelectableStringListLayout {
enum : int32_t
{
    CanBeEmpty = 48,
    SelectionOffset = 52,
    Selection = 56, // where the builders put the bit set: ceil(n / 8) bytes
};
}

// Builders. Each returns a new value whose buffer has one owner.
namespace StateValue {

// A record with a fresh, unfilled buffer of `size` bytes (none for size 0); `data` receives the
// writable bytes. A negative size gives the empty record.
State allocate(int32_t type, int32_t size, uint8_t** data = nullptr);
void allocate(State& out, int32_t type, int32_t size, uint8_t*& data);
// As allocate, with room for `capacity` payload bytes, so that the only holder of the value
// can grow it in place (values that others share stay as they are).
State allocateReserved(int32_t type, int32_t size, int32_t capacity, uint8_t** data = nullptr);
// Bytes of the value's buffer behind its payload (0 without a buffer).
int32_t roomAfter(const State& value);
State makeEmpty(int32_t type);

// Strings (tag 8): the UTF-8 text, one NUL, the editable flag 1.
State makeString(const char* text);
State makeString(const QByteArray& utf8);
State makeString(const QString& text);
State makeStdString(const std::string& text);
State makeEmptyString();
State makeStringValue(const char* text);
// As makeStringValue, but the byte after the text is 1.
State makeStringValueFlagged(const char* text);
// Text of a string value: empty unless tag 8 with at least 3 bytes; stops at the first NUL.
QString stringText(const State& value);

// Two-state family (tags 1, 2, 3), 160 bytes. Labels longer than 31 bytes are cut at a UTF-8
// character boundary so that every label keeps its NUL.
State makeTwoState(bool state, bool defaultState, const char* label0, const char* label1, bool wrap);
State makeTwoStateValue(const char* label0, const char* label1, bool wrap);
State makeTwoStateValueOn(const char* label0, const char* label1);
State makeActionTriggerValue(const char* label0, const char* label1);
State makeActionHold(const char* label0, const char* label1, bool wrap);
State makeEmptyActionTrigger();

// Normalized float (tag 0), 88 + extra bytes. A format of more than 31 bytes is logged and
// stored empty. `extraData`, when given, receives the record's first byte (the caller fills
// the extra area behind byte 88).
State makeNormalizedFloat(const char* format, int32_t curve, int32_t extra, float value, float defaultValue,
                          float minimum, float maximum, float grid, uint8_t** extraData = nullptr);
State makeNormalizedFloatValue(const char* format, int32_t extra, uint8_t** data, float value,
                               float defaultValue, float minimum, float maximum, float grid);

// Integer (tag 10), 48 bytes: offset 28 is the default, 32 the stored value.
State makeInteger(int32_t minimum, int32_t maximum);
State makeIntegerNoDefault(int32_t minimum, int32_t maximum);
State makeIntegerWithDefault(int32_t defaultValue, int32_t minimum, int32_t maximum);

State makeDeltaAction();
State makeTime();
State makeDouble();

// String list (tag 4): `texts` is a block of NUL-terminated UTF-8 strings that ends with a NUL.
State makeStringList(int32_t selected, int32_t defaultIndex, const char* texts, int32_t textsSize,
                     int32_t extra, bool flag);
State makeStringList(int32_t selected, int32_t defaultIndex, const QStringList& texts, int32_t extra,
                     bool flag);
// Selected and default index 0, wrap flag 1.
State fromQStringList(const QStringList& entries, int32_t extra = 0);
// Selectable string list (tag 5): a string list (wrap flag 1) whose extra area holds the
// may-be-empty flag, the offset of the selection bit set and the bit set; indices outside the
// list are left out of the set.
State makeSelectableStringList(const QStringList& entries, int32_t selected, int32_t defaultIndex,
                               const QList<int>& selection, bool selectionCanBeEmpty);

// Colour (tag 16), 4 bytes: alpha, red, green, blue.
State makeColor(const QColor& color);
// "#aarrggbb" exactly, else whatever the toolkit's colour names and # forms accept; a text
// neither reads gives the invalid colour (alpha 255, red, green and blue 0).
State makeColorFromString(const QString& text);
State fromQStringListWithIndex(int32_t selected, int32_t defaultIndex, const QStringList& entries, bool wrap);

// Ping (tag 9) and platter-MIDI (tag 26) values: all zero.
State makePing();
State makePlatterMidi();
// Meter (tag 13), 40 bytes: controller header, all three levels 0 dB.
State makeMeter();
// Ring-buffer descriptor (tag 24), 20 bytes: the ring's process-local handle at 0, its capacity
// at 4, zeros after. The caller keeps the ring alive as long as it needs it; the value itself
// does not own it.
State makeRingBuffer(const vey::refptr<LockFreeRingBuffer>& storage);

// Url (tag 27): the URL's text in UTF-8, then the two flag bytes.
State makeUrlState(const QUrl& url, bool flag1, bool flag2);

// Child list (tag 6).
State makeChildList(const QStringList& names);
State makeEmptyChildList();

// The payload of `value` matches the layout of its tag: sizes, offsets, entry tables and text
// terminators are inside the buffer. Translators read only values that pass.
bool isWellFormed(const State& value);
// A value that arrives from outside the process (state files, peers): well formed, and of a
// tag that may cross the process boundary. Tag 20 carries producer-defined bytes and tag 24
// refers to storage of this process, so both are refused.
bool isValidExternal(const State& value);
// The value tags that may cross the process boundary: every value kind but 20 and 24.
bool isExternalValueTag(int32_t type);

} // namespace StateValue
