#pragma once

#include "jobs/Job.h"
#include "refcount/Refcounted.h"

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
// databases: album art, performance data and the track rows, each step switchable.
class UpdateTracksMetadataJob : public Job
{
public:
    enum SkipFlags
    {
        SkipAlbumArt = 0x04,
        SkipPerformanceData = 0x08,
        SkipTrackRows = 0x10,
    };
    using Result = std::pair<std::shared_ptr<librarian::Track>, std::shared_ptr<librarian::PerformanceData>>;

    UpdateTracksMetadataJob(std::vector<std::shared_ptr<librarian::Track>> tracks,
                            const std::shared_ptr<librarian::Librarian>& librarian, int flags);
    // The tracks of the ids (missing ones stay empty), with performance data and rows not
    // written.
    static std::unique_ptr<UpdateTracksMetadataJob>
    fromUniversalIds(const std::shared_ptr<librarian::Librarian>& librarian,
                     const std::vector<long long>& ids);

    bool isAborted() const { return stopRequested.load(); }
    void writeTagsToDatabase(const std::vector<Result>& results);

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::vector<std::shared_ptr<librarian::Track>> m_tracks;
    std::weak_ptr<librarian::Librarian> m_librarian;
    int m_flags;
    ThreadWeaver::JobPointer m_self;
};

// Puts a track's tag values into it: title, artist, album, genre, comment, label, composer,
// remixer, key, tempo, year and track number. False when the file's tags cannot be read.
bool readTagsIntoTrack(librarian::Track& track, const std::shared_ptr<librarian::Librarian>& librarian);
