#pragma once

#include <QString>

#include <vector>

// Musical keys as numbers. Order 2 (and 0, the same numbering) is the circle of fifths with each
// major key followed by its relative minor: 0 C, 1 Am, 2 G, ... 23 Dm. Order 1 is the tonic's
// pitch class (C = 0 ... B = 11), with 12 to 23 for the minor key of pitch class index - 12.
// -1 is no key in every order.
namespace veyKeys {

constexpr int KeyCount = 24;
// Rows of the key-name table: 0 the display names, 1 sharps, 2 flats, 3 Open Key, 4 Camelot.
constexpr int NameRows = 5;

// -1 for an index outside -1 to 23.
int convertKeyIndex(int index, int from, int to);
// The pitch class of a key's tonic (table 0), the position the pitch arithmetic counts from.
int mapIndexThroughTable(int key, int table);
// Parses key texts such as "A minor", "Am", "a min", "8A", "F#m", "Gbm", "11m"; -1 when the
// text names no key.
int keyIndexFromName(const QString& text);
// A key's name in a row of the table; empty for a key or row outside it (-1 is no key).
QString keyName(int row, int key);
// The keys that mix with a key: its relative major or minor, then its neighbours a fifth down
// and up on the circle. A number outside 0 to 23 has none.
std::vector<int> compatibleKeys(int key);

} // namespace veyKeys
