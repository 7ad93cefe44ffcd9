#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"

#include <cstdint>
#include <string>

namespace QF {

// Text value sharing its block with its copies. C is the code unit (char:
// UTF-8, unsigned short: UTF-16), O the other one. A block is copied only
// when a holder asks for a writable pointer (GetBuffer), which marks it
// unshareable until ReleaseBuffer. All empty strings share one static block.
template <class C, class O> class StringT
{
public:
    using OtherString = StringT<O, C>;

    StringT();
    StringT(const C* text);
    explicit StringT(C character);
    StringT(const C* text, int32_t limit);
    StringT(const StringT& other);
    StringT(const OtherString& other); // UTF-16 <-> UTF-8
    StringT& operator=(const StringT& other);
    StringT& operator=(const C* text);
    virtual ~StringT() = default;

    static const StringT& GetEmptyString();

    void Assign(const C* text, int32_t limit = 0x7FFFFFFE);
    const C* GetCString() const { return static_cast<const C*>(mBuffer->GetData()); }
    int32_t GetLength() const;
    bool IsEmpty() const;
    bool IsBufferUnshareable() const { return !mBuffer->IsShareable(); }
    bool SharesBufferWith(const StringT& other) const { return mBuffer == other.mBuffer; }

    bool operator==(const StringT& other) const;
    bool operator==(const C* text) const;
    bool operator!=(const StringT& other) const { return !(*this == other); }
    bool operator<(const StringT& other) const;
    int Compare(const StringT& other, bool caseSensitive) const;
    int32_t Find(const StringT& other) const;
    int ToInt() const;

    StringT SubString(int32_t start, int32_t count) const;
    StringT Mid(int32_t start) const { return SubString(start, GetLength() - start); }
    StringT ToLower() const;
    StringT Trim() const;
    StringT TrimRight(const C* set) const;

    QFRESULT Append(const StringT& other);
    QFRESULT AppendChar(C c);
    QFRESULT Insert(int32_t position, const StringT& other);
    QFRESULT Insert(int32_t position, const C* text, int32_t count);
    void Clear();
    int32_t Split(Array<StringT>& out, const C* separators) const;

    C* GetBuffer(int32_t size);
    int32_t ReleaseBuffer();

    // Formatting (8-bit only; the UTF-16 forms raise domain errors).
    static StringT FormatString(const char* format, ...);
    void Format(const char* format, ...);
    static StringT FromFloat(int decimals, float value);
    static StringT FromDouble(int decimals, double value);
    static StringT FromUInt(uint32_t value, int decimals);
    static StringT FromInt(int32_t value, int decimals);
    static StringT FromLong(long value, int decimals);
    static StringT FromULong(unsigned long value, int decimals);
    static StringT FromInt64(int64_t value, int decimals);

    // Conversions; QF_E_FAIL keeps what was converted so far.
    QFRESULT FromWide(const O* text, int32_t count);   // on the 8-bit string: UTF-16 -> UTF-8
    QFRESULT FromNarrow(const O* text, int32_t count); // on the UTF-16 string: UTF-8 -> UTF-16
    QFRESULT FromUTF32(const wchar_t* text, int32_t count);
    QFRESULT AssignOther(const O* text, int32_t count);

    void ReplaceChars(const C* set, C replacement);
    StringT ExtractToken(const C* delimiters);
    StringT Reverse() const;

    // Mode 0 hexadecimal (upper case), mode 1 Base64; others give "".
    static StringT EncodeBinaryData(int mode, const void* bytes, uint32_t count);
    QFRESULT DecodeBinaryData(int mode, RCPtr<LIBuffer>& block, uint32_t offset) const;

private:
    struct EmptyTag
    {
    };
    explicit StringT(EmptyTag);
    uint32_t BlockUnits() const { return mBuffer->GetSize() / sizeof(C); }
    void ShareEmpty() { mBuffer = GetEmptyString().mBuffer; }
    void SetFromUnits(const std::basic_string<C>& units);

    RCPtr<LIBuffer> mBuffer;
};

using String = StringT<char, unsigned short>;
using WString = StringT<unsigned short, char>;
using StringArrayT = Array<String>;

String operator+(const String& a, const String& b);

// The value of one hexadecimal digit (either case), -1 for any other character.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The empty strings to pass wherever an empty name or text is meant; they
// share the string classes' own empty buffers.
extern const String gEmptyString;
extern const WString gEmptyWideString;
extern const std::string kBase64Alphabet;

// Lenient conversions (an unpaired surrogate converts as a plain unit);
// false when the source ends inside a sequence or holds an illegal one.
bool ConvertUTF16toUTF8(const unsigned short* text, size_t count, std::string& out);
bool ConvertUTF8toUTF16(const char* text, size_t count, std::basic_string<unsigned short>& out);
bool ConvertUTF32toUTF8(const wchar_t* text, size_t count, std::string& out);
bool ConvertUTF32toUTF16(const wchar_t* text, size_t count, std::basic_string<unsigned short>& out);

extern template class StringT<char, unsigned short>;
extern template class StringT<unsigned short, char>;

} // namespace QF
