/*
 * Imports the Traktor collection with a TraktorUpdateJob and remembers, when a job ends, whether
 * it met an unsupported version. The parse-finished step reports that before the base class does
 * its own work, so importEnded has to run ahead of onDatabaseParseFinished for the report to fit
 * the import.
 */
#include "library/controllers/TraktorController.h"

#include "library/import/ThirdPartyUpdateJob.h"
#include "library/jobs/Job.h"
#include "library/jobs/JobIconNames.h"
#include "core/util/LoggingCategories.h"

TraktorController::TraktorController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                     std::weak_ptr<librarian::Librarian> librarian,
                                     LibrarianCollectionController* collectionController,
                                     JobController* jobController, LibrarianController* libraryController)
    : IntegrationController(parent, "traktor", stateMap, std::move(librarian), collectionController,
                            jobController, libraryController, 16, "/Client/Preferences/TraktorNmlPath")
{
}

void TraktorController::updateDatabase()
{
    requestFileImport(libraryFilePath());
}

void TraktorController::fileChanged(const QString& path)
{
    importFile<TraktorUpdateJob>(path, "traktorDatabasePath", lcTraktor(),
                                 QStringLiteral("Import Traktor Library"), JobIconNames::UpdateTraktor);
}

void TraktorController::importEnded(const ThreadWeaver::JobPointer& ended)
{
    IntegrationController::importEnded(ended);
    // No job, or one of another type under the decoration, gives null here; the flag then falls
    // back to false instead of keeping the previous import's answer.
    const auto* job =
        ended ? dynamic_cast<const TraktorUpdateJob*>(unwrapDecoratedJob(ended.data())) : nullptr;
    m_lastImportVersionUnsupported = job && job->isVersionUnsupported();
}

void TraktorController::onDatabaseParseFinished()
{
    if (m_lastImportVersionUnsupported)
        emit versionError();
    IntegrationController::onDatabaseParseFinished();
}
