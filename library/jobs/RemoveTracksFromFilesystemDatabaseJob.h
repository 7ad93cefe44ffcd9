#pragma once

#include "library/jobs/LibrarianJob.h"

#include <QString>

// Forgets the files of a drive that went away: the rows the file browser left in the
// library's file-system database for files under the drive's root.
class RemoveTracksFromFilesystemDatabaseJob : public LibrarianJob
{
public:
    RemoveTracksFromFilesystemDatabaseJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                          const QString& folder);

    void work(const ThreadWeaver::JobPointer& self) override;

    const QString& folder() const { return m_folder; }

private:
    QString m_folder;
};
