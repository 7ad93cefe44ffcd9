/*
 * Turns a finished download into a row of the streaming database and tells the deck which file to
 * load. The run looks the track up by its URI: a row whose availability flag is on is only
 * announced, a row whose flag is off takes over the new file, and a track without a row gets one
 * built from the service's record and its artwork. Where an old row's analysis was made at another
 * sample rate, it may be converted before the track is announced. A row whose update fails is
 * dropped and built again. Results leave through the two signals, and a library already gone ends
 * the run without either.
 */
#include "library/jobs/StreamingAddTrackJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/util/KeyIndex.h"
#include "core/util/LoggingCategories.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/audiofile/TrackDataChunk.h"
#include "engine/audiofile/veyAudioFormatReader.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/jobs/DrivesInUseInterface.h"
#include "library/trackdata/BlobValues.h"
#include "library/trackdata/WaveformData.h"
#include "streaming/providers/StreamingCache.h"
#include "streaming/providers/StreamingImageProvider.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <stdexcept>

// The librarian is kept as a weak pointer, so a job waiting in the queue does not keep the library
// alive; run locks it and gives up when it is gone.
StreamingAddTrackJob::StreamingAddTrackJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                           Streaming::Track track, QString path, QString uri, int deck,
                                           bool play, bool player, QString accountLabel, QString providerName,
                                           QObject* parent)
    : QObject(parent), m_librarian(librarian), m_track(std::move(track)), m_path(std::move(path)),
      m_uri(std::move(uri)), m_deck(deck), m_play(play), m_player(player),
      m_accountLabel(std::move(accountLabel)), m_providerName(std::move(providerName))
{
    setStatus(Status_New);
}

std::string StreamingAddTrackJob::joinStrings(const std::vector<std::string>& texts)
{
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The separator goes in front of each name but the first: "A", "B", "C" give "A, B & C",
        // two names give "A & B", one stands alone and an empty list gives an empty text.
        if (i > 0)
            joined += i + 1 == texts.size() ? " & " : ", ";
        joined += texts[i];
    }
    return joined;
}

