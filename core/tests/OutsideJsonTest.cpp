/*
 * Checks the guard that stands before Qt's JSON parser for text from outside, and the helper that
 * reads ids. The guard refuses repeated keys whose earlier value is an array or object, raw NUL
 * bytes and nesting that is too deep; other text must give the same document and error code as Qt
 * alone.
 */
#include "core/util/OutsideJson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonParseError>

#include <gtest/gtest.h>

TEST(OutsideJson, RepeatedKeysOfArraysOrObjectsAreRefusedBeforeQtParses)
{
    struct Case
    {
        const char* text;
        int refusedAt; // -1: parsed as Qt parses it
    };
    const Case cases[] = {
        {R"({"a":{"":4},"a":{}})", 12},
        {R"({"a":[1],"a":2})", 9},
        {R"({"x":{"a":{},"b":1,"a":[]}})", 19},
        {R"({"a":{},"\u0061":1})", 8},
        {R"({"a\"b":[],"a\"b":[]})", 11},
        // Repeats of plain values leak nothing: Qt keeps the last one, as before.
        {R"({"a":1,"a":{"b":2}})", -1},
        {R"({"a":"{","b":"}","a":"[x]"})", -1},
        {R"([{"a":{}},{"a":{}}])", -1},
        {R"({"a":{"a":{"a":1}}})", -1},
        {R"({"info":{"version":"1"},"data":{}})", -1},
        {R"({"a":{},"a)", 8},
    };
    for (const Case& c : cases) {
        const QByteArray text(c.text);
        QJsonParseError error;
        const QJsonDocument document = parseOutsideJson(text, &error);
        if (c.refusedAt >= 0) {
            EXPECT_TRUE(document.isNull()) << c.text;
            EXPECT_EQ(error.error, QJsonParseError::IllegalValue) << c.text;
            EXPECT_EQ(error.offset, c.refusedAt) << c.text;
        } else {
            QJsonParseError qtError;
            EXPECT_EQ(document, QJsonDocument::fromJson(text, &qtError)) << c.text;
            EXPECT_EQ(error.error, qtError.error) << c.text;
        }
    }
}

// Qt ends a key at a raw NUL byte: keys the scan sees apart would meet as one, and the first
// value would leak. JSON has no raw NUL anywhere, so such a text is refused where the NUL stands.
TEST(OutsideJson, ARawNulIsRefused)
{
    // The lengths are passed on explicitly, since a QByteArray made from a bare pointer would stop
    // at the first NUL. sizeof counts the literal's own terminator, hence the minus one. In both
    // texts the raw NUL is byte 3.
    static const char repeated[] = "{\"d\0x\":{\"a\":1},\"d\0y\":{}}";
    static const char trailing[] = "[1]\0";
    for (const QByteArray& text :
         {QByteArray(repeated, sizeof repeated - 1), QByteArray(trailing, sizeof trailing - 1)}) {
        QJsonParseError error;
        EXPECT_TRUE(parseOutsideJson(text, &error).isNull()) << text.toHex().constData();
        EXPECT_EQ(error.error, QJsonParseError::IllegalValue);
        EXPECT_EQ(error.offset, text.indexOf('\0'));
    }
    EXPECT_FALSE(parseOutsideJson(R"({"d\u0000x":{},"d\u0000y":{}})").isNull())
        << "an escaped NUL is a character";
}

TEST(OutsideJson, NestingDeeperThanQtTakesIsRefusedWithoutScanningOn)
{
    // The limit is met exactly: 1024 nested arrays are parsed, and one more pair of brackets
    // around them is refused.
    const QByteArray deep = QByteArray(1024, '[') + QByteArray(1024, ']');
    QJsonParseError error;
    EXPECT_FALSE(parseOutsideJson(deep, &error).isNull());
    EXPECT_TRUE(parseOutsideJson("[" + deep + "]", &error).isNull());
    EXPECT_EQ(error.error, QJsonParseError::DeepNesting);
}

TEST(OutsideJson, IdsSentAsTextOrNumberReadAsTheirDecimalText)
{
    // Text is passed on unchecked, even 4x, and numbers are rounded to a whole one, so 3.7 reads
    // as 4. Values of other kinds give an empty string.
    const struct
    {
        QJsonValue value;
        const char* text;
    } cases[] = {
        {QJsonValue(QStringLiteral("42")), "42"},
        {QJsonValue(QStringLiteral("4x")), "4x"},
        {QJsonValue(12.0), "12"},
        {QJsonValue(3.7), "4"},
        {QJsonValue(-1), "-1"},
        {QJsonValue(true), ""},
        {QJsonValue(QJsonValue::Null), ""},
        {QJsonValue(QJsonValue::Undefined), ""},
        {QJsonValue(QJsonArray{1}), ""},
        {QJsonValue(QJsonObject{{"id", 1}}), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsonValueToString(c.value), QString::fromLatin1(c.text)) << c.text;
}
