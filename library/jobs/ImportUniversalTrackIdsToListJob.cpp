#include "library/jobs/ImportUniversalTrackIdsToListJob.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"
#include "core/statetree/StateMap.h"
#include "core/util/LoggingCategories.h"
#include "library/analysis/AnalysisHelper.h"
#include "library/controllers/LibrarianController.h"

ImportUniversalTrackIdsToListJob::ImportUniversalTrackIdsToListJob(
    const std::shared_ptr<librarian::Librarian>& librarian, LibrarianController* libraryController,
    int listType, int databaseType, QString destinationPath, std::vector<std::string> listPath,
    vey::refptr<StateMap> stateMap)
    : AbstractPackingJob(librarian, libraryController, destinationPath,
                         std::make_unique<AnalysisHelper>(stateMap.get())),
      m_listType(listType), m_databaseType(databaseType), m_listPath(std::move(listPath)),
      m_stateMap(std::move(stateMap))
{
}

ImportUniversalTrackIdsToListJob::~ImportUniversalTrackIdsToListJob() = default;

int ImportUniversalTrackIdsToListJob::onTrackPacked(const std::shared_ptr<librarian::Track>& destinationTrack,
                                                    qint64, int position)
{
    m_packed[position] = destinationTrack;
    return 0;
}

void ImportUniversalTrackIdsToListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    prepareRun(self);
    const int packed = pack();
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (packed != 2 && library && !m_listPath.empty()) {
        const std::shared_ptr<librarian::Database> destination =
            library->getOrCreateDatabaseForDatabaseRootPath(m_destinationPath.toStdString());
        auto list = std::make_shared<librarian::List>();
        int result =
            destination ? librarian::ListPath::resolve(*destination, m_listType, m_listPath, false, -1, *list)
                        : 9;
        std::vector<long long> ids;
        for (const auto& [position, track] : m_packed) {
            if (track && track->isBound())
                ids.push_back(track->id());
        }
        if (result == 0 && !ids.empty()) {
            list->attachLibrarian(library);
            result = list->addTracksByUniversalIds(ids, -1);
        }
        if (result != 0) {
            qCWarning(lcDatabasePacking) << "Failed to add packed tracks to list. Error code:" << result;
            setJsonPayload(QStringLiteral("No Files Packed"),
                           m_listType == 1 ? QStringLiteral("Playlist could not be created.")
                                           : QStringLiteral("Crate could not be created."));
            setStatus(Status_Failed);
        } else {
            library->postListEvent(m_listPath, m_listType, 0, false);
        }
    }
    finishRun();
}

ImportFilesToListJob::ImportFilesToListJob(const std::shared_ptr<librarian::Librarian>& librarian,
                                           LibrarianController* libraryController, int listType,
                                           int databaseType, QString destinationPath, QList<QUrl> urls,
                                           QRegExp nameFilter, std::vector<std::string> listPath,
                                           vey::refptr<StateMap> stateMap)
    : ImportUniversalTrackIdsToListJob(librarian, libraryController, listType, databaseType,
                                       std::move(destinationPath), std::move(listPath), std::move(stateMap))
{
    m_urls = std::move(urls);
    m_nameFilter = std::move(nameFilter);
    m_recursive = true;
}

void ImportFilesToListJob::onTracksRemaining(int remaining)
{
    reportProgressMessage(m_self, QStringLiteral("%1 remaining").arg(remaining));
}
