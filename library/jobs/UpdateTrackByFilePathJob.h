#pragma once

#include "library/jobs/IdempotentJob.h"

#include <QString>

#include <memory>

namespace librarian {
class Librarian;
class Track;
} // namespace librarian

// Stores an analysed tempo for the track of a file path, unless the stored one is the same
// within a relative 1e-5.
class UpdateTrackByFilePathJob : public IdempotentJob
{
public:
    UpdateTrackByFilePathJob(const std::shared_ptr<librarian::Librarian>& librarian, QString filePath,
                             double bpm);

    bool isSameWorkAs(const IdempotentJob& other) const override;
    void runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread* thread) override;

    // Whether two tempos count as the same: absolutely within the double epsilon, else
    // relatively within 1e-5 of the larger one.
    static bool sameBpm(double stored, double given);

    bool onlyWhenAnalyzed = true;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    QString m_filePath;
    double m_bpm;
};

// Looks the track of a file path up and, when asked, refreshes its file-availability value.
// Every request runs.
class GetTrackByFilePathJob : public IdempotentJob
{
public:
    GetTrackByFilePathJob(const std::shared_ptr<librarian::Librarian>& librarian, QString filePath);

    bool isSameWorkAs(const IdempotentJob&) const override { return false; }
    void runOnce(const ThreadWeaver::JobPointer& self, ThreadWeaver::Thread* thread) override;

    // The track found; empty before the run or when there is none.
    std::shared_ptr<librarian::Track> track() const { return m_track; }

    bool updateAvailability = true;

private:
    std::weak_ptr<librarian::Librarian> m_librarian;
    QString m_filePath;
    std::shared_ptr<librarian::Track> m_track;
};

// Sets the file-present value from the file's existence and saves the track when it changed.
// False when the save failed.
bool updateFileAvailability(librarian::Track& track);
