#pragma once

#include "library/controllers/AbstractListsController.h"
#include "core/statetree/StateNode.h"

#include <QFileSystemWatcher>
#include <QModelIndex>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>
#include <utility>

class JobController;
class JobEndBeacon;
class LibrarianCollectionController;
class LibrarianController;
class QAbstractItemModel;
class FileSystemModel;
class QFileSystemModel;
class TesselFakeIconProvider;
class veyNfs;
class veyNfsDirectory;
namespace librarian {
class Librarian;
class TrackCollection;
} // namespace librarian

// The browser's view of the folders of the drives (under the media root), of the favourites and
// of other players' drives. Selecting a folder shows its audio files as a track collection: the
// collection controller displays a file-system collection that an import job fills. On a player
// or console the GUI lists the folders itself (FolderModel) and this controller watches the
// selected folder and its ancestors; elsewhere it holds a file-system model of the drives.
// Files and folders picked or dropped in the browser are added to the library of their drive.
// The node "FileBrowserController" carries the browse cursor.
class FileBrowserController : public AbstractListsController, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(QString selectedFolder READ selectedFolder WRITE selectFolder NOTIFY selectedFolderChanged)
    Q_PROPERTY(QString favoritesFolder READ favoritesFolder CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(bool isAdding READ isAdding NOTIFY isAddingChanged)
    // Counts every change of the favourites, so that their listings read the folder again.
    Q_PROPERTY(int favoritesRevision READ favoritesRevision NOTIFY favoritesChanged)

public:
    // Same values as the file-system model's roles.
    enum Roles
    {
        FileIconRole = 1,
        FilePathRole = 257,
        FileNameRole = 258,
        FilePermissions = 259,
    };
    Q_ENUM(Roles)

    // "<data folder>/Favorites".
    static QString favoritesFolder(const QString& dataFolder);

    FileBrowserController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                          std::shared_ptr<librarian::Librarian> librarian,
                          LibrarianCollectionController* collectionController,
                          LibrarianController* libraryController, JobController* jobController,
                          const vey::refptr<veyNfs>& remoteFiles);
    ~FileBrowserController() override;

    // The drives model; null on a player or console, and without a GUI application.
    QFileSystemModel* fileSystemModel() const;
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

    QString selectedFolder() const { return m_selectedFolder; }
    // The property's write: a new selection of the browser.
    void selectFolder(const QString& folder);
    // Empties the shown collection and, in the "Files" collection, shows the folder's audio
    // files through a new file-system collection and its import.
    void setSelectedFolder(const QString& folder);
    // "<application data folder>/Favorites", whose entries (the user's music folder among them)
    // the browser offers beside the drives.
    QString favoritesFolder() const { return m_favoritesFolder; }

    // Adds the files and folders (paths or file URLs; folders with their sub-folders) to the
    // library of the drive that holds them. Refused, with the reason in message, for paths
    // that do not exist or lie outside the player's drives; false then.
    Q_INVOKABLE bool addToLibrary(const QVariant& pathsOrUrls);
    // Favourites are links in the favourites folder, named after the folder they lead to
    // ("Name (2)" when the name is taken). Only local folders can be favourites; removing one
    // removes the link alone, never the folder, and the user's music folder stays. Both
    // refuse, with the reason in message, what they cannot do; false then.
    Q_INVOKABLE bool addFavorite(const QString& folder);
    // folder: the favourite's entry or the folder it leads to.
    Q_INVOKABLE bool removeFavorite(const QString& folder);
    Q_INVOKABLE bool isFavorite(const QString& folder) const;
    // Where a favourite's entry is browsed: the folder it leads to when that lies on a drive of
    // the player (so that its tracks go into that drive's library), else the entry itself.
    Q_INVOKABLE QString folderOfFavorite(const QString& entry) const;
    int favoritesRevision() const { return m_favoritesRevision; }

    // Progress or outcome of the last addition, or why it could not be made.
    QString message() const { return m_message; }
    bool isAdding() const { return m_isAdding; }

    void stateChanged(Property*) override {}

public slots:
    QAbstractItemModel* model() const;
    QModelIndex rootModelIndex() const;
    // A desktop's favourites, shown from the user's music entry; null on a player or console.
    QAbstractItemModel* favoritesModel() const;
    QModelIndex favoritesModelRootModelIndex() const;
    // A desktop's other players' folders under "/net:/"; null without the network file service.
    QAbstractItemModel* networkModel() const;
    QModelIndex networkRootModelIndex() const;
    // "Network" for the network root, a player's name for its own folder, else the folder's name.
    QString getDisplayTextForNetworkpath(const QString& networkPath) const;
    void onDirectoryChanged(const QString& path);
    // A fresh collection and import of the same folder.
    void reScanSelectedFolder();
    void onSelectionFolderChanged() {}
    // The network model's watch requests: a network folder shown is followed through its
    // directory object of the network file service until it is let go.
    void watchNetworkPath(const QString& path);
    void unwatchNetworkPath(const QString& path);
    void nfsDirectoryChanged();
    const QStringList& watchedNetworkPaths() const { return m_watchedNetworkPaths; }

signals:
    void selectedFolderChanged();
    void goToRoot();
    void stop();
    void refreshFolderModel(const QString& path);
    void networkDirectoryChanged(const QString& path);
    void favoritesChanged();
    void currentPathInvalidated(const QString& lastValidPath);
    void messageChanged();
    void isAddingChanged();

private:
    void prepareFavorites();
    void setMessage(const QString& message);
    void setAdding(bool adding);
    // The favourite's entry in the favourites folder for an entry or the folder it leads to;
    // empty when the folder is no favourite.
    QString favoriteEntryOf(const QString& folder) const;
    // The mounted drive that holds the path; empty for a path outside every drive.
    QString driveOf(const QString& path) const;
    // elsewhere: the tracks went to a drive other than the browser's source.
    void onAdded(const QString& driveName, bool elsewhere, int added, int failed);

    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianCollectionController> m_collectionController;
    QPointer<LibrarianController> m_libraryController;
    QPointer<JobController> m_jobController;
    vey::refptr<veyNfs> m_remoteFiles;
    vey::refptr<Property> m_supportedFileTypes;
    vey::refptr<Property> m_collections;
    bool m_playerOrConsole = false;
    std::unique_ptr<TesselFakeIconProvider> m_iconProvider;
    std::unique_ptr<FileSystemModel> m_favoritesModel;
    std::unique_ptr<FileSystemModel> m_driveModel;
    std::unique_ptr<FileSystemModel> m_networkModel;
    QString m_currentPath;
    QString m_selectedFolder;
    QString m_announcedFolder;
    QString m_folderToWatch;
    QString m_previouslyWatchedFolder;
    QString m_favoritesFolder;
    std::shared_ptr<librarian::TrackCollection> m_folderCollection;
    QSharedPointer<JobEndBeacon> m_importBeacon;
    QFileSystemWatcher m_watcher;
    // Each network directory followed, kept alive, with the path it was watched for.
    std::map<veyNfsDirectory*, std::pair<vey::refptr<veyNfsDirectory>, QString>> m_networkDirectories;
    QStringList m_watchedNetworkPaths;
    int m_favoritesRevision = 0;
    QString m_message;
    bool m_isAdding = false;
    int m_additionsRunning = 0;
};
