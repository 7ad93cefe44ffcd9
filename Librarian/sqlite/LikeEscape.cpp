#include "Librarian/sqlite/LikeEscape.h"

namespace librarian {

namespace {

// Tried in order. The two bytes of the "§" sign are not ASCII: alone they are no
// character of the text's encoding, so they are skipped.
const char kCandidates[] = "\\!\xc2\xa7$&/()=*+?!abcdefghaijklmnopqrstuvwxyz";

void replaceAll(std::string& text, char from, const std::string& to)
{
    std::string result;
    result.reserve(text.size() + to.size());
    for (char c : text) {
        if (c == from)
            result += to;
        else
            result += c;
    }
    text.swap(result);
}

} // namespace

std::string escapeLikePattern(const std::string& text, char& escape)
{
    if (text.find_first_of("%_") == std::string::npos) {
        escape = 0;
        return text;
    }
    escape = 'z';
    for (const char* candidate = kCandidates; *candidate; ++candidate) {
        if (static_cast<unsigned char>(*candidate) >= 0x80)
            continue;
        if (text.find(*candidate) == std::string::npos) {
            escape = *candidate;
            break;
        }
    }
    std::string result = text;
    if (result.find(escape) != std::string::npos)
        replaceAll(result, escape, std::string(2, escape));
    replaceAll(result, '%', std::string(1, escape) + '%');
    replaceAll(result, '_', std::string(1, escape) + '_');
    return result;
}

} // namespace librarian
