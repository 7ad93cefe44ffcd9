#pragma once

#include "library/jobs/Job.h"

#include <memory>

namespace librarian {
class Database;
class Device;
class Librarian;
class Track;
} // namespace librarian

struct TrackMetaData;

// Sets the track's legacy-controller verdict (0 cannot play, 1 can) from the file facts of its
// tags: 16- or 24-bit MP3, AAC, M4A, WAV or AIFF at 44.1 kHz in mono or stereo. Only the
// record in memory changes.
void updateCx700Compatibility(librarian::Track& track, const TrackMetaData& tags);

// Decides for the tracks of a drive (or of one imported source kind) whether the legacy
// controller can play them, opening only the files of the tracks whose verdict is still open
// (2). The form for a source kind examines the tracks of that kind's databases on every drive.
class CxCompatibilityJob : public Job
{
public:
    CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian,
                       std::shared_ptr<librarian::Device> device);
    // The drive of the database.
    CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian,
                       const std::shared_ptr<librarian::Database>& database);
    CxCompatibilityJob(std::shared_ptr<librarian::Librarian> librarian, int sourceKind);
    ~CxCompatibilityJob() override;

    const std::shared_ptr<librarian::Device>& device() const { return m_device; }
    int sourceKind() const { return m_sourceKind; }

protected:
    void run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread* thread) override;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Device> m_device;
    int m_sourceKind = 0;
};
