/*
 * Checks the byte form of adapter messages in both directions and how the decoder recovers from
 * damaged packets. Expected packets are spelt as hex text and joined with the magic by a helper;
 * decoded messages are flattened to short strings, so that a mismatch prints readably. Further
 * tests cover a length field far beyond the data and the debug output of a message.
 */
#include "core/remotestate/AdapterMessage.h"

#include <QBuffer>
#include <QByteArray>
#include <QDebug>

#include <gtest/gtest.h>

using namespace AdapterMessage;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const char* const magic = "736D6161";

QByteArray withMagic(const char* rest)
{
    return hex(magic) + hex(rest);
}

// Type, path and the field that follows, as one line for comparisons.
std::string describe(const Message& m)
{
    QString s = QString::fromLatin1(typeName(m.type));
    // An invalid message is described by its type name alone, so its other fields are never
    // compared.
    if (m.type == eInvalid)
        return s.toStdString();
    s += QLatin1Char(' ') + m.path;
    if (m.type == eStateChanged || m.type == eSetState)
        s += QLatin1Char(' ') + m.value;
    else if (m.type == eRegister)
        s += QLatin1Char(' ') + QString::number(m.interval);
    return s.toStdString();
}

// One string per decoded message, in packet order, so a single vector comparison checks number,
// order and content.
std::vector<std::string> describeAll(const QByteArray& packet)
{
    std::vector<std::string> out;
    for (const Message& m : decodePacket(packet))
        out.push_back(describe(m));
    return out;
}

} // namespace

TEST(AdapterMessage, WireBytesOfEachType)
{
    struct Case
    {
        Message message;
        const char* bytes; // after the magic
    };
    // Integers are big-endian and a string's length counts bytes, not characters: "/A" is two
    // UTF-16 units, so its length field is 4, and an interval of 500 travels as 1F4.
    const Case cases[] = {
        {Message::unregisterPath("/A"), "000007D3 00000004 002F0041"},
        {Message::registerPath("/A", -1), "000007D2 00000004 002F0041 FFFFFFFF"},
        {Message::registerPath("/A", 500), "000007D2 00000004 002F0041 000001F4"},
        {Message::stateChanged("/A", "{}"), "00000000 00000004 002F0041 00000004 007B007D"},
        {Message::setState("/A", "{}"), "000007D1 00000004 002F0041 00000004 007B007D"},
        // Text outside the basic plane travels as UTF-16 surrogate pairs.
        {Message::stateChanged("/\U0001F3B5", ""), "00000000 00000006 002F D83C DFB5 00000000"},
    };
    for (const Case& c : cases) {
        const QByteArray expected = withMagic(c.bytes);
        EXPECT_EQ(encode(c.message).toHex().toStdString(), expected.toHex().toStdString())
            << describe(c.message);
        const QVector<Message> back = decodePacket(expected);
        ASSERT_EQ(back.size(), 1);
        EXPECT_EQ(describe(back[0]), describe(c.message));
    }
    // Magic, type, length and the text take four bytes each, which makes 16.
    EXPECT_EQ(encode(Message::unregisterPath("/A")).size(), 16);
}

TEST(AdapterMessage, PacketsWithBadOrMissingBytes)
{
    const QByteArray unregisterA = withMagic("000007D3 00000004 002F0041");
    const QByteArray changedA = withMagic("00000000 00000004 002F0041 00000004 007B007D");
    struct Case
    {
        const char* name;
        QByteArray packet;
        std::vector<std::string> expected;
    };
    // An unknown type costs one eInvalid because its path is consumed with it, so the next message
    // is found. With the odd length, 3 text bytes and the 16 of the next message remain: 19 bytes
    // read as four whole magics and a partial one, five eInvalid after the one for the length
    // itself.
    const Case cases[] = {
        {"empty packet", QByteArray(), {}},
        {"two messages back to back", unregisterA + changedA, {"eUnregister /A", "eStateChanged /A {}"}},
        {"four bytes of garbage first", hex("DEADBEEF") + unregisterA, {"eInvalid", "eUnregister /A"}},
        {"cut inside the value", changedA.left(changedA.size() - 1), {"eInvalid"}},
        {"cut inside the path length", unregisterA.left(10), {"eInvalid"}},
        {"cut inside the magic", hex("736D"), {"eInvalid"}},
        {"register without its interval", withMagic("000007D2 00000004 002F0041"), {"eInvalid"}},
        {"unknown type",
         withMagic("00000005 00000004 002F0041") + unregisterA,
         {"eInvalid", "eUnregister /A"}},
        {"odd UTF-16 byte count",
         withMagic("000007D3 00000003 002F00") + unregisterA,
         // The length is refused; from there on every four bytes are read as a (bad) magic.
         {"eInvalid", "eInvalid", "eInvalid", "eInvalid", "eInvalid", "eInvalid"}},
        {"string length beyond the packet",
         withMagic("000007D3 7FFFFFFE 002F0041") + unregisterA,
         {"eInvalid"}},
        {"null path", withMagic("000007D3 FFFFFFFF"), {"eUnregister "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describeAll(c.packet), c.expected) << c.name;
}

TEST(AdapterMessage, HugeLengthReadsNothingMore)
{
    // The length alone must not size a buffer: the reader stops at the end of the packet.
    QByteArray packet = withMagic("00000000 FFFFFFFE");
    QBuffer buffer(&packet);
    buffer.open(QIODevice::ReadOnly);
    // FFFFFFFE is even and not the FFFFFFFF of a null string, so neither of those cases can end
    // the read early.
    EXPECT_EQ(readAdapterMessage(&buffer).type, eInvalid);
    EXPECT_TRUE(buffer.atEnd());
}

TEST(AdapterMessage, LogLine)
{
    QString line;
    QDebug(&line) << Message::registerPath("/Engine/DeckCount", -1);
    // trimmed() keeps the comparison independent of a separator space that QDebug may add.
    EXPECT_EQ(line.trimmed().toStdString(), "AdapterMessage::Message(eRegister, /Engine/DeckCount, -1ms)");
    line.clear();
    QDebug(&line) << Message::stateChanged("/A", "{\"type\":8}");
    EXPECT_EQ(line.trimmed().toStdString(), "AdapterMessage::Message(eStateChanged, /A, {\"type\":8})");
}
