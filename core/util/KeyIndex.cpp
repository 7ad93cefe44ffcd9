/*
 * Translates musical keys between index orders, names and neighbours. All of it rests on tables in
 * circle-of-fifths order, where even indices are major keys and each odd index is the relative
 * minor of the one before. Indices are checked before any table is read, and -1 or an empty result
 * stands for no key.
 */
#include "core/util/KeyIndex.h"

namespace veyKeys {

namespace {

// Pitch class of each key's root, counted in semitones from C = 0: index 0 (C) holds 0, index 1
// (Am) holds 9.
const int Tonic[KeyCount] = {0, 9, 7, 4, 2, 11, 9, 6, 4, 1, 11, 8, 6, 3, 1, 10, 8, 5, 3, 0, 10, 7, 5, 2};

// Row 0: the display names; rows 1 to 4: sharps, flats, the "d"/"m" numbers, the "B"/"A" numbers.
const char* const keyNameTables[NameRows][KeyCount] = {
    {"C",  "Am",  "G",  "Em",  "D",  "Bm", "A",  "F#m", "E",  "C#m", "B", "G#m",
     "F#", "D#m", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm",  "Bb", "Gm",  "F", "Dm"},
    {"C",  "Am",  "G",  "Em",  "D",  "Bm", "A",  "F#m", "E",  "C#m", "B", "G#m",
     "F#", "D#m", "C#", "A#m", "G#", "Fm", "D#", "Cm",  "A#", "Gm",  "F", "Dm"},
    {"C",  "Am",  "G",  "Em",  "D",  "Bm", "A",  "Gbm", "E",  "Dbm", "B", "Abm",
     "Gb", "Ebm", "Db", "Bbm", "Ab", "Fm", "Eb", "Cm",  "Bb", "Gm",  "F", "Dm"},
    {"1d", "1m", "2d", "2m", "3d", "3m", "4d",  "4m",  "5d",  "5m",  "6d",  "6m",
     "7d", "7m", "8d", "8m", "9d", "9m", "10d", "10m", "11d", "11m", "12d", "12m"},
    {"8B", "8A", "9B", "9A", "10B", "10A", "11B", "11A", "12B", "12A", "1B", "1A",
     "2B", "2A", "3B", "3A", "4B",  "4A",  "5B",  "5A",  "6B",  "6A",  "7B", "7A"},
};

bool validKey(int index)
{
    return index >= 0 && index < KeyCount;
}

// Tags are read against the notation blocks (rows 1 on), never the display names.
int firstMatch(const QString& text, int blocks, int firstIndex, int step)
{
    // Starting at 0 with step 2 tests the major keys alone, starting at 1 the minor ones; step 1
    // tests both.
    for (int i = firstIndex; i < KeyCount; i += step)
        for (int row = 1; row <= blocks; ++row)
            if (text.compare(QLatin1String(keyNameTables[row][i]), Qt::CaseInsensitive) == 0)
                return i;
    return -1;
}

} // namespace

int convertKeyIndex(int index, int from, int to)
{
    // Key indices come from drives and imports: one outside the tables is no key.
    if (!validKey(index))
        return -1;
    if (from == 2 || from == 0) {
        if (to == 1)
            return Tonic[index];
        return index; // order 0 and 2 share the numbering
    }
    if (from == 1 && (to == 0 || to == 2)) {
        // Order 1 counts semitones, majors at 0 to 11 and minors at 12 to 23. Index 21 is pitch 9
        // and minor, which the search finds at 1, Am. Each pitch occurs once among the majors and
        // once among the minors.
        const int pitch = index % 12;
        const bool minor = index > 11;
        for (int i = 0; i < KeyCount; ++i)
            if (Tonic[i] == pitch && ((i % 2) == 1) == minor)
                return i;
        return -1;
    }
    // Reached when order 1 is kept or an order is unknown: the index stays as it is.
    return index;
}

int mapIndexThroughTable(int key, int)
{
    return validKey(key) ? Tonic[key] : -1;
}

int keyIndexFromName(const QString& input)
{
    if (input.isEmpty())
        return -1;
    enum class Mode
    {
        Open,
        Major,
        Minor
    };
    QString text = input;
    Mode mode = Mode::Open;
    // The two-letter marks go first: "Cmaj" would otherwise match the single "m" and read as
    // minor, and "CMin" would match "M" and read as major.
    int cut = text.indexOf(QLatin1String("ma"), 0, Qt::CaseInsensitive);
    if (cut >= 0) {
        mode = Mode::Major;
    } else if ((cut = text.indexOf(QLatin1String("mi"), 0, Qt::CaseInsensitive)) >= 0) {
        // For a single letter the case decides: "CM" is major, "Cm" minor.
        mode = Mode::Minor;
    } else if ((cut = text.indexOf(QLatin1Char('M'))) >= 0) {
        mode = Mode::Major;
    } else if ((cut = text.indexOf(QLatin1Char('m'))) >= 0) {
        mode = Mode::Minor;
    }
    if (cut >= 0)
        text = text.left(cut);
    // Drops what follows the root: "F# minor" is cut to "F# ", then to "F#".
    const int space = text.indexOf(QLatin1Char(' '));
    if (space >= 0)
        text = text.left(space);
    switch (mode) {
    case Mode::Major:
        // Major names carry no suffix in rows 1 and 2, so the bare root is compared there.
        return firstMatch(text, 2, 0, 2);
    case Mode::Minor:
        // The cut took the "m" away, so it is put back. Row 3 counts here too: "4m" becomes "4",
        // then "4m" again, and gives index 7.
        return firstMatch(text + QLatin1Char('m'), 3, 1, 2);
    case Mode::Open:
        break;
    }
    // Without a mark all four rows are tried, so "8A" gives index 1.
    return firstMatch(text, 4, 0, 1);
}

std::vector<int> compatibleKeys(int key)
{
    if (!validKey(key))
        return {};
    // The relative key is the other half of the even and odd pair.
    const int relative = key % 2 == 0 ? key + 1 : key - 1;
    // Two steps either way reach the neighbouring fifths in the same mode. Adding KeyCount first
    // keeps the remainder from going negative: key 0 (C) gives 1 (Am), 22 (F) and 2 (G).
    return {relative, (key + KeyCount - 2) % KeyCount, (key + 2) % KeyCount};
}

QString keyName(int row, int key)
{
    if (row < 0 || row >= NameRows || !validKey(key))
        return {};
    return QString::fromLatin1(keyNameTables[row][key]);
}

} // namespace veyKeys
