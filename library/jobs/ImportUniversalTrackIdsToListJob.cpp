#include "library/jobs/ImportUniversalTrackIdsToListJob.h"

#include "library/controllers/LibrarianController.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/util/LoggingCategories.h"

ImportUniversalTrackIdsToListJob::ImportUniversalTrackIdsToListJob(
    std::weak_ptr<librarian::Librarian> librarian, LibrarianController* libraryController, int listType,
    int databaseType, QString destinationPath, std::vector<std::string> listPath,
    vey::refptr<StateMap> stateMap)
    : m_librarian(std::move(librarian)), m_libraryController(libraryController), m_listType(listType),
      m_databaseType(databaseType), m_destinationPath(std::move(destinationPath)),
      m_listPath(std::move(listPath)), m_stateMap(std::move(stateMap))
{
}

ImportUniversalTrackIdsToListJob::~ImportUniversalTrackIdsToListJob() = default;

void ImportUniversalTrackIdsToListJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)
{
    failAsNotAvailable(*this, lcDatabasePacking(), QStringLiteral("Packing failed"),
                       QStringLiteral("Copying %1 tracks with their files to %2")
                           .arg(m_trackIds.size())
                           .arg(m_destinationPath));
}
