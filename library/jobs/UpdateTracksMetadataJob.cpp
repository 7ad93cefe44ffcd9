/*
 * Reads the tags of a set of audio files into their library tracks and writes the changes back in
 * batches. run starts one reader per track on a private queue; each calls updateTrackTask, which
 * reads the file, applies tags or markers to the objects in memory and adds the result to the
 * shared batch under a mutex. The reader that fills a batch takes it over and enqueues a writer
 * for it, and run writes the remainder once the queue is finished. The flags choose between the
 * full tag read and the marker read, and which of art, performance data and track rows are
 * handled.
 */
#include "library/jobs/UpdateTracksMetadataJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/sqlite/BlobBytes.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/thread/HandOver.h"
#include "core/util/KeyIndex.h"
#include "core/util/LoggingCategories.h"
#include "engine/audiofile/BeatGrid.h"
#include "engine/deck/track/CueData.h"
#include "engine/deck/track/LoopData.h"
#include "library/import/AlbumArtScaling.h"
#include "library/jobs/CxCompatibilityJob.h"
#include "library/trackdata/BlobValues.h"
#include "library/trackdata/MetadataReading.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QThread>

#include <ThreadWeaver/Lambda>
#include <ThreadWeaver/Queue>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// An empty tag leaves the stored text alone, so a file with sparse tags does not wipe what the
// library knows.
template <class V> void setText(V& value, const QString& text)
{
    if (!text.isEmpty())
        value.setValue(text.toStdString());
}

template <class V> void setNumber(V& value, const QString& text)
{
    bool ok = false;
    // "3/12" track numbers and "2019-05-01" dates keep their leading number.
    const int number = text.section(QRegExp(QStringLiteral("[/-]")), 0, 0).trimmed().toInt(&ok);
    // Text that does not start with a whole number, or is empty, leaves the value as it was.
    if (ok)
        value.setValue(number);
}

// Decides whether a row is worth writing: one dirty column is enough, and rows without any are
// left out of the transactions.
bool hasChangedValue(librarian::MappingClassBase& row)
{
    for (librarian::ValueBase* value : row.columns()) {
        if (value->isDirty())
            return true;
    }
    return false;
}

// A picture that differs from the one the track shows is taken for storing; a file without
// one takes a stored picture away (the row id 1 is kept: it is not a picture of this file).
void applyAlbumArt(librarian::Track& track, const QByteArray& artwork)
{
    if (artwork.isEmpty()) {
        const long long id = track.m_idAlbumArt.value();
        if (!track.m_idAlbumArt.isNull() && id != -1 && id != 1) {
            // The hash has to go along with the data: writeTagsToDatabase stores art for an id of
            // -1 when a hash is present, and here there must be nothing to store.
            track.setAlbumArtData({});
            track.setAlbumArtHash({});
            track.m_idAlbumArt.setValue(-1);
        }
        return;
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(artwork.constData());
    // The hash is that of the bytes as they stand in the file, taken before scaling. Reading the
    // same file again therefore gives the same hash and ends here.
    const std::string hash = librarian::sha1Hex(bytes, artwork.size());
    if (hash == track.albumArtHash())
        return;
    librarian::Blob picture(bytes, bytes + artwork.size());
    // Bytes that are no picture keep the track's own art: storing them would show nothing.
    if (!scaleAlbumArt(picture))
        return;
    track.setAlbumArtHash(hash);
    track.setAlbumArtData(std::move(picture));
    // Together with the hash set above, -1 marks the picture as new; writeTagsToDatabase looks for
    // exactly this pair.
    track.m_idAlbumArt.setValue(-1);
}

// Sets a value if it is null or differs. An equal value is not touched, so a refresh that finds
// nothing new does not cause a write through this path.
template <class V, class T> void setIfDifferent(V& value, const T& wanted)
{
    if (value.isNull() || value.value() != wanted)
        value.setValue(wanted);
}

// What the full read knows of the file itself. The stored path stays as it is: the library
// keeps it relative to the database.
void setFileFacts(librarian::Track& track, const QString& path, const QString& fileName)
{
    // The ending after the last dot: "song.live.mp3" gives "mp3", and a name without a dot is
    // taken whole.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    setIfDifferent(track.m_metaDataText13, (dot < 0 ? fileName : fileName.mid(dot + 1)).toStdString());
    const QFileInfo file(path);
    if (track.m_fileBytes.isNull() && file.exists())
        track.m_fileBytes.setValue(file.size());
    QDateTime changed = file.metadataChangeTime();
    // The birth time is the second choice. If neither time is known, for instance because the file
    // is gone, the stored date stays.
    if (!changed.isValid())
        changed = file.birthTime();
    if (changed.isValid())
        setIfDifferent(track.m_dateCreated, changed.toSecsSinceEpoch());
    if (track.m_dateImported.isNull())
        track.m_dateImported.setValue(QDateTime::currentDateTimeUtc().toSecsSinceEpoch());
    // It was just read.
    setIfDifferent(track.m_metaDataFlag16, true);
    setIfDifferent(track.m_metaDataIntegerFlag11, true);
}

// Groups rows by the database of their track, in database order, for one write each.
template <class Pick>
std::map<std::shared_ptr<librarian::Database>, std::vector<UpdateTracksMetadataJob::Result>>
groupedByDatabase(const std::vector<UpdateTracksMetadataJob::Result>& results, Pick pick)
{
    std::map<std::shared_ptr<librarian::Database>, std::vector<UpdateTracksMetadataJob::Result>> groups;
    for (const UpdateTracksMetadataJob::Result& result : results) {
        // The null check comes first because the pick functions dereference the track. A track
        // without a database is dropped from the groups, as there is nowhere to write it.
        if (!result.first || !pick(result))
            continue;
        if (std::shared_ptr<librarian::Database> database = result.first->database())
            groups[database].push_back(result);
    }
    return groups;
}

} // namespace

