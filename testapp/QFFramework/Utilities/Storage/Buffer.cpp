/*
 * Fills byte ranges after checking their bounds, and creates the reference-counted string and byte
 * buffers.
 */
#include "QFFramework/Utilities/Storage/Buffer.h"

namespace QF {

QFRESULT FillBytes(void* data, uint32_t size, uint8_t value, uint32_t offset, int32_t length)
{
    // A negative length means up to the end: size 10 and offset 4 give 6 bytes. An explicit length
    // is checked with a 64-bit sum, so a large offset cannot wrap past the test.
    if (length < 0) {
        if (offset > size) {
            AssertionFailure("Utilities/Storage/Buffer.cpp", 104);
            return QF_E_INVALIDARG;
        }
        length = static_cast<int32_t>(size - offset);
    } else if (uint64_t(offset) + uint32_t(length) > size) {
        AssertionFailure("Utilities/Storage/Buffer.cpp", 110);
        return QF_E_INVALIDARG;
    }
    // An empty range may come with a null data pointer, so memset is skipped.
    if (length)
        std::memset(static_cast<char*>(data) + offset, value, static_cast<size_t>(length));
    return QF_S_OK;
}

QFRESULT Fill16Bytes(void* data, uint32_t size, uint16_t value, uint32_t offset, int32_t count)
{
    if (count < 0) {
        if (offset > size) {
            AssertionFailure("Utilities/Storage/Buffer.cpp", 123);
            return QF_E_INVALIDARG;
        }
        // An odd remainder asserts but still fills: 5 bytes left take 2 values, and the last byte
        // keeps its content.
        if ((size - offset) % 2)
            AssertionFailure("Utilities/Storage/Buffer.cpp", 127);
        count = static_cast<int32_t>((size - offset) / 2);
    } else if (uint64_t(offset) + 2ull * uint32_t(count) > size) {
        AssertionFailure("Utilities/Storage/Buffer.cpp", 130);
        return QF_E_INVALIDARG;
    }
    // offset may be odd, so the values are stored with memcpy instead of through a 16-bit pointer.
    char* p = static_cast<char*>(data) + offset;
    for (int32_t i = 0; i < count; ++i)
        std::memcpy(p + 2 * i, &value, 2);
    return QF_S_OK;
}

RCPtr<LIBuffer> CreateStringBuffer(uint32_t size, uint32_t reserve, uint32_t flags)
{
    return RCPtr<LIBuffer>(new LStringBuffer(size, reserve, flags));
}

RCPtr<LIBuffer> CreateByteBuffer(uint32_t size, uint32_t reserve, uint32_t flags)
{
    return RCPtr<LIBuffer>(new LByteBuffer(size, reserve, flags));
}

} // namespace QF
