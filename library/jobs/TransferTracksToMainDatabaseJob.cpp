/*
 * Takes the tracks of an id list into the main database and queues those not yet analysed.
 * processTracks goes through the ids in order, moves a track when it lives in another database,
 * and hands the source and its main-database counterpart to the virtual processTrack, where a
 * derived job can do its own work per track. The analysis helper gets its tracks in one call after
 * the loop.
 */
#include "library/jobs/TransferTracksToMainDatabaseJob.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/tables/Track.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>

TransferTracksToMainDatabaseJob::TransferTracksToMainDatabaseJob(
    const std::shared_ptr<librarian::Librarian>& librarian, std::vector<long long> trackIds,
    StateMap* stateMap)
    : LibrarianJob(librarian), m_trackIds(std::move(trackIds)), m_analysis(stateMap)
{
}

TransferTracksToMainDatabaseJob::~TransferTracksToMainDatabaseJob() = default;

void TransferTracksToMainDatabaseJob::processTracks(const ThreadWeaver::JobPointer& self)
{
    if (!librarian)
        return;
    reportDevicesOfTracks(m_trackIds);
    for (const long long id : m_trackIds) {
        if (isStopRequested()) {
            setStatus(Status_Aborted);
            break;
        }
        const std::shared_ptr<librarian::Track> source = librarian->track(id);
        if (!source)
            continue;
        std::shared_ptr<librarian::Track> mainTrack = source;
        if (!source->isExternalOrInMainDatabase()) {
            auto moved = std::make_shared<librarian::Track>();
            if (const int result = librarian->moveTrackToLibrarian(source, *moved)) {
                qCWarning(lcDatabase)
                    << "Failed to move track to normal database (error code:" << result << ")";
                continue;
            }
            mainTrack = moved;
        }
        processTrack(self, source, mainTrack);
        // A moved track is a new object, so its id is read from there; a negative one falls back
        // to the id that was asked for.
        if (!mainTrack->m_metaDataFlag15.value())
            m_tracksToAnalyse.append(mainTrack->id() >= 0 ? mainTrack->id() : id);
    }
    // Reached after a stop as well: tracks taken before it are still queued.
    if (!m_tracksToAnalyse.isEmpty())
        m_analysis.addTracks(m_tracksToAnalyse);
}

void TransferTracksToMainDatabaseJob::processTrack(const ThreadWeaver::JobPointer& self,
                                                   const std::shared_ptr<librarian::Track>&,
                                                   const std::shared_ptr<librarian::Track>&)
{
    ++m_processed;
    const int total = int(m_trackIds.size());
    // With 1 of 4 tracks counted this reports 0.25 and "3 remaining".
    reportProgress(self, total > 0 ? float(m_processed) / float(total) : 1.0f);
    reportProgressMessage(self, QStringLiteral("%1 remaining").arg(total - m_processed));
}
