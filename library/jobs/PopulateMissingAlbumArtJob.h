#pragma once

#include "library/jobs/LibrarianJob.h"
#include "library/jobs/ProgressInterface.h"

#include <ThreadWeaver/JobPointer>

#include <memory>
#include <vector>

namespace librarian {
class Database;
class Track;
} // namespace librarian

// Gives album art to the tracks that have none: every track of every database whose art
// reference marks it missing has its tags read again, pictures included, by one metadata job
// that runs inside this one.
class PopulateMissingAlbumArtJob : public LibrarianJob, public ThreadWeaver::ProgressInterface
{
public:
    explicit PopulateMissingAlbumArtJob(const std::shared_ptr<librarian::Librarian>& librarian);
    ~PopulateMissingAlbumArtJob() override;

    // The tracks of the database whose art reference is 1 (missing art), bound to it; 22
    // without a database, the query's code on failure.
    static int findTracksWithoutAlbumArt(const std::shared_ptr<librarian::Database>& database,
                                         std::vector<std::shared_ptr<librarian::Track>>& out);

    // Also stops the metadata job it runs.
    void requestAbort() override;
    void work(const ThreadWeaver::JobPointer& self) override;

    // The metadata job's reports become this job's, as "Processing Album Art".
    void setProgress(const ThreadWeaver::JobPointer& job, float progress) override;
    void setProgressMessage(const ThreadWeaver::JobPointer& job, const QString& message) override;

private:
    ThreadWeaver::JobPointer m_child;
};
