/*
 * Implements narrow (UTF-8) and wide (UTF-16) strings over counted blocks that copies share.
 * Normally the block is exactly the text plus a terminator, so its size gives the length, and a
 * change builds a new block. GetBuffer hands out a writable pointer and marks the block
 * unshareable; until ReleaseBuffer trims it, length is found by scanning, copies duplicate the
 * text, and Assign and Clear write in place. Conversions between encodings collect units in a
 * standard string and store them through SetFromUnits, even when the input turns out bad part way.
 */
#include "QFFramework/Utilities/Storage/StringT.h"

#include "QFFramework/Debug/DebugTracer.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace QF {

namespace {

// Counts units up to the terminator, not characters: a UTF-8 character of three bytes counts as 3.
template <class C> size_t Len(const C* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

// The terminator ends the search, so a zero unit is never a member of a set.
template <class C> bool InSet(C c, const C* set)
{
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

// Units compare as unsigned, so the byte 0xE9 sorts after 'z' (233 - 122 = 111). A prefix sorts
// first: "ab" against "abc" gives 0 - 99.
template <class C> int CompareUnits(const C* a, const C* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<int>(static_cast<std::make_unsigned_t<C>>(*a)) -
           static_cast<int>(static_cast<std::make_unsigned_t<C>>(*b));
}

RCPtr<LIBuffer> NewBlock(uint32_t bytes)
{
    return CreateStringBuffer(bytes, 0, 1);
}

// The decimal-point rule of the integer conversions.
String WithDecimals(std::string text, int decimals)
{
    if (decimals <= 0)
        return String(text.c_str());
    // With 2 decimals, 1234 becomes 12.34, while 5 is first padded to 05 and becomes .05, without
    // a zero before the point.
    while (text.size() < static_cast<size_t>(decimals))
        text.insert(0, "0");
    text.insert(text.size() - decimals, ".");
    return String(text.c_str());
}

// FormatString and Format each place a buffer of this many bytes on the stack.
constexpr size_t kFormatBufferSize = 16384;

} // namespace

const String gEmptyString(String::GetEmptyString());
const WString gEmptyWideString(WString::GetEmptyString());
const std::string kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Replaces out and always returns true: a surrogate without its partner is encoded as an ordinary
// three-byte unit.
bool ConvertUTF16toUTF8(const unsigned short* text, size_t count, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return true;
}

namespace {
bool AppendUTF16(uint32_t cp, std::basic_string<unsigned short>& out)
{
    // The last code point UTF-16 can express; anything above has no surrogate pair.
    if (cp > 0x10FFFF)
        return false;
    if (cp >= 0x10000) {
        // 0x1F600 becomes 0xF600, whose upper and lower ten bits give D83D and DE00.
        cp -= 0x10000;
        out += static_cast<unsigned short>(0xD800 + (cp >> 10));
        out += static_cast<unsigned short>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<unsigned short>(cp); // lone surrogates pass as plain units
    }
    return true;
}
} // namespace

// Stops with false at the first malformed sequence; out then holds the units converted before it,
// and AssignOther still stores them.
bool ConvertUTF8toUTF16(const char* text, size_t count, std::basic_string<unsigned short>& out)
{
    out.clear();
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < count) {
        const unsigned char lead = s[i];
        // Number of continuation bytes the lead byte announces, or -1 for a byte that cannot start
        // a sequence.
        int extra = lead < 0x80   ? 0
                    : lead < 0xC0 ? -1
                    : lead < 0xE0 ? 1
                    : lead < 0xF0 ? 2
                    : lead < 0xF8 ? 3
                                  : -1;
        if (extra < 0)
            return false;
        if (i + extra >= count + (extra ? 0 : 1) && extra)
            return false; // source ends inside a sequence
        // The mask drops the length marker from the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three continuation bytes. E2 82 AC starts as 2, then 0x82, then 0x20AC.
        uint32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (!AppendUTF16(cp, out))
            return false;
        i += extra + 1;
    }
    return true;
}

bool ConvertUTF32toUTF16(const wchar_t* text, size_t count, std::basic_string<unsigned short>& out)
{
    out.clear();
    // The cast turns a negative wchar_t into a huge value, which AppendUTF16 refuses.
    for (size_t i = 0; i < count; ++i)
        if (!AppendUTF16(static_cast<uint32_t>(text[i]), out))
            return false;
    return true;
}

// Goes through UTF-16, so a surrogate pair stored as two wchar_t values is joined into one
// four-byte character. The result is that of the first step, since the second cannot fail; on
// failure out holds the part before the bad value.
bool ConvertUTF32toUTF8(const wchar_t* text, size_t count, std::string& out)
{
    std::basic_string<unsigned short> units;
    const bool ok = ConvertUTF32toUTF16(text, count, units);
    std::string converted;
    ConvertUTF16toUTF8(units.data(), units.size(), converted);
    out = converted;
    return ok;
}

template <class C, class O> StringT<C, O>::StringT(EmptyTag) : mBuffer(NewBlock(sizeof(C))) {}

template <class C, class O> const StringT<C, O>& StringT<C, O>::GetEmptyString()
{
    // Built on first use, so strings constructed during static initialisation in other source
    // files can rely on it. Default-constructed strings share its block and allocate nothing of
    // their own.
    static const StringT empty{EmptyTag{}};
    return empty;
}

template <class C, class O> StringT<C, O>::StringT() : mBuffer(GetEmptyString().mBuffer) {}

template <class C, class O> StringT<C, O>::StringT(const C* text) : StringT()
{
    Assign(text, 0x7FFFFFFE);
}

// The limit is in units and may exceed the text; 0 gives an empty string, and a negative limit
// acts as none because Assign compares it unsigned.
template <class C, class O> StringT<C, O>::StringT(const C* text, int32_t limit) : StringT()
{
    Assign(text, limit);
}

// A zero character gets a block for the terminator alone, which keeps the rule that the block size
// gives the length.
template <class C, class O>
StringT<C, O>::StringT(C character) : mBuffer(NewBlock(character ? 2 * sizeof(C) : sizeof(C)))
{
    static_cast<C*>(mBuffer->GetData())[0] = character;
}

template <class C, class O> StringT<C, O>::StringT(const StringT& other)
{
    // Someone may still write through the other string's pointer, so its text is copied instead of
    // its block being shared. ShareEmpty comes first because Assign needs a block to inspect.
    if (other.IsBufferUnshareable()) {
        ShareEmpty();
        Assign(other.GetCString());
    } else {
        mBuffer = other.mBuffer;
    }
}

template <class C, class O> StringT<C, O>::StringT(const OtherString& other) : StringT()
{
    // The conversion result is dropped here: from malformed input the string keeps the part before
    // the fault.
    AssignOther(other.GetCString(), other.GetLength());
}

template <class C, class O> StringT<C, O>& StringT<C, O>::operator=(const StringT& other)
{
    if (this == &other)
        return *this;
    // An unshareable block on either side forces a copy of the text. If it is ours, its pointer
    // stays valid and the text is cut to fit.
    if (IsBufferUnshareable() || other.IsBufferUnshareable())
        Assign(other.GetCString());
    else
        mBuffer = other.mBuffer;
    return *this;
}

template <class C, class O> StringT<C, O>& StringT<C, O>::operator=(const C* text)
{
    Assign(text, 0x7FFFFFFE);
    return *this;
}

template <class C, class O> void StringT<C, O>::Assign(const C* text, int32_t limit)
{
    if (!text || limit == 0 || !*text) {
        Clear();
        return;
    }
    size_t n = Len(text);
    if (static_cast<uint32_t>(limit) < n)
        n = static_cast<uint32_t>(limit);
    if (!IsBufferUnshareable()) {
        // The new block is filled before the old one is let go, so text may point into this very
        // string. The terminator is not written, so the block has to arrive with its last unit
        // zero.
        RCPtr<LIBuffer> block = NewBlock(static_cast<uint32_t>((n + 1) * sizeof(C)));
        std::memcpy(block->GetData(), text, n * sizeof(C));
        mBuffer = block;
        return;
    }
    // A writable pointer is out: write in place so that it stays valid.
    const size_t room = BlockUnits() ? BlockUnits() - 1 : 0;
    // One unit is kept for the terminator: a block of 8 units takes at most 7 and the rest of the
    // text is dropped. The move also allows text that overlaps the block.
    const size_t copy = n < room ? n : room;
    C* data = static_cast<C*>(mBuffer->GetData());
    std::memmove(data, text, copy * sizeof(C));
    data[copy] = 0;
}

// A shareable block is exactly as long as its text, so no scan is needed and zero units inside the
// text count. While a writable pointer is out, the first zero ends the text.
template <class C, class O> int32_t StringT<C, O>::GetLength() const
{
    const uint32_t units = BlockUnits();
    if (!IsBufferUnshareable())
        return units ? static_cast<int32_t>(units - 1) : 0;
    const C* data = GetCString();
    uint32_t n = 0;
    while (n < units && data[n])
        ++n;
    return static_cast<int32_t>(n);
}

template <class C, class O> bool StringT<C, O>::IsEmpty() const
{
    // Even an empty string owns a terminator, so a block of size 0 breaks the class's rule and is
    // reported.
    if (mBuffer->GetSize() == 0) {
        AssertionFailure("Utilities/Storage/StringT.h", 207);
        return true;
    }
    return GetCString()[0] == 0;
}

template <class C, class O> bool StringT<C, O>::operator==(const StringT& other) const
{
    // Copies usually share a block, which settles equality without reading the text.
    if (mBuffer == other.mBuffer)
        return true;
    if (other.IsEmpty())
        return IsEmpty();
    if (IsEmpty())
        return false;
    return CompareUnits(GetCString(), other.GetCString()) == 0;
}

template <class C, class O> bool StringT<C, O>::operator==(const C* text) const
{
    // A null pointer equals an empty string.
    if (!text || !*text)
        return IsEmpty();
    return CompareUnits(GetCString(), text) == 0;
}

template <class C, class O> bool StringT<C, O>::operator<(const StringT& other) const
{
    if (mBuffer == other.mBuffer)
        return false;
    return CompareUnits(GetCString(), other.GetCString()) < 0;
}

template <class C, class O> int StringT<C, O>::Compare(const StringT& other, bool caseSensitive) const
{
    if (mBuffer == other.mBuffer)
        return 0;
    if (caseSensitive)
        return CompareUnits(GetCString(), other.GetCString());
    // Ignoring case costs two lowered copies, and just the ASCII letters are folded.
    return CompareUnits(ToLower().GetCString(), other.ToLower().GetCString());
}

// The result is an index in units, so bytes for a narrow string; an empty argument is found at 0.
template <class C, class O> int32_t StringT<C, O>::Find(const StringT& other) const
{
    const std::basic_string<C> hay(GetCString(), static_cast<size_t>(GetLength()));
    const size_t at =
        hay.find(std::basic_string<C>(other.GetCString(), static_cast<size_t>(other.GetLength())));
    return at == std::basic_string<C>::npos ? -1 : static_cast<int32_t>(at);
}

template <class C, class O> int StringT<C, O>::ToInt() const
{
    if constexpr (std::is_same_v<C, char>) {
        // Reads a leading number and gives 0 when the text starts with none.
        return std::atoi(GetCString());
    } else {
        return String(*this).ToInt();
    }
}

template <class C, class O> StringT<C, O> StringT<C, O>::SubString(int32_t start, int32_t count) const
{
    const int32_t length = GetLength();
    // A negative start counts from the end: -2 in a text of six units becomes 4.
    if (start < 0) {
        start += length;
        if (start < 0) {
            count += start;
            start = 0;
        }
    }
    if (count == 0 || start >= length)
        return StringT();
    // A negative count means the rest of the string, and a count past the end is cut.
    if (count < 0 || start + count > length)
        count = length - start;
    return StringT(GetCString() + start, count);
}

template <class C, class O> StringT<C, O> StringT<C, O>::ToLower() const
{
    std::basic_string<C> units(GetCString(), static_cast<size_t>(GetLength()));
    // Units from 0x80 up are left alone, which keeps UTF-8 sequences intact and keeps std::tolower
    // within the range it accepts.
    for (C& c : units)
        if (static_cast<std::make_unsigned_t<C>>(c) < 0x80)
            c = static_cast<C>(std::tolower(static_cast<unsigned char>(c)));
    return StringT(units.c_str());
}

template <class C, class O> StringT<C, O> StringT<C, O>::Trim() const
{
    static const C kSpace[] = {' ', '\t', '\r', '\n', 0};
    const C* data = GetCString();
    int32_t begin = 0;
    int32_t end = GetLength();
    while (begin < end && InSet(data[begin], kSpace))
        ++begin;
    while (end > begin && InSet(data[end - 1], kSpace))
        --end;
    // A text of nothing but blanks leaves end equal to begin, and a limit of 0 yields an empty
    // string.
    return StringT(data + begin, end - begin);
}

template <class C, class O> StringT<C, O> StringT<C, O>::TrimRight(const C* set) const
{
    const C* data = GetCString();
    int32_t end = GetLength();
    while (end > 0 && InSet(data[end - 1], set))
        --end;
    return StringT(data, end);
}

template <class C, class O> QFRESULT StringT<C, O>::Append(const StringT& other)
{
    if (other.IsEmpty())
        return QF_S_OK;
    // It also makes the block shared when a string is appended to itself, so GetBuffer below works
    // on a copy and the source stays as it was.
    const StringT keep(other); // appending a string to itself
    const uint32_t pos = static_cast<uint32_t>(GetLength());
    const uint32_t m = static_cast<uint32_t>(keep.GetLength());
    C* data;
    const bool viaGetBuffer = !IsBufferUnshareable();
    if (viaGetBuffer) {
        // Room for both texts and the terminator: "ab" and "cd" need 5 units, with the second text
        // going to 2 and 3 and the zero to 4.
        data = GetBuffer(static_cast<int32_t>(pos + m + 1));
    } else {
        mBuffer->Resize((pos + m + 1) * sizeof(C));
        data = static_cast<C*>(mBuffer->GetData());
    }
    if (!data)
        return QF_E_OUTOFMEMORY;
    std::memcpy(data + pos, keep.GetCString(), m * sizeof(C));
    data[pos + m] = 0;
    // Makes the string shareable again; skipped when the caller had already taken the buffer,
    // because ending that is the caller's job.
    if (viaGetBuffer)
        ReleaseBuffer();
    return QF_S_OK;
}

// Appending a zero character changes nothing, because Insert limits the count to the length of the
// text, which is then 0.
template <class C, class O> QFRESULT StringT<C, O>::AppendChar(C c)
{
    const C text[2] = {c, 0};
    return Insert(GetLength(), text, 1);
}

template <class C, class O> QFRESULT StringT<C, O>::Insert(int32_t position, const StringT& other)
{
    const int32_t length = GetLength();
    if (position < 0 || position > length) {
        AssertionFailure("Utilities/Storage/StringT.cpp", 935);
        return QF_E_INVALIDARG;
    }
    if (position == length)
        return Append(other);
    // Builds the result in a separate string, so inserting a string into itself works.
    std::basic_string<C> units(GetCString(), static_cast<size_t>(length));
    units.insert(static_cast<size_t>(position), other.GetCString(), static_cast<size_t>(other.GetLength()));
    Assign(units.c_str());
    return QF_S_OK;
}

template <class C, class O> QFRESULT StringT<C, O>::Insert(int32_t position, const C* text, int32_t count)
{
    if (position < 0 || position > GetLength()) {
        AssertionFailure("Utilities/Storage/StringT.cpp", 879);
        return QF_E_INVALIDARG;
    }
    const size_t length = text ? Len(text) : 0;
    // A count that is negative or beyond the text takes all of it: with "abc", 2 inserts "ab" and
    // -1 inserts "abc". Null text inserts nothing.
    const size_t n =
        count >= 0 && count <= 0x7FFFFFFD && static_cast<size_t>(count) <= length ? count : length;
    return Insert(position, StringT(text, static_cast<int32_t>(n)));
}

// While a writable pointer is out, the text is ended in place so that the pointer stays valid;
// otherwise the block is given up for the common empty one.
template <class C, class O> void StringT<C, O>::Clear()
{
    if (IsBufferUnshareable())
        static_cast<C*>(mBuffer->GetData())[0] = 0;
    else
        ShareEmpty();
}

// Adjacent separators give empty fields: "a,,b," split at commas yields "a", "" and "b". Without a
// separator the result is one element holding the whole string, even an empty one. Earlier
// contents of out are replaced.
template <class C, class O> int32_t StringT<C, O>::Split(Array<StringT>& out, const C* separators) const
{
    const C* data = GetCString();
    const int32_t length = GetLength();
    bool any = false;
    for (int32_t i = 0; i < length && !any; ++i)
        any = InSet(data[i], separators);
    if (!any) {
        out.SetCount(1);
        *out.GetAt(0) = *this;
        return 1;
    }
    out.SetCount(0);
    int32_t pos = 0;
    while (pos < length) {
        int32_t n = 0;
        while (pos + n < length && !InSet(data[pos + n], separators))
            ++n;
        out.Add(n > 0 ? StringT(data + pos, n) : StringT());
        pos += n + 1; // the separator after the field; a trailing one adds nothing
    }
    return out.GetCount();
}

// Size is in units and includes the terminator; 0 asks for the current text plus its terminator.
// Each call must be paired with ReleaseBuffer, and a second call before that is refused with null.
template <class C, class O> C* StringT<C, O>::GetBuffer(int32_t size)
{
    if (IsBufferUnshareable()) {
        AssertionFailure("Utilities/Storage/StringT.cpp", 742);
        return nullptr;
    }
    if (size == 0)
        size = GetLength() + 1;
    const uint32_t bytes = static_cast<uint32_t>(size) * sizeof(C);
    if (!mBuffer) {
        mBuffer = NewBlock(bytes);
    } else if (mBuffer->IsShared()) {
        // Other strings hold this block, so this one moves to its own copy and they keep their
        // text. An empty string usually takes this path, because the empty block is common to
        // many.
        RCPtr<LIBuffer> copy = mBuffer->CreateResizedCopy(bytes, 0);
        if (!copy)
            QF_THROW_RUNTIME(nullptr, 760);
        mBuffer = copy;
    }
    // From here until ReleaseBuffer, copying this string duplicates its text, so writes through
    // the pointer cannot reach another string.
    mBuffer->SetUnshareable(true);
    mBuffer->Resize(bytes);
    C* data = static_cast<C*>(mBuffer->GetData());
    if (!data)
        return nullptr;
    // Ends the text at the last unit even if the caller fills everything before it, so the length
    // scan finds an end.
    data[size - 1] = 0;
    return data;
}

// Returns 1 when no buffer was out. After GetBuffer(100) and writing "abc", the block shrinks to 4
// units.
template <class C, class O> int32_t StringT<C, O>::ReleaseBuffer()
{
    if (!mBuffer || !IsBufferUnshareable())
        return 1;
    // Must be read before the block is marked shareable: afterwards GetLength would report the
    // whole block instead of the text written.
    const int32_t length = GetLength();
    if (length) {
        mBuffer->SetUnshareable(false);
        mBuffer->Resize(static_cast<uint32_t>(length + 1) * sizeof(C));
    } else {
        mBuffer->SetUnshareable(false);
        ShareEmpty();
    }
    return QF_S_OK;
}

// Stores the units by their counted length, so a zero unit inside them survives in a new block.
// The in-place path goes through Assign and stops at the first zero.
template <class C, class O> void StringT<C, O>::SetFromUnits(const std::basic_string<C>& units)
{
    if (IsBufferUnshareable()) {
        Assign(units.c_str(), static_cast<int32_t>(units.size()));
        return;
    }
    if (units.empty()) {
        ShareEmpty();
        return;
    }
    RCPtr<LIBuffer> block = NewBlock(static_cast<uint32_t>((units.size() + 1) * sizeof(C)));
    std::memcpy(block->GetData(), units.data(), units.size() * sizeof(C));
    mBuffer = block;
}

template <class C, class O> StringT<C, O> StringT<C, O>::FormatString(const char* format, ...)
{
    if constexpr (std::is_same_v<C, char>) {
        char text[kFormatBufferSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args); // longer results are cut to 16383
        va_end(args);
        return StringT(text);
    } else {
        QF_THROW_DOMAIN(" vsnwprintf only supported on Windows", 41);
    }
}

template <class C, class O> void StringT<C, O>::Format(const char* format, ...)
{
    if constexpr (std::is_same_v<C, char>) {
        char text[kFormatBufferSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        // The result is complete in the local buffer before the string changes, so the arguments
        // may point into this string's own text.
        Assign(text, 0x7FFFFFFE);
    } else {
        QF_THROW_DOMAIN(" vsnwprintf only supported on Windows", 649);
    }
}

namespace {
// Numbers are formatted as narrow text; a String is returned as it is and a WString is converted
// from it.
template <class S> S Narrowed(const String& text)
{
    if constexpr (std::is_same_v<S, String>)
        return text;
    else
        return S(text);
}
} // namespace

template <class C, class O> StringT<C, O> StringT<C, O>::FromFloat(int decimals, float value)
{
    return FromDouble(decimals, static_cast<double>(value));
}

// The number of decimals comes first here and in FromFloat but second in the integer conversions;
// swapped arguments would still compile. A value of 2 builds the format %.2lf, and a negative one
// leaves %lf with its six decimals.
template <class C, class O> StringT<C, O> StringT<C, O>::FromDouble(int decimals, double value)
{
    char format[32] = "%lf";
    if (decimals >= 0)
        std::snprintf(format, sizeof format, "%%.%dlf", decimals);
    char text[512];
    std::snprintf(text, sizeof text, format, value);
    return Narrowed<StringT>(String(text));
}

template <class C, class O> StringT<C, O> StringT<C, O>::FromUInt(uint32_t value, int decimals)
{
    return Narrowed<StringT>(WithDecimals(std::to_string(value), decimals));
}

template <class C, class O> StringT<C, O> StringT<C, O>::FromInt(int32_t value, int decimals)
{
    return Narrowed<StringT>(WithDecimals(std::to_string(value), decimals));
}

template <class C, class O> StringT<C, O> StringT<C, O>::FromLong(long value, int decimals)
{
    return Narrowed<StringT>(WithDecimals(std::to_string(value), decimals));
}

template <class C, class O> StringT<C, O> StringT<C, O>::FromULong(unsigned long value, int decimals)
{
    return Narrowed<StringT>(WithDecimals(std::to_string(value), decimals));
}

template <class C, class O> StringT<C, O> StringT<C, O>::FromInt64(int64_t value, int decimals)
{
    return Narrowed<StringT>(WithDecimals(std::to_string(value), decimals));
}

template <class C, class O> QFRESULT StringT<C, O>::FromWide(const O* text, int32_t count)
{
    static_assert(sizeof(C) == 1 || sizeof(O) == 1, "one side is UTF-8");
    return AssignOther(text, count);
}

// Does the same as FromWide: the direction of the conversion follows from the string's own type,
// not from which of the two is called.
template <class C, class O> QFRESULT StringT<C, O>::FromNarrow(const O* text, int32_t count)
{
    return AssignOther(text, count);
}

// A negative count means up to the terminator, and a larger one is cut there. A count that splits
// a character fails: the first 2 bytes of E2 82 AC give QF_E_FAIL and an empty string, since
// nothing precedes them.
template <class C, class O> QFRESULT StringT<C, O>::AssignOther(const O* text, int32_t count)
{
    if (!text || !*text || count == 0) {
        Clear();
        return QF_S_OK;
    }
    size_t n = Len(text);
    if (count > 0 && static_cast<size_t>(count) < n)
        n = static_cast<size_t>(count);
    bool ok;
    std::basic_string<C> units;
    if constexpr (std::is_same_v<C, char>)
        ok = ConvertUTF16toUTF8(text, n, units);
    else
        ok = ConvertUTF8toUTF16(text, n, units);
    SetFromUnits(units);
    return ok ? QF_S_OK : QF_E_FAIL;
}

template <class C, class O> QFRESULT StringT<C, O>::FromUTF32(const wchar_t* text, int32_t count)
{
    if (!text || !*text || count == 0) {
        Clear();
        return QF_S_OK;
    }
    // A positive count is taken as given, without looking for a terminator, so that many values
    // must be readable.
    const size_t n = count < 0 ? Len(text) : static_cast<size_t>(count);
    std::basic_string<C> units;
    bool ok;
    if constexpr (std::is_same_v<C, char>)
        ok = ConvertUTF32toUTF8(text, n, units);
    else
        ok = ConvertUTF32toUTF16(text, n, units);
    SetFromUnits(units);
    return ok ? QF_S_OK : QF_E_FAIL;
}

template <class C, class O> void StringT<C, O>::ReplaceChars(const C* set, C replacement)
{
    // A zero replacement would end the text at the first match, so the call does nothing.
    if (!replacement)
        return;
    std::basic_string<C> units(GetCString(), static_cast<size_t>(GetLength()));
    for (C& c : units)
        if (InSet(c, set))
            c = replacement;
    Assign(units.c_str());
}

// Keeps the first token in this string and returns what follows it. From ",a,b,c" at commas, the
// string becomes "a" and "b,c" is returned. One delimiter after the token is consumed; further
// ones are skipped by the next call.
template <class C, class O> StringT<C, O> StringT<C, O>::ExtractToken(const C* delimiters)
{
    const C* data = GetCString();
    const int32_t length = GetLength();
    int32_t begin = 0;
    while (begin < length && InSet(data[begin], delimiters))
        ++begin;
    int32_t end = begin;
    while (end < length && !InSet(data[end], delimiters))
        ++end;
    // Both parts are copied out before this string is assigned, because data points into its own
    // block.
    StringT rest = end < length ? StringT(data + end + 1) : StringT();
    StringT token(data + begin, end - begin);
    *this = token;
    return rest;
}

template <class C, class O> StringT<C, O> StringT<C, O>::Reverse() const
{
    if constexpr (std::is_same_v<C, char>) {
        // Reversing UTF-16 units instead of bytes keeps the bytes of a character such as C3 A9 in
        // order.
        return String(WString(*this).Reverse());
    } else {
        std::basic_string<C> units(GetCString(), static_cast<size_t>(GetLength()));
        return StringT(std::basic_string<C>(units.rbegin(), units.rend()).c_str());
    }
}

// Mode 0 writes two upper-case hexadecimal digits per byte, mode 1 writes Base64 with padding, and
// another mode gives an empty string.
template <class C, class O>
StringT<C, O> StringT<C, O>::EncodeBinaryData(int mode, const void* bytes, uint32_t count)
{
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::string text;
    if (mode == 0) {
        static const char kHex[] = "0123456789ABCDEF";
        for (uint32_t i = 0; i < count; ++i) {
            text += kHex[b[i] >> 4];
            text += kHex[b[i] & 15];
        }
    } else if (mode == 1) {
        for (uint32_t i = 0; i < count; i += 3) {
            const uint32_t k = count - i < 3 ? count - i : 3;
            uint32_t group = uint32_t(b[i]) << 16;
            if (k > 1)
                group |= uint32_t(b[i + 1]) << 8;
            if (k > 2)
                group |= b[i + 2];
            // A group of k bytes fills k + 1 characters and the rest is padding: the single byte
            // 0x41 gives the indices 16 and 16, so "QQ==".
            for (uint32_t c = 0; c < 4; ++c)
                text += c <= k ? kBase64Alphabet[(group >> (18 - 6 * c)) & 63] : '=';
        }
    }
    return Narrowed<StringT>(String(text.c_str()));
}

// Writes the decoded bytes from offset on, creating the block when it is null and resizing it
// otherwise.
template <class C, class O>
QFRESULT StringT<C, O>::DecodeBinaryData(int mode, RCPtr<LIBuffer>& block, uint32_t offset) const
{
    if constexpr (!std::is_same_v<C, char>) {
        return String(*this).DecodeBinaryData(mode, block, offset);
    } else {
        if (mode != 0 && mode != 1)
            return QF_E_INVALIDARG;
        const char* text = GetCString();
        const uint32_t length = static_cast<uint32_t>(GetLength());
        auto fail = [] {
            gDebugTracer.TraceLine(1, "Invalid String passed to StringT::DecodeBinaryData");
            return QF_E_FAIL;
        };
        auto sizeBlock = [&](uint32_t size) {
            if (block)
                block->Resize(size);
            else
                block = CreateByteBuffer(size, 0, 1);
        };
        auto nibble = [](char c) { return HexDigitValue(c); };
        if (mode == 0) {
            // Checked before the block is touched, so a null block stays null.
            if (length % 2)
                return fail();
            sizeBlock(offset + length / 2);
            unsigned char* out = static_cast<unsigned char*>(block->GetData());
            for (uint32_t i = 0; i < length; i += 2) {
                const int hi = nibble(text[i]);
                const int lo = nibble(text[i + 1]);
                if (hi < 0 || lo < 0)
                    return fail(); // the bytes decoded so far stay
                out[offset + i / 2] = static_cast<unsigned char>(hi << 4 | lo);
            }
            return QF_S_OK;
        }
        if (length % 4)
            return fail();
        // An upper bound that ignores padding; the block is cut to the bytes written at the end.
        const uint32_t limit = offset + 3 * length / 4;
        sizeBlock(limit);
        unsigned char* out = static_cast<unsigned char*>(block->GetData());
        uint32_t written = 0;
        uint32_t group = 0;
        uint32_t inGroup = 0;
        bool refused = false;
        for (uint32_t i = 0; i < length; ++i) {
            // Decoding ends at the first padding sign or character outside the alphabet, and what
            // came before still counts.
            const size_t v = kBase64Alphabet.find(text[i]);
            if (text[i] == '=' || v == std::string::npos)
                break;
            group = group << 6 | static_cast<uint32_t>(v);
            if (++inGroup == 4) {
                for (int k = 0; k < 3; ++k) {
                    if (offset + written >= limit) {
                        refused = true;
                        break;
                    }
                    out[offset + written++] = static_cast<unsigned char>(group >> (16 - 8 * k));
                }
                group = 0;
                inGroup = 0;
            }
        }
        // The leftover characters are shifted up as if the group were full, and one byte fewer
        // than their number is written: "QQ" gives 0x410000 and the byte 0x41. A single character
        // carries six bits, too few for a byte, and is dropped.
        if (inGroup > 1) {
            group <<= 6 * (4 - inGroup);
            for (uint32_t k = 0; k + 1 < inGroup; ++k) {
                if (offset + written >= limit) {
                    refused = true;
                    break;
                }
                out[offset + written++] = static_cast<unsigned char>(group >> (16 - 8 * k));
            }
        }
        block->Resize(offset + written);
        return refused ? fail() : QF_S_OK;
    }
}

String operator+(const String& a, const String& b)
{
    // The copy shares a's block at first; Append then moves the result to its own block, so a
    // stays unchanged.
    String result(a);
    result.Append(b);
    return result;
}

// The member bodies live in this source file, so both string types must be instantiated here for
// other files to link against them.
template class StringT<char, unsigned short>;
template class StringT<unsigned short, char>;

} // namespace QF
