/*
 * Builds the binary payloads of state values and checks payloads before they are read. Each maker
 * allocates a tagged block, fills its fields at fixed offsets and returns it as a State; the list
 * makers also lay out variable-length data behind a header. isWellFormed is the counterpart: it
 * tests sizes, offsets and terminators by tag, so a change to a layout has to be made in the maker
 * and in its check together. isValidExternal puts a filter on the tag in front of that check.
 */
#include "core/statetree/StateValue.h"

#include "core/statetree/LockFreeRingBuffer.h"
#include "core/util/LoggingCategories.h"

#include <QByteArray>
#include <QColor>
#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstring>

namespace {

// Copies bytes instead of casting the pointer, because fields behind variable-length text can fall
// on unaligned offsets. Numbers are stored in the byte order of the machine, and the caller must
// make sure that the field fits into the payload.
template <typename T> void put(uint8_t* p, int32_t offset, T v)
{
    std::memcpy(p + offset, &v, sizeof(T));
}

template <typename T> T get(const uint8_t* p, int32_t offset)
{
    T v;
    std::memcpy(&v, p + offset, sizeof(T));
    return v;
}

// Copies at most fieldSize - 1 bytes, cut before a UTF-8 continuation byte, and a NUL.
void copyLabel(uint8_t* field, int32_t fieldSize, const char* text)
{
    std::memset(field, 0, size_t(fieldSize));
    if (!text)
        return;
    // text[n] is the first byte left out, so the cut moves back while that byte continues a
    // character. With a field of 4 and the bytes 61 62 C3 A9, n starts at 3, meets A9 and drops to
    // 2, and only "ab" is copied. The NUL comes from the memset above.
    size_t n = std::strlen(text);
    if (n > size_t(fieldSize - 1)) {
        n = size_t(fieldSize - 1);
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text, n);
}

// The payload is the text, then afterText, then a byte of 1, so "abc" with afterText 0 takes 5
// bytes: a, b, c, 0, 1. A length that would overflow the 32-bit size yields an empty string
// instead of a cut one. Text may be null only when length is 0.
State makeStringBytes(const char* text, size_t length, uint8_t afterText)
{
    if (length > size_t(INT32_MAX - 2))
        length = 0;
    uint8_t* p = nullptr;
    State value = StateValue::allocate(StateTag::String, int32_t(length) + 2, &p);
    if (length)
        std::memcpy(p, text, length);
    p[length] = afterText;
    p[length + 1] = 1;
    return value;
}

int32_t clampInt(int32_t v, int32_t minimum, int32_t maximum)
{
    // The lower bound wins when the range is inverted.
    return std::max(minimum, std::min(v, maximum));
}

// Value and Stored are clamped but Default is kept as given, which lets makeIntegerNoDefault store
// -1 outside the range. For a value of 0 and a range of 1 to 10, Value and Stored become 1. With
// an inverted range of 10 to 0, a value of 5 becomes 10.
State makeIntegerRecord(int32_t value, int32_t defaultValue, int32_t minimum, int32_t maximum)
{
    uint8_t* p = nullptr;
    State result = StateValue::allocate(StateTag::Integer, IntegerLayout::Size, &p);
    std::memset(p, 0, IntegerLayout::Size);
    ControllerHeader::write(p, true);
    const int32_t clamped = clampInt(value, minimum, maximum);
    put<int32_t>(p, IntegerLayout::Value, clamped);
    put<int32_t>(p, IntegerLayout::Default, defaultValue);
    put<int32_t>(p, IntegerLayout::Stored, clamped);
    put<int32_t>(p, IntegerLayout::Minimum, minimum);
    put<int32_t>(p, IntegerLayout::Maximum, maximum);
    return result;
}

bool hasNul(const uint8_t* p, int32_t length)
{
    return length > 0 && std::memchr(p, 0, size_t(length)) != nullptr;
}

// Tables of offsets inside string lists (tags 4, 5, 25): every read a translator makes must stay
// inside the payload.
bool stringListWellFormed(const State& v, int32_t minimumExtra)
{
    using namespace StringListLayout;
    if (v.size < Extra)
        return false;
    const uint8_t* p = v.data;
    const int32_t count = get<int32_t>(p, Count);
    const int32_t table = get<int32_t>(p, TableOffset);
    if (count < 0 || table < Extra + minimumExtra || table > v.size)
        return false;
    // Summed in 64 bits because a large count would overflow 32 bits and pass the test. Once it
    // holds, the 32-bit textsStart below cannot overflow.
    if (int64_t(table) + 4 * int64_t(count) > v.size)
        return false;
    const int32_t textsStart = table + 4 * count;
    for (int32_t i = 0; i < count; ++i) {
        // Offsets count from the start of the payload. Each must point behind the table and find a
        // NUL before the payload ends, or reading that text would run past the block. Texts may
        // overlap or share an offset.
        const int32_t offset = get<int32_t>(p, table + 4 * i);
        if (offset < textsStart || offset >= v.size || !hasNul(p + offset, v.size - offset))
            return false;
    }
    if (v.type == StateTag::SelectableStringList) {
        // This read lies inside the payload because the caller passes a minimumExtra of 8 for this
        // tag. The selection mask has one bit per entry, so 9 entries need 2 bytes, and it must
        // end before the offset table begins.
        const int32_t maskOffset = get<int32_t>(p, Extra + 4);
        const int64_t maskBytes = (int64_t(count) + 7) / 8;
        if (maskOffset < Extra + 8 || int64_t(maskOffset) + maskBytes > table)
            return false;
    }
    return true;
}

// The payload is a count followed by two length-prefixed parts per entry. A part may have length
// 0; otherwise its length includes a final NUL. The last entry must end exactly at the payload's
// end, so trailing bytes are refused as well as missing ones.
bool childListWellFormed(const State& v)
{
    if (v.size < 4)
        return false;
    const uint8_t* p = v.data;
    const int32_t count = get<int32_t>(p, 0);
    if (count < 0)
        return false;
    int64_t pos = 4;
    for (int32_t i = 0; i < count; ++i) {
        for (int part = 0; part < 2; ++part) {
            if (pos + 4 > v.size)
                return false;
            const int32_t length = get<int32_t>(p, int32_t(pos));
            pos += 4;
            if (length < 0 || pos + length > v.size)
                return false;
            if (length > 0 && p[pos + length - 1] != 0)
                return false;
            pos += length;
        }
    }
    return pos == v.size;
}

// Least payload sizes of the commands; the commands' own translators check the rest.
int32_t commandMinimumSize(int32_t tag)
{
    switch (tag) {
    case 1001:
        return 20;
    case 1002:
    case 1003:
    case 1009:
    case 1014:
    case 1015:
        return 4;
    case 1005:
    case 1006:
    case 1007:
        return 1;
    case 1008:
        return 8;
    case 1013:
        return 32;
    case 1016:
        return 12;
    case 1018:
        return 8;
    case 1019:
        return 4;
    case 1021:
    case 1022:
        return 1;
    case 1023:
        return 6;
    case 1024:
    case 1025:
    case 1027:
    case 1028:
    case 1029:
        return 1;
    case 1030:
        return 12;
    case 1031:
    case 1032:
        return 16;
    case 1033:
    case 1034:
    case 1035:
        return 1;
    case 1039:
        return 12;
    case 1040:
        return 1;
    case 1041:
        return 16;
    case 1042:
    case 1043:
        return 1;
    case 1044:
        return 8;
    case 1045:
        return 4;
    case 1046:
        return 12;
    case 1047:
        return 4;
    case 1048:
        return 1;
    case 1050:
    case 1051:
    case 1052:
        return 4;
    case 1054:
        return 1;
    case 1055:
        return 4;
    // Tags without an entry pass with any size, as isWellFormed has already refused negative ones.
    default:
        return 0;
    }
}

} // namespace