// Reads one track's file on the private queue.
class TrackTagReader : public ThreadWeaver::Job
{
public:
    // The job, the queue and the policy are borrowed, not owned. They outlive the reader because
    // UpdateTracksMetadataJob::run waits for the queue to finish before its locals go away.
    TrackTagReader(UpdateTracksMetadataJob* job, std::shared_ptr<librarian::Track> track,
                   ThreadWeaver::Queue* queue, ThreadWeaver::ResourceRestrictionPolicy* writers)
        : m_job(job), m_track(std::move(track)), m_queue(queue), m_writers(writers)
    {
    }

protected:
    void run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*) override
    {
        // Under the token its enqueuer marked.
        vey::handOverTaken(static_cast<ThreadWeaver::JobInterface*>(this));
        // Empty for most outcomes: an abort, a file that could not be read, or a batch that still
        // has room. Just the reader that fills the batch gets its contents and goes on to start a
        // writer.
        std::vector<UpdateTracksMetadataJob::Result> full = m_job->updateTrackTask(m_track);
        if (full.empty())
            return;
        // The lambda captures this local pointer instead of the reader itself, which may already
        // be released by the time the writer runs.
        UpdateTracksMetadataJob* job = m_job;
        ThreadWeaver::JobPointer writer(
            new ThreadWeaver::Lambda<std::function<void()>>([job, batch = std::move(full)] {
                vey::handOverTaken(job);
                job->writeTagsToDatabase(batch);
            }));
        // One writer at a time: batches of the same database must not interleave.
        writer->assignQueuePolicy(m_writers);
        // Must come before enqueue: the writer can start on another thread at once, and it begins
        // by taking what is given here.
        vey::handOverGiven(job);
        m_queue->enqueue(writer);
    }

private:
    UpdateTracksMetadataJob* m_job;
    std::shared_ptr<librarian::Track> m_track;
    ThreadWeaver::Queue* m_queue;
    ThreadWeaver::ResourceRestrictionPolicy* m_writers;
};

bool readTagsIntoTrack(librarian::Track& track, const std::shared_ptr<librarian::Librarian>& librarian,
                       bool withAlbumArt, TrackMetaData* read)
{
    TrackMetaData own;
    // A caller that needs the raw tags afterwards, as updateTrackTask does for the markers, passes
    // its own object; otherwise a local one serves.
    TrackMetaData& tags = read ? *read : own;
    // As a field mask -1 has every bit set, so all fields are asked for, unlike the narrower mask
    // in readMarkersIntoTrack.
    if (!librarian || !getMetaDataForTrack(track.absolutePath(), librarian->fileFactory(), tags, -1))
        return false;
    applyTagsToTrack(track, tags, QString::fromStdString(track.absolutePath()), withAlbumArt);
    return true;
}

