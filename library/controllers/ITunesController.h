#pragma once

#include "library/controllers/IntegrationController.h"

// The iTunes library in the browser, the node "iTunes" under the library node.
class ITunesController : public IntegrationController
{
    Q_OBJECT
    Q_PROPERTY(bool needsLibraryXmlPath READ needsLibraryXmlPath CONSTANT)

public:
    ITunesController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                     std::weak_ptr<librarian::Librarian> librarian,
                     LibrarianCollectionController* collectionController, JobController* jobController,
                     LibrarianController* libraryController, const char* pathPreference = nullptr);

    // Whether the user must name the library file.
    virtual bool needsLibraryXmlPath() const { return false; }

public slots:
    // Reports a last import that failed.
    void onDatabaseParseFailed() override;

signals:
    void databaseParseFailed();
};

// The iTunes library read from its XML file, named by "/Client/Preferences/ITunesLibraryXmlPath".
class ITunesControllerXml : public ITunesController
{
    Q_OBJECT

public:
    ITunesControllerXml(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                        std::weak_ptr<librarian::Librarian> librarian,
                        LibrarianCollectionController* collectionController, JobController* jobController,
                        LibrarianController* libraryController);

    bool needsLibraryXmlPath() const override { return true; }

public slots:
    // The named file, else "iTunes Library.xml" in its folder, is imported.
    void updateDatabase() override;
    void fileChanged(const QString& path) override;

signals:
    void databaseFileNotFound(const QString& path);

protected:
    // A path changed from another one imports at once; the first one set does not.
    void libraryFilePathChanged(const QString& previous) override;
};

// The iTunes controller of the library controller.
vey::refptr<ITunesControllerXml> createITunesController(vey::INode* parent,
                                                        const vey::refptr<StateMap>& stateMap,
                                                        std::weak_ptr<librarian::Librarian> librarian,
                                                        LibrarianCollectionController* collectionController,
                                                        JobController* jobController,
                                                        LibrarianController* libraryController);