namespace ControllerHeader {
// Needs a payload that covers the 12 leading bytes, the 8 at TimeStamp and the four flags. The
// flags are set after both clears so that neither can wipe them. Makers that zero the whole
// payload must do so before this call, or Editable and PickedUp are lost.
void write(uint8_t* p, bool activeByte)
{
    std::memset(p, 0, 12);
    std::memset(p + TimeStamp, 0, 8);
    p[Flashing] = 0;
    p[Editable] = 1;
    p[PickedUp] = activeByte ? 1 : 0;
    p[ShowSoft] = 0;
}
} // namespace ControllerHeader

namespace StateValue {

State makeString(const char* text)
{
    return makeStringBytes(text, text ? std::strlen(text) : 0, 0);
}

// A NUL inside the bytes is stored as it is, but stringText stops reading there.
State makeString(const QByteArray& utf8)
{
    return makeStringBytes(utf8.constData(), size_t(utf8.size()), 0);
}

State makeString(const QString& text)
{
    return makeString(text.toUtf8());
}

State makeStdString(const std::string& text)
{
    return makeStringBytes(text.data(), text.size(), 0);
}

State makeEmptyString()
{
    return makeStringBytes(nullptr, 0, 0);
}

State makeStringValue(const char* text)
{
    return makeString(text);
}

// The byte behind the text is 1 here and not a NUL, so the text is not terminated. Readers must
// take its length from the payload size: "ab" is stored as a, b, 1, 1, and stringText looks at no
// more than 4 - 2 = 2 bytes.
State makeStringValueFlagged(const char* text)
{
    return makeStringBytes(text, text ? std::strlen(text) : 0, 1);
}

// Gives a null QString for another tag or a payload below 3 bytes, which includes the 2-byte empty
// string. The text ends at the first NUL or 2 bytes before the payload's end, whichever comes
// first.
QString stringText(const State& value)
{
    if (value.type != StateTag::String || value.size < 3 || !value.data)
        return QString();
    const char* text = reinterpret_cast<const char*>(value.data);
    return QString::fromUtf8(text, int(strnlen(text, size_t(value.size - 2))));
}

State makeTwoState(bool state, bool defaultState, const char* label0, const char* label1, bool wrap)
{
    using namespace TwoStateLayout;
    uint8_t* p = nullptr;
    State value = allocate(StateTag::TwoState, Size, &p);
    std::memset(p, 0, Size);
    ControllerHeader::write(p, true);
    p[Value] = state ? 1 : 0;
    p[Default] = defaultState ? 1 : 0;
    p[Wrap] = wrap ? 1 : 0;
    copyLabel(p + Label0, LabelSize, label0);
    copyLabel(p + Label1, LabelSize, label1);
    copyLabel(p + LearnedExpression, LearnedExpressionSize, "Unassigned");
    // A value that starts switched on already counts as one change to true.
    put<int32_t>(p, TrueCount, state ? 1 : 0);
    return value;
}

State makeTwoStateValue(const char* label0, const char* label1, bool wrap)
{
    return State::fromName(label0, label1, wrap);
}

State makeTwoStateValueOn(const char* label0, const char* label1)
{
    return State::fromNamePair(label0, label1);
}

State makeActionTriggerValue(const char* label0, const char* label1)
{
    return State::fromName(label0, label1);
}

State makeActionHold(const char* label0, const char* label1, bool wrap)
{
    State value = State::fromName(label0, label1, wrap);
    // Only the tag changes, so the payload keeps the layout fromName gave it; isWellFormed holds
    // both tags to the same minimum size.
    value.type = StateTag::ActionHold;
    return value;
}

State makeEmptyActionTrigger()
{
    return State::fromName("", "");
}

// The numbers are stored as given, without clamping value or defaultValue to the range. Soft
// starts from value, while Stored starts from defaultValue. A negative extra counts as 0, and the
// extra bytes behind the fixed part start out zeroed.
State makeNormalizedFloat(const char* format, int32_t curve, int32_t extra, float value, float defaultValue,
                          float minimum, float maximum, float grid, uint8_t** extraData)
{
    using namespace NormalizedFloatLayout;
    extra = std::max(extra, 0);
    uint8_t* p = nullptr;
    State result = allocate(StateTag::NormalizedFloat, Size + extra, &p);
    std::memset(p, 0, size_t(Size + extra));
    ControllerHeader::write(p, true);
    put<float>(p, Value, value);
    put<float>(p, Default, defaultValue);
    put<float>(p, Soft, value);
    put<float>(p, Stored, defaultValue);
    put<float>(p, Minimum, minimum);
    put<float>(p, Maximum, maximum);
    put<float>(p, Grid, grid);
    put<int32_t>(p, Curve, curve);
    const size_t length = format ? std::strlen(format) : 0;
    // The format must be shorter than its field so that a zero byte remains behind it, which
    // isWellFormed looks for. One that is too long is left out entirely, not cut, and the value is
    // still returned.
    if (length < size_t(FormatSize)) {
        if (length)
            std::memcpy(p + Format, format, length);
    } else if (lcTranslator().isWarningEnabled()) {
        qCWarning(lcTranslator()).noquote().nospace() << "Error: Format string to long ( " << format << " )";
    }
    // Hands out the start of the whole payload, not of the extra bytes, which begin at offset
    // Size.
    if (extraData)
        *extraData = p;
    return result;
}

State makeNormalizedFloatValue(const char* format, int32_t extra, uint8_t** data, float value,
                               float defaultValue, float minimum, float maximum, float grid)
{
    return makeNormalizedFloat(format, 0, extra, value, defaultValue, minimum, maximum, grid, data);
}

State makeInteger(int32_t minimum, int32_t maximum)
{
    return makeIntegerRecord(0, 0, minimum, maximum);
}

State makeIntegerNoDefault(int32_t minimum, int32_t maximum)
{
    return makeIntegerRecord(0, -1, minimum, maximum);
}

State makeIntegerWithDefault(int32_t defaultValue, int32_t minimum, int32_t maximum)
{
    return makeIntegerRecord(defaultValue, defaultValue, minimum, maximum);
}

// The fixed-size makers from here on allocate at least the size isWellFormed demands for their
// tag, 32 bytes in this case, so the two numbers have to change together.
State makeDeltaAction()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::DeltaAction, 32, &p);
    std::memset(p, 0, 32);
    ControllerHeader::write(p, true);
    return value;
}

