/*
 * Holds one value of a run-time type, either a scalar packed into eight inline bytes, a pointer to
 * bytes owned elsewhere, or a heap block owned by the value. Setters drop the old content through
 * Clear() and then record type, size and payload together, and the To... conversions read that
 * state without changing it. A list is one flat block of serialized records, so SetList() depends
 * on Serialize(), and the element readers walk the records by their size words and rebuild each
 * one with Deserialize(). Type codes are compared by order throughout, so their numeric sequence
 * matters: scalars up to kUInt64, owned payloads from kBuffer, kList last.
 */
#include "QFFramework/Utilities/Storage/Variant.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace QF {

namespace {
constexpr const char* kFile = "Utilities/Storage/Variant";

// Assembles the word lowest byte first, one byte at a time, so the result does not depend on host
// byte order and p needs no alignment. Records inside a list can start at any offset.
uint32_t ReadWord(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void WriteWord(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Half away from zero, then toward zero.
double Rounded(double x)
{
    // Gives 2.5 -> 3, -2.5 -> -3 and 2.4 -> 2. NaN passes through, so the callers test for it
    // before casting.
    return std::trunc(x >= 0 ? x + 0.5 : x - 0.5);
}

// Saturates instead of overflowing, because casting an out-of-range double to an integer is
// undefined: 3e9 gives 2147483647 and NaN gives 0.
int32_t RoundToInt32(double x)
{
    const double r = Rounded(x);
    if (std::isnan(r))
        return 0;
    if (r >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

uint32_t RoundToUInt32(double x)
{
    const double r = Rounded(x);
    if (std::isnan(r) || r <= 0)
        return 0;
    // Negative input has already become 0 above, unlike in RoundToUInt64(), where it wraps.
    if (r >= 4294967295.0)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(r);
}

int64_t RoundToInt64(double x)
{
    const double r = Rounded(x);
    if (std::isnan(r))
        return 0;
    // As a double this constant is 2^63, one more than the largest int64_t, so the test must be >=
    // to keep 2^63 itself away from the cast.
    if (r >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

uint64_t RoundToUInt64(double x)
{
    const double r = Rounded(x);
    if (std::isnan(r))
        return 0;
    // A negative number keeps its two's complement bits: -3.0 gives 2^64 - 3.
    if (r < 0)
        return static_cast<uint64_t>(RoundToInt64(x));
    if (r >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(r);
}

// Numbering 0 to the current type codes; -1 refused.
int32_t MapOldType(uint32_t old)
{
    static const int32_t map[] = {0, 1, 6, 10, 8, 9, 12, 13, 14, 15, 16};
    if (old <= 10)
        return map[old];
    // Old code 11 is refused silently, while 12 and above also raise an assertion.
    if (old >= 12)
        AssertionFailure(kFile, 1777);
    return -1;
}

// A record at `p` with `left` bytes behind it: its size, or 0 when it is
// not a whole record (shorter than its header or longer than what is left).
uint32_t RecordSize(const unsigned char* p, uint32_t left)
{
    // The size word may be read only once a whole header is known to be there. A nonzero result is
    // at least one header long, so a walk that adds it to its offset moves forward and stays
    // inside the list.
    if (left < Variant::kRecordHeaderSize)
        return 0;
    const uint32_t size = ReadWord(p);
    return size >= Variant::kRecordHeaderSize && size <= left ? size : 0;
}
} // namespace

Variant::Variant(const Variant& other)
{
    // Assign() clears this object before storing, so the members must already describe a valid
    // empty value when this body runs.
    Assign(other);
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

Variant::~Variant()
{
    Clear();
}

void* Variant::AllocPayload(uint32_t size)
{
    // A zero size still allocates one byte, so an empty buffer has a block of its own. The array
    // form of new must stay matched with the delete[] in FreePayload().
    return new unsigned char[size ? size : 1];
}

void Variant::FreePayload(void* payload)
{
    delete[] static_cast<unsigned char*>(payload);
}

// The exact byte width of a scalar, or 0 for kEmpty and for the types whose length is kept in
// mSize. Set() accepts scalar data only at this width.
uint32_t Variant::NaturalSize(int32_t type)
{
    switch (type) {
    case kBool:
    case kInt8:
    case kUInt8:
        return 1;
    case kInt16:
    case kUInt16:
        return 2;
    case kInt32:
    case kUInt32:
    case kFloat:
        return 4;
    case kDouble:
    case kInt64:
    case kUInt64:
        return 8;
    default:
        return 0;
    }
}

void Variant::Clear()
{
    // Types from kBuffer up own their block, while a reference points at bytes that belong to
    // someone else and must not be freed. The type has to be tested before it is reset below.
    if (mType >= kBuffer && mValue.pointer)
        FreePayload(mValue.pointer);
    mValue.bits = 0;
    mSize = 0;
    mType = kEmpty;
}

// Owned payloads are copied deeply, while scalars and references copy just the value bits, so a
// copied reference points at the same bytes as its source. Returns the type now held.
int32_t Variant::Assign(const Variant& other)
{
    if (this == &other)
        return mType;
    const int32_t type = other.mType;
    const uint32_t size = other.mSize;
    if (type >= kBuffer && size != 0 && other.mValue.pointer) {
        // Through a copy: the source bytes may share this value's payload.
        std::vector<unsigned char> bytes(static_cast<const unsigned char*>(other.mValue.pointer),
                                         static_cast<const unsigned char*>(other.mValue.pointer) + size);
        Clear();
        void* copy = AllocPayload(size);
        if (!copy)
            return kEmpty;
        std::memcpy(copy, bytes.data(), size);
        SetRaw(type, size, copy);
        return mType;
    }
    const Value value = other.mValue;
    Clear();
    mSize = size;
    // An owning type gets here only with no bytes or no pointer. Its pointer is not taken over,
    // since both values would then free the same block.
    mValue = type >= kBuffer ? Value{0} : value;
    mType = type;
    return mType;
}

// The old payload is freed before the copy, so bytes must not point into this value. Null bytes
// with a nonzero length give a block of that size whose contents are not set.
void Variant::SetBuffer(const void* bytes, uint32_t length)
{
    Clear();
    void* payload = AllocPayload(length);
    if (bytes && payload && length)
        std::memcpy(payload, bytes, length);
    SetRaw(kBuffer, length, payload);
}

// The stored size counts the terminating NUL: "abc" has size 4 and a null text becomes "" with
// size 1. The text is copied before SetBuffer() clears, so it may come from this value's own
// string.
void Variant::SetString(const char* text)
{
    const uint32_t length = text ? static_cast<uint32_t>(std::strlen(text)) : 0;
    std::vector<char> copy(length + 1, '\0');
    if (length)
        std::memcpy(copy.data(), text, length);
    SetBuffer(copy.data(), length + 1);
    mType = kString;
}

// Returns the type actually stored, which is kEmpty when the data was refused and kBuffer when a
// reference type was asked for. Callers compare it with the requested type to detect failure.
int32_t Variant::Set(int32_t type, const void* data, uint32_t length)
{
    Clear();
    if (type > kList) {
        AssertionFailure(kFile, 518);
        return mType;
    }
    if (type >= kBool && type <= kUInt64) {
        if (length == NaturalSize(type) && data) {
            // Clear() has zeroed all eight bytes, so a narrower scalar leaves the upper ones zero.
            // The conversions rely on this when they read an unsigned value at a greater width.
            std::memcpy(&mValue.bits, data, length);
            mSize = 0;
            mType = type;
        }
    } else if (type == kString) {
        // With a length, the text is bounded by it. With length 0, data must be NUL-terminated, or
        // null for an empty string.
        if (length && data) {
            // Within the given bytes: a text without its NUL ends there.
            const char* text = static_cast<const char*>(data);
            const uint32_t n = static_cast<uint32_t>(strnlen(text, length));
            std::vector<char> copy(n + 1, '\0');
            std::memcpy(copy.data(), text, n);
            SetString(copy.data());
        } else {
            SetString(static_cast<const char*>(data));
        }
    } else if (type >= kReference) {
        SetBuffer(data, length);
        // The bytes have been copied, so a reference type is stored as an owned buffer.
        // SetReference() is the call that keeps the caller's pointer.
        mType = type == kList ? kList : kBuffer;
    }
    // Reached by a scalar of the wrong width or with null data, and also by a request for kEmpty
    // itself, for which Clear() is the quiet way.
    if (mType == kEmpty)
        AssertionFailure(kFile, 521);
    return mType;
}

// Nothing is copied, so the bytes must outlive this value and its copies. The read-only form makes
// GetPayloadForWrite() refuse.
void Variant::SetReference(void* bytes, uint32_t size, bool readOnly)
{
    Clear();
    SetRaw(readOnly ? kConstReference : kReference, size, bytes);
}

// Packs the elements end to end as records, so an int32 element takes the header plus 4 bytes. A
// null entry becomes an empty value, which keeps the indexes of the later elements unchanged.
int32_t Variant::SetList(const Variant* const* values, uint32_t count)
{
    std::vector<unsigned char> records;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t need = values[i] ? values[i]->GetSerializedSize() : kRecordHeaderSize;
        const size_t at = records.size();
        records.resize(at + need, 0);
        if (!values[i] || values[i]->Serialize(records.data() + at, need) < 0) {
            // An element without a record form (an empty reference) is kept
            // as an empty value, so the walk stays in step.
            records.resize(at + kRecordHeaderSize);
            WriteWord(records.data() + at, kRecordHeaderSize);
            WriteWord(records.data() + at + 4, 1);
            WriteWord(records.data() + at + 8, kEmpty);
        }
    }
    // Cleared only after every element has been serialized, so this value may itself be one of the
    // elements.
    Clear();
    // An empty list has size 0 and a null payload, which the walks and the comparison allow for.
    if (records.empty()) {
        mType = kList;
        return kList;
    }
    const uint32_t total = static_cast<uint32_t>(records.size());
    void* payload = AllocPayload(total);
    if (payload)
        std::memcpy(payload, records.data(), total);
    SetRaw(kList, payload ? total : 0, payload);
    return kList;
}

int32_t Variant::SetList(const Variant* values, uint32_t count)
{
    std::vector<const Variant*> pointers(count);
    for (uint32_t i = 0; i < count; ++i)
        pointers[i] = values + i;
    return SetList(pointers.data(), count);
}

// Each pair becomes a two-element list of id and value, and those lists are the elements of this
// one: two pairs give two elements, each with its id at index 0. With no pairs it returns -4 and
// leaves this value as it was.
int32_t Variant::SetIdValueList(const IdValue* pairs, uint32_t count)
{
    if (!pairs || count == 0)
        return -4;
    std::vector<Variant> elements(count);
    for (uint32_t i = 0; i < count; ++i) {
        Variant pair[2];
        pair[0].SetInt32(pairs[i].id);
        pair[1].Assign(pairs[i].value);
        elements[i].SetList(pair, 2);
    }
    SetList(elements.data(), count);
    return 0;
}

// This and the following scalar setters pass Set() the width that NaturalSize() gives for the
// type. A mismatch would leave the value empty and raise an assertion.
void Variant::SetBool(bool v)
{
    const uint8_t b = v ? 1 : 0;
    Set(kBool, &b, 1);
}
void Variant::SetInt8(int8_t v)
{
    Set(kInt8, &v, 1);
}
void Variant::SetUInt8(uint8_t v)
{
    Set(kUInt8, &v, 1);
}
void Variant::SetInt16(int16_t v)
{
    Set(kInt16, &v, 2);
}
void Variant::SetUInt16(uint16_t v)
{
    Set(kUInt16, &v, 2);
}
void Variant::SetInt32(int32_t v)
{
    Set(kInt32, &v, 4);
}
void Variant::SetUInt32(uint32_t v)
{
    Set(kUInt32, &v, 4);
}
void Variant::SetFloat(float v)
{
    Set(kFloat, &v, 4);
}
void Variant::SetDouble(double v)
{
    Set(kDouble, &v, 8);
}
void Variant::SetInt64(int64_t v)
{
    Set(kInt64, &v, 8);
}
void Variant::SetUInt64(uint64_t v)
{
    Set(kUInt64, &v, 8);
}

// Reads up to width bytes, at most 8, as a little-endian number and fills a short payload with
// zeros: bytes 01 02 at width 4 give 513. No sign is extended here, the callers' casts decide
// that.
uint64_t Variant::LeadingPayload(uint32_t width) const
{
    unsigned char bytes[8] = {};
    const uint32_t n = mSize < width ? mSize : width;
    if (mValue.pointer && n)
        std::memcpy(bytes, mValue.pointer, n);
    uint64_t v = 0;
    for (uint32_t i = 0; i < 8; ++i)
        v |= uint64_t(bytes[i]) << (8 * i);
    return v;
}

namespace {
// Reads the inline bytes at a chosen width and signedness. Set() copies scalars to the start of
// bits, so taking the low bits assumes a little-endian host.
struct Inline
{
    uint64_t bits;
    int8_t I8() const { return static_cast<int8_t>(bits & 0xFF); }
    uint8_t U8() const { return static_cast<uint8_t>(bits & 0xFF); }
    int16_t I16() const { return static_cast<int16_t>(bits & 0xFFFF); }
    uint16_t U16() const { return static_cast<uint16_t>(bits & 0xFFFF); }
    int32_t I32() const { return static_cast<int32_t>(bits & 0xFFFFFFFFu); }
    uint32_t U32() const { return static_cast<uint32_t>(bits & 0xFFFFFFFFu); }
    float F() const
    {
        // Copying the bytes reinterprets them as a float, where a cast would convert the integer
        // value.
        float f;
        const uint32_t w = U32();
        std::memcpy(&f, &w, 4);
        return f;
    }
    double D() const
    {
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};
} // namespace

bool Variant::ToBool() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return false;
    case kBool:
    case kInt8:
    case kUInt8:
        return v.U8() != 0;
    case kInt16:
    case kUInt16:
        return v.U16() != 0;
    case kInt32:
    case kUInt32:
        return v.U32() != 0;
    case kReference:
    case kConstReference:
        return mValue.pointer != nullptr; // the whole pointer
    case kFloat:
        return v.F() != 0.0f;
    case kDouble:
        return v.D() != 0.0;
    case kInt64:
    case kUInt64:
        return mValue.bits != 0;
    case kBuffer:
    case kList:
        return mSize != 0;
    case kString:
        // The size includes the NUL, so "" has size 1 and is false, while any longer text is true,
        // even "0".
        return mSize > 1;
    default:
        AssertionFailure(kFile, 1074);
        return false;
    }
}

// Integers wider than 32 bits lose their upper half, floating values round and saturate, and a
// buffer gives its first four bytes. A string gives its length without the NUL, not a parsed
// number: "42" gives 2. Lists raise an assertion and give 0.
int32_t Variant::ToInt32() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8();
    case kInt8:
        return v.I8();
    case kInt16:
        return v.I16();
    case kUInt8:
    case kUInt16:
    case kInt32:
    case kUInt32:
    case kInt64:
    case kUInt64:
        return v.I32();
    case kFloat:
        return RoundToInt32(v.F());
    case kDouble:
        return RoundToInt32(v.D());
    case kReference:
    case kConstReference:
    case kBuffer:
        return static_cast<int32_t>(static_cast<uint32_t>(LeadingPayload(4)));
    case kString:
        return static_cast<int32_t>(mSize ? mSize - 1 : 0);
    default:
        AssertionFailure(kFile, 1254);
        return 0;
    }
}

int8_t Variant::ToInt8() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8() != 0 ? 1 : 0;
    case kReference:
    case kConstReference:
    case kBuffer:
        return static_cast<int8_t>(LeadingPayload(1) & 0xFF);
    default:
        if (mType > kString) {
            AssertionFailure(kFile, 1115);
            return 0;
        }
        // Goes through the 32-bit value and keeps the low byte, so a float of 300 saturates at
        // neither step and gives 44.
        return static_cast<int8_t>(ToInt32() & 0xFF);
    }
}

int16_t Variant::ToInt16() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8();
    case kReference:
    case kConstReference:
    case kBuffer:
        return static_cast<int16_t>(LeadingPayload(2) & 0xFFFF);
    default:
        if (mType > kString) {
            AssertionFailure(kFile, 1164);
            return 0;
        }
        return static_cast<int16_t>(ToInt32() & 0xFFFF);
    }
}

