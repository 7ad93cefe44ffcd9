/*
 * Rewrites two blobs per track for schema 1.2.0 and leaves the table layout alone. migrateData
 * walks the tracks and handles each blob on its own: convertBeatData calls buildGrid twice, for
 * the base and the working tempo, and packs both grids, while CueDataHelper reads cue positions as
 * integers and writes them back as doubles. A cue blob carries no mark of its layout, so it must
 * pass through here just once: a position written as 1.0 would read back as 4607182418800017408.
 */
#include "Librarian/migration/DatabaseMigration1_1_0_to_1_2_0.h"

#include "Librarian/base/Errors.h"
#include "Librarian/migration/DatabaseMigration1_0_0_to_1_1_0.h"
#include "Librarian/sqlite/BlobBytes.h"

#include <QDataStream>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace librarian {

namespace {

// Towards zero; 0 for a negative value or no number, the largest value above the range.
std::uint32_t toUnsigned(double value)
{
    // Negated so that NaN, for which a comparison is false, ends here too; converting NaN or an
    // out-of-range double to an integer is undefined.
    if (!(value > 0.0))
        return 0;
    if (value >= double(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(value);
}

using Anchor = DatabaseMigration1_1_0_to_1_2_0::Anchor;

// The last anchor at or after the length by less than one beat.
void fitToLength(std::array<Anchor, 2>& anchors, double length)
{
    // Two anchors at the same position with a count of 0 make this NaN, and toUnsigned then keeps
    // the count at 0.
    const double samplesPerBeat =
        (anchors[1].samplePosition - anchors[0].samplePosition) / anchors[0].beatsToNextAnchor;
    // With 22050 samples per beat, a last anchor at 1026100 and a length of 1000000, 1.18 beats
    // lie past the length: one is taken off and the anchor moves to 1004050. If the anchor lies
    // before the length, the excess is negative and beats are added.
    const double excess = std::floor((anchors[1].samplePosition - length) / samplesPerBeat);
    anchors[0].beatsToNextAnchor = toUnsigned(double(anchors[0].beatsToNextAnchor) - excess);
    anchors[1].samplePosition -= excess * samplesPerBeat;
    anchors[1].beatIndex = toUnsigned(double(anchors[1].beatIndex) - excess);
}

// A list takes 40 bytes: a count of 8 in the stream's big-endian order, then two anchors of 16 in
// little-endian order, which is why the anchors bypass the stream operators.
void writeAnchors(QDataStream& out, const std::array<Anchor, 2>& anchors)
{
    out << qint64(anchors.size());
    for (const Anchor& anchor : anchors) {
        char raw[16];
        quint64 bits = 0;
        std::memcpy(&bits, &anchor.samplePosition, sizeof bits);
        qToLittleEndian<quint64>(bits, raw);
        qToLittleEndian<quint32>(anchor.beatsToNextAnchor, raw + 8);
        qToLittleEndian<quint32>(anchor.beatIndex, raw + 12);
        out.writeRawData(raw, sizeof raw);
    }
}

} // namespace

// Counts beats from sample 0, trims them to the length, slides both anchors onto the bar and trims
// again. On false the anchors may hold half-finished values and must not be used.
bool DatabaseMigration1_1_0_to_1_2_0::buildGrid(double bpm, double firstBeat, double sampleRate,
                                                double length, std::array<Anchor, 2>& anchors)
{
    if (!(sampleRate > 0.0))
        return false;
    anchors = {};
    // A tempo of 0 makes this 0 and the last anchor infinite; the fitted count then comes from
    // NaN, becomes 0 and ends in false.
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    // One beat more than fits: 120 bpm at 44100 samples per second over 1000000 samples gives
    // 45.35, so 46 beats, with the last anchor at 1014300.
    const std::uint32_t beats =
        toUnsigned(std::trunc((length - anchors[0].samplePosition) * beatsPerSample) + 1.0);
    anchors[0].beatsToNextAnchor = beats;
    anchors[0].beatIndex = toUnsigned(beatsPerSample * anchors[0].samplePosition);
    anchors[1].beatIndex = beats + anchors[0].beatIndex;
    anchors[1].samplePosition = beats / beatsPerSample + anchors[0].samplePosition;
    fitToLength(anchors, length);
    // A track too short for one beat has no grid: the division by its beats must not be made.
    if (anchors[0].beatsToNextAnchor == 0)
        return false;
    // Onto the bar of the first beat.
    const double samplesPerBeat =
        (anchors[1].samplePosition - anchors[0].samplePosition) / anchors[0].beatsToNextAnchor;
    const double bar = 4.0 * samplesPerBeat;
    // Only the place within the bar counts: a first beat at 100000 with bars of 88200 samples
    // gives 11800. fmod keeps the sign of its first argument, so -1000 has to be raised to 87200.
    double offset = std::fmod(firstBeat, bar);
    if (offset < 0.0)
        offset += bar;
    const double shift = offset - anchors[0].samplePosition;
    for (Anchor& anchor : anchors) {
        anchor.samplePosition += shift;
        anchor.beatIndex = toUnsigned(anchor.samplePosition / samplesPerBeat);
    }
    // The shift moved the last anchor later by up to a bar, so whole beats past the length have to
    // come off again.
    fitToLength(anchors, length);
    return anchors[0].beatsToNextAnchor != 0 && std::isfinite(anchors[0].samplePosition) &&
           std::isfinite(anchors[1].samplePosition);
}

Blob DatabaseMigration1_1_0_to_1_2_0::convertBeatData(const Blob& stored)
{
    const auto beats = DatabaseMigration1_0_0_to_1_1_0::BeatDataHelper::read(stored);
    std::array<Anchor, 2> base{};
    std::array<Anchor, 2> working{};
    // Both grids are needed: if either fails, the empty blob tells migrateData to keep the old
    // data.
    if (!buildGrid(beats.baseBpm, beats.baseFirstBeat, beats.sampleRate, beats.sampleCount, base) ||
        !buildGrid(beats.bpm, beats.firstBeat, beats.sampleRate, beats.sampleCount, working))
        return {};
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << beats.sampleRate << beats.sampleCount << bool(beats.sampleCount > 1.0);
    writeAnchors(out, base);
    writeAnchors(out, working);
    // qCompress puts the uncompressed size in four bytes before the zlib data, so a reader needs
    // qUncompress or must skip them.
    return blobOf(qCompress(data));
}

DatabaseMigration1_1_0_to_1_2_0::CueDataHelper
DatabaseMigration1_1_0_to_1_2_0::CueDataHelper::read(const Blob& stored)
{
    CueDataHelper cues;
    const QByteArray bytes = bytesOf(stored);
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_5_12);
    qint64 count = 0;
    in >> count;
    // The count is not trusted: cues are read only while there are bytes for them.
    for (qint64 cue = 0; cue < count && !in.atEnd(); ++cue) {
        QuickCueHelper entry;
        qint8 length = 0;
        in >> length;
        // The length byte is unsigned: a name of 200 bytes arrives as -56 and is turned back here.
        entry.name.assign(std::size_t(quint8(length)), '\0');
        in.readRawData(entry.name.data(), int(entry.name.size()));
        qint64 position = 0;
        in >> position;
        entry.position = double(position);
        in.readRawData(reinterpret_cast<char*>(entry.color.data()), int(entry.color.size()));
        cues.cues.push_back(std::move(entry));
    }
    qint64 mainCue = 0;
    qint64 secondMainCue = 0;
    in >> mainCue >> cues.mainCueFlag >> secondMainCue;
    cues.mainCuePosition = double(mainCue);
    cues.secondMainCuePosition = double(secondMainCue);
    return cues;
}

Blob DatabaseMigration1_1_0_to_1_2_0::CueDataHelper::write() const
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_12);
    out << qint64(cues.size());
    for (const QuickCueHelper& cue : cues) {
        const int length = int(std::min<std::size_t>(cue.name.size(), 255));
        out << qint8(quint8(length));
        out.writeRawData(cue.name.data(), length);
        // Takes eight bytes, as the old integer did, so the fields keep their offsets and only the
        // reading of these bytes changes.
        out << cue.position;
        out.writeRawData(reinterpret_cast<const char*>(cue.color.data()), int(cue.color.size()));
    }
    out << mainCuePosition << mainCueFlag << secondMainCuePosition;
    return blobOf(data);
}

