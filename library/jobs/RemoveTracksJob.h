#pragma once

#include "library/jobs/LibrarianJob.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace librarian {
class Database;
class Track;
} // namespace librarian

// Removes tracks from the library: references other databases hold to a removed track
// live on (one is promoted to a standalone track), files the library copied onto a drive
// are deleted with the folders they leave empty, and every id is removed from the
// databases even after a stop.
class RemoveTracksJob : public LibrarianJob
{
public:
    RemoveTracksJob(const std::shared_ptr<librarian::Librarian>& librarian, std::vector<long long> trackIds);
    ~RemoveTracksJob() override;

    void work(const ThreadWeaver::JobPointer& self) override;

    std::vector<long long> trackIds;
    // Where set files (track type 2) may be deleted; empty: anywhere on their own drive.
    QStringList setFolders;

private:
    void promoteReference(librarian::Librarian& library, const librarian::Track& track,
                          const librarian::Database& database, const QString& path);
};

// Removes the folder and every parent that became empty, up to (not including) the root.
void removeEmptyParentDirectories(const QString& folder, const QString& root);