namespace {

// Side in pixels of the square the stored artwork is fitted into, and the least width and height
// at which a picture counts as large enough.
constexpr int ArtworkSize = 256;

QByteArray uncompressed(const librarian::Blob& blob)
{
    return uncompressBlob(librarian::bytesOf(blob));
}

librarian::Blob compressedBlob(const QByteArray& bytes)
{
    // Level -1 is zlib's default. qCompress puts the uncompressed length in four bytes ahead of
    // the data, so the result is not a bare zlib stream.
    return librarian::blobOf(qCompress(bytes, -1));
}

// A column counts as filled only when it is neither NULL nor an empty blob. The adapters skip an
// unfilled one, so a part that was never analysed is not invented here.
template <class V> bool hasBytes(const V& value)
{
    return !value.isNull() && !value.valueRef().empty();
}

// The analysis was made on another rate: the grid keeps its tempo, laid anew at the new rate
// with every old anchor carried over to where its audio now lies.
void adaptBeatGrid(librarian::PerformanceData& record, double newRate, double shift)
{
    if (!hasBytes(record.m_beatData))
        return;
    const vey::refptr<BeatGrid> grid = BeatGrid::deserialize(uncompressed(record.m_beatData.valueRef()));
    // Written as a negated comparison so that a NaN rate is turned away too; the rate is a divisor
    // below.
    if (!grid || !(grid->sampleRate > 0.0))
        return;
    const BeatAnchorCollection::Anchors& old = grid->anchors.anchors;
    // The ratio comes from the rate stored in the grid itself, as the caller rewrites the rate in
    // the track data before it gets here. From 44100 to 48000 it is about 1.088, so an anchor at
    // sample 44100 goes to 48000 plus the shift.
    const double gridFactor = newRate / grid->sampleRate;
    // Beats per sample between the first two anchors, times samples per second, times 60: 4 beats
    // over 88200 samples at 44100 Hz make 120 beats per minute. Old positions must go with the old
    // rate here, or the tempo would change.
    const double tempo = double(old[0].beatsToNext) / (old[1].samplePosition - old[0].samplePosition) *
                         grid->sampleRate * 60.0;
    const double length = gridFactor * grid->length + shift;
    try {
        const double firstBeat = gridFactor * grid->anchors.samplePositionOfBeat(0.0) + shift;
        vey::refptr<BeatGrid> laid =
            BeatGrid::create(newRate, length, firstBeat, grid->valid, grid->startOffset, tempo);
        // These three are not among the arguments of create, so they are carried over by hand;
        // otherwise a locked grid would lose its lock setting.
        laid->sourceMarker = grid->sourceMarker;
        laid->hasStartOffset = grid->hasStartOffset;
        laid->locked = grid->locked;
        for (const BeatAnchor& anchor : old) {
            // An anchor is inserted by beat, not by sample, so the new grid is asked which beat
            // lies at the scaled and shifted old position.
            const double beat =
                laid->anchors.beatAtSamplePosition(gridFactor * anchor.samplePosition + shift);
            laid->anchors.insertAnchor(beat, laid->startOffset);
        }
        // The reference anchors are a copy of the finished set, so this has to come after the last
        // insert and before the grid is serialized.
        laid->anchors.referenceAnchors = laid->anchors.anchors;
        storeIfDifferent(record.m_beatData, compressedBlob(laid->serialize()));
    } catch (const std::exception& error) {
        // A position beyond the beat range: the grid stays as it was analysed.
        qCWarning(lcDatabase) << "Beat grid not adapted to the sample rate:" << error.what();
    }
}

// Serves both waveform blobs, which differ in the bytes per entry and in the function that parses
// them. The scale is the number of samples one entry covers, so a new rate changes the scale and
// leaves the entries alone; only the shift adds or removes entries, at the front.
template <class V>
void adaptWaveform(V& value, int entrySize, void (*read)(WaveformData&, const QByteArray&), double factor,
                   double shift)
{
    if (!hasBytes(value))
        return;
    WaveformData waveform(entrySize);
    read(waveform, uncompressed(value.valueRef()));
    if (waveform.entryCount() == 0 || !(waveform.scale > 0.0))
        return;
    // The scale is brought to the new rate first, because the shift is counted in samples of the
    // new rate.
    waveform.scale *= factor;
    // Samples become whole entries: a shift of -1440 at a scale of 480 gives 3 entries to remove.
    // A shift of less than half an entry rounds to 0 and moves nothing.
    const auto n = static_cast<size_t>(std::lround(std::fabs(shift) / waveform.scale));
    if (shift > 0.0) {
        waveform.entries.insert(waveform.entries.begin(), n * size_t(entrySize), uint8_t(0));
        waveform.totalEntries += uint32_t(n);
    } else if (shift < 0.0) {
        // A shift longer than the waveform removes just what is there; an erase past the end would
        // be undefined behaviour.
        const size_t removed = std::min(n, waveform.entryCount());
        waveform.entries.erase(waveform.entries.begin(),
                               waveform.entries.begin() + std::ptrdiff_t(removed * size_t(entrySize)));
        // The count is unsigned, so the subtraction is capped to keep it from wrapping round to a
        // huge number.
        waveform.totalEntries -= std::min(waveform.totalEntries, uint32_t(n));
    }
    // When the shift has cut away every entry, an empty blob is stored, which hasBytes then reads
    // as unfilled.
    storeIfDifferent(value,
                     waveform.entries.empty() ? librarian::Blob() : compressedBlob(writeWaveform(waveform)));
}

} // namespace

