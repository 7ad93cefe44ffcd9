#include "QFFramework/Utilities/Storage/VariantEx.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace QF {

namespace {
constexpr const char* kFile = "Utilities/Storage/VariantEx";
} // namespace

VariantEx::VariantEx(const VariantEx& other) : Variant(), IStringable()
{
    Assign(other);
}

VariantEx::VariantEx(const Variant& other)
{
    Variant::Assign(other);
}

VariantEx& VariantEx::operator=(const VariantEx& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

VariantEx::~VariantEx()
{
    Clear(); // through this class's FreePayload
    mBuffer = nullptr;
}

void* VariantEx::AllocPayload(uint32_t size)
{
    mBuffer = CreateStringBuffer(size, 0, 0);
    return mBuffer ? mBuffer->GetData() : nullptr;
}

void VariantEx::FreePayload(void* payload)
{
    if (!payload && mBuffer) {
        AssertionFailure(kFile, 489);
        return;
    }
    if (mBuffer && payload != mBuffer->GetData())
        AssertionFailure(kFile, 484);
    mBuffer = nullptr;
}

int32_t VariantEx::Assign(const VariantEx& other)
{
    if (this == &other)
        return GetType();
    const RCPtr<LIBuffer> shared = other.mBuffer;
    Clear();
    CopyRaw(other);
    mBuffer = shared;
    return GetType();
}

void VariantEx::SetBuffer(const RCPtr<LIBuffer>& buffer)
{
    Clear();
    if (!buffer)
        return;
    RCPtr<LIBuffer> copy = buffer->CreateResizedCopy(buffer->GetSize(), 0);
    if (!copy)
        return;
    mBuffer = copy;
    SetRaw(kBuffer, copy->GetSize(), copy->GetData());
}

void VariantEx::SetString(const String& text)
{
    Variant::SetString(text.GetCString());
}

int32_t VariantEx::Resize(uint32_t size)
{
    if (GetType() == kBuffer && mBuffer) {
        mBuffer->Resize(size);
        SetRaw(kBuffer, mBuffer->GetSize(), mBuffer->GetData());
    }
    return GetType();
}

RCPtr<LIBuffer> VariantEx::GetBuffer() const
{
    if (GetType() != kBuffer && GetType() != kString)
        ThrowRuntimeError(BuildExceptionMessage("Runtime Error", "", kFile, 464).c_str());
    return mBuffer;
}

int32_t VariantEx::SerializeInto(RCPtr<LIBuffer>& buffer, uint32_t offset) const
{
    uint32_t needed = GetSerializedSize() + offset;
    if (buffer) {
        if (buffer->GetSize() < needed)
            buffer->Resize(needed);
        else
            needed = buffer->GetSize();
    } else {
        buffer = CreateByteBuffer(needed, 0, 0);
    }
    if (!buffer || buffer->GetSize() < offset + 1)
        return QF_E_FAIL;
    auto* data = static_cast<unsigned char*>(buffer->GetData());
    return Serialize(data ? data + offset : nullptr, needed - offset);
}

int32_t VariantEx::SetList(const VariantEx* values, uint32_t count)
{
    std::vector<const Variant*> pointers(count);
    for (uint32_t i = 0; i < count; ++i)
        pointers[i] = values + i;
    return Variant::SetList(pointers.data(), count);
}

QFRESULT VariantEx::ToArray(Array<Variant>& out) const
{
    out.RemoveAll();
    if (GetType() == kEmpty)
        return 0;
    if (GetType() != kList) {
        AssertionFailure(kFile, 559);
        return QF_E_INVALIDARG;
    }
    const uint32_t count = GetElementCount();
    out.SetCount(static_cast<int32_t>(count));
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i)
        GetNextElement(offset, out[static_cast<int32_t>(i)]);
    return 0;
}

QFRESULT VariantEx::ToArray(Array<VariantEx>& out) const
{
    out.RemoveAll();
    if (GetType() == kEmpty)
        return 0;
    if (GetType() != kList) {
        AssertionFailure(kFile, 580);
        return QF_E_INVALIDARG;
    }
    const uint32_t count = GetElementCount();
    out.SetCount(static_cast<int32_t>(count));
    uint32_t offset = 0;
    for (uint32_t i = 0; i < count; ++i)
        GetNextElement(offset, out[static_cast<int32_t>(i)]);
    return 0;
}

std::string VariantEx::Text() const
{
    uint32_t size = 0;
    const char* text = static_cast<const char*>(GetPayload(size));
    if (!text || !size)
        return std::string();
    return std::string(text, strnlen(text, size));
}

