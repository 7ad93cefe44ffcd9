#include "library/jobs/ImportListAsListJob.h"

#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

ImportListAsListJob::ImportListAsListJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                         StateMap* stateMap, std::shared_ptr<librarian::List> sourceList,
                                         std::vector<long long> trackIds, const std::string& sourceRoot,
                                         std::vector<std::string> destinationParentPath, int destinationType,
                                         const std::string& destinationRoot)
    : TransferTracksToMainDatabaseJob(librarian, std::move(trackIds), stateMap),
      m_sourceList(std::move(sourceList)), m_sourceRoot(sourceRoot),
      m_copier(librarian, m_sourceList ? ListCopier::storedPathOf(*m_sourceList) : std::vector<std::string>(),
               m_sourceList ? m_sourceList->m_type.value() : 0, std::move(destinationParentPath),
               destinationType, destinationRoot, m_interruptor, sourceRoot)
{
    if (m_sourceList)
        m_copier.setSourceDatabase(m_sourceList->database());
}

ImportListAsListJob::~ImportListAsListJob() = default;

void ImportListAsListJob::work(const ThreadWeaver::JobPointer& self)
{
    if (!librarian || !m_sourceList) {
        setStatus(Status_Failed);
        return;
    }
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(m_sourceRoot));
    if (m_trackIds.empty() && !m_onlyGivenTracks) {
        // The whole list, in its order.
        for (const auto& track : PackListJob::tracksOfList(*librarian, m_sourceList->database(), m_sourceList,
                                                           false, m_interruptor))
            m_trackIds.push_back(track->id());
    }
    processTracks(self);
    if (isStopRequested() || status() == Status_Aborted) {
        setStatus(Status_Aborted);
        return;
    }
    m_copier.setTrackMap(m_newTracks);
    setStatus(m_copier.copy() == 0 ? Status_Success : Status_Failed);
    reportProgress(self, 1.0f);
}

void ImportListAsListJob::processTrack(const ThreadWeaver::JobPointer& self,
                                       const std::shared_ptr<librarian::Track>& source,
                                       const std::shared_ptr<librarian::Track>& mainTrack)
{
    if (source && mainTrack) {
        m_newTracks[source->id()] = mainTrack;
        m_sourcePaths.push_back(source->absolutePath());
    }
    ++m_processed;
    const int total = int(m_trackIds.size());
    reportProgress(self, total > 0 ? 0.9f * float(m_processed) / float(total) : 0.9f);
    reportProgressMessage(self, QStringLiteral("%1 tracks remaining").arg(total - m_processed));
}
