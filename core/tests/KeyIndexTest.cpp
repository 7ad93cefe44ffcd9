#include "core/util/KeyIndex.h"
#include "core/util/KeyNames.h"
#include "core/util/Utils.h"

#include <gtest/gtest.h>

TEST(KeyIndex, NamesInEveryNotationAndMode)
{
    struct Case
    {
        const char* text;
        int key;
    };
    const Case cases[] = {
        {"A minor", 1},     {"Am", 1},       {"a min", 1}, {"8A", 1},   {"C major", 0}, {"C", 0},
        {"8B", 0},          {"F#m", 7},      {"Gbm", 7},   {"11m", 21}, {"Db", 14},     {"", -1},
        {"Xyz", -1},        {"H-moll?", -1}, {"Ebm", 13},  {"D#m", 13}, {"ebm", 13},    {"C#", 14},
        {"Am and more", 1}, {"H", -1},       {"13A", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(veyKeys::keyIndexFromName(QString::fromUtf8(c.text)), c.key) << c.text;
}

TEST(KeyIndex, ConversionsBetweenOrders)
{
    EXPECT_EQ(veyKeys::convertKeyIndex(1, 2, 1), 9);   // A minor: tonic A
    EXPECT_EQ(veyKeys::convertKeyIndex(21, 1, 2), 1);  // minor of pitch class 9
    EXPECT_EQ(veyKeys::convertKeyIndex(9, 1, 2), 6);   // A major
    EXPECT_EQ(veyKeys::convertKeyIndex(12, 1, 2), 19); // C minor
    EXPECT_EQ(veyKeys::convertKeyIndex(-1, 1, 2), -1);
    EXPECT_EQ(veyKeys::mapIndexThroughTable(19, 0), 0);
    EXPECT_EQ(veyKeys::mapIndexThroughTable(-1, 0), -1);
}

TEST(FoldAccents, TwoByteLettersBecomePlain)
{
    EXPECT_EQ(veyUtils::foldAccents(QString::fromUtf8("Caf\xc3\xa9 \xc3\x9c"
                                                      "ber na\xc3\xaf"
                                                      "ve \xc3\x85")),
              QString("Cafe Uber naive A"));
    EXPECT_EQ(veyUtils::foldAccents(QString::fromUtf8("\xe2\x82\xac 100")),
              QString::fromUtf8("\xe2\x82\xac 100"));
}

TEST(KeyIndex, IndicesOutsideTheTablesAreNoKey)
{
    // Key indices come from drives and imports; none may read past the 24 entries.
    for (int index : {24, 25, 100, -2, -1000})
        for (int from : {0, 1, 2})
            for (int to : {0, 1, 2})
                EXPECT_EQ(veyKeys::convertKeyIndex(index, from, to), -1)
                    << index << " " << from << "->" << to;
    EXPECT_EQ(veyKeys::convertKeyIndex(23, 2, 1), 2);
    EXPECT_EQ(veyKeys::convertKeyIndex(23, 1, 2), 5); // B minor
}

TEST(KeyIndex, KeysMatchASearchInTheirNotation)
{
    struct Case
    {
        const char* text;
        int notation;
        QList<QByteArray> keys;
    };
    const Case cases[] = {
        {"f#", 0, {"7", "12"}},                // display names: F#m, F#
        {"gb", 2, {"7", "12"}},                // flats: Gbm, Gb
        {"12", 3, {"22", "23"}},               // open key: 12d, 12m
        {"8a", 4, {"1"}},                      // Camelot
        {"zz", 1, {}},           {"C", 5, {}}, // a notation without names
        {"C", -1, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyIndicesMatching(c.text, c.notation), c.keys) << c.text << " in " << c.notation;
}

TEST(KeyIndex, NameTableRowsAreTheDisplayNamesThenTheFourNotations)
{
    struct Case
    {
        int notation;
        int key;
        const char* name;
    };
    const Case cases[] = {
        {0, 14, "Db"},
        {1, 14, "C#"},
        {2, 14, "Db"},
        {3, 14, "8d"},
        {4, 14, "3B"},
        {0, 7, "F#m"},
        {2, 7, "Gbm"},
        {0, 0, "C"},
        {4, 23, "7A"},
        {3, 22, "12d"},
        // No key, a key past the table, a notation without names or none at all give nothing.
        {0, -1, ""},
        {1, 24, ""},
        {3, 100, ""},
        {5, 0, ""},
        {-1, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyName(c.notation, c.key), QString::fromLatin1(c.name)) << c.notation << "/" << c.key;
        EXPECT_EQ(veyKeys::keyName(c.notation, c.key), keyName(c.notation, c.key));
    }
}