void applyTagsToTrack(librarian::Track& track, const TrackMetaData& tags, const QString& path,
                      bool withAlbumArt)
{
    bool ok = false;
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    // A file without a title shows its name rather than nothing.
    setText(track.m_title, tags.title.isEmpty() ? fileName : tags.title);
    setText(track.m_artist, tags.artist);
    setText(track.m_album, tags.album);
    setText(track.m_genre, tags.genre);
    setText(track.m_comment, tags.comment);
    setText(track.m_label, tags.label);
    setText(track.m_composer, tags.composer);
    setText(track.m_remixer, tags.remixer);
    if (!tags.key.isEmpty()) {
        const int key = veyKeys::keyIndexFromName(tags.key);
        // A key name that is not recognised gives a negative index and leaves the stored key in
        // place.
        if (key >= 0)
            track.m_key.setValue(key);
    }
    const double bpm = tags.bpm.toDouble(&ok);
    if (ok && bpm > 0) {
        // The fraction is cut off: "127.9" gives 127, and 127.0 as the analysed tempo. The latter
        // is filled in only when missing, so a measured tempo survives a tag refresh.
        track.m_bpm.setValue(int(bpm));
        if (track.m_bpmAnalyzed.isNull())
            track.m_bpmAnalyzed.setValue(double(int(bpm)));
    }
    setNumber(track.m_year, tags.year);
    setNumber(track.m_playOrder, tags.trackNumber);
    setNumber(track.m_bitrate, tags.bitrate);
    // An analysed length is the analyser's; otherwise the tags' one is taken.
    const double seconds = tags.length.toDouble(&ok);
    // The length is replaced while the track is not analysed, and a missing one is filled in
    // either case.
    if (ok && (track.m_length.isNull() || !track.m_metaDataFlag15.value()))
        track.setLength(int(seconds));
    updateCx700Compatibility(track, tags);
    setFileFacts(track, path, fileName);
    if (withAlbumArt)
        applyAlbumArt(track, tags.artwork);
}

bool readMarkersIntoTrack(librarian::Track& track, const std::shared_ptr<librarian::Librarian>& librarian,
                          int flags, TrackMetaData& tags)
{
    const bool withPerformanceData = !(flags & UpdateTracksMetadataJob::SkipPerformanceData);
    // A stored track without a key holds -1: that key is missing too.
    const bool keyMissing = track.m_key.isNull() || track.m_key.value() < 0;
    // Nothing is left to fill in when performance data is not wanted and both tempo and key are
    // there, so the file is not opened at all. The false return also keeps the track out of the
    // batch and out of the processed count. A value of 2 in m_metaDataInteger12 forces the read.
    if (!withPerformanceData && track.m_metaDataInteger12.value() != 2 && !track.m_bpm.isNull() &&
        !keyMissing)
        return false;
    // Asks for no more than the flags need, so that audio properties and pictures are not read for
    // nothing.
    int fields = TrackMetaData::MarkerFields;
    if (withPerformanceData)
        fields |= TrackMetaData::AudioField;
    if (!(flags & UpdateTracksMetadataJob::SkipAlbumArt))
        fields |= TrackMetaData::ArtworkField;
    if (!librarian || !getMetaDataForTrack(track.absolutePath(), librarian->fileFactory(), tags, fields))
        return false;
    bool ok = false;
    const double bpm = tags.bpm.toDouble(&ok);
    // Fills a missing tempo, never replaces one. Here the whole number is rounded: "127.6" gives
    // 128, while the analysed tempo keeps 127.6.
    if (track.m_bpm.isNull() && ok && bpm >= 1.0) {
        track.m_bpm.setValue(int(std::lround(bpm)));
        track.m_bpmAnalyzed.setValue(bpm);
    }
    const int key = veyKeys::keyIndexFromName(tags.key);
    // A null key is set to whatever the look-up returned, a negative index included, so the column
    // is no longer null. A stored -1 is written again only when the result differs from it, which
    // avoids a needless change.
    if (keyMissing && (track.m_key.isNull() || key != track.m_key.value()))
        track.m_key.setValue(key);
    if (!(flags & UpdateTracksMetadataJob::SkipAlbumArt))
        applyAlbumArt(track, tags.artwork);
    return true;
}

