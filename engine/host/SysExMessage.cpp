/*
 * Compares a received SysEx with an answer pattern, which is parsed into bytes anew on each call,
 * and copies raw MIDI bytes into records.
 */
#include "engine/host/SysExMessage.h"

#include <sstream>

namespace {

constexpr unsigned char Wildcard = 0xFF;

// False for a word that is neither a hexadecimal number nor "??".
bool parsePattern(const std::string& text, std::vector<unsigned char>& out)
{
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        if (word == "??") {
            out.push_back(Wildcard);
            continue;
        }
        size_t used = 0;
        unsigned long value = 0;
        try {
            value = std::stoul(word, &used, 16);
        } catch (...) {
            return false;
        }
        // stoul stops at the first odd character, so "7Eg" would otherwise pass as 7E.
        if (used != word.size())
            return false;
        out.push_back(static_cast<unsigned char>(value & 0xFF));
    }
    return true;
}

} // namespace

bool SysExMessage::matchesPattern(const std::string& pattern) const
{
    if (m_bytes.empty() || m_bytes.front() != 0xF0)
        return false;
    std::vector<unsigned char> expected;
    if (!parsePattern(pattern, expected))
        return false;
    // Written as an addition: a reply shorter than two bytes must not wrap around.
    if (m_bytes.size() < expected.size() + 2)
        return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != Wildcard && expected[i] != m_bytes[i + 1])
            return false;
    }
    return true;
}

// Null data gives an empty copy, whatever the length.
ByteBufferRecord::ByteBufferRecord(const void* data, size_t length)
    : bytes(static_cast<const unsigned char*>(data),
            static_cast<const unsigned char*>(data) + (data ? length : 0))
{
}