int64_t Variant::ToInt64() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8();
    case kInt8:
        return v.I8();
    case kInt16:
        return v.I16();
    case kInt32:
        return v.I32();
    case kUInt8:
    case kUInt16:
    case kUInt32:
    case kInt64:
    case kUInt64:
        // For the unsigned types the unused upper bytes are zero, so the whole word is already the
        // value. A kUInt64 above the int64_t maximum comes out negative.
        return static_cast<int64_t>(mValue.bits);
    case kFloat:
        return RoundToInt64(static_cast<double>(Rounded(v.F())));
    case kDouble:
        return RoundToInt64(v.D());
    case kReference:
    case kConstReference:
    case kBuffer:
        return static_cast<int64_t>(LeadingPayload(8));
    case kString:
        return mSize ? mSize - 1 : 0;
    default:
        AssertionFailure(kFile, 1350);
        return 0;
    }
}

uint8_t Variant::ToUInt8() const
{
    // Keeps the bits of the signed result, so a stored -1 gives 255.
    return static_cast<uint8_t>(ToInt8());
}

uint16_t Variant::ToUInt16() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8();
    case kFloat:
        return static_cast<uint16_t>(RoundToUInt32(v.F()) & 0xFFFF);
    case kDouble:
        return static_cast<uint16_t>(RoundToUInt32(v.D()) & 0xFFFF);
    case kReference:
    case kConstReference:
    case kBuffer:
        return static_cast<uint16_t>(LeadingPayload(2));
    case kString:
        return static_cast<uint16_t>(mSize ? mSize - 1 : 0);
    default:
        if (mType > kString) {
            AssertionFailure(kFile, 1205);
            return 0;
        }
        // An int8 of -1 gives 255 here, while ToUInt32() extends the sign first and gives
        // 4294967295.
        return v.U16(); // the stored bytes, zero-extended
    }
}

