#pragma once

#include "core/refcount/Refcounted.h"
#include "library/jobs/Job.h"

#include <QColor>
#include <QList>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class StateMap;
namespace librarian {
class Librarian;
class PerformanceData;
class Track;
} // namespace librarian

// Reads the tags of tracks' files into the tracks and then writes what changed into their
// databases: album art, performance data and the track rows, each step switchable. The files
// are read several at once on a private queue; finished tracks are written in batches.
class UpdateTracksMetadataJob : public Job
{
public:
    enum SkipFlags
    {
        // Either bit: only a missing key and tempo are filled, the picture refreshed and the
        // cue markers of another DJ program imported.
        MarkerUpdate = 0x01,
        MarkerUpdateToo = 0x02,
        SkipAlbumArt = 0x04,
        SkipPerformanceData = 0x08,
        SkipTrackRows = 0x10,
    };
    using Result = std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData>>;
    // Results are handed to the writer in batches of this size; the last one may be short.
    static constexpr std::size_t batchSize = 1024;

    // With a state map the pad palette is read from it (white where a colour is missing).
    UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                            const std::shared_ptr<librarian::Librarian>& librarian,
                            const vey::refptr<StateMap>& stateMap, int flags);
    UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                            const std::shared_ptr<librarian::Librarian>& librarian, int flags);
    ~UpdateTracksMetadataJob() override;
    // The tracks of the ids (missing ones stay empty), with performance data and rows not
    // written.
    static std::unique_ptr<UpdateTracksMetadataJob>
    fromUniversalIds(const std::shared_ptr<librarian::Librarian>& librarian,
                     const std::vector<long long>& ids, const vey::refptr<StateMap>& stateMap);
    static std::unique_ptr<UpdateTracksMetadataJob>
    fromUniversalIds(const std::shared_ptr<librarian::Librarian>& librarian,
                     const std::vector<long long>& ids);

    bool isAborted() const { return stopRequested.load(); }
    const QList<QColor>& padColours() const { return m_padColours; }
    int flags() const { return m_flags; }
    // The tracks that gave a result (a file that could not be read gives none).
    std::size_t processed() const { return m_processed; }
    void writeTagsToDatabase(const std::vector<Result>& results);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    friend class TrackTagReader;
    // One track's read: its result joins the batch; a full batch is returned for writing.
    std::vector<Result> updateTrackTask(const std::shared_ptr<librarian::Track>& track);

    std::vector<std::shared_ptr<librarian::Track>> m_tracks;
    std::weak_ptr<librarian::Librarian> m_librarian;
    QList<QColor> m_padColours;
    int m_flags;
    ThreadWeaver::JobPointer m_self;
    std::mutex m_mutex;
    std::vector<Result> m_batch;
    std::size_t m_processed = 0;
};

struct TrackMetaData;

// The marker read of one track: fills a missing tempo (rounded, the analysed tempo unrounded)
// and key, and the picture unless skipped. False, without opening the file, when the flags
// leave nothing to do for the track, or when its tags cannot be read.
bool readMarkersIntoTrack(librarian::Track& track, const std::shared_ptr<librarian::Librarian>& librarian,
                          int flags, TrackMetaData& tags);
// Puts the cues, loops (coloured from the palette when it has colours) and beat grid found in
// the tags into the performance data; a kind the tags do not carry keeps what is stored, and
// rows left unchanged are not marked.
void applyForeignMarkers(librarian::PerformanceData& data, const TrackMetaData& tags,
                         const QList<QColor>& palette, const librarian::Track& track);

// Puts a track's tag values into it: title, artist, album, genre, comment, label, composer,
// remixer, key, tempo, year, track number, bitrate, length (when it has none) and, unless
// left out, the embedded picture. False when the file's tags cannot be read.
bool readTagsIntoTrack(librarian::Track& track, const std::shared_ptr<librarian::Librarian>& librarian,
                       bool withAlbumArt = true, TrackMetaData* read = nullptr);
// The values of tags read from the file at path, as readTagsIntoTrack puts them in.
void applyTagsToTrack(librarian::Track& track, const TrackMetaData& tags, const QString& path,
                      bool withAlbumArt = true);

// Runs the update on one track at once, on the calling thread. False when the librarian or the
// track is missing, or when its file gave no result.
bool refreshTrackMetadata(const std::shared_ptr<librarian::Librarian>& librarian,
                          const std::shared_ptr<librarian::Track>& track, int flags);
