#pragma once

#include "library/jobs/LibrarianJob.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace librarian {
class Track;
}

// Puts library tracks (by universal id) into the list at a path on one drive; the list and the
// levels above it are made when missing. Tracks of other drives are referred to, not copied.
class AddTracksByUniversalIdsToListJob : public LibrarianJob
{
public:
    AddTracksByUniversalIdsToListJob(int listType, std::vector<long long> ids,
                                     std::vector<std::string> listPath,
                                     const std::shared_ptr<librarian::Librarian>& librarian);

    // The root of the drive that holds the list; empty for the current drive.
    void setDevicePath(const QString& path) { m_devicePath = path; }
    void setListPath(std::vector<std::string> path) { m_listPath = std::move(path); }
    void setListType(int type) { m_listType = type; }

    const std::vector<long long>& trackIds() const { return m_ids; }
    int listType() const { return m_listType; }
    const std::vector<std::string>& listPath() const { return m_listPath; }
    const QString& devicePath() const { return m_devicePath; }
    // The library's code of the last step; 0 on success.
    int result() const { return m_result; }

    void work(const ThreadWeaver::JobPointer& self) override;

private:
    int m_listType;
    std::vector<long long> m_ids;
    std::vector<std::string> m_listPath;
    QString m_devicePath;
    int m_result = 0;
};

// Tracks given by id imported into the library, and into a list when a path is set: a track that
// lies outside its drive's library (the file system's or another program's database) is moved
// into it first. The list
// takes them in batches (400 tracks, or what a second brought) rather than one by one; a track
// that cannot be found or moved is left out with a warning and the others still go in.
class ImportTracksJob : public AddTracksByUniversalIdsToListJob
{
public:
    static constexpr std::size_t flushSize = 400;
    static constexpr qint64 flushIntervalMs = 1000;

    ImportTracksJob(std::vector<long long> ids, const std::shared_ptr<librarian::Librarian>& librarian)
        : AddTracksByUniversalIdsToListJob(0, std::move(ids), {}, librarian)
    {
    }

    void work(const ThreadWeaver::JobPointer& self) override;

private:
    void flush(std::vector<std::shared_ptr<librarian::Track>>& batch);
};
