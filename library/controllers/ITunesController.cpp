/*
 * Picks the XML file to import and starts the import job for it. updateDatabase chooses the file
 * and hands it to requestFileImport, which comes back through the event loop to fileChanged, where
 * the job of type ITunesUpdateJobXml is requested. A changed preference path enters the same way
 * through libraryFilePathChanged. Path, retries and the result of the last import are kept by the
 * base class.
 */
#include "library/controllers/ITunesController.h"

#include "library/import/ThirdPartyUpdateJob.h"
#include "library/jobs/JobIconNames.h"
#include "core/util/LoggingCategories.h"

#include <QDir>
#include <QFileInfo>

ITunesController::ITunesController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                   std::weak_ptr<librarian::Librarian> librarian,
                                   LibrarianCollectionController* collectionController,
                                   JobController* jobController, LibrarianController* libraryController,
                                   const char* pathPreference)
    : IntegrationController(parent, "iTunes", stateMap, std::move(librarian), collectionController,
                            jobController, libraryController, 4, pathPreference)
{
}

void ITunesController::onDatabaseParseFailed()
{
    // importEnded has to record the job's status before this is asked. An aborted import does not
    // count as failed, so it emits nothing.
    if (lastImportFailed())
        emit databaseParseFailed();
}

// A path reported while the base class is still being constructed does not reach this class's
// libraryFilePathChanged, since virtual calls stop at the class under construction. Nothing is
// lost: the previous path is empty then, and that case does not import.
ITunesControllerXml::ITunesControllerXml(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                         std::weak_ptr<librarian::Librarian> librarian,
                                         LibrarianCollectionController* collectionController,
                                         JobController* jobController, LibrarianController* libraryController)
    : ITunesController(parent, stateMap, std::move(librarian), collectionController, jobController,
                       libraryController, "/Client/Preferences/ITunesLibraryXmlPath")
{
}

void ITunesControllerXml::updateDatabase()
{
    QString file = libraryFilePath();
    if (!QFileInfo(file).isFile()) {
        // With "/Music/iTunes/Library.itl" named but absent, this gives "/Music/iTunes/iTunes
        // Library.xml".
        const QString inFolder = QDir::cleanPath(
            QFileInfo(file).absoluteDir().absoluteFilePath(QStringLiteral("iTunes Library.xml")));
        // An empty path would resolve to the working directory, and an "iTunes Library.xml" lying
        // there must not be imported by accident.
        if (!file.isEmpty() && QFileInfo(inFolder).isFile())
            file = inFolder;
    }
    // If neither file exists, the named one is passed on unchanged and requestFileImport reports
    // it as not found.
    requestFileImport(file);
}

void ITunesControllerXml::fileChanged(const QString& path)
{
    importFile<ITunesUpdateJobXml>(path, "iTunesDatabasePath", lcControllerItunes(),
                                   QStringLiteral("Import iTunes Library"), JobIconNames::UpdateITunes);
}

void ITunesControllerXml::libraryFilePathChanged(const QString& previous)
{
    // handlePathChange has already stored the new path. From "" to "/a.xml" nothing happens here,
    // from "/a.xml" to "/b.xml" the second file is imported.
    if (!previous.isEmpty())
        updateDatabase();
}

vey::refptr<ITunesControllerXml> createITunesController(vey::INode* parent,
                                                        const vey::refptr<StateMap>& stateMap,
                                                        std::weak_ptr<librarian::Librarian> librarian,
                                                        LibrarianCollectionController* collectionController,
                                                        JobController* jobController,
                                                        LibrarianController* libraryController)
{
    return vey::makeRefcounted<ITunesControllerXml>(parent, stateMap, std::move(librarian),
                                                    collectionController, jobController, libraryController);
}
