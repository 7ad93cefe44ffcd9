#pragma once

#include "library/analysis/AnalysisHelper.h"
#include "library/jobs/LibrarianJob.h"

#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class StateMap;
namespace librarian {
class Track;
}

// The base of the jobs that take tracks into a list of the main database: each track of
// another database is moved there first, and tracks not yet analysed are queued for it.
class TransferTracksToMainDatabaseJob : public LibrarianJob
{
public:
    TransferTracksToMainDatabaseJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                    std::vector<long long> trackIds, StateMap* stateMap);
    ~TransferTracksToMainDatabaseJob() override;

    int processedCount() const { return m_processed; }

protected:
    // Moves the tracks in order; a stop ends it Aborted. Does nothing without a library.
    virtual void processTracks(const ThreadWeaver::JobPointer& self);
    // After each track taken: the source track and its main-database counterpart. Counts it
    // and reports "%1 remaining".
    virtual void processTrack(const ThreadWeaver::JobPointer& self,
                              const std::shared_ptr<librarian::Track>& source,
                              const std::shared_ptr<librarian::Track>& mainTrack);

    std::vector<long long> m_trackIds;
    int m_processed = 0;
    QVector<int64_t> m_tracksToAnalyse;

private:
    AnalysisHelper m_analysis;
};
