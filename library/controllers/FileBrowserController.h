#pragma once

#include "controllers/AbstractListsController.h"
#include "statetree/StateNode.h"

#include <QFileSystemWatcher>
#include <QModelIndex>
#include <QPointer>
#include <QString>

#include <memory>

class JobController;
class LibrarianCollectionController;
class LibrarianController;
class QAbstractItemModel;
class QFileSystemModel;
class veyNfs;
namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// The browser's view of the drives' folders (under the media root) and of other players'
// drives. On a player or console the GUI lists the folders itself and this controller
// watches the selected folder and its ancestors; elsewhere it holds a file-system model of
// the drives. The node "FileBrowserController" carries the browse cursor.
class FileBrowserController : public AbstractListsController, public RefcountedStateNode
{
    Q_OBJECT

public:
    // "<data folder>/Favorites".
    static QString favoritesFolder(const QString& dataFolder);

    FileBrowserController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                          std::shared_ptr<librarian::Librarian> librarian,
                          LibrarianCollectionController* collectionController,
                          LibrarianController* libraryController, JobController* jobController,
                          const vey::refptr<veyNfs>& remoteFiles);
    ~FileBrowserController() override;

    // The drives model; null on a player or console, and without a GUI application.
    QFileSystemModel* fileSystemModel() const { return m_driveModel.get(); }
    // The folder the drives model shows when no drive is current.
    QString defaultRootPath() const;
    const QString& folderToWatch() const { return m_folderToWatch; }
    void setFolderToWatch(const QString& folder) { m_folderToWatch = folder; }
    const QString& previouslyWatchedFolder() const { return m_previouslyWatchedFolder; }
    void setPreviouslyWatchedFolder(const QString& folder) { m_previouslyWatchedFolder = folder; }
    // The tracks of the folder shown; gone with the folder.
    const std::shared_ptr<librarian::TrackCollection>& folderCollection() const { return m_folderCollection; }
    void resetFolderCollection() { m_folderCollection.reset(); }
    QFileSystemWatcher& watcher() { return m_watcher; }
    // Player or console: the folder to watch and the ancestors still needed stay watched, the
    // folders left behind do not.
    void updateWatchList();

    void stateChanged(Property*) override {}

public slots:
    QAbstractItemModel* model() const;
    QModelIndex rootModelIndex() const;
    // "Network" for the network root, a player's name for its own folder, else the folder's name.
    QString getDisplayTextForNetworkpath(const QString& networkPath) const;

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianCollectionController> m_collectionController;
    QPointer<LibrarianController> m_libraryController;
    QPointer<JobController> m_jobController;
    vey::refptr<veyNfs> m_remoteFiles;
    bool m_playerOrConsole = false;
    std::unique_ptr<QFileSystemModel> m_driveModel;
    QString m_currentPath;
    QString m_folderToWatch;
    QString m_previouslyWatchedFolder;
    std::shared_ptr<librarian::TrackCollection> m_folderCollection;
    QFileSystemWatcher m_watcher;
};