namespace {

// Anchors of the other program's grid: one per marker, a terminal one and one past the end,
// the first moved back before the start of the track. Empty when the grid makes no sense.
BeatAnchorCollection::Anchors foreignAnchors(const ForeignBeatGrid& grid, double sampleRate, double total)
{
    const double bpm = ForeignBeatGrid::asFloat(grid.terminalTempo);
    BeatAnchorCollection::Anchors anchors;
    // Markers carry a number of beats to the next one, while anchors need running beat numbers.
    // Two markers of 16 and 8 beats get the numbers 0 and 16, and the terminal anchor gets 24.
    int64_t beat = 0;
    for (const auto& marker : grid.markers) {
        BeatAnchor anchor;
        anchor.samplePosition = double(ForeignBeatGrid::asFloat(marker.first)) * sampleRate;
        anchor.beatNumber = beat;
        anchors.push_back(anchor);
        beat += marker.second;
    }
    BeatAnchor terminal;
    terminal.samplePosition = double(ForeignBeatGrid::asFloat(grid.terminalPosition)) * sampleRate;
    terminal.beatNumber = beat;
    anchors.push_back(terminal);
    // The tempo after the terminal marker holds to the end of the track. At 120 bpm and 44100 Hz a
    // beat is 22050 samples; with 100000 samples left, floor(4.53) + 1 = 5 beats put the last
    // anchor 110250 samples on, just past the end.
    const double beatLength = 60.0 / bpm * sampleRate;
    const double beatsToEnd = std::floor((total - terminal.samplePosition) / beatLength) + 1.0;
    // Damaged words (not numbers, absurd tempi) give no grid rather than a wild one.
    if (!std::isfinite(terminal.samplePosition) || !std::isfinite(beatsToEnd) || std::fabs(beatsToEnd) > 1e9)
        return {};
    BeatAnchor last;
    last.samplePosition = terminal.samplePosition + beatsToEnd * beatLength;
    last.beatNumber = terminal.beatNumber + int64_t(beatsToEnd);
    anchors.push_back(last);
    // There are at least two anchors by now, the terminal one and the last, even for a grid
    // without markers. The references are taken after the final push_back, since growing the list
    // could move its elements.
    BeatAnchor& first = anchors[0];
    const BeatAnchor& second = anchors[1];
    // Two anchors on the same beat give no beat length, and the division below would be by zero.
    if (second.beatNumber == first.beatNumber)
        return {};
    const double perBeat =
        (second.samplePosition - first.samplePosition) / double(second.beatNumber - first.beatNumber);
    const double before = std::floor(first.samplePosition / perBeat);
    // These checks have to precede the conversion to int64_t, which is undefined for values that
    // are not finite or do not fit.
    if (!std::isfinite(perBeat) || perBeat <= 0 || !std::isfinite(before) || std::fabs(before) > 1e9)
        return {};
    // Moves the first anchor back by whole beats, so the grid keeps its phase, to between three
    // and four beats before sample 0. With 22050 samples per beat and a first anchor at 11025,
    // floor(0.5) + 4 = 4 beats bring it to -77175 and beat number -4.
    const int64_t moved = int64_t(before) + 4;
    first.samplePosition -= double(moved) * perBeat;
    first.beatNumber -= moved;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        // Worked out after the first anchor has moved, so its count includes the added beats: 16
        // beats to the second anchor become 20 after a move by 4. The last anchor has no successor
        // and gets 0. Numbers that run backwards or exceed 32 bits discard the grid.
        const int64_t next = i + 1 < anchors.size() ? anchors[i + 1].beatNumber - anchors[i].beatNumber : 0;
        if (next < 0 || next > int64_t(UINT32_MAX))
            return {};
        anchors[i].beatsToNext = uint32_t(next);
    }
    return anchors;
}

} // namespace