State makeTime()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::Time, 20, &p);
    std::memset(p, 0, 20);
    return value;
}

State makeDouble()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::Double, 8, &p);
    put<double>(p, 0, 0.0);
    return value;
}

// Lays out the header with its extra bytes, then a table of one offset per text, then the
// NUL-terminated texts. A negative extra counts as 0. The selected and default indexes are stored
// without a check against the count.
State makeStringList(int32_t selected, int32_t defaultIndex, const char* texts, int32_t textsSize,
                     int32_t extra, bool flag)
{
    using namespace StringListLayout;
    QByteArray block = (texts && textsSize > 0) ? QByteArray(texts, textsSize) : QByteArray();
    // The search below relies on a final NUL: without one, indexOf would return -1 and the loop
    // would start again at 0.
    if (!block.isEmpty() && !block.endsWith('\0'))
        block.append('\0');
    QVector<int32_t> starts;
    // Collects where each text begins. The 5 bytes a, b, NUL, c, NUL give starts 0 and 3, so with
    // a header of H bytes the table holds H + 8 and H + 11. Two NULs in a row make an empty entry.
    for (int i = 0; i < block.size(); i = block.indexOf('\0', i) + 1)
        starts.append(i);
    extra = std::max(extra, 0);
    const int32_t header = Extra + extra;
    const int32_t count = starts.size();
    uint8_t* p = nullptr;
    State value = allocate(StateTag::StringList, header + 4 * count + block.size(), &p);
    std::memset(p, 0, size_t(header));
    p[ControllerHeader::Editable] = 1;
    put<int32_t>(p, Count, count);
    put<int32_t>(p, DefaultIndex, defaultIndex);
    put<int32_t>(p, SelectedIndex, selected);
    p[Wrap] = flag ? 1 : 0;
    put<int32_t>(p, TableOffset, header);
    for (int32_t i = 0; i < count; ++i)
        put<int32_t>(p, header + 4 * i, header + 4 * count + starts[i]);
    if (!block.isEmpty())
        std::memcpy(p + header + 4 * count, block.constData(), size_t(block.size()));
    return value;
}

