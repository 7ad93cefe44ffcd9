/*
 * Pins down the byte layout of directory messages and how they are read back from a stream.
 * Messages are encoded and compared with hex text, then joined and cut at each possible byte to
 * see that a partial one is not taken. Lengths that cannot belong to a service name must be
 * refused, and the debug text names the message type.
 */
#include "core/tests/TestSupport.h"
#include "network/exchange/DirectoryServerMessage.h"

#include <QBuffer>

#include <gtest/gtest.h>

using veyNetworkExchange::DirectoryServerMessage;
using veyNetworkExchange::MessageRead;

namespace {

// Spaces in the text only mark the borders between fields and are taken out first.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

const QUuid player(QStringLiteral("{00112233-4455-6677-8899-aabbccddeeff}"));

DirectoryServerMessage message(qint32 type)
{
    DirectoryServerMessage m;
    m.type = type;
    m.uuid = player;
    return m;
}

} // namespace

TEST(DirectoryMessages, ByteLayouts)
{
    // The header shared by the types tested here: a big-endian type in 4 bytes, then the id in 16,
    // making 20.
    EXPECT_EQ(encodeDirectoryServerMessage(message(DirectoryServerMessage::kWhois)),
              hex("00000002 00112233445566778899aabbccddeeff"));

    DirectoryServerMessage ping = message(DirectoryServerMessage::kPing);
    ping.timestamp = 0x0102030405060708;
    const QByteArray pingBytes = encodeDirectoryServerMessage(ping);
    // 20 bytes of header, 16 for the responder's id, zero while unset, and 8 for the timestamp.
    EXPECT_EQ(pingBytes.size(), 44);
    EXPECT_EQ(pingBytes.mid(20, 16), QByteArray(16, '\0'));
    EXPECT_EQ(pingBytes.mid(36), hex("0102030405060708"));

    DirectoryServerMessage info = message(DirectoryServerMessage::kServiceInfo);
    info.serviceId = QStringLiteral("FileTransfer");
    info.port = 40000;
    const QByteArray infoBytes = encodeDirectoryServerMessage(info);
    // 20 + 4 + 24 + 2: the length counts bytes, not characters, so the 12 letters of
    // "FileTransfer" in UTF-16 give 24, or 0x18. The port 40000 is 0x9c40.
    EXPECT_EQ(infoBytes.size(), 50);
    EXPECT_EQ(infoBytes.mid(20, 4), hex("00000018"));
    EXPECT_EQ(infoBytes.right(2), hex("9c40"));

    info.serviceId = QLatin1String("");
    EXPECT_EQ(encodeDirectoryServerMessage(info).mid(20), hex("00000000 9c40"));
    // A null string is told apart from an empty one: its length is ffffffff, with no text after
    // it.
    info.serviceId = QString();
    EXPECT_EQ(encodeDirectoryServerMessage(info).mid(20), hex("ffffffff 9c40"));
}

// Messages back to back are read one by one; a message is held back until all of it is there.
TEST(DirectoryMessages, ReadsWholeMessagesOnly)
{
    DirectoryServerMessage info = message(DirectoryServerMessage::kServiceInfo);
    info.serviceId = QStringLiteral("FileTransfer");
    info.port = 40000;
    DirectoryServerMessage ping = message(DirectoryServerMessage::kPing);
    ping.responderUuid = QUuid::createUuid();
    ping.timestamp = -5;
    const QByteArray all = encodeDirectoryServerMessage(info) + encodeDirectoryServerMessage(ping) +
                           encodeDirectoryServerMessage(message(DirectoryServerMessage::kWhois)) +
                           encodeDirectoryServerMessage(message(7));

    // Every split point: nothing is decoded from part of a message.
    for (int cut = 0; cut <= all.size(); ++cut) {
        QByteArray data = all.left(cut);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QList<DirectoryServerMessage> read;
        DirectoryServerMessage m;
        while (readDirectoryServerMessage(&buffer, m) == MessageRead::Complete)
            read << m;
        // The messages end at 50, 94, 114 and 134 bytes. A cut at 93 therefore gives one message,
        // a cut at 94 two. The last has an unknown type and is read as a bare header.
        const int expected = cut >= all.size()     ? 4
                             : cut >= 50 + 44 + 20 ? 3
                             : cut >= 50 + 44      ? 2
                             : cut >= 50           ? 1
                                                   : 0;
        ASSERT_EQ(read.size(), expected) << cut;
        if (expected >= 2) {
            EXPECT_EQ(read[0].serviceId, QStringLiteral("FileTransfer"));
            EXPECT_EQ(read[0].port, 40000);
            EXPECT_EQ(read[1].responderUuid, ping.responderUuid);
            EXPECT_EQ(read[1].timestamp, -5);
        }
        if (expected == 4) {
            EXPECT_EQ(read[3].type, 7);
            EXPECT_EQ(read[3].uuid, player);
        }
    }
}

TEST(DirectoryMessages, RefusesServiceNamesNoPlayerSends)
{
    // 513 and 3 are odd, which UTF-16 text cannot be; 7ffffffe is even but huge. No text follows
    // the length, so the answer must be Invalid from the length alone, not a wait for more bytes.
    for (const char* length : {"00000201", "00000003", "7ffffffe"}) {
        QByteArray data = hex("00000000 00112233445566778899aabbccddeeff") + hex(length);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        DirectoryServerMessage m;
        EXPECT_EQ(readDirectoryServerMessage(&buffer, m), MessageRead::Invalid) << length;
    }
}

TEST(DirectoryMessages, DebugText)
{
    DirectoryServerMessage info = message(DirectoryServerMessage::kServiceInfo);
    info.serviceId = QStringLiteral("BeatInfo");
    info.port = 7;
    QString text;
    QDebug(&text) << info << message(DirectoryServerMessage::kWhois) << message(9);
    EXPECT_TRUE(text.contains(QStringLiteral(",kServiceInfo,7,\"BeatInfo\")"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(",kWhois)")));
    EXPECT_TRUE(text.contains(QStringLiteral(",unknown type)")));
}
