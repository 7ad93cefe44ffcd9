#pragma once

#include "patch/X7File.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Content test helpers: a file in memory (that can refuse writes past a limit) and little
// writers of the byte images the readers and the writer deal in.
namespace ContentTest {

using Bytes = std::vector<uint8_t>;

class MemoryFile : public X7File
{
public:
    explicit MemoryFile(Bytes data = {}, int64_t writeLimit = -1)
        : bytes(std::move(data)), m_writeLimit(writeLimit)
    {
    }
    int64_t size() const override { return int64_t(bytes.size()); }
    int64_t tell() const override { return m_position; }
    bool seek(int64_t position) override
    {
        if (position < 0)
            return false;
        m_position = position;
        return true;
    }
    int64_t read(void* buffer, int64_t length) override
    {
        const int64_t n = std::max<int64_t>(0, std::min<int64_t>(length, size() - m_position));
        if (n > 0)
            std::memcpy(buffer, bytes.data() + m_position, size_t(n));
        m_position += n;
        return n;
    }
    bool write(const void* data, int64_t length) override
    {
        if (m_writeLimit >= 0 && m_position + length > m_writeLimit)
            return false;
        if (size_t(m_position + length) > bytes.size())
            bytes.resize(size_t(m_position + length));
        std::memcpy(bytes.data() + m_position, data, size_t(length));
        m_position += length;
        return true;
    }

    Bytes bytes;

private:
    int64_t m_position = 0;
    int64_t m_writeLimit;
};

inline uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t le16(const Bytes& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}
inline int32_t le24(const Bytes& b, size_t at)
{
    const int32_t v = int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16);
    return v & 0x800000 ? v - 0x1000000 : v;
}
inline std::string tag(const Bytes& b, size_t at)
{
    return std::string(b.begin() + long(at), b.begin() + long(at) + 4);
}

} // namespace ContentTest
