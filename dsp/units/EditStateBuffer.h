#pragma once

#include <cstdint>
#include <map>
#include <vector>

// View state an editor keeps in its unit between openings, under keys of the editor's choosing.
// Each block is stored as a 32-bit length followed by the bytes. Control side only.
class EditStateBuffer
{
public:
    EditStateBuffer() = default;
    virtual ~EditStateBuffer();
    EditStateBuffer(const EditStateBuffer&) = delete;
    EditStateBuffer& operator=(const EditStateBuffer&) = delete;

    // Replaces whatever the key held; a negative length or null data with a length stores an
    // empty block.
    virtual void store(int32_t key, const void* data, int32_t length);
    // The stored block (length word first), or null when the key holds none.
    const uint8_t* block(int32_t key) const;
    int count() const { return static_cast<int>(m_blocks.size()); }

private:
    std::map<int32_t, std::vector<uint8_t>> m_blocks;
};
