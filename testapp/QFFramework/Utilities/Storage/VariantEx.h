#pragma once

// A variant that can be shown and ordered: text forms (plain, indented for
// nested lists, XML-escaped), strings parsed as numbers, and a counted
// payload buffer that copies share.

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/Array.h"
#include "QFFramework/Utilities/Storage/Buffer.h"
#include "QFFramework/Utilities/Storage/StringT.h"
#include "QFFramework/Utilities/Storage/Variant.h"

namespace QF {

class VariantEx : public Variant, public IStringable
{
public:
    VariantEx() = default;
    VariantEx(const VariantEx& other);
    explicit VariantEx(const Variant& other);
    VariantEx& operator=(const VariantEx& other);
    ~VariantEx() override;

    // Shares the other's payload buffer.
    int32_t Assign(const VariantEx& other);
    using Variant::Assign;
    using Variant::SetBuffer;
    using Variant::SetString;
    // A copy of the buffer; a null buffer leaves the value empty.
    void SetBuffer(const RCPtr<LIBuffer>& buffer);
    void SetString(const String& text);
    // Type 14: resized keeping its bytes. The type.
    int32_t Resize(uint32_t size);
    // Types 14 and 15; any other raises a runtime error.
    RCPtr<LIBuffer> GetBuffer() const;
    // The record written at offset into the buffer, grown or made as needed.
    int32_t SerializeInto(RCPtr<LIBuffer>& buffer, uint32_t offset) const;
    using Variant::SetList;
    int32_t SetList(const VariantEx* values, uint32_t count);
    QFRESULT ToArray(Array<Variant>& out) const;
    QFRESULT ToArray(Array<VariantEx>& out) const;

    bool ToBool() const override;
    int8_t ToInt8() const override;
    int16_t ToInt16() const override;
    int32_t ToInt32() const override;
    int64_t ToInt64() const override;
    uint8_t ToUInt8() const override;
    uint16_t ToUInt16() const override;
    uint32_t ToUInt32() const override;
    uint64_t ToUInt64() const override;
    float ToFloat() const override;
    double ToDouble() const override;

    String ToString() const override;
    virtual String ToIndentedString(int level) const;
    String ToXmlString() const;

    bool LessThan(const Variant& other) const;
    static int Compare(const VariantEx& a, const VariantEx& b);

protected:
    void* AllocPayload(uint32_t size) override;
    void FreePayload(void* payload) override;

private:
    // The string payload as text, within its size.
    std::string Text() const;
    RCPtr<LIBuffer> mBuffer;
};

} // namespace QF
