/*
 * Splits a path at each "/", rewrites the components one by one through a byte table and joins
 * them again with the same slashes. Replacements are private-use characters in UTF-8, whose bytes
 * the table leaves alone, so normalizing a result again changes nothing.
 */
#include "core/util/NormalizePath.h"

#include <array>

namespace veyUtils {

namespace {

// The private-use code point (0 for none) that stands in for each byte.
std::array<unsigned char, 256> makeTable()
{
    // A zero entry means the byte is copied as it is; this covers UTF-8 bytes from 0x80 up.
    std::array<unsigned char, 256> table{};
    for (int b = 0x01; b <= 0x1F; ++b)
        table[size_t(b)] = static_cast<unsigned char>(b);
    // The position decides the code point, from 0x20 for the quote to 0x27 for the bar, so
    // reordering would change the resulting names.
    const char specials[] = {'"', '*', ':', '<', '>', '?', '\\', '|'};
    for (size_t i = 0; i < sizeof specials; ++i)
        table[static_cast<unsigned char>(specials[i])] = static_cast<unsigned char>(0x20 + i);
    return table;
}

// Writes U+F000 plus low as three UTF-8 bytes: "*" has low 0x21 and becomes EF 80 A1.
void appendPrivateUse(std::string& out, unsigned char low)
{
    out += '\xEF';
    out += static_cast<char>(0x80 | (low >> 6));
    out += static_cast<char>(0x80 | (low & 0x3F));
}

std::string rewriteComponent(const std::string& component)
{
    static const std::array<unsigned char, 256> table = makeTable();
    std::string out;
    out.reserve(component.size() + 8);
    for (size_t i = 0; i < component.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(component[i]);
        // Only the final byte counts: "a.." keeps its first period.
        const bool last = i + 1 == component.size();
        if (table[byte] != 0)
            appendPrivateUse(out, table[byte]);
        else if (last && byte == ' ')
            appendPrivateUse(out, 0x28);
        else if (last && byte == '.')
            appendPrivateUse(out, 0x29);
        else
            out += static_cast<char>(byte);
    }
    return out;
}

} // namespace

std::string normalizePath(const std::string& path)
{
    if (path.empty())
        return path;
    std::string out;
    out.reserve(path.size() + 16);
    bool firstNonEmpty = true;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string component =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // The flag is read before it is cleared below: "/C:/a:b" keeps "C:" and rewrites "a:b",
        // while "./C:" has its colon rewritten.
        const bool keep = component.empty() || component == "." || component == ".." ||
                          (firstNonEmpty && component.back() == ':');
        if (!component.empty())
            firstNonEmpty = false;
        out += keep ? component : rewriteComponent(component);
        if (slash == std::string::npos)
            break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

} // namespace veyUtils