void StreamingAddTrackJob::adaptPerformanceDataToSampleRate(librarian::PerformanceData& record,
                                                            double newRate, double shift)
{
    // The stored rate of the track data gives the factor that waveforms, cues and loops share,
    // while the beat grid works out its own. Without track data the factor stays 1 and those parts
    // are only shifted.
    double factor = 1.0;
    if (hasBytes(record.m_trackData)) {
        TrackDataChunk chunk(uncompressed(record.m_trackData.valueRef()));
        // A rate of zero, below zero or NaN gives no usable ratio, so the whole record is left as
        // it was.
        if (!(chunk.sampleRate > 0.0))
            return;
        factor = newRate / chunk.sampleRate;
        chunk.sampleRate = newRate;
        storeIfDifferent(record.m_trackData, compressedBlob(chunk.serialize()));
    }
    adaptBeatGrid(record, newRate, shift);
    adaptWaveform(record.m_overviewWaveFormData, WaveformData::OverviewEntrySize, readOverviewWaveform,
                  factor, shift);
    adaptWaveform(record.m_highResolutionWaveFormData, WaveformData::HighResolutionEntrySize,
                  readHighResolutionWaveform, factor, shift);
    if (hasBytes(record.m_quickCues)) {
        CueData cues;
        try {
            cues.deserialize(uncompressed(record.m_quickCues.valueRef()));
            for (uint32_t i = 0; i < CueData::QuickCueCount; ++i) {
                const double position = cues.quickCue(i).position;
                // A position of -1 marks a slot without a cue; scaled and shifted it would look
                // like a real one. A cue at 88200, taken from 44100 to 48000 with a shift of
                // -1440, lands at 96000 - 1440 = 94560.
                if (position != -1.0)
                    cues.setQuickCuePosition(i, factor * position + shift);
            }
            storeIfDifferent(record.m_quickCues, compressedBlob(cues.serialize()));
        } catch (const std::length_error&) {
            qCWarning(lcDatabase) << "Quick cues not adapted to the sample rate: unreadable";
        }
    }
    if (hasBytes(record.m_loops)) {
        LoopData loops;
        try {
            // Unlike the blobs above, loops are read and written without compression.
            loops.deserialize(record.m_loops.valueRef());
            loops.resampleShiftLoopInSamples(factor, shift);
            storeIfDifferent(record.m_loops, loopDataToRecords(loops));
        } catch (const std::length_error&) {
            qCWarning(lcDatabase) << "Loops not adapted to the sample rate: unreadable";
        }
    }
}

// Each early return leaves the track without artwork and nothing more: a missing, undownloadable
// or unreadable picture does not keep the track from being added.
void StreamingAddTrackJob::storeArtwork(librarian::Track& track) const
{
    const std::vector<Streaming::Image>& images = m_track.album.images;
    if (images.empty())
        return;
    // The list runs from large to small: the smallest picture that still fills the artwork.
    size_t chosen = 0;
    // Square pictures of 640, 300 and 64 give the one of 300, as the walk stops before 64. If the
    // first is already below 256, it is taken as the largest on offer.
    if (images[0].width >= ArtworkSize && images[0].height >= ArtworkSize) {
        while (chosen + 1 < images.size() && images[chosen + 1].width >= ArtworkSize &&
               images[chosen + 1].height >= ArtworkSize)
            ++chosen;
    }
    const std::string& url = images[chosen].url;
    if (url.size() <= 4)
        return;
    const QString file = StreamingImageProvider::cacheFilePath(QString::fromStdString(url));
    if (!downloadImageToCache(url, file.toStdString()))
        return;
    QImageReader reader(file);
    // Has to be set before the read: the orientation stored in the picture is then applied to the
    // pixels themselves.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    // With the aspect ratio kept, the longer side becomes 256: 640 by 320 turns into 256 by 128. A
    // smaller picture is scaled up in the same way.
    if (!image.isNull() && image.size() != QSize(ArtworkSize, ArtworkSize))
        image = image.scaled(ArtworkSize, ArtworkSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    // PNG loses no detail at any quality setting; 0 asks Qt for the smallest file at the cost of
    // time.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "png", 0)) {
        qCWarning(lcStreaming) << "Failed to save streaming image locally.";
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData());
    // The hash is taken over the PNG bytes that are stored, not over the downloaded file, so hash
    // and data belong together.
    track.setAlbumArtHash(librarian::sha1Hex(bytes, png.size()));
    track.setAlbumArtData(librarian::blobOf(png));
}