uint32_t Variant::ToUInt32() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kFloat:
        return RoundToUInt32(v.F());
    case kDouble:
        return RoundToUInt32(v.D());
    default:
        if (mType > kString) {
            AssertionFailure(kFile, 1303);
            return 0;
        }
        // The round trip through int32_t keeps the bits, so a stored 4000000000 comes back
        // unchanged and an integer -1 becomes 4294967295. A negative float takes the case above
        // and gives 0.
        return static_cast<uint32_t>(ToInt32());
    }
}

uint64_t Variant::ToUInt64() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kFloat:
        return RoundToUInt64(static_cast<double>(Rounded(v.F())));
    case kDouble:
        return RoundToUInt64(v.D());
    default:
        if (mType > kString) {
            AssertionFailure(kFile, 1397);
            return 0;
        }
        // Signed integers are sign-extended first, so an int32 of -1 becomes 2^64 - 1.
        return static_cast<uint64_t>(ToInt64());
    }
}

float Variant::ToFloat() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8();
    case kInt8:
        return v.I8();
    case kInt16:
        return v.I16();
    case kInt32:
        return static_cast<float>(v.I32());
    case kUInt8:
    case kUInt16:
    case kUInt32:
    case kUInt64:
        return static_cast<float>(mValue.bits);
    case kInt64:
        return static_cast<float>(static_cast<int64_t>(mValue.bits));
    case kFloat:
        return v.F();
    case kDouble:
        return static_cast<float>(v.D());
    case kReference:
    case kConstReference:
    case kBuffer:
    case kString:
        return static_cast<float>(ToInt32());
    default:
        AssertionFailure(kFile, 1444);
        return 0;
    }
}

