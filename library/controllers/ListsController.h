#pragma once

#include "core/statetree/StateNode.h"
#include "library/controllers/AbstractListsController.h"
#include "library/models/AbstractDatabaseModel.h"

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class JobController;
class LibrarianCollectionController;
class LibrarianController;
class ListsControllerListChangeObserver;
class ListsModel;
class ListsWorkerInterface;
class veyMimeData;
struct ListInformation;
namespace librarian {
class Device;
class Librarian;
} // namespace librarian

// The GUI side of one tree of lists of the drives: the crates, playlists, history lists,
// ravudedos or another DJ program's lists. It owns the tree's model, and selecting a list in
// it makes the collection controller show that list's tracks. Its node under
// "/Client/Librarian" carries the browse cursor of the hardware controls.
class ListsController : public AbstractListsController, public RefcountedStateNode
{
    Q_OBJECT
    Q_PROPERTY(ListsModel* listModel READ listModel NOTIFY listModelChanged)
    Q_PROPERTY(QModelIndex rootModelIndex READ rootModelIndex NOTIFY rootModelIndexChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)

public:
    // The key of the merged view of every drive, in place of a drive's root path.
    static QString mergedViewRoot();
    // The separator of list paths held as one text.
    static QChar pathSeparator() { return QChar(0xFFFF); }
    // The collection kind shown for a list type of a database type.
    static int collectionTypeOf(int listType, unsigned databaseType);

    // sourceKind names where the lists come from (the model's source index); the node is made
    // under the parent node.
    ListsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                    std::shared_ptr<librarian::Librarian> librarian, unsigned databaseType,
                    unsigned sourceKind, int listType, LibrarianController* libraryController,
                    LibrarianCollectionController* collectionController, JobController* jobController,
                    const std::string& nodeName, const QString& modelName);
    // Keeps the column sortings in the settings.
    ~ListsController() override;

    ListsModel* listModel() const { return m_listModel.get(); }
    const std::shared_ptr<ListsModel>& sharedListModel() const { return m_listModel; }
    QModelIndex rootModelIndex() const { return m_rootModelIndex; }
    bool isEmpty() const { return m_isEmpty; }
    int listType() const { return m_listType; }
    LibrarianController* libraryController() const;
    LibrarianCollectionController* collectionController() const;
    unsigned databaseType() const { return m_databaseType; }
    QModelIndex currentIndex() const { return m_currentIndex; }

    // Rebuilds the tree (selecting and renaming as the record says) and empties the collection
    // controller's cache: every change to the lists ends here. Any thread.
    void refreshModel(const AbstractDatabaseModelCallbackData& data = AbstractDatabaseModelCallbackData());
    // The (column, order) pairs the shown crates and ravudedos are sorted by.
    const std::vector<std::pair<int, int>>& columnSortings() const { return m_columnSortings; }
    // Takes the collection model's (role, order) pairs when the shown sorting changes.
    void setColumnSortings(const QList<QPair<int, Qt::SortOrder>>& roleSortings);
    // The library-wide id of the list at the path; -1 when there is none.
    qint64 uniqueIdForListPath(const QStringList& path, QModelIndex& index) const;
    // Playlists whose track order is being rewritten.
    bool isRenumbering(qint64 listId) const { return m_renumberingListIds.contains(listId); }

    // The state tree: follows the current device.
    void stateChanged(Property* property) override;

    Q_INVOKABLE QModelIndex getModelIndexOfFirstRootChild() const;
    Q_INVOKABLE unsigned getDatabaseType() const { return m_databaseType; }
    Q_INVOKABLE int getListType() const { return m_listType; }
    Q_INVOKABLE int getListSubType() const;

