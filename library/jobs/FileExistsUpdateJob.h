#pragma once

#include "library/jobs/LibrarianJob.h"

#include <memory>
#include <vector>

namespace librarian {
class Track;
class TrackCollection;
} // namespace librarian

// Walks a track collection, checks whether each track's file exists and writes the changed
// availability back in batches, so a drive of thousands of tracks is not written per track.
class FileExistsUpdateJob : public LibrarianJob
{
public:
    // Availability is written and progress reported every this many tracks.
    static constexpr std::size_t batchSize = 256;

    FileExistsUpdateJob(const std::shared_ptr<librarian::Librarian>& librarian,
                        std::shared_ptr<librarian::TrackCollection> collection);

    void work(const ThreadWeaver::JobPointer& self) override;
    // Stores the availability of the tracks; nothing once a stop was asked.
    void updateAvailability(const ThreadWeaver::JobPointer& self,
                            const std::vector<std::shared_ptr<librarian::Track>>& tracks, bool available);

private:
    std::shared_ptr<librarian::TrackCollection> m_collection;
};