State makeStringList(int32_t selected, int32_t defaultIndex, const QStringList& texts, int32_t extra,
                     bool flag)
{
    QByteArray block;
    for (const QString& text : texts) {
        // An entry must not hold a NUL itself, since it would be split in two and shift the
        // indexes behind it. An empty entry survives as a lone NUL, while an empty list gives a
        // count of 0.
        block.append(text.toUtf8());
        block.append('\0');
    }
    return makeStringList(selected, defaultIndex, block.constData(), block.size(), extra, flag);
}

State fromQStringList(const QStringList& entries, int32_t extra)
{
    return makeStringList(0, 0, entries, extra, true);
}

State fromQStringListWithIndex(int32_t selected, int32_t defaultIndex, const QStringList& entries, bool wrap)
{
    return makeStringList(selected, defaultIndex, entries, 0, wrap);
}

State makeSelectableStringList(const QStringList& entries, int32_t selected, int32_t defaultIndex,
                               const QList<int>& selection, bool selectionCanBeEmpty)
{
    using namespace SelectableStringListLayout;
    const int32_t count = int32_t(entries.size());
    const int32_t maskBytes = (count + 7) / 8;
    // The extra area holds 8 bytes of fields and then the mask, which puts both in front of the
    // offset table, where stringListWellFormed expects them. The mask takes (9 + 7) / 8 = 2 bytes
    // for 9 entries.
    State value = makeStringList(selected, defaultIndex, entries, 8 + maskBytes, true);
    value.type = StateTag::SelectableStringList;
    uint8_t* p = value.data;
    p[CanBeEmpty] = selectionCanBeEmpty ? 1 : 0;
    put<int32_t>(p, SelectionOffset, Selection);
    // Indexes outside the list are ignored and repeated ones do no harm. Index 9 sets bit 1 of
    // mask byte 1.
    for (int index : selection) {
        if (index >= 0 && index < count)
            p[Selection + index / 8] |= uint8_t(1u << (index % 8));
    }
    return value;
}