double Variant::ToDouble() const
{
    const Inline v{mValue.bits};
    switch (mType) {
    case kEmpty:
        return 0;
    case kBool:
        return v.U8();
    case kInt8:
        return v.I8();
    case kInt16:
        return v.I16();
    case kInt32:
        return v.I32();
    case kUInt8:
    case kUInt16:
    case kUInt32:
    case kUInt64:
        return static_cast<double>(mValue.bits);
    case kInt64:
        return static_cast<double>(static_cast<int64_t>(mValue.bits));
    case kFloat:
        return v.F();
    case kDouble:
        return v.D();
    case kReference:
    case kConstReference:
    case kBuffer:
    case kString:
        return static_cast<double>(ToInt64());
    default:
        AssertionFailure(kFile, 1491);
        return 0;
    }
}

// The pointer leads into this value or its block and holds until the value is changed or
// destroyed. A string's size includes its NUL, and an empty value gives null and 0.
const void* Variant::GetPayload(uint32_t& size) const
{
    if (mType == kEmpty) {
        size = 0;
        return nullptr;
    }
    if (mType <= kUInt64) {
        size = NaturalSize(mType);
        return &mValue.bits;
    }
    if (mType <= kList) {
        size = mSize;
        return mValue.pointer;
    }
    AssertionFailure(kFile, 1548);
    size = 0;
    return nullptr;
}

