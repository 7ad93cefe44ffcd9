#include "controllers/LibrarianController.h"

#include "analysis/AnalysisController.h"
#include "analysis/AnalysisQueue.h"
#include "deck/track/ITrackData.h"
#include "jobs/JobController.h"
#include "jobs/MetaDataUpdateJob.h"
#include "jobs/ReimportTrackMetadataJob.h"
#include "library/Librarian.h"
#include "statetree/StateMap.h"
#include "tasks/LibraryTasks.h"
#include "translators/StringListTranslator.h"

#include <ThreadWeaver/ResourceRestrictionPolicy>

namespace {

class HistoryListSignal : public HistoryListListener
{
public:
    explicit HistoryListSignal(LibrarianController* controller) : m_controller(controller) {}
    void historyListCreated() override { emit m_controller->historyListCreated(); }

private:
    LibrarianController* m_controller;
};

} // namespace

LibrarianController::LibrarianController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         const vey::refptr<ITrackDataFactory>& trackDataFactory,
                                         const vey::refptr<TesselTimer>& timer,
                                         std::shared_ptr<librarian::Librarian> librarian,
                                         JobController* jobController, const QString& libraryFolder,
                                         int memoryGiB)
    : QObject(nullptr), RefcountedStateNode(parent, "Librarian", stateMap),
      m_trackDataFactory(trackDataFactory), m_librarian(std::move(librarian)), m_jobController(jobController),
      m_libraryFolder(libraryFolder), m_memoryGiB(memoryGiB)
{
    m_thread.setObjectName(QStringLiteral("Librarian Thread"));
    m_historyListListener = std::make_shared<HistoryListSignal>(this);
    m_analysisController = vey::makeRefcounted<AnalysisController>(
        this, stateMap, m_trackDataFactory, m_librarian, timer,
        m_memoryGiB > 0 ? m_memoryGiB : AnalysisController::defaultMaxTracksInProgress(),
        QPointer<JobController>(m_jobController));
    // The shut-down's stop reaches the queue on its own thread.
    connect(this, &LibrarianController::stopAnalysis, m_analysisController->queue().get(),
            &AnalysisQueue::stopAnalysis);
}

LibrarianController::~LibrarianController()
{
    m_historyListListener.reset();
    if (m_analysisController)
        m_analysisController->detach(true);
    m_analysisController.reset();
    m_thread.quit();
    m_thread.wait();
}

void LibrarianController::startThread(QThread::Priority priority)
{
    m_thread.start(priority);
}

vey::refptr<ITrackDataFactory> LibrarianController::trackDataFactory() const
{
    return m_trackDataFactory;
}

void LibrarianController::updateMetaDataById(qint64 trackId, int fieldCode, const QVariant& value)
{
    if (!m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian,
                                                      {MetaDataUpdateJob::Track(trackId)}, fieldCode, value),
                                QStringLiteral("Metadata update"));
}

void LibrarianController::updateMetaDataByPath(const QString& path, int field, const QVariant& value)
{
    if (!m_jobController || !m_librarian)
        return;
    m_jobController->enqueueJob(new MetaDataUpdateJob(m_librarian->fileFactory(), m_librarian,
                                                      {MetaDataUpdateJob::Track(path)}, field, value),
                                QStringLiteral("Metadata update"));
}

void LibrarianController::reimportTracksMetadata(const QVector<qint64>& trackIds, bool)
{
    if (trackIds.isEmpty() || !m_jobController || !m_librarian)
        return;
    bool useTagKey = true;
    const vey::refptr<Property> importKeys =
        stateMap() ? stateMap()->findProperty("/Client/Librarian/Analyzer/ImportKeys") : nullptr;
    if (auto keys = translatorCast<StringListTranslator>(importKeys))
        useTagKey = keys->currentIndex() == 1;
    static ThreadWeaver::ResourceRestrictionPolicy oneAtATime(1);
    auto* job = new ReimportTrackMetadataJob(std::vector<long long>(trackIds.begin(), trackIds.end()),
                                             m_librarian, useTagKey);
    assignJobQueuePolicy(job, &oneAtATime);
    m_jobController->enqueueJob(job, QStringLiteral("Reimport track metadata"));
}
