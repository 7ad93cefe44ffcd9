/*
 * Checks how waveform blobs are read, written back and uncompressed. The chunk helper builds a
 * blob by hand, and readOverviewWaveform adds it to a WaveformData, so several calls on one object
 * build up a waveform. Blobs with a bad count or missing bytes must leave the object as it was.
 * The uncompressBlob checks stand apart and use qCompress output, whole or damaged.
 */
#include "library/trackdata/WaveformData.h"

#include <QDataStream>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// A chunk of `count` overview entries whose bytes are `fill`, then a summary entry of `summary`.
QByteArray chunk(qint64 count, qint64 total, char fill, char summary, double scale = 2.0)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // QDataStream writes big-endian by default: count in bytes 0 to 7, total in 8 to 15, scale in
    // 16 to 23, entries from 24 on.
    out << count << total << scale;
    // A negative count still goes into the header as it is, but adds no entry bytes.
    const QByteArray entries(int(std::max<qint64>(count, 0)) * 3, fill);
    out.writeRawData(entries.constData(), entries.size());
    out.writeRawData(QByteArray(3, summary).constData(), 3);
    return blob;
}

} // namespace

TEST(WaveformData, ChunksFillUpToTheTotal)
{
    WaveformData overview(WaveformData::OverviewEntrySize);
    readOverviewWaveform(overview, chunk(100, 250, 'a', '1'));
    readOverviewWaveform(overview, chunk(100, 250, 'b', '2'));
    // Only 50 of these 100 entries fit under the total of 250, while scale and summary come from
    // this last chunk.
    readOverviewWaveform(overview, chunk(100, 250, 'c', '3', 5.0));
    ASSERT_EQ(overview.entryCount(), 250u);
    EXPECT_EQ(overview.totalEntries, 250u);
    EXPECT_EQ(overview.scale, 5.0);
    EXPECT_EQ(overview.entries[199 * 3], 'b');
    EXPECT_EQ(overview.entries[249 * 3 + 2], 'c');
    EXPECT_EQ(overview.summaryEntry, std::vector<uint8_t>(3, '3'));

    // A chunk when the waveform is already full cuts it to a smaller total.
    readOverviewWaveform(overview, chunk(10, 200, 'd', '4'));
    EXPECT_EQ(overview.entryCount(), 200u);

    WaveformData again(WaveformData::OverviewEntrySize);
    // The written form must read back as a single chunk into an empty object.
    readOverviewWaveform(again, writeWaveform(overview));
    EXPECT_EQ(again.entries, overview.entries);
    EXPECT_EQ(again.totalEntries, 200u);
}

TEST(WaveformData, BadCountsAndShortStreamsChangeNothing)
{
    QByteArray huge = chunk(4, 10, 'x', 'y');
    // Overwrites only the leading count; the four entries behind it stay.
    qToBigEndian<qint64>(qint64(1) << 60, huge.data()); // count far beyond the bytes
    QByteArray hugeTotal = chunk(4, qint64(1) << 40, 'x', 'y');
    struct Case
    {
        const char* label;
        QByteArray blob;
    };
    // Chopping one byte leaves two of the three summary bytes, and 12 bytes end in the middle of
    // the total.
    const std::vector<Case> cases = {
        {"count 0", chunk(0, 10, 'x', 'y')},
        {"negative count", chunk(-3, 10, 'x', 'y')},
        {"count beyond the bytes", huge},
        {"no summary entry", chunk(4, 10, 'x', 'y').chopped(1)},
        {"header only", chunk(4, 10, 'x', 'y').left(12)},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        WaveformData over(WaveformData::OverviewEntrySize);
        // Differs from the 2.0 in the blobs, so a scale taken from a rejected header would show.
        over.scale = 9.0;
        readOverviewWaveform(over, c.blob);
        EXPECT_EQ(over.entryCount(), 0u) << c.label;
        EXPECT_EQ(over.scale, 9.0) << c.label;
    }
    // A total above 32 bits keeps its low bits, as stored.
    WaveformData over(WaveformData::OverviewEntrySize);
    readOverviewWaveform(over, hugeTotal);
    // The low 32 bits of 2^40 are all zero, so the total becomes 0 and the four entries are cut
    // away.
    EXPECT_EQ(over.totalEntries, 0u);
    EXPECT_EQ(over.entryCount(), 0u);
}

TEST(WaveformData, UncompressRefusesHugeDeclaredSizesAndCorruptData)
{
    const QByteArray data(1000, 'w');
    EXPECT_EQ(uncompressBlob(qCompress(data)), data);
    QByteArray huge = qCompress(data);
    // qCompress puts the uncompressed size in the first four bytes, big-endian. Only that claim
    // changes here, to 300 MiB; the data still holds 1000 bytes.
    qToBigEndian<quint32>(300u * 1024 * 1024, huge.data());
    EXPECT_TRUE(uncompressBlob(huge).isEmpty());
    QByteArray corrupt = qCompress(data);
    // Index 8 lies past the four size bytes and the two-byte zlib header, so the compressed data
    // itself is damaged.
    corrupt[8] = char(corrupt[8] ^ 0x55);
    EXPECT_TRUE(uncompressBlob(corrupt).isEmpty());
    // Two bytes are too short even for the size prefix.
    EXPECT_TRUE(uncompressBlob("ab").isEmpty());
}
