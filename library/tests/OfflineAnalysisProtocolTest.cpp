/*
 * Checks the byte format of the offline analysis messages and how they are read back. The
 * message() helper lets sendMessage() write into a PipeDevice and returns the raw bytes; the tests
 * take these apart by offset or feed them, whole, cut or altered, to nextCommand(). A message is a
 * 24-byte little-endian header, with the command id at 4, the payload length at 8 and the
 * payload's CRC at 16, followed by the payload. A returned command id of 0 means that no command
 * came out.
 */
#include "library/analysis/OfflineAnalysisProtocol.h"

#include "library/tests/PipeDevice.h"
#include "core/tests/TestSupport.h"

#include <QIODevice>
#include <QtEndian>

#include <gtest/gtest.h>

#include <zlib.h>

namespace proto = veyOfflineAnalysisProtocol;

namespace {

QByteArray message(int32_t id, const QByteArray& payload)
{
    PipeDevice device;
    proto::sendMessage(&device, 0, id, payload);
    return device.written;
}

} // namespace

TEST(OfflineAnalysisProtocol, StopMessageIsABareHeader)
{
    const QByteArray stop = message(proto::StopAnalysis, {});
    ASSERT_EQ(stop.size(), 24);
    EXPECT_EQ(qFromLittleEndian<qint32>(stop.constData()), 0);
    EXPECT_EQ(qFromLittleEndian<qint32>(stop.constData() + 4), 2);
    EXPECT_EQ(qFromLittleEndian<qint64>(stop.constData() + 8), 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(stop.constData() + 16), 0u);

    const QByteArray payload = "0123456789";
    const QByteArray chunk = message(proto::BeatDataChunk, payload);
    EXPECT_EQ(chunk.size(), 34);
    EXPECT_EQ(qFromLittleEndian<quint32>(chunk.constData() + 16),
              uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(payload.constData()), 10)));
    EXPECT_EQ(chunk.mid(24), payload);
}

TEST(OfflineAnalysisProtocol, CrcMatchesZlib)
{
    // The i >> 7 term shifts the pattern by one after 128 bytes, so the data does not simply
    // repeat after 256.
    QByteArray data(100000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 131 + (i >> 7));
    for (int length : {0, 1, 7, 4096, 100000})
        EXPECT_EQ(proto::crc32(data.constData(), length),
                  uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(data.constData()), uInt(length))))
            << length;
}

TEST(OfflineAnalysisProtocol, PartialMessagesWaitAndWholeOnesComeOneByOne)
{
    PipeDevice device;
    const QByteArray chunk = message(proto::TrackDataChunk, "0123456789");
    // The chunk has 24 + 10 = 34 bytes, so 33 leave it one short; they must stay unread for the
    // next call.
    device.feed(chunk.left(33));
    EXPECT_EQ(proto::nextCommand(&device).commandId, 0);
    EXPECT_EQ(device.bytesAvailable(), 33);
    device.feed(chunk.mid(33) + message(proto::AnalysisStarted, {}));
    proto::Command first = proto::nextCommand(&device);
    EXPECT_EQ(first.commandId, proto::TrackDataChunk);
    EXPECT_EQ(first.payload, QByteArray("0123456789"));
    EXPECT_EQ(proto::nextCommand(&device).commandId, proto::AnalysisStarted);
    EXPECT_EQ(proto::nextCommand(&device).commandId, 0);
}

TEST(OfflineAnalysisProtocol, DamagedMessagesAreDroppedOrEndTheConnection)
{
    qm25test::MessageCapture log;
    PipeDevice device;
    QByteArray bad = message(proto::AnalysisFinished, QByteArray(8, 'a'));
    // Byte 30 lies in the payload (24 + 6), so the header's length still holds and the reader can
    // skip to the message behind it.
    bad[30] = 'b';
    device.feed(bad + message(proto::AnalysisError, {}));
    bool lost = true;
    EXPECT_EQ(proto::nextCommand(&device, &lost).commandId, 0);
    EXPECT_FALSE(lost);
    EXPECT_TRUE(log.contains("veyOfflineAnalysisProtocol::nextCommand: CRC check failed, data read from the "
                             "socket but ignored (commandId: 10)"));
    EXPECT_EQ(proto::nextCommand(&device).commandId, proto::AnalysisError);

    // With an impossible length the next message cannot be located, so lost is set and the 24
    // header bytes stay unread.
    for (qint64 length : {qint64(-1), proto::MaxPayloadLength + 1, std::numeric_limits<qint64>::min()}) {
        PipeDevice hostile;
        QByteArray header = message(proto::AnalysisProgress, {});
        qToLittleEndian<qint64>(length, header.data() + 8);
        hostile.feed(header);
        EXPECT_EQ(proto::nextCommand(&hostile, &lost).commandId, 0) << length;
        EXPECT_TRUE(lost) << length;
        EXPECT_EQ(hostile.bytesAvailable(), 24) << length;
    }
}

TEST(OfflineAnalysisProtocol, StartPayloadCarriesParametersAndPath)
{
    AnalysisParameters parameters;
    parameters.minTempo = 70;
    parameters.maxTempo = 140;
    parameters.forceAnalysis = true;
    const QByteArray payload = proto::startAnalysisPayload(parameters, QStringLiteral("/media/ü.flac"));
    // The ü takes two bytes in UTF-8, so the path has 14 bytes and the payload 12 + 14 = 26.
    ASSERT_EQ(payload.size(), 12 + QStringLiteral("/media/ü.flac").toUtf8().size());
    AnalysisParameters back;
    back.minTempo = 0;
    ASSERT_TRUE(back.fromBytes(payload));
    EXPECT_EQ(back.minTempo, 70);
    EXPECT_EQ(back.maxTempo, 140);
    EXPECT_TRUE(back.keyDetectionIsActivated);
    EXPECT_TRUE(back.forceAnalysis);
    EXPECT_EQ(QString::fromUtf8(payload.mid(12)), QStringLiteral("/media/ü.flac"));
    EXPECT_FALSE(back.fromBytes(payload.left(11)));
}
