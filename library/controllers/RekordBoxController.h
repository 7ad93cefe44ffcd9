#pragma once

#include "library/controllers/IntegrationController.h"

// The Rekordbox collection read from its XML file, named by "/Client/Preferences/RekordBoxXmlPath",
// the node "rekordbox" under the library node. A path change is only stored: the import
// starts on request.
class RekordBoxController : public IntegrationController
{
    Q_OBJECT

public:
    RekordBoxController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        std::weak_ptr<librarian::Librarian> librarian,
                        LibrarianCollectionController* collectionController, JobController* jobController,
                        LibrarianController* libraryController);

public slots:
    void updateDatabase() override;
    void fileChanged(const QString& path) override;

signals:
    void databaseFileNotFound(const QString& path);
};