void applyForeignMarkers(librarian::PerformanceData& data, const TrackMetaData& tags,
                         const QList<QColor>& palette, const librarian::Track& track)
{
    bool ok = false;
    const double sampleRate = tags.sampleRate.toFloat(&ok);
    // Cue and loop times are in milliseconds, stored positions in samples: at 44100 Hz the factor
    // is 44.1, so 1000 ms becomes sample 44100. Without a usable sample rate no position can be
    // worked out, and none of the markers are applied.
    const double perMs = sampleRate * 0.001;
    CueData cues;
    LoopData loops;
    bool cuesApplied = false;
    bool loopsApplied = false;
    if (ok && perMs > 0) {
        for (const ForeignCue& cue : tags.markers.cues) {
            // Slots run from 0 to 7; an entry beyond them is skipped without affecting the others.
            if (cue.index > 7)
                continue;
            cues.setQuickCuePosition(cue.index, double(cue.position) * perMs);
            // Names shown to the user count from one: an unnamed cue in slot 0 is called "Cue 1".
            const QString name = cue.name.isEmpty() ? QStringLiteral("Cue %1").arg(cue.index + 1) : cue.name;
            cues.setQuickCueName(cue.index, name.toUtf8());
            cues.setQuickCueColor(cue.index, QColor::fromRgb(QRgb(cue.colour & 0xFFFFFF)));
            cuesApplied = true;
        }
        for (int position = 0; position < tags.markers.loops.size(); ++position) {
            const ForeignLoop& loop = tags.markers.loops[position];
            if (loop.index > 7)
                continue;
            loops.setLoopRegion(loop.index, double(loop.start) * perMs, double(loop.end) * perMs, true);
            const QString name =
                loop.name.isEmpty() ? QStringLiteral("Loop %1").arg(loop.index + 1) : loop.name;
            loops.setName(loop.index, name.toStdString());
            // The palette goes by the loop's place in the list, not by its slot, so a skipped
            // entry still uses up a colour. The loop's own colour is used when the palette is too
            // short, which includes the empty palette of a job built without a state map.
            loops.setColor(loop.index, position < palette.size()
                                           ? palette[position]
                                           : QColor::fromRgb(QRgb(loop.colour & 0xFFFFFF)));
            loopsApplied = true;
        }
        const double length = track.m_length.isNull() ? 0.0 : double(track.m_length.value());
        // An unknown length counts as 0 and gives no grid, as foreignAnchors needs the end of the
        // track. A terminal tempo that is not a number fails the comparison too.
        if (tags.markers.beatGrid && length >= 1.0 &&
            ForeignBeatGrid::asFloat(tags.markers.beatGrid->terminalTempo) >= 20.0f) {
            // The length is in whole seconds, so one more second covers a fraction that was cut
            // off: 180 s at 44100 Hz gives 181 * 44100 = 7982100 samples.
            const double total = (length + 1.0) * sampleRate;
            const BeatAnchorCollection::Anchors anchors =
                foreignAnchors(*tags.markers.beatGrid, sampleRate, total);
            if (!anchors.empty())
                storeIfDifferent(data.m_beatData, librarian::blobOf(qCompress(
                                                      BeatGrid(anchors, sampleRate, total).serialize(), -1)));
        }
    }
    // Most files carry no markers: a refresh then keeps the cue points and loops the DJ set.
    // Only a set the tags carry replaces the stored one.
    if (cuesApplied)
        storeIfDifferent(data.m_quickCues, librarian::blobOf(qCompress(cues.serialize(), -1)));
    if (loopsApplied)
        storeIfDifferent(data.m_loops, loopDataToRecords(loops));
    // A beat grid alone does not set this flag; it takes at least one cue or loop from the tags.
    if ((cuesApplied || loopsApplied) && !data.m_hasSeratoValues.value())
        data.m_hasSeratoValues.setValue(true);
}