void* Variant::GetPayloadForWrite(uint32_t& size)
{
    // Lists are refused along with read-only references, because a changed size word would put the
    // record walk out of step.
    if (mType == kConstReference || mType > kString) {
        AssertionFailure(kFile, 1604);
        size = 0;
        return nullptr;
    }
    return const_cast<void*>(GetPayload(size));
}

const char* Variant::GetString() const
{
    return mType == kString ? static_cast<const char*>(mValue.pointer) : nullptr;
}

// No conversion takes place, so an int32 5 and an int64 5 differ. Floating values compare as
// numbers, so NaN is unequal even to itself, but inside a list they are compared by their bytes.
bool Variant::operator==(const Variant& other) const
{
    if (mType != other.mType)
        return false;
    const Inline a{mValue.bits}, b{other.mValue.bits};
    switch (mType) {
    case kEmpty:
        return true;
    case kBool:
    case kInt8:
    case kUInt8:
        return a.U8() == b.U8();
    case kInt16:
    case kUInt16:
        return a.U16() == b.U16();
    case kInt32:
    case kUInt32:
        return a.U32() == b.U32();
    case kFloat:
        return a.F() == b.F();
    case kDouble:
        return a.D() == b.D();
    case kInt64:
    case kUInt64:
        return mValue.bits == other.mValue.bits;
    case kReference:
    case kConstReference:
        // References are equal when they name the same bytes, and equal contents at another
        // address do not count.
        return mValue.pointer == other.mValue.pointer && mSize == other.mSize;
    case kBuffer:
    case kString:
    case kList:
        // The size test also keeps memcmp away from the null payload of an empty list.
        return mSize == other.mSize &&
               (mSize == 0 || std::memcmp(mValue.pointer, other.mValue.pointer, mSize) == 0);
    default:
        AssertionFailure(kFile, 764);
        return false;
    }
}