int StreamingAddTrackJob::adaptToDownloadedSampleRate(librarian::Librarian& library,
                                                      librarian::Track& track) const
{
    // Never analysed, or analysed at no rate at all: there is nothing to keep in step.
    const std::shared_ptr<librarian::PerformanceData> record = library.findPerformanceData(track.id());
    if (!record || !hasBytes(record->m_trackData))
        return 0;
    const TrackDataChunk chunk(uncompressed(record->m_trackData.valueRef()));
    const auto analysedRate = static_cast<long long>(chunk.sampleRate);
    if (analysedRate <= 0)
        return 0;
    // A file that cannot be opened or states no rate leaves the analysis as it is, and equal rates
    // need no change. All of these return 0, which the caller takes as done.
    const std::unique_ptr<veyAudioFormatReader> reader = createAudioReader(library.fileFactory(), m_path);
    if (!reader || reader->sampleRate() == 0 || reader->sampleRate() == analysedRate)
        return 0;
    const double newRate = reader->sampleRate();
    // 30 ms of samples: the files of the two rates do not start at the same point of the audio.
    const double shift = chunk.sampleRate < newRate ? newRate * -0.03 : newRate * 0.03;
    // Going from 44100 to 48000 the shift is 48000 * -0.03 = -1440 samples; going from 48000 to
    // 44100 it is 44100 * 0.03 = 1323.
    adaptPerformanceDataToSampleRate(*record, newRate, shift);
    return library.savePerformanceData(*record, track.database());
}

void StreamingAddTrackJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    const QString providerFolder =
        QString::fromStdString(streamingImagesPath()) + QLatin1Char('/') + m_providerName;
    // The folder is made before it is registered as in use; mkpath also succeeds when the folder
    // is already there.
    QDir().mkpath(providerFolder);
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, QFileInfo(providerFolder).absoluteFilePath());
    reportProgress(self, 0.0f);
    // The shared pointer is held to the end of the run, so the library cannot go away between two
    // steps.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library)
        return;
    const QFileInfo file(m_path);
    const std::string path = m_path.toStdString();
    const std::string filename = m_track.title + "." + m_track.fileType;

    if (const std::shared_ptr<librarian::Track> known =
            library->trackByUriInStreamingDatabase(m_uri.toStdString())) {
        // With the flag on, the row is left untouched and the deck gets the path this job was
        // given. A NULL flag counts as off.
        if (!known->m_metaDataFlag16.isNull() && known->m_metaDataFlag16.value()) {
            emit trackAddedLoadToDeck(m_path, m_deck, m_play);
            return;
        }
        // A row of an earlier download: it takes the new file and keeps its analysis.
        known->m_metaDataFlag16.setValue(true);
        known->m_path.setValue(path);
        known->m_filename.setValue(filename);
        known->m_metaDataText13.setValue(m_track.fileType);
        known->m_fileBytes.setValue(file.size());
        // The new file may come at another quality: the old file's rate is no longer known.
        known->m_bitrate.setFromVariant(librarian::ValueVariant(librarian::NullValue()));
        if (known->m_metaDataIntegerFlag11.isNull() || !known->m_metaDataIntegerFlag11.value())
            known->m_metaDataIntegerFlag11.setValue(true);
        // The row is saved before its analysis is looked at, and the second step runs only if the
        // first returned 0, so result holds the first failure.
        int result = known->save();
        if (result == 0 && !known->m_metaDataText17.isNull() &&
            known->m_metaDataText17.value() == "SoundCloud")
            result = adaptToDownloadedSampleRate(*library, *known);
        if (result == 0) {
            emit trackAddedLoadToDeck(m_path, m_deck, m_play);
            return;
        }
        qCDebug(lcDatabase)
            << "Failed to update performance data for streaming track that sample rate changed, "
               "removing track and re-adding";
        // Control falls through from here: the old row is removed first, then a new one is built
        // for the same URI with an empty analysis.
        if (const std::shared_ptr<librarian::Database> database = known->database())
            database->deleteTracks({known->id()});
    }

    auto track = std::make_shared<librarian::Track>();
    std::vector<std::string> artists;
    for (const Streaming::Artist& artist : m_track.artists)
        artists.push_back(artist.name);
    track->m_title.setValue(m_track.title);
    track->m_album.setValue(m_track.album.title);
    track->m_artist.setValue(joinStrings(artists));
    track->m_filename.setValue(filename);
    track->m_fileBytes.setValue(file.size());
    track->m_path.setValue(path);
    // Milliseconds to seconds: 215000 becomes 215.
    track->m_length.setValue(m_track.duration / 1000);
    track->m_metaDataText13.setValue(m_track.fileType);
    // The account the file came with; a service signed in under no label is its own.
    track->m_metaDataText17.setValue(
        (m_accountLabel.isEmpty() ? m_providerName : m_accountLabel).toStdString());
    track->m_uri.setValue(m_uri.toStdString());
    // This is the flag a later run tests first: on, the track is announced without touching the
    // row; off, the row takes over the new file.
    track->m_metaDataFlag16.setValue(m_track.streamable);
    // Not every file system records a birth time, so the time of the last change stands in for it.
    const long long created = file.birthTime().isValid() ? file.birthTime().toSecsSinceEpoch()
                                                         : file.lastModified().toSecsSinceEpoch();
    track->m_dateCreated.setValue(created);
    track->m_dateImported.setValue(created);
    track->m_playOrder.setValue(m_track.trackNumber);
    track->m_rating.setValue(m_track.popularity);
    track->m_label.setValue(m_track.label);
    track->m_year.setValue(m_track.releaseYear);
    const std::string& released = m_track.album.releaseDate;
    // The first four characters of the album's date win over the release year set above:
    // "2019-05-03" gives 2019. Shorter texts are not tried.
    if (released.size() > 3) {
        // A date the service wrote in words keeps the year field's value.
        try {
            track->m_year.setValue(std::stoi(released.substr(0, 4)));
        } catch (const std::logic_error&) {
        }
    }
    track->m_genre.setValue(joinStrings(m_track.genres));
    storeArtwork(*track);
    // A tempo of -1 means the service gave none, and both columns then stay unset.
    if (m_track.bpm != -1) {
        track->m_bpm.setValue(m_track.bpm);
        track->m_bpmAnalyzed.setValue(double(m_track.bpm));
    }
    if (m_track.key.camelotNumber != -1) {
        // Number and letter are joined into one name, so 8 and "A" are looked up as "8A". A
        // negative index leaves the key unset.
        const int key = veyKeys::keyIndexFromName(QString::number(m_track.key.camelotNumber) +
                                                  QString::fromStdString(m_track.key.camelotLetter));
        if (key >= 0)
            track->m_key.setValue(key);
    }
    track->m_metaDataIntegerFlag11.setValue(true);

    const std::shared_ptr<librarian::Database> streaming =
        library->fixedDatabase(librarian::EDatabaseType::Streaming);
    // Until this copy the track exists only in memory. It goes in with an empty performance
    // record, and a missing streaming database takes the same way out as a failed write.
    const int result =
        streaming ? library->copyTracksToDatabase({{track, std::make_shared<librarian::PerformanceData>()}},
                                                  streaming, librarian::DatabaseInterruptor())
                  : int(librarian::error::NoDatabase);
    if (result == 0) {
        emit trackAddedLoadToDeck(QString::fromStdString(track->absolutePath()), m_deck, m_play);
        return;
    }
    qCWarning(lcDatabase) << "Failed to add track downloaded. Error code: " << result;
    emit trackAddedFailed(m_track.title, result == 14 ? "The database is corrupt" : "Failed to add track");
}
