/*
 * Converts waveforms to and from their blob form: count, total and scale at 8 bytes each, then the
 * entries, then one summary entry. Both public readers share readWaveform; the entry size comes
 * from the waveform object, which must suit the blob. Reading appends, so an object is cleared
 * before it takes another waveform.
 */
#include "library/trackdata/WaveformData.h"

#include "core/util/LoggingCategories.h"

#include <QDataStream>
#include <QDebug>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint32 MaxUncompressedSize = 256u * 1024 * 1024;

void readWaveform(WaveformData& waveform, const QByteArray& blob)
{
    const int e = waveform.entrySize;
    QDataStream in(blob);
    qint64 count = 0;
    in >> count;
    // Counts come from drives and analysers: nothing is allocated on their word alone.
    if (in.status() != QDataStream::Ok || count <= 0)
        return;
    qint64 total = 0;
    double scale = 0.0;
    in >> total >> scale;
    if (in.status() != QDataStream::Ok)
        return;
    const qint64 headerBytes = 8 + 8 + 8;
    // With 3-byte entries and a count of 100, 303 bytes must follow the header: (303 - 3) / 3 =
    // 100 passes. Dividing avoids the overflow that multiplying a huge count could cause.
    const qint64 left = blob.size() - headerBytes;
    // The blob must hold its entries and the summary entry.
    if (left < e || count > (left - e) / e)
        return;

    const uint32_t newTotal = uint32_t(quint64(total));
    const quint64 held = waveform.entryCount();
    quint64 take = quint64(count);
    quint64 skip = 0;
    waveform.totalEntries = newTotal;
    waveform.scale = scale;
    // Entries beyond the total are dropped: with 90 held, 20 arriving and a total of 100, take is
    // 10 and skip is 10.
    if (held + quint64(count) > newTotal) {
        if (held >= newTotal) {
            waveform.entries.resize(size_t(newTotal) * size_t(e));
            return;
        }
        take = newTotal - held;
        skip = held + quint64(count) - newTotal;
    }
    const char* at = blob.constData() + headerBytes;
    waveform.entries.insert(waveform.entries.end(), reinterpret_cast<const uint8_t*>(at),
                            reinterpret_cast<const uint8_t*>(at) + take * quint64(e));
    // take + skip equals the blob's count, so this lands on the summary entry even when entries
    // were dropped.
    at += (take + skip) * quint64(e);
    std::copy(at, at + e, waveform.summaryEntry.begin());
}

} // namespace

void readHighResolutionWaveform(WaveformData& waveform, const QByteArray& blob)
{
    readWaveform(waveform, blob);
}

void readOverviewWaveform(WaveformData& waveform, const QByteArray& blob)
{
    readWaveform(waveform, blob);
}

QByteArray writeWaveform(const WaveformData& waveform)
{
    QByteArray blob;
    QDataStream out(&blob, QIODevice::WriteOnly);
    // Order and widths must match what readWaveform extracts.
    out << qint64(waveform.entryCount()) << qint64(waveform.totalEntries) << waveform.scale;
    out.writeRawData(reinterpret_cast<const char*>(waveform.entries.data()), int(waveform.entries.size()));
    out.writeRawData(reinterpret_cast<const char*>(waveform.summaryEntry.data()), waveform.entrySize);
    return blob;
}

QByteArray uncompressBlob(const QByteArray& compressed)
{
    if (compressed.size() < 4)
        return {};
    // qCompress puts the uncompressed size in front as four big-endian bytes, so it can be checked
    // before unpacking.
    const quint32 declared = qFromBigEndian<quint32>(compressed.constData());
    if (declared > MaxUncompressedSize) {
        qCWarning(lcDatabase) << "Compressed blob declares" << declared << "bytes, refused";
        return {};
    }
    return qUncompress(compressed);
}
