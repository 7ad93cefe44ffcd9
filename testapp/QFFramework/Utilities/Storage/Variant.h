#pragma once

// The framework's tagged value: sixteen scalar, buffer, string and list
// types, total conversions to every number, and the flat record form in
// which value lists cross to the device-control library.

#include "QFFramework/ObjectBase/Result.h"

#include <cstdint>

namespace QF {

class Variant
{
public:
    enum Type : int32_t
    {
        kEmpty = 0,
        kBool = 1,
        kInt8 = 2,
        kUInt8 = 3,
        kInt16 = 4,
        kUInt16 = 5,
        kInt32 = 6,
        kUInt32 = 7,
        kFloat = 8,
        kDouble = 9,
        kInt64 = 10,
        kUInt64 = 11,
        kReference = 12,
        kConstReference = 13,
        kBuffer = 14,
        kString = 15,
        kList = 16
    };
    static constexpr uint32_t kRecordHeaderSize = 12;

    // An identifier and its value, the elements of SetIdValueList.
    struct IdValue;

    Variant() = default;
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    virtual ~Variant();

    void Clear();
    // The new type; 0 when an owned payload could not be copied.
    int32_t Assign(const Variant& other);
    void SetBuffer(const void* bytes, uint32_t length);
    void SetString(const char* text);
    // From raw bytes of the type's natural length; a string stays within
    // `length` bytes when it is given. The resulting type.
    int32_t Set(int32_t type, const void* data, uint32_t length);
    // Outside bytes held by address, never owned or serialised.
    void SetReference(void* bytes, uint32_t size, bool readOnly);
    int32_t SetList(const Variant* values, uint32_t count);
    int32_t SetList(const Variant* const* values, uint32_t count);
    // -4 for an empty or missing array, else 0: a list of [id, value] lists.
    int32_t SetIdValueList(const IdValue* pairs, uint32_t count);

    // Typed shorthands for Set.
    void SetBool(bool v);
    void SetInt8(int8_t v);
    void SetUInt8(uint8_t v);
    void SetInt16(int16_t v);
    void SetUInt16(uint16_t v);
    void SetInt32(int32_t v);
    void SetUInt32(uint32_t v);
    void SetFloat(float v);
    void SetDouble(double v);
    void SetInt64(int64_t v);
    void SetUInt64(uint64_t v);

    virtual bool ToBool() const;
    virtual int8_t ToInt8() const;
    virtual int16_t ToInt16() const;
    virtual int32_t ToInt32() const;
    virtual int64_t ToInt64() const;
    virtual uint8_t ToUInt8() const;
    virtual uint16_t ToUInt16() const;
    virtual uint32_t ToUInt32() const;
    virtual uint64_t ToUInt64() const;
    virtual float ToFloat() const;
    virtual double ToDouble() const;
    virtual const void* GetPayload(uint32_t& size) const;
    virtual void* GetPayloadForWrite(uint32_t& size);
    virtual const char* GetString() const;

    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

    int32_t GetType() const { return mType; }
    uint32_t GetSize() const { return mSize; }
    bool IsEmpty() const { return mType == kEmpty; }

    uint32_t GetSerializedSize() const;
    // The record size, or 0x80000008 for no buffer, too little room, or an
    // empty reference.
    int32_t Serialize(void* buffer, uint32_t capacity) const;
    // 0, or 0x80000008 for a record that is short, claims more than is
    // there or less than its header, or has an unknown numbering or type.
    QFRESULT Deserialize(const void* record, uint32_t available);
    // The records of a list, up to the first malformed one.
    uint32_t GetElementCount() const;
    // 0, or -1 past the end or at a malformed record.
    int32_t GetElement(uint32_t index, Variant& out) const;
    // A walk in one pass: the record at `offset` (0 for the first), and the
    // offset of the next. 0, or -1 at the end or at a malformed record.
    int32_t GetNextElement(uint32_t& offset, Variant& out) const;

protected:
    virtual void* AllocPayload(uint32_t size);
    virtual void FreePayload(void* payload);
    // The natural size of the inline types.
    static uint32_t NaturalSize(int32_t type);
    // The payload bytes of types 12-14 read as a little-endian number of
    // `width` bytes; bytes past a short payload count as 0.
    uint64_t LeadingPayload(uint32_t width) const;
    uint64_t Bits() const { return mValue.bits; }
    void* Pointer() const { return mValue.pointer; }
    void SetRaw(int32_t type, uint32_t size, void* pointer)
    {
        mType = type;
        mSize = size;
        mValue.bits = 0;
        mValue.pointer = pointer;
    }
    void CopyRaw(const Variant& other)
    {
        mValue = other.mValue;
        mSize = other.mSize;
        mType = other.mType;
    }

private:
    // Pointer-sized: a payload address is never cut to 32 bits.
    union Value {
        uint64_t bits;
        void* pointer;
    };
    static_assert(sizeof(void*) <= sizeof(uint64_t), "the value field holds a pointer");
    Value mValue{0};
    uint32_t mSize = 0;
    int32_t mType = kEmpty;
};

struct Variant::IdValue
{
    int32_t id = 0;
    Variant value;
};

} // namespace QF