State makePing()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::Ping, 8, &p);
    std::memset(p, 0, 8);
    return value;
}

State makePlatterMidi()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::PlatterMidi, 24, &p);
    std::memset(p, 0, 24);
    return value;
}

State makeMeter()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::Meter, 40, &p);
    std::memset(p, 0, 40);
    ControllerHeader::write(p, true);
    return value;
}

State makeRingBuffer(const vey::refptr<LockFreeRingBuffer>& storage)
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::LockFreeRingBuffer, 20, &p);
    std::memset(p, 0, 20);
    // The payload carries the handle and capacity as numbers, not the reference itself. Without
    // storage both stay 0, and the value still has the exact size isWellFormed asks for.
    if (storage) {
        put<int32_t>(p, 0, storage->handle());
        put<int32_t>(p, 4, storage->capacity());
    }
    return value;
}

State makeUrlState(const QUrl& url, bool flag1, bool flag2)
{
    const QByteArray text = url.toString().toUtf8();
    uint8_t* p = nullptr;
    // The two flag bytes follow the text directly with no NUL between them, so the length of the
    // text is the payload size minus 2.
    State value = allocate(StateTag::Url, text.size() + 2, &p);
    if (!text.isEmpty())
        std::memcpy(p, text.constData(), size_t(text.size()));
    p[text.size()] = flag1 ? 1 : 0;
    p[text.size() + 1] = flag2 ? 1 : 0;
    return value;
}

// Writes the layout childListWellFormed walks. One name "ab" takes 4 + (4 + 2 + 1 + 4 + 4) = 19
// bytes: the count, the length 3, the text with its NUL, the length 4 and four zero bytes. Those
// zero bytes form the second part of an entry, an empty text that still ends in a NUL.
State makeChildList(const QStringList& names)
{
    QVector<QByteArray> utf8;
    int64_t size = 4;
    for (const QString& name : names) {
        utf8.append(name.toUtf8());
        // Must add up exactly what the loop below writes, because a surplus would fail the check
        // on the end position and a shortfall would write past the block.
        size += 4 + utf8.last().size() + 1 + 4 + 4;
    }
    uint8_t* p = nullptr;
    State value = allocate(StateTag::ChildList, int32_t(size), &p);
    put<int32_t>(p, 0, utf8.size());
    int32_t pos = 4;
    for (const QByteArray& name : utf8) {
        put<int32_t>(p, pos, name.size() + 1);
        pos += 4;
        std::memcpy(p + pos, name.constData(), size_t(name.size()));
        pos += name.size();
        p[pos++] = 0;
        put<int32_t>(p, pos, 4);
        pos += 4;
        put<int32_t>(p, pos, 0);
        pos += 4;
    }
    return value;
}

State makeEmptyChildList()
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::ChildList, 4, &p);
    put<int32_t>(p, 0, 0);
    return value;
}

