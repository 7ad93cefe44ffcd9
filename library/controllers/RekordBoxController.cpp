/*
 * Feeds the generic integration node with what is particular to Rekordbox: updateDatabase() passes
 * the current library path to requestFileImport(), and fileChanged() hands a path to importFile()
 * with the matching job class.
 */
#include "library/controllers/RekordBoxController.h"

#include "library/import/ThirdPartyUpdateJob.h"
#include "library/jobs/JobIconNames.h"
#include "core/util/LoggingCategories.h"

RekordBoxController::RekordBoxController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         std::weak_ptr<librarian::Librarian> librarian,
                                         LibrarianCollectionController* collectionController,
                                         JobController* jobController, LibrarianController* libraryController)
    : IntegrationController(parent, "rekordbox", stateMap, std::move(librarian), collectionController,
                            jobController, libraryController, 64, "/Client/Preferences/RekordBoxXmlPath")
{
}

void RekordBoxController::updateDatabase()
{
    requestFileImport(libraryFilePath());
}

void RekordBoxController::fileChanged(const QString& path)
{
    // The job class goes in as a template argument, while the property name, log category, title
    // and icon are plain values.
    importFile<RekordBoxUpdateJob>(path, "rekordBoxDatabasePath", lcRekordbox(),
                                   QStringLiteral("Import Rekordbox Library"), JobIconNames::UpdateRekordBox);
}
