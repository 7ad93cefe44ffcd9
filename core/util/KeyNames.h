#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The key names in the five notations the user can choose for the library: 0 mixed sharps
// and flats (the display names), 1 sharps, 2 flats, 3 the "d"/"m" numbers, 4 the "B"/"A"
// numbers. Notation 5 shows no key names. The names themselves are the key table's.
constexpr int keyNotationCount = 5;
constexpr int keyCount = 24;

// The name of a key (0 to 23, circle of fifths) in a notation; empty for a key outside the
// range or a notation without names.
QString keyName(int notation, int key);

// The keys (as decimal texts, in key order) whose name in a notation contains the text, in
// any letter case: the library's key search. None for a notation without names.
QList<QByteArray> keyIndicesMatching(const QByteArray& utf8Text, int notation);
