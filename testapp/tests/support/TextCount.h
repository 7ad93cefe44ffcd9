#pragma once

#include <cstddef>
#include <string>

namespace qm25ta {

// How often a log or trace holds the text, for tests that count lines the program wrote.
inline std::size_t CountOf(const std::string& text, const std::string& part)
{
    if (part.empty())
        return 0;
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace qm25ta