uint32_t Variant::GetSerializedSize() const
{
    uint32_t size = 0;
    GetPayload(size);
    return size + kRecordHeaderSize;
}

// Writes three little-endian words, the record size including the header, the numbering 1 and the
// type code, and then the payload. Returns the record size, or QF_E_FAIL with nothing written.
int32_t Variant::Serialize(void* buffer, uint32_t capacity) const
{
    uint32_t size = 0;
    const void* payload = GetPayload(size);
    const uint32_t record = size + kRecordHeaderSize;
    if (!buffer || record > capacity)
        return QF_E_FAIL;
    if ((mType == kReference || mType == kConstReference) && size == 0)
        return QF_E_FAIL;
    auto* out = static_cast<unsigned char*>(buffer);
    WriteWord(out, record);
    WriteWord(out + 4, 1);
    WriteWord(out + 8, static_cast<uint32_t>(mType));
    if (size && payload)
        std::memcpy(out + kRecordHeaderSize, payload, size);
    return static_cast<int32_t>(record);
}

// Bytes after the stated size are ignored, and on failure this value keeps its old content. The
// records inside a list are not checked here, only when the list is walked.
QFRESULT Variant::Deserialize(const void* record, uint32_t available)
{
    if (!record || available < kRecordHeaderSize)
        return QF_E_FAIL;
    const auto* in = static_cast<const unsigned char*>(record);
    const uint32_t size = ReadWord(in);
    if (size > available || size < kRecordHeaderSize)
        return QF_E_FAIL;
    const uint32_t numbering = ReadWord(in + 4);
    const uint32_t stated = ReadWord(in + 8);
    int32_t type = -1;
    // Numbering 1 holds current type codes and 0 the older ones, which are translated. Any other
    // numbering leaves type at -1 and is refused.
    if (numbering == 1)
        type = stated <= kList ? static_cast<int32_t>(stated) : -1;
    else if (numbering == 0)
        type = MapOldType(stated);
    if (type < 0)
        return QF_E_FAIL;
    // A record with no payload is accepted only as an empty value or an empty list.
    if (size == kRecordHeaderSize) {
        if (type == kEmpty) {
            Clear();
            return 0;
        }
        if (type == kList) {
            Clear();
            mType = kList;
            return 0;
        }
        return QF_E_FAIL;
    }
    if (type == kEmpty)
        return QF_E_FAIL;
    // Through a temporary: the record may live in this value's own payload.
    Variant parsed;
    // Set() returns the type it stored, so a scalar whose payload has the wrong width is caught
    // here before this value is touched.
    if (parsed.Set(type, in + kRecordHeaderSize, size - kRecordHeaderSize) != type)
        return QF_E_FAIL;
    Assign(parsed);
    return 0;
}

