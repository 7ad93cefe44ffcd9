/*
 * Scans UTF-8 bytes for three-byte sequences starting EF 80 and replaces those with a table entry
 * by one ASCII character, copying the rest byte by byte.
 */
#include "core/util/FileNameCharacters.h"

namespace {

// The plain character a third byte stands for; 0 for a byte without an entry.
char plainCharacter(unsigned char third)
{
    // Control characters are offset by 0x80: 0x81 gives 1 and 0x9F gives 31.
    if (third >= 0x81 && third <= 0x9F)
        return char(third - 0x80);
    switch (third) {
    case 0xA0:
        return '"';
    case 0xA1:
        return '*';
    case 0xA2:
        return ':';
    case 0xA3:
        return '<';
    case 0xA4:
        return '>';
    case 0xA5:
        return '?';
    case 0xA6:
        return '\\';
    case 0xA7:
        return '|';
    case 0xA8:
        return ' ';
    case 0xA9:
        return '.';
    default:
        return 0;
    }
}

} // namespace

std::string decodePrivateUseCharacters(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes first, so a sequence cut off at the end is copied as it stands.
        // The casts matter where char is signed: 0xEF would compare as a negative number.
        if (i + 2 < text.size() && (unsigned char)text[i] == 0xEF && (unsigned char)text[i + 1] == 0x80) {
            if (const char plain = plainCharacter((unsigned char)text[i + 2])) {
                out += plain;
                // The loop's own increment passes the third byte.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QString decodePrivateUseCharactersQString(const QString& text)
{
    return QString::fromStdString(decodePrivateUseCharacters(text.toStdString()));
}
