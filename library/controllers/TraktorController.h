#pragma once

#include "library/controllers/IntegrationController.h"

#include <QStringList>

// The Traktor collection read from its NML file, named by "/Client/Preferences/TraktorNmlPath",
// the node "traktor" under the library node. A path change is only stored: the import starts
// on request.
class TraktorController : public IntegrationController
{
    Q_OBJECT

public:
    TraktorController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                      std::weak_ptr<librarian::Librarian> librarian,
                      LibrarianCollectionController* collectionController, JobController* jobController,
                      LibrarianController* libraryController);

public slots:
    void updateDatabase() override;
    // An import that met a collection file of an unread version says so first.
    void onDatabaseParseFinished() override;
    void fileChanged(const QString& path) override;

signals:
    void databaseFileNotFound(const QString& path);
    void versionError();

protected:
    void importEnded(const ThreadWeaver::JobPointer& ended) override;

private:
    bool m_lastImportVersionUnsupported = false;
};
