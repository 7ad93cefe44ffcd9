#pragma once

#include <QString>

// The names of the 24 musical keys (circle of fifths, each major key followed by its
// relative minor; key number = column) in the five notations the user can choose: 0 mixed
// sharps and flats, 1 sharps, 2 flats, 3 the "d"/"m" numbers, 4 the "B"/"A" numbers.
// Notation 5 shows no key names.
constexpr int keyNotationCount = 5;
constexpr int keyCount = 24;
extern const QString keyNameTables[keyNotationCount][keyCount];

// The name of a key in a notation; empty for a key outside 0 to 23 or a notation without
// names.
QString keyName(int notation, int key);