DatabaseMigration1_1_0_to_1_2_0::DatabaseMigration1_1_0_to_1_2_0()
    : DatabaseMigrationBase({1, 1, 0}, {1, 2, 0})
{
}

int DatabaseMigration1_1_0_to_1_2_0::migrateSchema(Database&, const DatabaseInterruptor&, DatabaseMigrationManagerSqlite&)
{
    return error::Success;
}

int DatabaseMigration1_1_0_to_1_2_0::migrateData(Database& database, const DatabaseInterruptor& interruptor, DatabaseMigrationManagerSqlite&)
{
    return walkTracksForMigration(
        database, interruptor, [](DatabaseConnectionInterface& performanceData, long long id) {
            std::optional<Blob> beatData;
            std::optional<Blob> cues;
            if (!readPerformanceDataBlobs(performanceData, id, "beatData", "quickCues", beatData, cues))
                return;
            if (beatData) {
                // Old data no grid can be made of (no sample rate, no whole beat) stays as it is.
                const Blob grid = convertBeatData(*beatData);
                if (!grid.empty())
                    updatePerformanceDataBlob(performanceData, id, "beatData", *beatData, grid);
            }
            // An empty blob stays empty; sent through read and write it would become 25 bytes
            // holding no cues and zero positions.
            if (cues && !cues->empty())
                updatePerformanceDataBlob(performanceData, id, "quickCues", *cues,
                                          CueDataHelper::read(*cues).write());
        });
}

} // namespace librarian
