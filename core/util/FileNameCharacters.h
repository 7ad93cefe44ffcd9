#pragma once

#include <QString>

#include <string>

// Drives written by some file systems keep characters that are not allowed in file names as
// private-use characters (UTF-8 EF 80 xx, U+F000 to U+F03F). The library shows and stores the
// plain character; this undoes the mapping of the known ones and leaves all other text alone.
std::string decodePrivateUseCharacters(const std::string& text);
// The same on a QString (through UTF-8).
QString decodePrivateUseCharactersQString(const QString& text);