UpdateTracksMetadataJob::UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                                                 const std::shared_ptr<librarian::Librarian>& librarian,
                                                 const vey::refptr<StateMap>& stateMap, int flags)
    : m_tracks(std::move(tracks)), m_librarian(librarian), m_flags(flags)
{
    // Leaves the palette empty, and applyForeignMarkers then uses the loops' own colours.
    if (!stateMap)
        return;
    for (int pad = 1; pad <= 8; ++pad) {
        const QByteArray path = QStringLiteral("/Scheme/ActionPanel/PadPalette/Color%1").arg(pad).toUtf8();
        QColor colour;
        if (stateMap->hasProperty(path))
            colour = QColor(StateValue::stringText(stateMap->findProperty(path)->currentValue()));
        // One entry per pad in any case, so that the position in the list stays the pad's number
        // less one; a missing or unreadable colour becomes white.
        m_padColours.append(colour.isValid() ? colour : QColor(Qt::white));
    }
}

UpdateTracksMetadataJob::UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                                                 const std::shared_ptr<librarian::Librarian>& librarian,
                                                 int flags)
    : UpdateTracksMetadataJob(std::move(tracks), librarian, {}, flags)
{
}

UpdateTracksMetadataJob::~UpdateTracksMetadataJob() = default;

std::unique_ptr<UpdateTracksMetadataJob>
UpdateTracksMetadataJob::fromUniversalIds(const std::shared_ptr<librarian::Librarian>& librarian,
                                          const std::vector<long long>& ids,
                                          const vey::refptr<StateMap>& stateMap)
{
    std::vector<std::shared_ptr<librarian::Track>> tracks;
    tracks.reserve(ids.size());
    // An id without a track leaves a null entry, which run passes over.
    for (long long id : ids)
        tracks.push_back(librarian ? librarian->track(id) : nullptr);
    // With these flags writeTagsToDatabase saves neither performance data nor track rows; of its
    // steps, the storing of album art remains. The tag values are still set on the track objects
    // in memory.
    return std::make_unique<UpdateTracksMetadataJob>(std::move(tracks), librarian, stateMap,
                                                     SkipPerformanceData | SkipTrackRows);
}

std::unique_ptr<UpdateTracksMetadataJob>
UpdateTracksMetadataJob::fromUniversalIds(const std::shared_ptr<librarian::Librarian>& librarian,
                                          const std::vector<long long>& ids)
{
    return fromUniversalIds(librarian, ids, {});
}

std::vector<UpdateTracksMetadataJob::Result>
UpdateTracksMetadataJob::updateTrackTask(const std::shared_ptr<librarian::Track>& track)
{
    if (isAborted())
        return {};
    std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    TrackMetaData tags;
    // Either marker flag selects the marker read, which mostly fills gaps; without them the full
    // read applies all the tags.
    const bool read = (m_flags & (MarkerUpdate | MarkerUpdateToo))
                          ? readMarkersIntoTrack(*track, library, m_flags, tags)
                          : readTagsIntoTrack(*track, library, !(m_flags & SkipAlbumArt), &tags);
    if (!library || !read)
        return {};
    std::shared_ptr<librarian::PerformanceData> data =
        (m_flags & SkipPerformanceData) ? nullptr : library->performanceData(track->id());
    if (data)
        applyForeignMarkers(*data, tags, m_padColours, *track);
    // Reading and parsing are done before the lock, so readers work in parallel and wait for each
    // other only to count, report and add to the batch.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counts tracks that were read, not tracks that were tried; refreshTrackMetadata relies on the
    // difference.
    ++m_processed;
    reportProgress(m_self, float(m_processed) / float(m_tracks.size()));
    m_batch.emplace_back(track, std::move(data));
    if (m_batch.size() < batchSize)
        return {};
    std::vector<Result> full;
    // The batch is swapped out while the lock is held, so each result reaches one writer and the
    // next reader starts on an empty batch.
    full.swap(m_batch);
    m_batch.reserve(batchSize);
    return full;
}

void UpdateTracksMetadataJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    m_self = self;
    if (m_librarian.lock() && m_tracks.size() == 1) {
        // One track (a refresh of a single file) is read here: a private queue of worker
        // threads would cost more than the read itself.
        if (m_tracks.front() && !isAborted())
            updateTrackTask(m_tracks.front());
        std::vector<Result> last;
        last.swap(m_batch);
        writeTagsToDatabase(last);
    } else if (m_librarian.lock()) {
        m_batch.reserve(std::min(batchSize, m_tracks.size()));
        ThreadWeaver::Queue queue;
        // Leaves two cores to the rest of the program: 8 give 6 threads, and 1 or 2 still give
        // one.
        queue.setMaximumNumberOfThreads(std::max(1, QThread::idealThreadCount() - 2));
        ThreadWeaver::ResourceRestrictionPolicy writers(1);
        for (const std::shared_ptr<librarian::Track>& track : m_tracks) {
            if (!track)
                continue;
            const ThreadWeaver::JobPointer reader(new TrackTagReader(this, track, &queue, &writers));
            // Given before the reader is enqueued, for the same reason as with the writers: it may
            // run at once.
            vey::handOverGiven(reader.data());
            queue.enqueue(reader);
        }
        // Waits for the readers and for the writers they enqueue. Both hold plain pointers to this
        // job, the queue and the policy, so nothing of theirs may still run when this block is
        // left.
        queue.finish();
        std::vector<Result> last;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            last.swap(m_batch);
        }
        // The remainder that never filled a batch. All writers are done by now, so this write
        // cannot interleave with theirs.
        writeTagsToDatabase(last);
    }
    // Unreadable files do not fail the job; processed() tells how many were read.
    setStatus(isAborted() ? Status_Aborted : Status_Success);
    // m_self is a shared pointer to this very job, which would keep itself alive if it were not
    // cleared.
    m_self.clear();
}

void UpdateTracksMetadataJob::writeTagsToDatabase(const std::vector<Result>& results)
{
    // An abort is looked at once per batch: a batch not yet begun is dropped, one under way is
    // written to its end.
    if (results.empty() || isAborted())
        return;
    reportProgressMessage(m_self, QStringLiteral("Writing tags info into database"));
    std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!(m_flags & SkipAlbumArt)) {
        // Pictures go first, for tracks that carry the mark applyAlbumArt leaves: a hash and an id
        // of -1.
        for (const Result& result : results) {
            if (!result.first || result.first->albumArtHash().empty() ||
                result.first->m_idAlbumArt.value() != -1)
                continue;
            if (const int code = result.first->storeAlbumArt())
                qCWarning(lcDatabase) << "Unable to insert album art in Serato database (" << code << ")";
        }
    }
    if (!(m_flags & SkipPerformanceData) && library) {
        const auto groups = groupedByDatabase(
            results, [](const Result& result) { return result.second && hasChangedValue(*result.second); });
        for (const auto& [database, group] : groups) {
            // One transaction per database spares a commit per row. A row that fails is logged and
            // the loop goes on, so the other rows of the group are still committed.
            librarian::Database::Transaction transaction(database);
            for (const Result& result : group) {
                if (const int code = library->savePerformanceData(*result.second, database))
                    qCWarning(lcDatabase)
                        << "Unable to insert performance data in Serato database (" << code << ")";
            }
            transaction.commit();
        }
    }
    if (!(m_flags & SkipTrackRows)) {
        // The rows are checked for changes here, after the art step, so that a change made to a
        // track there counts as well.
        const auto groups =
            groupedByDatabase(results, [](const Result& result) { return hasChangedValue(*result.first); });
        for (const auto& [database, group] : groups) {
            librarian::Database::Transaction transaction(database);
            for (const Result& result : group) {
                if (const int code = result.first->save())
                    qCWarning(lcDatabase) << "Unable to update tracks in Serato database (" << code << ")";
            }
            transaction.commit();
        }
    }
}

bool refreshTrackMetadata(const std::shared_ptr<librarian::Librarian>& librarian,
                          const std::shared_ptr<librarian::Track>& track, int flags)
{
    if (!librarian || !track)
        return false;
    ThreadWeaver::JobPointer pointer(new UpdateTracksMetadataJob({track}, librarian, flags));
    // Runs the job on the calling thread, without a queue, and returns when the file has been read
    // and the results written. The job pointer owns the job and must exist before the call, since
    // run keeps a copy of it while it works.
    pointer->execute(pointer, nullptr);
    const auto* job = static_cast<const UpdateTracksMetadataJob*>(pointer.data());
    // Success alone is not enough, because a file that cannot be read also ends that way, with a
    // count of 0. True means that the file was read; a failed database write shows up only in the
    // log.
    return job->status() == ThreadWeaver::JobInterface::Status_Success && job->processed() == 1;
}
