/*
 * Keeps one byte block per key, with the length in native byte order in front, so a reader can
 * size a block from its pointer alone.
 */
#include "dsp/units/EditStateBuffer.h"

#include <cstring>

EditStateBuffer::~EditStateBuffer() = default;

void EditStateBuffer::store(int32_t key, const void* data, int32_t length)
{
    if (length < 0 || (!data && length > 0))
        length = 0;
    std::vector<uint8_t>& block = m_blocks[key];
    block.assign(static_cast<std::size_t>(length) + 4, 0);
    std::memcpy(block.data(), &length, 4);
    if (length > 0)
        std::memcpy(block.data() + 4, data, static_cast<std::size_t>(length));
}

// The pointer holds until the key is stored again or the buffer is destroyed.
const uint8_t* EditStateBuffer::block(int32_t key) const
{
    const auto it = m_blocks.find(key);
    return it == m_blocks.end() ? nullptr : it->second.data();
}