// Tests structure only, not whether the numbers inside make sense. Tags without a case count as
// well-formed, so a caller that must refuse unknown tags has to check the tag first, as
// isValidExternal does.
bool isWellFormed(const State& v)
{
    if (v.size < 0 || (v.size > 0 && !v.data))
        return false;
    switch (v.type) {
    case State::NoValue:
        return v.size == 0;
    case State::AttributeRecord:
        return v.size >= 12;
    case State::AttributeFilterDelta:
        return v.size >= 4;
    case State::AttributeFlags:
        return v.size >= 2;
    case StateTag::NormalizedFloat:
        // The size test has to come first, since hasNul reads the whole format field.
        return v.size >= NormalizedFloatLayout::Size &&
               hasNul(v.data + NormalizedFloatLayout::Format, NormalizedFloatLayout::FormatSize);
    case StateTag::BiLinear:
        return v.size == NormalizedFloatLayout::Size + 8 &&
               hasNul(v.data + NormalizedFloatLayout::Format, NormalizedFloatLayout::FormatSize);
    case StateTag::TwoState:
    case StateTag::ActionHold:
    case StateTag::ActionTrigger:
        return v.size >= TwoStateLayout::Size;
    case StateTag::StringList:
        return stringListWellFormed(v, 0);
    case StateTag::SelectableStringList:
        return stringListWellFormed(v, 8);
    case StateTag::StringMap:
        return stringListWellFormed(v, 4);
    case StateTag::ChildList:
        return childListWellFormed(v);
    case StateTag::DeltaAction:
        return v.size >= 32;
    case StateTag::String:
    case StateTag::Url:
        return v.size >= 2;
    case StateTag::Ping:
    case StateTag::Double:
        return v.size >= 8;
    case StateTag::Integer:
        return v.size >= IntegerLayout::Size;
    case StateTag::Time:
        return v.size >= 20;
    case StateTag::Meter:
        return v.size >= 40;
    case StateTag::Color:
    case StateTag::Buffer:
        return v.size >= 4;
    case StateTag::Int64Array:
        return v.size % 8 == 0;
    case StateTag::TimeCode:
    case StateTag::TimeCodeLength:
        return v.size >= 12;
    case StateTag::WzParam: {
        if (v.size < 20)
            return false;
        const int32_t length = get<int32_t>(v.data, 12);
        // Asks for 17 bytes besides the counted ones, so a 20-byte payload allows a length of at
        // most 3. The sum is 64-bit so that a huge length cannot wrap around.
        return length >= 0 && int64_t(length) + 17 <= v.size;
    }
    case StateTag::BPCLane:
        return v.size == 1024;
    case StateTag::LockFreeRingBuffer:
        return v.size == 20;
    case StateTag::PlatterMidi:
        return v.size >= 24;
    case StateTag::ChildListAdd: {
        if (v.size < 8)
            return false;
        const int32_t a = get<int32_t>(v.data, 0);
        const int32_t b = get<int32_t>(v.data, 4);
        // Both lengths must fit behind the 8 bytes that hold them. Spare bytes at the end are
        // accepted here, unlike in a full child list.
        return a >= 0 && b >= 0 && 8 + int64_t(a) + int64_t(b) <= v.size;
    }
    default:
        if (v.type >= StateTag::FirstCommand && v.type <= StateTag::LastCommand)
            return v.size >= commandMinimumSize(v.type);
        return true;
    }
}

// Buffer and LockFreeRingBuffer lie outside what is accepted, whatever their payload holds.
bool isExternalValueTag(int32_t type)
{
    return type >= 0 && type <= StateTag::LastValueTag && type != StateTag::Buffer &&
           type != StateTag::LockFreeRingBuffer;
}

// The tag is filtered before the payload is examined, because isWellFormed returns true for tags
// it does not know.
bool isValidExternal(const State& v)
{
    const bool valueTag = isExternalValueTag(v.type);
    const bool commandTag = v.type >= StateTag::FirstCommand && v.type <= StateTag::LastCommand;
    const bool attributeTag = v.type == State::AttributeFilterDelta || v.type == State::AttributeFlags;
    if (!valueTag && !commandTag && !attributeTag && v.type != State::NoValue)
        return false;
    return isWellFormed(v);
}

// The bytes are alpha, red, green, blue in that order on every machine, as they are written one by
// one and not as a 32-bit number.
State makeColor(const QColor& color)
{
    uint8_t* p = nullptr;
    State value = allocate(StateTag::Color, 4, &p);
    p[0] = uint8_t(color.alpha());
    p[1] = uint8_t(color.red());
    p[2] = uint8_t(color.green());
    p[3] = uint8_t(color.blue());
    return value;
}

State makeColorFromString(const QString& text)
{
    static const QRegularExpression argb(QStringLiteral("^#([A-Fa-f0-9]{8})$"));
    const QRegularExpressionMatch match = argb.match(text);
    // Eight digits are read with alpha first: "#80FF0000" gives alpha 128 and red 255. QColor
    // takes alpha last, hence component(0) at the end.
    if (match.hasMatch()) {
        const QString digits = match.captured(1);
        const auto component = [&](int i) { return digits.midRef(i * 2, 2).toInt(nullptr, 16); };
        return makeColor(QColor(component(1), component(2), component(3), component(0)));
    }
    QColor color;
    // Other notations are left to Qt. A text it cannot parse makes the colour invalid, and its
    // components then come out as opaque black, the bytes 255, 0, 0, 0.
    color.setNamedColor(text);
    return makeColor(color);
}

} // namespace StateValue
