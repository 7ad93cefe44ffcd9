#include "util/KeyNames.h"

const QString keyNameTables[keyNotationCount][keyCount] = {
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

QString keyName(int notation, int key)
{
    if (notation < 0 || notation >= keyNotationCount || key < 0 || key >= keyCount)
        return {};
    return keyNameTables[notation][key];
}