uint32_t Variant::GetElementCount() const
{
    if (mType != kList)
        return 0;
    const auto* p = static_cast<const unsigned char*>(mValue.pointer);
    uint32_t count = 0;
    uint32_t offset = 0;
    while (offset < mSize) {
        const uint32_t size = RecordSize(p + offset, mSize - offset);
        if (!size) {
            // A malformed record ends the walk, and the elements counted before it are still
            // returned.
            AssertionFailure(kFile, 1913);
            break;
        }
        ++count;
        offset += size;
    }
    return count;
}

// Walks from the first record on each call, so the cost grows with the index. The output is
// cleared before the list is read, so it must be a different object.
int32_t Variant::GetElement(uint32_t index, Variant& out) const
{
    out.Clear();
    if (mType != kList)
        return -1;
    const auto* p = static_cast<const unsigned char*>(mValue.pointer);
    uint32_t offset = 0;
    for (uint32_t i = 0;; ++i) {
        if (offset >= mSize)
            return -1;
        const uint32_t size = RecordSize(p + offset, mSize - offset);
        if (!size)
            return -1;
        if (i == index)
            return out.Deserialize(p + offset, size) == 0 ? 0 : -1;
        offset += size;
    }
}

// Start with offset 0 and pass it back unchanged to visit a list in a single pass. It advances
// only on success, so after -1 an offset equal to the list's size means the end and a smaller one
// means an unreadable record.
int32_t Variant::GetNextElement(uint32_t& offset, Variant& out) const
{
    out.Clear();
    if (mType != kList || offset >= mSize)
        return -1;
    const auto* p = static_cast<const unsigned char*>(mValue.pointer);
    const uint32_t size = RecordSize(p + offset, mSize - offset);
    if (!size || out.Deserialize(p + offset, size) != 0)
        return -1;
    offset += size;
    return 0;
}

} // namespace QF
