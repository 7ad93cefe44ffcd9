#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A received system-exclusive message, matched against the device list's answer patterns.
class SysExMessage
{
public:
    SysExMessage() = default;
    explicit SysExMessage(std::vector<unsigned char> bytes) : m_bytes(std::move(bytes)) {}

    const std::vector<unsigned char>& bytes() const { return m_bytes; }

    // The pattern is hexadecimal bytes separated by blanks, "??" (or FF) for any byte, for the
    // bytes after the leading F0. The message must hold at least two bytes more than the
    // pattern (F0 and the end byte); a word that is neither hex nor "??" never matches.
    bool matchesPattern(const std::string& pattern) const;

private:
    std::vector<unsigned char> m_bytes;
};

// The copy of a MIDI message that the device start-up keeps, with two counters at 0.
struct ByteBufferRecord
{
    ByteBufferRecord(const void* data, size_t length);

    std::vector<unsigned char> bytes;
    int first = 0;
    int second = 0;
};