public slots:
    void selectRoot() override;
    void select(const QVariant& index) { select(index, 0, true, false); }
    void select(const QVariant& index, int sourceViewIndex) { select(index, sourceViewIndex, true, false); }
    void select(const QVariant& index, int sourceViewIndex, bool resetFilters, bool updateIndexOnly);
    void reselectCurrentSelection();
    // Files dropped on the track list of the selected list go into that list.
    void addTracksFromUrlListToCurrentlySelectedList(const QList<QUrl>& urls, int insertIndex);
    // A drag dropped on a list of the tree: its tracks, files or folder go into that list.
    void addTracksFromMimeData(const QVariant& index, veyMimeData* mimeData);
    // Library tracks into the list at the path (below the drive) on the drive of the root path.
    void addTracksByUniversalIds(const QVector<qint64>& universalIdsOfTracks,
                                 const std::vector<std::string>& listPathWithoutDevicePath,
                                 const QString& devicePath);
    // Writes the shown order of the shown playlist as its track order.
    void renumberByOrder();
    // A new list (or folder) in the list of the index, beside it for a playlist that is no
    // folder: named after the list type ("Crate", "Crate 2", ...), or as given (a taken name
    // gets " 2", " 3", ...). Once it is made the tree is read again and the new list selected.
    void createList(const QVariant& index, bool isFolder, bool isChild);
    void createListWithName(const QVariant& index, bool isFolder, bool isChild, const QVariant& name);
    // A list named as given ("(No Name)" for blanks) beside the current list, or inside the
    // current item while the browse cursor is on none; selected once it is made.
    void createListInCurrentPath(const QVariant& name, bool isFolder);
    // The list of the library-wide id, or the list a drag names ("Tessel/List/Id"), taken in
    // as a new list of this tree at the index; an id that names no list does nothing.
    void createListFromList(const QVariant& index, qint64 uniquePlaylistId, int option);
    // A list of another program's library (its path as the tree gives it, drive first) taken
    // in as a list of this tree.
    void createListFromListPath(const QVariant& index, const QVariant& listPath, int sourceListType,
                                int sourceDatabaseType, int option);
    void createListFromMimeData(const QVariant& index, veyMimeData* mimeData, int option);
    // The library-wide id of the list at a path getListPath gave; -1 for none.
    qint64 uniqueIdOfListPath(const QString& listPath) const;
    // A refused title shows the old one again.
    void renameList(const QVariant& index, const QString& title);
    void onRenameListByListPathFinished(const ListInformation& listInformation);
    void removeList(const QVariant& index);
    // Paths are the tree's ids joined with the separator; see ListsWorkerInterface::moveList.
    bool moveList(const QString& sourceListPath, const QString& destinationListPath, int option);
    // Writes the list's tracks, in the list's order, to the file (its ending names the format).
    void exportList(const QString& fileName, const QVariant& index);
    // Copies the list at the path, with its tracks, into the list of another drive at the index,
    // or to the top of another drive's lists.
    void packList(const QString& listPathOfSource, const QModelIndex& indexOfDestination);
    void packListToDrive(const QString& listPathOfSource, const QString& driveRoot);
    // A moved list is shown, selected, at its new place (the drive's root path, then its titles).
    void onListMoved(const QStringList& newFullPath);

    // The checks the screen makes before it offers an edit.
    bool isRenamingValid(const QVariant& index, const QString& title) const;
    bool isMovementOfListValid(const QString& sourceCratePath, const QString& destinationCratePath) const;
    bool hasChildWithName(const QString& destinationCratePath, const QString& name) const;
    // Among the lists directly under the shown root.
    bool containsList(qint64 uniqueListId) const;
    bool areOnSameLevel(const QString& left, const QString& right) const;

    bool isIndexDeviceRootList(const QVariant& index) const;
    bool indexHasSingleEntry(const QVariant& index) const { return isIndexDeviceRootList(index); }
    bool isEjectable(const QModelIndex& modelIndex) const;
    bool isEjectableIndex(const QModelIndex& modelIndex) const { return isEjectable(modelIndex); }
    bool isEjectableAsString(const QString& listPath) const;
    bool isIndexBelongingToAPlaylist(const QVariant& index) const;
    bool isFolder(const QString& listPath) const;
    bool isHandlingCratesOrRavudedo() const { return m_listType == 4 || m_listType == 5; }
    // An entry of the name exists directly under the index.
    bool containsListWithTitle(const QVariant& index, const QString& listTitle) const;
    QString getSourceDevice(const QVariant& indexAsVariant) const;
    QString getListPath(const QModelIndex& modelIndex) const;
    // The row of a path getListPath gave; invalid once the list is gone. Unlike an index kept
    // by the screen it stays safe across rebuilds of the tree.
    QModelIndex indexOfListPath(const QString& listPath) const;
    // The path of the list `offset` rows before (negative) or after the list at the path, under
    // the same parent; empty when there is none.
    QString siblingListPath(const QString& listPath, int offset) const;
    QStringList getListPathStringList(const QModelIndex& modelIndex) const;
    QString prependMergedViewRoot(const QString& path) const;
    // The name a new list of this controller's type gets before it is made unique.
    QString defaultListName(bool isFolder) const;
    QString who() const { return QString::fromStdString(name()); }

signals:
    void listModelChanged();
    void rootModelIndexChanged();
    void isEmptyChanged(bool isEmpty);

private slots:
    void internalSelectListByListPath(QStringList listPath, const QString& devicePath);
    void onUpdateModelFromLibrarianFinished();

private:
    friend class ListsControllerListChangeObserver;

    void updateSelectedPath(const QModelIndex& index);
    void selectListByListPath(const QStringList& path, const QString& devicePath);
    void selectListByUniqueId(qint64 id, int sourceViewIndex);
    // The drive of a list's tree row; null (with a warning) when the library has none there.
    std::shared_ptr<librarian::Device> deviceOfList(const QString& devicePath) const;
    void setSourceViewIndex(int sourceViewIndex);
    QModelIndex indexUnderTopItem(const QStringList& path, const QString& topId) const;
    QModelIndex indexForListPath(const QStringList& parts) const;
    // The list changes the library reports, several at a time, become one rebuild.
    void scheduleRefresh();
    void packListTo(const QString& listPathOfSource, const QString& destinationRoot,
                    const QStringList& destinationListPath);

    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    QPointer<LibrarianCollectionController> m_collectionController;
    std::vector<std::pair<int, int>> m_columnSortings;
    std::shared_ptr<ListsModel> m_listModel;
    // Owned by this controller as its Qt child.
    ListsWorkerInterface* m_worker = nullptr;
    vey::refptr<Property> m_listCreationInProgress;
    vey::refptr<Property> m_currentIndexProperty;
    vey::refptr<Property> m_openOrCloseCurrentIndex;
    vey::refptr<Property> m_currentItemIndex;
    vey::refptr<Property> m_currentContentOffset;
    vey::refptr<Property> m_currentDevice;
    QString m_settingsKey;
    QString m_currentDevicePath;
    qint64 m_currentListId = -1;
    bool m_currentListIsPlaylist = false;
    QPersistentModelIndex m_currentIndex;
    QModelIndex m_rootModelIndex;
    QPointer<JobController> m_jobController;
    unsigned m_databaseType;
    int m_listType;
    std::shared_ptr<ListsControllerListChangeObserver> m_listChangeObserver;
    QSet<qint64> m_renumberingListIds;
    bool m_isEmpty = true;
    std::atomic<bool> m_refreshPending{false};
};