bool VariantEx::ToBool() const
{
    return GetType() == kString ? strcasecmp(Text().c_str(), "True") == 0 : Variant::ToBool();
}
int8_t VariantEx::ToInt8() const
{
    return GetType() == kString ? static_cast<int8_t>(std::atoi(Text().c_str())) : Variant::ToInt8();
}
int16_t VariantEx::ToInt16() const
{
    return GetType() == kString ? static_cast<int16_t>(std::atoi(Text().c_str())) : Variant::ToInt16();
}
int32_t VariantEx::ToInt32() const
{
    return GetType() == kString ? std::atoi(Text().c_str()) : Variant::ToInt32();
}
int64_t VariantEx::ToInt64() const
{
    return GetType() == kString ? static_cast<int64_t>(std::strtoull(Text().c_str(), nullptr, 10))
                                : Variant::ToInt64();
}
uint8_t VariantEx::ToUInt8() const
{
    return GetType() == kString ? static_cast<uint8_t>(std::atoi(Text().c_str())) : Variant::ToUInt8();
}
uint16_t VariantEx::ToUInt16() const
{
    return GetType() == kString ? static_cast<uint16_t>(std::atoi(Text().c_str())) : Variant::ToUInt16();
}
uint32_t VariantEx::ToUInt32() const
{
    return GetType() == kString ? static_cast<uint32_t>(ToInt64()) : Variant::ToUInt32();
}
uint64_t VariantEx::ToUInt64() const
{
    return GetType() == kString ? std::strtoull(Text().c_str(), nullptr, 10) : Variant::ToUInt64();
}
float VariantEx::ToFloat() const
{
    return GetType() == kString ? static_cast<float>(std::atof(Text().c_str())) : Variant::ToFloat();
}
double VariantEx::ToDouble() const
{
    return GetType() == kString ? std::atof(Text().c_str()) : Variant::ToDouble();
}

String VariantEx::ToString() const
{
    uint32_t size = 0;
    const void* payload = GetPayload(size);
    const uint64_t bits = Bits();
    switch (GetType()) {
    case kEmpty:
        return String("<empty>");
    case kBool:
        return String((bits & 0xFF) ? "true" : "false");
    case kInt8:
    case kInt16:
    case kInt32:
        return String::FormatString("%d", Variant::ToInt32());
    case kUInt8:
    case kUInt16:
    case kUInt32:
        return String::FormatString("%u", Variant::ToUInt32());
    case kFloat:
        return String::FormatString("%f", static_cast<double>(Variant::ToFloat()));
    case kDouble:
        return String::FormatString("%lf", Variant::ToDouble());
    case kInt64:
        return String::FormatString("%lld", static_cast<long long>(bits));
    case kUInt64:
        return String::FormatString("%llX", static_cast<unsigned long long>(bits));
    case kReference:
    case kConstReference:
    case kBuffer:
        return String::FormatString("%llX",
                                    static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(payload)));
    case kString:
        return String(Text().c_str());
    case kList:
        return ToIndentedString(0);
    default:
        AssertionFailure(kFile, 226);
        return String("");
    }
}

String VariantEx::ToIndentedString(int level) const
{
    if (GetType() != kList)
        return ToString();
    Array<VariantEx> elements;
    ToArray(elements);
    if (elements.GetCount() == 0)
        return String("<empty array>");
    std::string prefix(static_cast<size_t>(level > 0 ? level : 0) * 2 + 2, ' ');
    std::string text = "array(" + std::to_string(elements.GetCount()) + "):";
    for (int32_t i = 0; i < elements.GetCount(); ++i) {
        text += "\n" + prefix + "[" + std::to_string(i) + "] ";
        const String element = elements[i].ToIndentedString(level + 1);
        text += element.GetCString() ? element.GetCString() : "";
    }
    return String(text.c_str());
}

String VariantEx::ToXmlString() const
{
    const String plain = ToString();
    std::string out;
    for (const char* p = plain.GetCString(); p && *p; ++p) {
        switch (*p) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += *p;
        }
    }
    return String(out.c_str());
}

bool VariantEx::LessThan(const Variant& other) const
{
    const int32_t a = GetType();
    const int32_t b = other.GetType();
    if (a != b) {
        if (a == kEmpty || b == kEmpty)
            return a < b;
        return ToDouble() < other.ToDouble();
    }
    uint32_t sizeA = 0, sizeB = 0;
    const void* pa = GetPayload(sizeA);
    const void* pb = other.GetPayload(sizeB);
    switch (a) {
    case kEmpty:
        return false;
    case kBool:
        return Variant::ToUInt8() < other.ToUInt8();
    case kInt32:
        return Variant::ToInt32() < other.ToInt32();
    case kFloat:
        return Variant::ToFloat() < other.ToFloat();
    case kDouble:
        return Variant::ToDouble() < other.ToDouble();
    case kInt64:
        return Variant::ToInt64() < other.ToInt64();
    case kReference:
    case kConstReference:
        return sizeA != sizeB ? sizeA < sizeB : pa < pb;
    case kBuffer: {
        if (sizeA != sizeB)
            return sizeA < sizeB;
        return sizeA && std::memcmp(pa, pb, sizeA) < 0;
    }
    case kString: {
        const std::string ta = Text();
        const char* tb = other.GetString();
        const std::string textB = tb ? std::string(tb, strnlen(tb, sizeB)) : std::string();
        return std::strcmp(ta.c_str(), textB.c_str()) < 0;
    }
    default:
        AssertionFailure(kFile, 155);
        return true;
    }
}

int VariantEx::Compare(const VariantEx& a, const VariantEx& b)
{
    if (a.LessThan(b))
        return -1;
    if (b.LessThan(a))
        return 1;
    return 0;
}

} // namespace QF
