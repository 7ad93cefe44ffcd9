/*
 * Runs one tree of lists (playlists, histories, prepare lists, crates or ravudedos, chosen by the
 * list type) and turns a selection in it into the tracks shown beside it. A selection records the
 * current index, then starts a collection job by list path or by list id, or shows an already
 * loaded collection again. Edits go to a worker or to queued jobs, and after success the tree is
 * rebuilt through refreshModel. The end of a rebuild works out the root row again, and a rebuild
 * can ask for a list to be selected. Methods that touch the selection hop to the controller's
 * thread when they can be called from elsewhere.
 */
#include "library/controllers/ListsController.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"
#include "core/thread/ThreadHop.h"
#include "core/util/ConfigAccessors.h"
#include "core/util/LoggingCategories.h"
#include "core/util/veyMimeData.h"
#include "library/controllers/DevicesController.h"
#include "library/controllers/FilterBoxController.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsControllerListChangeObserver.h"
#include "library/controllers/OldListsWorker.h"
#include "library/controllers/PackingController.h"
#include "library/controllers/RavudedoListsWorker.h"
#include "library/jobs/CollectionJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobIconNames.h"
#include "library/jobs/ListExportJob.h"
#include "library/jobs/ListJobs.h"
#include "library/jobs/PackListJob.h"
#include "library/jobs/SequenceWithProgress.h"
#include "library/models/DeviceModel.h"
#include "library/models/LibrarianCollectionModel.h"
#include "library/models/ListsModel.h"
#include "library/tasks/LibraryTasks.h"
#include "translators/IntegerTranslator.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QDebug>
#include <QDir>
#include <QQmlEngine>
#include <QSettings>

namespace {

// Roles of the collection model a stored sorting may name.
constexpr int kFirstSortRole = AbstractCollectionModel::Song;
// Inclusive bound: the range checks reject a role greater than this, so the End marker itself is
// no sort role.
constexpr int kLastSortRole = AbstractCollectionModel::End - 1;
constexpr int kBpmRole = AbstractCollectionModel::Bpm;
constexpr int kArtistRole = AbstractCollectionModel::Artist;
constexpr int kAlbumRole = AbstractCollectionModel::Album;
constexpr int kTrackNumberRole = AbstractCollectionModel::TrackNumber;
// Playlists are shown in their own order: the list entry number.
constexpr int kPlaylistOrderColumn = 24;

// The order is kept as a plain 0 (ascending) or 1 (descending), the two values readRoleSortings
// accepts when the pair comes back from the settings.
QVariantList storedPair(int role, int order)
{
    return QVariantList{role, order};
}

// The (role, order) pairs of a stored sorting; any element that is not a pair of numbers
// discards the whole value.
QList<QPair<int, Qt::SortOrder>> readRoleSortings(const QVariant& stored)
{
    // Two kinds of bad input end differently. An element that is not a pair of numbers empties the
    // whole result, while a proper pair with an unknown role or an order other than 0 or 1 is
    // skipped and the others stay. So a Song pair with order 0 followed by a Song pair with order
    // 7 gives just the first.
    QList<QPair<int, Qt::SortOrder>> pairs;
    if (stored.type() != QVariant::List)
        return pairs;
    for (const QVariant& element : stored.toList()) {
        const QVariantList pair = element.toList();
        bool columnOk = false;
        bool orderOk = false;
        const int role = pair.size() == 2 ? pair.at(0).toInt(&columnOk) : 0;
        const int order = pair.size() == 2 ? pair.at(1).toInt(&orderOk) : 0;
        // The type is tested as well as the two numbers, because toList() gives an empty list for
        // a value of another type and the sizes alone would not tell why.
        if (element.type() != QVariant::List || !columnOk || !orderOk)
            return {};
        if (role < kFirstSortRole || role > kLastSortRole || (order != 0 && order != 1))
            continue;
        pairs.append({role, Qt::SortOrder(order)});
    }
    return pairs;
}

} // namespace

// This id stands where a list path otherwise has its drive's root path. Code that turns the first
// part of a path into a device has to compare with it first, as createListWithName and exportList
// do.
QString ListsController::mergedViewRoot()
{
    return QStringLiteral("®©Collection©®");
}

// The result is a bit set: the list type gives the base bit and the database type adds one more.
// List type 1 in database type 4 gives 16 | 0x20 = 48; list type 4 in database type 1 stays 4,
// because type 1 adds nothing. Types 1 and 3 share the base 16, so the result alone cannot tell
// them apart. onUpdateModelFromLibrarianFinished tests the same bit values.
int ListsController::collectionTypeOf(int listType, unsigned databaseType)
{
    int type = 0;
    switch (listType) {
    case 1:
    case 3:
        type = 16;
        break;
    case 2:
        type = 64;
        break;
    case 4:
        type = 4;
        break;
    case 5:
        type = 4096;
        break;
    default:
        // An unknown list type yields 0 without a database bit, so the second switch cannot turn
        // it into a value that looks valid.
        return 0;
    }
    switch (databaseType) {
    case 2:
        return type | 0x08;
    case 4:
        return type | 0x20;
    case 8:
        return type | 0x80;
    case 16:
        return type | 0x100;
    case 64:
        return type | 0x800;
    default:
        return type;
    }
}

// The model has to exist before the rest of the setup: the connections need it, and the worker
// made at the end keeps working on it. The settings key contains the node name, so controllers
// with different node names remember their sortings separately.
ListsController::ListsController(vey::INode* parent, const vey::refptr<StateMap>& stateMap,
                                 std::shared_ptr<librarian::Librarian> librarian, unsigned databaseType,
                                 unsigned sourceKind, int listType, LibrarianController* libraryController,
                                 LibrarianCollectionController* collectionController,
                                 JobController* jobController, const std::string& nodeName,
                                 const QString& modelName)
    : AbstractListsController(nullptr), RefcountedStateNode(parent, nodeName, stateMap),
      m_librarian(std::move(librarian)), m_libraryController(libraryController),
      m_collectionController(collectionController),
      m_settingsKey(QStringLiteral("ColumnSorting") + QString::fromStdString(nodeName)),
      m_jobController(jobController), m_databaseType(databaseType), m_listType(listType)
{
    m_listModel = std::make_shared<ListsModel>(unsigned(listType), listType == 4, modelName, m_librarian,
                                               libraryController, jobController, sourceKind);
    // The shared pointer owns the model. Without this call the QML engine may take ownership of a
    // parentless object that a method returns to it, and its garbage collector would delete the
    // model a second time.
    QQmlEngine::setObjectOwnership(m_listModel.get(), QQmlEngine::CppOwnership);
    // Rows can be different ones after a rebuild, so the root index and the empty flag are worked
    // out again each time the model reports a new structure.
    connect(m_listModel.get(), &AbstractDatabaseModel::modelStructureUpdated, this,
            &ListsController::onUpdateModelFromLibrarianFinished);

    // The order of the pairs is their precedence: artist first, then album within an artist, then
    // track number within an album. Players and consoles sort by BPM alone.
    QList<QPair<int, Qt::SortOrder>> defaults;
    if (stateMap && isPlayerOrConsole(stateMap))
        defaults = {{kBpmRole, Qt::AscendingOrder}};
    else
        defaults = {{kArtistRole, Qt::AscendingOrder},
                    {kAlbumRole, Qt::AscendingOrder},
                    {kTrackNumberRole, Qt::AscendingOrder}};
    QVariantList storedDefaults;
    // The QVariant around the pair keeps it as one nested element. Appending the bare QVariantList
    // would splice its two numbers into the outer list, and readRoleSortings would then discard
    // the value for not holding pairs.
    for (const auto& pair : defaults)
        storedDefaults.append(QVariant(storedPair(pair.first, int(pair.second))));
    // The defaults stand in for an absent key only. A stored value that cannot be read gives an
    // empty sorting instead, and the destructor does not write an empty one back.
    setColumnSortings(readRoleSortings(QSettings().value(m_settingsKey, storedDefaults)));

    m_listCreationInProgress =
        createProperty("ListCreationInProgress", StateValue::makeTwoStateValue("", "On", false));
    m_currentIndexProperty = createProperty("CurrentIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    m_openOrCloseCurrentIndex =
        createProperty("OpenOrCloseCurrentIndex", StateValue::makeTwoStateValue("", "", false));
    m_currentItemIndex = createProperty("CurrentItemIndex", StateValue::makeIntegerWithDefault(0, 0, 0));
    m_currentContentOffset = createProperty("CurrentContentOffset", StateValue::makeDouble());
    // Without a state map there is no device property to watch. m_currentDevicePath then stays
    // empty, and the root comes from the merged view for crates or from the librarian's current
    // device for other lists.
    if (stateMap) {
        m_currentDevice = stateMap->findProperty("/Client/Librarian/DevicesController/CurrentDevice");
        m_currentDevice->addObserver(this);
    }
    m_listChangeObserver = std::make_shared<ListsControllerListChangeObserver>(m_librarian, this);
    // Qt can queue a ListInformation argument from one thread to another only after its type is
    // registered; otherwise the call is dropped with a warning.
    qRegisterMetaType<ListInformation>();
    // Ravudedos have a worker of their own, which also needs the library and collection
    // controllers. The other list types share one that is told the list and database type instead.
    if (listType == 5)
        m_worker = new RavudedoListsWorker(this, jobController, m_librarian, m_listModel, libraryController,
                                           collectionController);
    else
        m_worker = new OldListsWorker(this, jobController, m_librarian, m_listModel, listType, databaseType);
    // A rebuild asked to select a list (a new one, for example) selects it.
    connect(m_listModel.get(), &AbstractDatabaseModel::selectionRequested, this,
            [this](const QModelIndex& index) {
                // An invalid index is dropped here because select can blank the track list before
                // it looks at the index.
                if (index.isValid())
                    select(QVariant::fromValue(index));
            });
}

ListsController::~ListsController()
{
    // The sorting is stored once, when the controller goes away, and only while the collection
    // controller still exists.
    if (m_collectionController && !m_columnSortings.empty()) {
        QVariantList pairs;
        // m_columnSortings holds library columns, while the settings hold model roles, so the
        // columns are translated back before they are written. setColumnSortings does the opposite
        // when the value is read.
        for (const auto& pair : LibrarianCollectionModel::rolesOfSortOrder(m_columnSortings, true))
            pairs.append(QVariant(storedPair(pair.first, int(pair.second))));
        // When no column maps back to a role, the value stored earlier is left as it is.
        if (!pairs.isEmpty())
            QSettings().setValue(m_settingsKey, pairs);
    }
    // The observer was given a pointer to this controller, so its reference is let go here, before
    // the members it could reach are destroyed.
    m_listChangeObserver.reset();
    // Counterpart of addObserver in the constructor: the property belongs to the state map and can
    // outlive this controller, and it would go on notifying a deleted observer.
    if (m_currentDevice)
        m_currentDevice->removeObserver(this);
}

// The result can be null, and the methods here test the pointer before they use it.
LibrarianController* ListsController::libraryController() const
{
    return m_libraryController.data();
}

LibrarianCollectionController* ListsController::collectionController() const
{
    return m_collectionController.data();
}

// Replaces the whole sorting; the order of the pairs is kept as the order of precedence. Roles out
// of range or without a library column are left out, so an empty or unusable input ends in no
// sorting at all.
void ListsController::setColumnSortings(const QList<QPair<int, Qt::SortOrder>>& roleSortings)
{
    m_columnSortings.clear();
    for (const auto& [role, order] : roleSortings) {
        if (role < kFirstSortRole || role > kLastSortRole)
            continue;
        // The title's column is 0: a role is kept by whether it has a column, not by its number.
        if (LibrarianCollectionModel::hasLibraryField(role))
            m_columnSortings.emplace_back(LibrarianCollectionModel::sortColumnOfRole(role),
                                          order == Qt::DescendingOrder ? 1 : 0);
    }
}

// Follows the current drive. Only the path and the selection change here; the tree keeps its old
// root until the next rebuild ends in onUpdateModelFromLibrarianFinished.
void ListsController::stateChanged(Property* property)
{
    if (!property || property != m_currentDevice.get())
        return;
    // A true result means the call was handed on to this object's thread and comes back there, so
    // the members below are changed on the controller's thread. The lambda takes the property as
    // its argument instead of capturing the raw pointer.
    if (hopToThreadOf(this, property, [this](Property* held) { stateChanged(held); }))
        return;
    const vey::refptr<Translator> text = translatorOf(property);
    const QString path = text ? text->string() : QString();
    // A notification that repeats the same path must not get as far as clearing the selection.
    if (path == m_currentDevicePath)
        return;
    // The new root follows with the next rebuild, which the device change asks for.
    m_currentDevicePath = path;
    // The selected row belonged to the previous drive. With the index cleared, adding files to a
    // crate or ravudedo before something new is selected ends in a warning, not in a change on the
    // old drive.
    m_currentIndex = QPersistentModelIndex();
}

// Rebuilds the tree and then drops the cached track collections, which may still hold the contents
// from before the change. A path in the data tells the rebuild which list to select afterwards,
// and the selection comes back through selectionRequested.
void ListsController::refreshModel(const AbstractDatabaseModelCallbackData& data)
{
    m_listModel->updateModelStructure(data);
    // The cache is cleared on the controller's thread, whatever thread asked for the refresh. The
    // collection controller is tested inside the lambda because it may be gone by the time that
    // runs.
    runOnThreadOf(this, [this] {
        if (m_collectionController)
            m_collectionController->clearTrackCollectionCache();
    });
}

// Merges bursts of changes into one rebuild. exchange returns the previous value, so of ten
// changes that arrive before the event loop gets to the queued call, the first queues it and the
// other nine return here.
void ListsController::scheduleRefresh()
{
    if (m_refreshPending.exchange(true))
        return;
    // Asked on the thread of a list's change, run on the controller's.
    QMetaObject::invokeMethod(this, vey::handedOver([this] {
                                  // The flag is cleared before the rebuild starts. A change that
                                  // comes in while the tree is being read then queues another
                                  // rebuild; cleared afterwards, that change would be lost.
                                  m_refreshPending = false;
                                  refreshModel();
                              }),
                              Qt::QueuedConnection);
}

void ListsController::setSourceViewIndex(int sourceViewIndex)
{
    // Setting the view that is already shown is skipped, so selecting within one view does not
    // trigger a switch.
    if (m_libraryController && m_libraryController->sourceViewIndex() != sourceViewIndex)
        m_libraryController->setSourceViewIndex(sourceViewIndex);
}

// Blanks the track list, remembers the selected row and starts reading its tracks. Crates and
// ravudedos are read by their path on a drive, the other types by their unique id. With
// updateIndexOnly the row and its displayed path are updated and no tracks are touched.
void ListsController::select(const QVariant& index, int sourceViewIndex, bool resetFilters,
                             bool updateIndexOnly)
{
    // Sent before anything changes, and also when the index turns out to be invalid, so listeners
    // still see the old selection.
    emit aboutToSelect();
    if (!updateIndexOnly) {
        // The track list is blank until the new list's tracks are read.
        if (m_collectionController)
            m_collectionController->setEmptyCollection(collectionTypeOf(m_listType, m_databaseType));
        if (m_libraryController) {
            FilterBoxController* filters = m_libraryController->filterBoxController();
            // The filters are reset before the new list is requested, so conditions chosen for the
            // previous list do not hide its tracks.
            if (resetFilters && filters) {
                filters->resetFilters();
                filters->setWaitingForFilterResult();
            }
            setSourceViewIndex(sourceViewIndex);
        }
    }
    // An invalid index stops the method only after the blanking above, so selecting nothing leaves
    // an empty track list and the old m_currentIndex.
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    if (!modelIndex.isValid())
        return;
    updateSelectedPath(modelIndex);
    if (updateIndexOnly)
        return;
    // Crates do not go through the unique id. The drive path may be empty here, which stands for
    // the merged view over all drives.
    if (m_listType == 4) {
        selectListByListPath(m_listModel->listPath(modelIndex, AbstractDatabaseModel::IdRole),
                             modelIndex.data(AbstractDatabaseModel::DevicePathRole).toString());
        return;
    }
    bool converts = false;
    const qint64 id = modelIndex.data(ListsModel::UniqueIdRole).toLongLong(&converts);
    // A row whose id is no number has no list to read; the track list stays blank from above.
    if (!converts)
        return;
    // -1 stands for "no list" throughout this class.
    if (id == -1) {
        if (m_collectionController)
            m_collectionController->setEmptyCollection(collectionTypeOf(m_listType, m_databaseType));
        return;
    }
    if (m_listType == 5) {
        // A ravudedo is read by its path on its drive.
        if (!m_collectionController)
            return;
        CollectionJob::Settings settings;
        settings.listKind = m_listType;
        settings.collectionType = collectionTypeOf(m_listType, m_databaseType);
        settings.databaseType = int(m_databaseType);
        settings.listPath = m_listModel->listPath(modelIndex, AbstractDatabaseModel::IdRole);
        // The node's own id in its drive's tree.
        settings.listId = modelIndex.data(ListsModel::DatabaseIdRole).toLongLong();
        settings.sorting = m_columnSortings;
        settings.device = deviceOfList(modelIndex.data(AbstractDatabaseModel::DevicePathRole).toString());
        m_collectionController->startNewCollectionJob(settings);
        return;
    }
    selectListByUniqueId(id, sourceViewIndex);
}

// Stores the selection and derives the path text shown for it. With the titles drive, House and
// Deep, a crate or a list on a removable drive gives "Stick/House/Deep" if the drive is named
// Stick, and another list gives "House/Deep".
void ListsController::updateSelectedPath(const QModelIndex& index)
{
    // A persistent index follows its row while the model inserts or removes others, and becomes
    // invalid when the row itself goes.
    m_currentIndex = index;
    QStringList path = m_listModel->listPath(index, AbstractDatabaseModel::DisplayRole);
    const QString devicePath = index.data(AbstractDatabaseModel::DevicePathRole).toString();
    // This first value counts when there is no devices controller to ask whether the drive can be
    // ejected.
    bool keep = m_listType == 4;
    DevicesController* devices = m_libraryController ? m_libraryController->devicesController() : nullptr;
    if (devices) {
        const QModelIndex row = devices->indexOfDevicePath(devicePath);
        keep = (row.isValid() && row.data(DeviceModelRoles::IsEjectable).toBool()) || m_listType == 4;
    }
    // A crate's path always starts with its drive, another list's only on a removable drive.
    if (keep && !devicePath.isEmpty() && m_libraryController && !path.isEmpty())
        path.first() = m_libraryController->deviceNameForPath(devicePath);
    else if (!keep && !path.isEmpty())
        path.removeFirst();
    // The text is joined from display titles with a slash. Lookups in the tree use the ids joined
    // with pathSeparator(), so this text cannot be given to them.
    setSelectedPath(path.join(QLatin1Char('/')), path.isEmpty() ? QString() : path.last());
}

void ListsController::selectListByListPath(const QStringList& path, const QString& devicePath)
{
    // The selection hops to this controller's thread by itself.
    internalSelectListByListPath(path, devicePath);
}

// Starts reading a list that is known by its path. The path is taken by value because its first
// part is cut off below.
void ListsController::internalSelectListByListPath(QStringList listPath, const QString& devicePath)
{
    // The hop has to come before the first part is removed. The repeated call runs the method from
    // the top, and a path already shortened would lose a second part.
    if (hopToThreadOf(this,
                      [this, listPath, devicePath] { internalSelectListByListPath(listPath, devicePath); }))
        return;
    if (!m_collectionController)
        return;
    // The first part is the drive (or the merged view).
    if (!listPath.isEmpty())
        listPath.removeFirst();
    CollectionJob::Settings settings;
    settings.sorting = m_columnSortings;
    settings.listKind = m_listType;
    // The list is looked up by its path, so no id is given, except for ravudedos further down.
    settings.listId = -1;
    // Crates in database type 1 give 4 here. If just the drive was selected, the path is empty by
    // now and the value becomes 6; if the drive path is empty too, it becomes 5. With a database
    // bit added, for example 4 | 0x20 = 36, the comparison below does not match and the value
    // stays.
    settings.collectionType = collectionTypeOf(m_listType, m_databaseType);
    settings.databaseType = int(m_databaseType);
    settings.listPath = listPath;
    settings.device = deviceOfList(devicePath);
    // The top of the crates: every track of the drive, or of every drive.
    if (settings.collectionType == 4 && listPath.isEmpty())
        settings.collectionType = devicePath.isEmpty() ? 5 : 6;
    if (settings.collectionType == 4096) {
        QModelIndex index;
        settings.listId = uniqueIdForListPath(listPath, index);
    }
    m_collectionController->startNewCollectionJob(settings);
}

// An empty path is a normal case, the merged view, and gives null without a message. A path the
// librarian does not know gives null with a warning. Callers have to expect null in both cases.
std::shared_ptr<librarian::Device> ListsController::deviceOfList(const QString& devicePath) const
{
    if (devicePath.isEmpty())
        return nullptr;
    std::shared_ptr<librarian::Device> device =
        m_librarian ? m_librarian->deviceForRootPath(devicePath.toStdString()) : nullptr;
    if (!device)
        qCWarning(lcDatabase) << "No librarian::Device available for:" << devicePath;
    return device;
}

// Shows a list by its unique id in the cheapest way: the collection on screen if it is this very
// list, an empty one for -1, and a new collection job otherwise.
void ListsController::selectListByUniqueId(qint64 id, int sourceViewIndex)
{
    setSourceViewIndex(sourceViewIndex);
    // Both members are set before the collection controller is tested, because
    // addTracksFromUrlListToCurrentlySelectedList later uses them to find its target. The flag is
    // true for list type 1 alone, so histories and prepare lists take no added files that way.
    m_currentListId = id;
    m_currentListIsPlaylist = m_listType == 1;
    if (!m_collectionController)
        return;
    // The list shown already is shown again, not read again.
    const std::shared_ptr<librarian::TrackCollection> shown =
        m_collectionController->model() ? m_collectionController->model()->trackCollection() : nullptr;
    const std::shared_ptr<librarian::List> shownList = shown ? shown->list() : nullptr;
    // Reading is skipped when the ids match, so a changed list has to be removed from the screen
    // or refreshed by other means before it is selected again.
    if (shownList && shownList->universalId() == id) {
        m_collectionController->setTrackCollection(shown);
        return;
    }
    const int collectionType = collectionTypeOf(m_listType, m_databaseType);
    if (id == -1) {
        m_collectionController->setEmptyCollection(collectionType);
        return;
    }
    CollectionJob::Settings settings;
    settings.listId = id;
    settings.listKind = m_listType;
    settings.collectionType = collectionType;
    settings.databaseType = int(m_databaseType);
    // Only playlists ask for entry order here. For the other types the settings keep their default
    // sorting, and m_columnSortings is not used.
    if (m_listType == 1)
        settings.sorting = {{kPlaylistOrderColumn, 0}};
    m_collectionController->startNewCollectionJob(settings);
}

// Shows the top level. For crates the empty path together with the empty drive leads
// internalSelectListByListPath to the collection of every drive.
void ListsController::selectRoot()
{
    emit aboutToSelect();
    updateSelectedPath(m_rootModelIndex);
    selectListByListPath(QStringList(), QString());
}

// Runs the full selection again for the remembered row, with the filters reset and the view
// unchanged. After a drive change the row is invalid, and the result is a blank track list.
void ListsController::reselectCurrentSelection()
{
    if (m_libraryController)
        select(QVariant::fromValue(QModelIndex(m_currentIndex)), m_libraryController->sourceViewIndex(), true,
               false);
}

// Runs after each rebuild of the tree. The root is chosen in this order: the drive named by the
// state map, the merged view for crates, and the librarian's current device for other lists.
// Without a match the root is invalid, which addresses the top of the model.
void ListsController::onUpdateModelFromLibrarianFinished()
{
    QModelIndex root;
    if (!m_currentDevicePath.isEmpty()) {
        root = m_listModel->indexForDevicePath(m_currentDevicePath);
    } else if (m_listType == 4) {
        root = indexUnderTopItem(QStringList(), mergedViewRoot());
    } else if (const std::shared_ptr<librarian::Device> current =
                   m_librarian ? m_librarian->currentDevice() : nullptr) {
        root = m_listModel->indexForDevicePath(QString::fromStdString(current->path()));
    }
    // The signal goes out only for a real change, so a rebuild that finds the same root does not
    // reset what is bound to it.
    if (root != m_rootModelIndex) {
        m_rootModelIndex = root;
        emit rootModelIndexChanged();
    }
    const bool empty = m_listModel->rowCount(m_rootModelIndex) == 0;
    if (empty != m_isEmpty) {
        m_isEmpty = empty;
        emit isEmptyChanged(empty);
    }
    // The rest deals with a tree that has just turned out empty: the cursor and the tracks still
    // on screen would otherwise point at lists that are gone.
    if (!m_isEmpty)
        return;
    if (const vey::refptr<IntegerTranslator> cursor =
            translatorCast<IntegerTranslator>(m_currentIndexProperty))
        cursor->setUnnormalized(-1); // clamped into the cursor's range, which an empty tree leaves at 0
    // An own-library playlist still shown from a tree that is now empty goes too.
    if (!m_libraryController || m_libraryController->sourceViewIndex() != 0 || !m_collectionController)
        return;
    const std::shared_ptr<librarian::TrackCollection> shown = m_collectionController->displayedCollection();
    // Bit 16 marks the kind of collection that collectionTypeOf gives for playlists, so a shown
    // crate or history is left alone.
    if (m_listType != 1 || !shown || !(shown->flags() & 16))
        return;
    // The database bits tell whose playlist is on screen: neither bit for database type 1, 0x20
    // for type 4 and 0x100 for type 16. A collection with flags 48 (16 | 0x20) is therefore
    // cleared by the controller of type 4 and left alone by that of type 1. Controllers of other
    // database types clear nothing here.
    const int flags = shown->flags();
    const bool fromHere = (m_databaseType == 1 && !(flags & 0x20) && !(flags & 0x100)) ||
                          (m_databaseType == 4 && (flags & 0x20) && !(flags & 0x100)) ||
                          (m_databaseType == 16 && (flags & 0x100) && !(flags & 0x20));
    if (fromHere)
        m_collectionController->setEmptyCollection(collectionTypeOf(1, m_databaseType));
}

// Finds a path below the top row with the given id. An empty path means the top row itself, and an
// unknown id gives an invalid index.
QModelIndex ListsController::indexUnderTopItem(const QStringList& path, const QString& topId) const
{
    // A path made of one empty part, which is what splitting an empty text gives, goes to the
    // model unchanged, without the top id in front.
    if (path.size() == 1 && path.first().isEmpty())
        return m_listModel->indexForPath(path);
    for (int row = 0; row < m_listModel->rowCount(); ++row) {
        const QModelIndex top = m_listModel->index(row, 0);
        if (top.data(AbstractDatabaseModel::IdRole).toString() == topId)
            return path.isEmpty() ? top : m_listModel->indexForPath(QStringList{topId} + path);
    }
    return QModelIndex();
}

// The first part names the top row and the rest is the path below it: a drive, A and B are looked
// up as A, B under that drive. A path with the drive alone gives the drive's row.
QModelIndex ListsController::indexForListPath(const QStringList& parts) const
{
    if (parts.isEmpty())
        return QModelIndex();
    return indexUnderTopItem(parts.mid(1), parts.first());
}

// Returns the id and hands the row back through index, which is overwritten in every case. The id
// is -1 when the path is not found or when the row's id is no number, because converts stays false
// in both cases.
qint64 ListsController::uniqueIdForListPath(const QStringList& path, QModelIndex& index) const
{
    index = m_listModel->indexForPath(path);
    bool converts = false;
    const qint64 id = index.isValid() ? index.data(ListsModel::UniqueIdRole).toLongLong(&converts) : -1;
    return converts ? id : -1;
}

namespace {

// Files of the list's own drive are added where they are; others are packed onto it.
bool isOnDrive(const QString& file, const QString& drive)
{
    // The closing slash makes the comparison stop at a folder boundary: "/media/usb" must not
    // match "/media/usb2/a.mp3". An empty drive path counts as "not on the drive".
    return !drive.isEmpty() &&
           file.startsWith(drive.endsWith(QLatin1Char('/')) ? drive : drive + QLatin1Char('/'));
}

} // namespace

// Adds files to whatever is selected, in one of three ways: ravudedos through the worker, crates
// by their path, and playlists by the id remembered in selectListByUniqueId. For crates and
// playlists urls must hold at least one entry, since the first file decides for the whole batch
// whether it is packed or added in place.
void ListsController::addTracksFromUrlListToCurrentlySelectedList(const QList<QUrl>& urls, int insertIndex)
{
    if (m_listType == 5) {
        // Into the selected node: folders become nodes below it.
        if (m_worker && m_currentIndex.isValid())
            m_worker->addTracksFromUrls(m_currentIndex, urls, {});
        else
            qCWarning(lcControllerList) << "No list currently selected";
        return;
    }
    if (m_listType == 4) {
        // Into the selected crate, by its path on its drive; the position does not apply.
        const QModelIndex current = m_currentIndex;
        const QString devicePath = current.data(AbstractDatabaseModel::DevicePathRole).toString();
        const std::shared_ptr<librarian::Device> device =
            m_librarian && !devicePath.isEmpty() ? m_librarian->deviceForRootPath(devicePath.toStdString())
                                                 : nullptr;
        const std::shared_ptr<librarian::Database> database = device ? device->database(1) : nullptr;
        QStringList path = m_listModel->listPath(current, AbstractDatabaseModel::IdRole);
        // The first id is the drive, which is no part of the crate's path in the database.
        if (!path.isEmpty())
            path.removeFirst();
        std::vector<std::string> components;
        for (const QString& part : path)
            components.push_back(part.toStdString());
        // No components means that the drive's own row is selected, and that is no crate that
        // could take tracks.
        if (!database || components.empty() || !m_libraryController) {
            qCWarning(lcControllerList) << "No list currently selected";
            return;
        }
        // Files from elsewhere are copied to a removable drive, so that the crate still works when
        // the drive is used on another machine. On a fixed drive, or when the files already lie on
        // this one, they are added where they are.
        if (!isOnDrive(urls.first().toLocalFile(), devicePath) && isEjectable(current)) {
            m_libraryController->packFilesToList(urls, m_listType, devicePath, components);
            return;
        }
        // The crate is addressed by an object that carries just its path and database, not by an
        // id. -1 as the position means that none was chosen.
        auto crate = librarian::List::createForDatabase(librarian::EListType::Crate, database);
        if (crate->setPath(components) != 0)
            return;
        m_libraryController->startAddTracksJob(urls, crate, -1, m_collectionController.data());
        return;
    }
    if (!m_currentListIsPlaylist || m_currentListId == -1) {
        qCWarning(lcControllerList) << "No list currently selected";
        return;
    }
    if (!m_libraryController)
        return;
    // Each lookup passes null on to the next: without a list there is no database, no device and
    // no row. In that case the packing branch is skipped and the last test ends the method.
    const std::shared_ptr<librarian::List> list = m_librarian ? m_librarian->list(m_currentListId) : nullptr;
    const std::shared_ptr<librarian::Database> database = list ? list->database() : nullptr;
    const std::shared_ptr<librarian::Device> device =
        database && m_librarian ? m_librarian->deviceOfDatabase(*database) : nullptr;
    DevicesController* devices = m_libraryController->devicesController();
    const QModelIndex row = devices && device
                                ? devices->indexOfDevicePath(QString::fromStdString(device->path()))
                                : QModelIndex();
    const QString drive = device ? QString::fromStdString(device->path()) : QString();
    // A valid row means a device was found, and that was reached through the list, so list is not
    // null inside this branch.
    if (!isOnDrive(urls.first().toLocalFile(), drive) && row.isValid() &&
        row.data(DeviceModelRoles::IsEjectable).toBool()) {
        // Files for a removable drive's playlist are copied onto that drive first.
        try {
            // The stored path may have no value, and reading it then throws. The handler turns
            // that into a warning and nothing is packed.
            m_libraryController->packFilesToList(urls, m_listType, drive,
                                                 librarian::ListPath::split(list->m_path.value()));
        } catch (const std::exception&) {
            qCWarning(lcControllerList) << "No list currently selected";
        }
        return;
    }
    if (list)
        m_libraryController->startAddTracksJob(urls, list, insertIndex, m_collectionController.data(), true);
}

void ListsController::addTracksFromMimeData(const QVariant& index, veyMimeData* mimeData)
{
    // The target is the row given by the caller, not the current selection, so an invalid one has
    // to be refused here.
    if (m_worker && AbstractDatabaseModel::indexFromVariant(index).isValid())
        m_worker->addTracksFromMimeData(index, mimeData);
}

void ListsController::createListFromList(const QVariant& index, qint64 uniquePlaylistId, int option)
{
    if (!m_worker || !m_librarian)
        return;
    if (const std::shared_ptr<librarian::List> list = m_librarian->list(uniquePlaylistId))
        m_worker->createListFromList(index, list, option);
}

// Takes in a list that is known by its path: the path is cut into drive and titles, the list is
// looked up in a database of the source's kind, and the worker gets the result. A step that finds
// nothing ends the method without a change.
void ListsController::createListFromListPath(const QVariant& index, const QVariant& listPath,
                                             int sourceListType, int sourceDatabaseType, int option)
{
    if (!m_worker || !m_librarian || listPath.isNull() || !listPath.canConvert<QString>())
        return;
    // Splitting gives at least one part even for an empty text, so taking the first one is valid.
    QStringList parts = listPath.toString().split(pathSeparator());
    const QString drive = parts.takeFirst();
    std::vector<std::string> path;
    for (const QString& part : parts)
        path.push_back(part.toStdString());
    // A path that consists of the drive alone names no list. A database type of 0 is what
    // createListFromMimeData passes on when the drag gives no number.
    if (path.empty() || sourceDatabaseType <= 0)
        return;
    // The drive the path names, else the current one; a list is read only from a database of
    // the source's own kind.
    std::shared_ptr<librarian::Device> device = m_librarian->deviceForRootPath(drive.toStdString());
    // A drive that is known but lacks a database of this kind is replaced by the current one as
    // well, just like an unknown drive.
    if (!device || !device->database(unsigned(sourceDatabaseType)))
        device = m_librarian->currentDevice();
    const std::shared_ptr<librarian::Database> database =
        device ? device->database(unsigned(sourceDatabaseType)) : nullptr;
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database ? database->connection() : nullptr;
    if (!connection)
        return;
    auto list = std::make_shared<librarian::List>();
    if (librarian::List::findByPath(*connection, sourceListType, path, *list) != librarian::error::Success)
        return;
    // The list was created bare and filled from the connection, so it is tied to its database and
    // the librarian before the worker uses it.
    list->setDatabase(database);
    list->attachLibrarian(m_librarian);
    m_worker->createListFromList(index, list, option);
}

// A drag can name its list by path or by id. One source kind is taken by path, and every other one
// by the unique id.
void ListsController::createListFromMimeData(const QVariant& index, veyMimeData* mimeData, int option)
{
    if (!mimeData)
        return;
    const QString source = QStringLiteral("Tessel/List/Source");
    bool isNumber = false;
    // An absent format gives -1 with isNumber still false, and a text that is no number leaves
    // isNumber false too, so both end up in the lookup by id.
    const int sourceKind = mimeData->hasFormat(source) ? mimeData->data(source).toInt(&isNumber) : -1;
    if (isNumber && sourceKind == ListsModel::Serato) {
        bool typed = false;
        const int subType = mimeData->data(QStringLiteral("Tessel/List/Type")).toInt(&typed);
        bool databaseTyped = false;
        // If this is no number, 0 is passed on below, and createListFromListPath stops at it.
        const int databaseType =
            mimeData->data(QStringLiteral("Tessel/List/DatabaseType")).toInt(&databaseTyped);
        createListFromListPath(index, mimeData->data(QStringLiteral("Tessel/List/Path")),
                               typed ? ListsModel::listTypeOfSubType(subType) : 0,
                               databaseTyped ? databaseType : 0, option);
        // The list is taken in once, whatever id the drag also names.
        return;
    }
    const QString key = QStringLiteral("Tessel/List/Id");
    if (!mimeData->hasFormat(key))
        return;
    bool number = false;
    const qint64 id = mimeData->data(key).toLongLong(&number);
    if (number)
        createListFromList(index, id, option);
}

qint64 ListsController::uniqueIdOfListPath(const QString& listPath) const
{
    const QModelIndex index = indexOfListPath(listPath);
    return index.isValid() ? index.data(ListsModel::UniqueIdRole).toLongLong() : -1;
}

void ListsController::addTracksByUniversalIds(const QVector<qint64>& universalIdsOfTracks,
                                              const std::vector<std::string>& listPathWithoutDevicePath,
                                              const QString& devicePath)
{
    if (m_libraryController)
        m_libraryController->importTracks(universalIdsOfTracks, listPathWithoutDevicePath, m_listType,
                                          devicePath);
}

// Writes new entry numbers for the playlist on screen in a background job. The list's id stays in
// m_renumberingListIds while the job is pending, and the handler for the end of the job takes it
// out again.
void ListsController::renumberByOrder()
{
    JobController* jobs = m_jobController.data();
    if (!jobs || !m_collectionController)
        return;
    const std::shared_ptr<librarian::TrackCollection> collection =
        m_collectionController->displayedCollection();
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    if (!list || !(collection->flags() & 16))
        return;
    const qint64 id = list->universalId();
    // The set is changed before updateIsRenumberingTrackOrder is called, here and in the handler
    // below, so the update works with the new state.
    m_renumberingListIds.insert(id);
    m_collectionController->updateIsRenumberingTrackOrder();
    // The policy allows one job at a time. It is static so that it applies across all controllers
    // of this class and stays alive for as long as a job refers to it.
    static ThreadWeaver::ResourceRestrictionPolicy oneRenumbering(1);
    auto* job = new RenumberListJob(collection);
    assignJobQueuePolicy(job, &oneRenumbering);
    // A ThreadWeaver job is no QObject and has no signals; the decorator adds them. The second
    // argument makes the decorator delete the job it wraps.
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    const QPointer<ListsController> self(this);
    // done is sent for a failed job too, so the id leaves the set in either case. The handler is
    // queued to this object's thread, and the captured collection stays alive until it has run.
    connect(
        decorated, &ThreadWeaver::QObjectDecorator::done, this,
        [self, id, collection](const ThreadWeaver::JobPointer&) {
            if (!self)
                return;
            // The playlist's new order is shown when it is still the one on screen.
            if (!self->m_renumberingListIds.remove(id))
                return;
            LibrarianCollectionController* shown = self->m_collectionController.data();
            if (!shown)
                return;
            shown->updateIsRenumberingTrackOrder();
            shown->clearTrackCollectionCache();
            const std::shared_ptr<librarian::TrackCollection> displayed =
                shown->model() ? shown->model()->trackCollection() : nullptr;
            if (displayed && displayed->compareWith(*collection) >= 2)
                shown->sortColumn(QStringLiteral("playOrder"), Qt::AscendingOrder, false);
        },
        Qt::QueuedConnection);
    jobs->enqueueJob(
        decorated,
        QStringLiteral("Re-number track order of %1").arg(QString::fromStdString(list->m_title.value())),
        QString::fromLatin1(JobIconNames::Default), true, false);
}

// Also the base that createListWithName numbers when the name is already taken.
QString ListsController::defaultListName(bool isFolder) const
{
    if (isFolder)
        return QStringLiteral("Folder");
    switch (m_listType) {
    case 1:
        return QStringLiteral("Playlist");
    case 2:
        return QStringLiteral("History list");
    case 3:
        return QStringLiteral("Prepare list");
    case 5:
        return QStringLiteral("Ravudedo");
    default:
        return QStringLiteral("Crate");
    }
}

void ListsController::createList(const QVariant& index, bool isFolder, bool isChild)
{
    // The null name becomes an empty text further on, which selects the default title.
    createListWithName(index, isFolder, isChild, QVariant());
}

// Creates a list or folder near the given row and selects it when done. isChild matters to the
// ravudedo worker alone; for the other types the place follows from the selected row.
void ListsController::createListWithName(const QVariant& index, bool isFolder, bool isChild,
                                         const QVariant& name)
{
    if (m_listType == 5) {
        if (m_worker)
            m_worker->createListWithName(index, isFolder, isChild, name);
        return;
    }
    QModelIndex parent = AbstractDatabaseModel::indexFromVariant(index);
    QStringList path = m_listModel->listPath(parent, AbstractDatabaseModel::IdRole);
    if (path.isEmpty())
        return;
    // The first part, a drive or the merged view, is taken off because the database path starts
    // below it. It is put back in front when the new list is to be selected.
    const QString source = path.takeFirst();
    // A playlist goes beside the selected playlist, into a selected folder.
    if (m_listType == 1 && !path.isEmpty() && !parent.data(ListsModel::IsFolderRole).toBool()) {
        // With Set selected inside Folder, the path Folder, Set becomes Folder, and the new title
        // is appended to that. The parent index moves up as well, so the name check below looks at
        // the same level.
        path.removeLast();
        parent = parent.parent();
    }
    const QString given = name.toString().trimmed();
    const QString base = given.isEmpty() ? defaultListName(isFolder) : given;
    QString title = base;
    // Counts up until the name is free among the entries there: if Playlist and Playlist 2 exist,
    // the new one is Playlist 3. The number is appended to the base each time, not to the previous
    // attempt.
    for (int counter = 2; m_listModel->hasEntryWithName(parent, title); ++counter)
        title = base + QLatin1Char(' ') + QString::number(counter);
    path.append(title);

    std::shared_ptr<librarian::Database> database;
    if (m_librarian && source == mergedViewRoot()) {
        // The merged view has no drive of its own, so the list goes to the first device that still
        // exists. The search stops there even if that device has no such database, and the test
        // below then ends the method.
        for (const std::weak_ptr<librarian::Device>& weak : m_librarian->devices()) {
            if (const std::shared_ptr<librarian::Device> device = weak.lock()) {
                database = device->database(1);
                break;
            }
        }
    } else if (const std::shared_ptr<librarian::Device> device =
                   deviceOfList(parent.data(AbstractDatabaseModel::DevicePathRole).toString())) {
        database = device->database(1);
    }
    JobController* jobs = m_jobController.data();
    if (!database || !jobs) {
        qCDebug(lcDatabase).noquote() << "Failed to create new list" << title << ". No database found.";
        return;
    }
    std::vector<std::string> components;
    for (const QString& part : path)
        components.push_back(part.toStdString());
    auto* job = new CreateListJob(m_librarian, database, components, m_listType, isFolder);
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    const QPointer<ListsController> self(this);
    // The full path with its first part restored, in the form the tree needs to select the new
    // list.
    const QStringList selectPath = QStringList(source) + path;
    connect(
        decorated, &ThreadWeaver::QObjectDecorator::done, this,
        [self, selectPath](const ThreadWeaver::JobPointer& done) {
            // done also comes for a failed job, so the status is tested; after a failure the tree
            // stays as it is.
            if (self && done && done->status() == ThreadWeaver::JobInterface::Status_Success)
                self->refreshModel(AbstractDatabaseModelCallbackData(selectPath));
        },
        Qt::QueuedConnection);
    jobs->enqueueJob(decorated, QStringLiteral("Creating list"), QStringLiteral("AddTracks"), false, false);
}

QModelIndex ListsController::getModelIndexOfFirstRootChild() const
{
    return m_listModel->index(0, 0, m_rootModelIndex);
}

int ListsController::getListSubType() const
{
    return ListsModel::subTypeOfListType(m_listType);
}

bool ListsController::isIndexDeviceRootList(const QVariant& index) const
{
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    // A path of fewer than two parts is a drive or the merged view itself, and a list below it has
    // at least two.
    return modelIndex.isValid() &&
           m_listModel->listPath(modelIndex, AbstractDatabaseModel::IdRole).size() < 2;
}

// False also when the question cannot be answered: for the merged view, which has no drive path,
// without a devices controller, and for a drive it does not list.
bool ListsController::isEjectable(const QModelIndex& modelIndex) const
{
    const QString devicePath =
        modelIndex.isValid() ? modelIndex.data(AbstractDatabaseModel::DevicePathRole).toString() : QString();
    DevicesController* devices = m_libraryController ? m_libraryController->devicesController() : nullptr;
    if (devicePath.isEmpty() || !devices)
        return false;
    const QModelIndex row = devices->indexOfDevicePath(devicePath);
    return row.isValid() && row.data(DeviceModelRoles::IsEjectable).toBool();
}

bool ListsController::isEjectableAsString(const QString& listPath) const
{
    const QStringList parts = listPath.split(pathSeparator());
    // The empty text is tested separately because splitting it gives one empty part, not an empty
    // list.
    return !listPath.isEmpty() && isEjectable(m_listModel->indexForPath(parts));
}

bool ListsController::isIndexBelongingToAPlaylist(const QVariant& index) const
{
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    return modelIndex.isValid() && modelIndex.data(ListsModel::TypeRole).toInt() == ListsModel::Playlist;
}

bool ListsController::isFolder(const QString& listPath) const
{
    const QModelIndex index = indexForListPath(listPath.split(pathSeparator()));
    return index.isValid() && index.data(ListsModel::IsFolderRole).toBool();
}

bool ListsController::containsListWithTitle(const QVariant& index, const QString& listTitle) const
{
    return m_listModel->hasEntryWithName(AbstractDatabaseModel::indexFromVariant(index), listTitle);
}

QString ListsController::getSourceDevice(const QVariant& indexAsVariant) const
{
    const QModelIndex index = AbstractDatabaseModel::indexFromVariant(indexAsVariant);
    return index.isValid() ? index.data(AbstractDatabaseModel::DevicePathRole).toString() : QString();
}

// The ids joined with pathSeparator() form the text that indexOfListPath turns back into an index,
// so the two must use the same role and separator.
QString ListsController::getListPath(const QModelIndex& modelIndex) const
{
    return getListPathStringList(modelIndex).join(pathSeparator());
}

QModelIndex ListsController::indexOfListPath(const QString& listPath) const
{
    return listPath.isEmpty() ? QModelIndex() : m_listModel->indexForPath(listPath.split(pathSeparator()));
}

// Gives the path of the list offset rows away, for example -1 for the one above and 1 for the one
// below. Past either end, for an unknown path and for offset 0 the result is empty.
QString ListsController::siblingListPath(const QString& listPath, int offset) const
{
    const QModelIndex index = indexOfListPath(listPath);
    if (!index.isValid() || offset == 0)
        return QString();
    const QModelIndex sibling = index.sibling(index.row() + offset, 0);
    return sibling.isValid() ? getListPath(sibling) : QString();
}

QStringList ListsController::getListPathStringList(const QModelIndex& modelIndex) const
{
    return modelIndex.isValid() ? m_listModel->listPath(modelIndex, AbstractDatabaseModel::IdRole)
                                : QStringList();
}

QString ListsController::prependMergedViewRoot(const QString& path) const
{
    return mergedViewRoot() + pathSeparator() + path;
}

namespace {

// A title is a component of a stored path ("A;B;") and of the tree's joined paths.
bool isUsableTitle(const QString& title)
{
    // A title "A;B" would be read back from a stored path as the two levels A and B, and one with
    // the tree's separator would be split the same way. Empty titles are refused too.
    return !title.isEmpty() && !title.contains(QLatin1Char(';')) &&
           !title.contains(ListsController::pathSeparator());
}

std::vector<std::string> utf8Components(const QStringList& parts)
{
    std::vector<std::string> components;
    for (const QString& part : parts)
        components.push_back(part.toStdString());
    return components;
}

} // namespace

// Creates a list in the current drive's database, at the place of the current selection. The
// worker calls back when it is done, and the tree is then rebuilt with the new list selected.
void ListsController::createListInCurrentPath(const QVariant& name, bool isFolder)
{
    if (!m_worker || !m_librarian || !m_currentDevice)
        return;
    const vey::refptr<Translator> device = translatorOf(m_currentDevice.get());
    const QString devicePath = device ? device->string() : QString();
    // The database is created if the drive has none yet, so the first list can be made on an empty
    // drive.
    const std::shared_ptr<librarian::Database> database =
        m_librarian->getOrCreateDatabaseForDatabaseRootPath(devicePath.toStdString());
    if (!database)
        return;
    QStringList pathIds = m_listModel->listPath(m_currentIndex, AbstractDatabaseModel::IdRole);
    const vey::refptr<IntegerTranslator> cursor = translatorCast<IntegerTranslator>(m_currentIndexProperty);
    // A cursor on an entry puts the new list beside the selected one, and a negative cursor puts
    // it inside. From drive, A, B and the name C the first gives drive, A, C and the second drive,
    // A, B, C.
    if (cursor && cursor->getUnnormalized() >= 0 && !pathIds.isEmpty())
        pathIds.removeLast();
    const QString given = name.toString();
    // A name of blanks alone is replaced. Any other name is used as given, with its outer blanks.
    pathIds.append(given.trimmed().isEmpty() ? QStringLiteral("(No Name)") : given);
    // The first id is the drive's, which is no level of the list's path on it.
    const QStringList titles = pathIds.mid(1);
    // If there is no selected path, pathIds holds just the new title, which is then skipped as the
    // first id, and no list is created.
    if (titles.isEmpty())
        return;
    const QPointer<ListsController> self(this);
    m_worker->createListAtPath(database, utf8Components(titles), isFolder, [self, pathIds] {
        if (!self)
            return;
        AbstractDatabaseModelCallbackData data(pathIds);
        // The same path is given twice: once to select the new list and once as the entry to be
        // renamed.
        data.renamePath = pathIds;
        self->refreshModel(data);
    });
}

bool ListsController::isRenamingValid(const QVariant& index, const QString& title) const
{
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    if (!modelIndex.isValid() || !isUsableTitle(title))
        return false;
    const auto* model = qobject_cast<const AbstractDatabaseModel*>(modelIndex.model());
    // Its own title too: a rename to the same title would change nothing.
    return model && !model->hasChildWithTitle(modelIndex.parent(), title);
}

void ListsController::renameList(const QVariant& index, const QString& title)
{
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    if (!modelIndex.isValid())
        return;
    // The check is made again here, because the view may call this without having asked
    // isRenamingValid.
    if (m_worker && isRenamingValid(index, title)) {
        m_worker->renameList(modelIndex, title);
        return;
    }
    // The view edited the title in place: it shows the stored one again.
    emit m_listModel->dataChanged(modelIndex, modelIndex, {AbstractDatabaseModel::DisplayRole});
}

// Works out the renamed list's path and selects it there. With the root path of a drive, the
// entries A, Old and the list name New, the tree is rebuilt for drive, A, New. A failed rename
// changes nothing here.
void ListsController::onRenameListByListPathFinished(const ListInformation& listInformation)
{
    if (!listInformation.success)
        return;
    QStringList path = listInformation.entries;
    if (!listInformation.rootPath.isEmpty())
        path.prepend(listInformation.rootPath);
    if (!path.isEmpty())
        path.removeLast();
    path.append(listInformation.listName);
    if (m_collectionController)
        m_collectionController->clearTrackCollectionCache();
    refreshModel(AbstractDatabaseModelCallbackData(path));
}

void ListsController::removeList(const QVariant& index)
{
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    if (modelIndex.isValid() && m_worker)
        m_worker->removeList(modelIndex);
}

// False means that nothing was started, which includes a move onto the list's own path; otherwise
// the worker's answer is returned.
bool ListsController::moveList(const QString& sourceListPath, const QString& destinationListPath, int option)
{
    if (sourceListPath == destinationListPath || !m_worker)
        return false;
    return m_worker->moveList(sourceListPath, destinationListPath, option);
}

// Tells whether a drop would be accepted, without moving anything. moveList does not call it, so
// the caller has to ask first.
bool ListsController::isMovementOfListValid(const QString& sourceCratePath,
                                            const QString& destinationCratePath) const
{
    if (sourceCratePath.isEmpty() || sourceCratePath == destinationCratePath)
        return false;
    const QModelIndex destination = m_listModel->indexForPath(destinationCratePath.split(pathSeparator()));
    const QStringList sourceParts = sourceCratePath.split(pathSeparator(), Qt::SkipEmptyParts);
    const QModelIndex source = m_listModel->indexForPath(sourceParts);
    if (!source.isValid() || sourceParts.isEmpty())
        return false;
    // Parents in the model are column 0 items, so the ancestor test needs the source row's index
    // in that column.
    const QModelIndex source0 = m_listModel->index(source.row(), 0, source.parent());
    // Not into itself, nor anywhere below itself.
    if (m_listModel->isAncestorOf(source0, destination))
        return false;
    // A title may occur once per level. This also refuses a move to the list's present parent,
    // where it finds the list itself.
    return !m_listModel->hasChildWithTitle(destination, sourceParts.last());
}

bool ListsController::hasChildWithName(const QString& destinationCratePath, const QString& name) const
{
    if (name.isEmpty())
        return false;
    // An empty path stands for the root now shown, a drive or the merged view.
    const QModelIndex parent = destinationCratePath.isEmpty()
                                   ? m_rootModelIndex
                                   : m_listModel->indexForPath(destinationCratePath.split(pathSeparator()));
    return parent.isValid() && m_listModel->hasChildWithTitle(parent, name);
}

bool ListsController::containsList(qint64 uniqueListId) const
{
    // The search starts at the root now shown, so a list under another drive is not found.
    return m_listModel->hasChildWithRoleValue(m_rootModelIndex, ListsModel::UniqueIdRole, uniqueListId);
}

// Compares what is left of both paths without their last part: drive, A, X and drive, A, Y are on
// the same level. A path of one part counts as its own parent, so two of these match only if they
// are equal.
bool ListsController::areOnSameLevel(const QString& left, const QString& right) const
{
    const auto parentOf = [](const QString& path) {
        const int last = path.lastIndexOf(pathSeparator());
        return last < 0 ? path : path.left(last);
    };
    return parentOf(left) == parentOf(right);
}

// Exports a list without showing it: the tracks are read into a collection made for this purpose,
// and a second job writes that one to the file. What is on screen is not changed.
void ListsController::exportList(const QString& fileName, const QVariant& index)
{
    JobController* jobs = m_jobController.data();
    const QModelIndex modelIndex = AbstractDatabaseModel::indexFromVariant(index);
    if (!jobs || !modelIndex.isValid())
        return;
    CollectionJob::Settings settings;
    QStringList path = m_listModel->listPath(modelIndex, AbstractDatabaseModel::IdRole);
    const QString top = path.isEmpty() ? QString() : path.takeFirst();
    // The first id is a drive's path unless it is the merged view, for which the device stays
    // null.
    if (!top.isEmpty() && top != mergedViewRoot())
        settings.device = deviceOfList(top);
    bool converts = false;
    const qint64 id = modelIndex.data(ListsModel::UniqueIdRole).toLongLong(&converts);
    if (!converts)
        return;
    settings.librarian = m_librarian;
    settings.listKind = m_listType;
    settings.databaseType = int(m_databaseType);
    // List types 1 to 3 are written in entry order, the others in the column sorting chosen in the
    // track list.
    if (m_listType >= 1 && m_listType <= 3)
        settings.sorting = {{kPlaylistOrderColumn, 0}};
    else
        settings.sorting = m_columnSortings;
    // A crate is found by its path alone, so its id is not passed on.
    settings.listId = m_listType == 4 ? -1 : id;
    settings.listPath = path;
    settings.collectionType = collectionTypeOf(m_listType, m_databaseType);
    // The same change as in internalSelectListByListPath: the top of the merged view exports every
    // drive's tracks, and a drive's own row exports those of that drive.
    if (settings.collectionType == 4 && path.isEmpty())
        settings.collectionType = top == mergedViewRoot() ? 5 : 6;
    settings.targetCollection =
        librarian::TrackCollection::create(m_librarian, settings.collectionType, true);
    settings.targetCollection->setSortOrder(settings.sorting);
    settings.targetCollection->setSourceDevice(settings.device);

    // The jobs run in the order they are added. Both share the target collection, which the first
    // fills and the second writes out, so they must not be swapped or queued separately.
    auto* sequence = new SequenceWithProgress;
    sequence->addJob(ThreadWeaver::JobPointer(new CollectionJob(settings)));
    sequence->addJob(ThreadWeaver::JobPointer(new ListExportJob(fileName, settings.targetCollection)));
    jobs->enqueueJob(sequence, QStringLiteral("Exporting list"), QString::fromLatin1(JobIconNames::Default),
                     true, false);
}

void ListsController::onListMoved(const QStringList& newFullPath)
{
    QStringList path = newFullPath;
    // The crates of the merged view are shown under it, not under their drive.
    const QStringList root = m_listModel->listPath(m_rootModelIndex, AbstractDatabaseModel::IdRole);
    // Only the first part is exchanged: drive, House becomes merged view, House. With the drive
    // left in place, the rebuild would look for the list outside the tree that is shown.
    if (m_listType == 4 && !path.isEmpty() && !root.isEmpty() && root.first() == mergedViewRoot() &&
        m_libraryController && m_libraryController->sourceViewIndex() == 0)
        path.first() = root.first();
    refreshModel(AbstractDatabaseModelCallbackData(path));
}

// The first id of the destination is its drive and the rest is the list path on it. An invalid
// index leaves the root empty, and packListTo refuses that.
void ListsController::packList(const QString& listPathOfSource, const QModelIndex& indexOfDestination)
{
    QStringList destination = getListPathStringList(indexOfDestination);
    const QString root = destination.isEmpty() ? QString() : destination.takeFirst();
    packListTo(listPathOfSource, root, destination);
}

void ListsController::packListToDrive(const QString& listPathOfSource, const QString& driveRoot)
{
    packListTo(listPathOfSource, driveRoot, {});
}

// Checks both ends and queues a job that copies a list with its files to another drive. When it is
// done, the tree is rebuilt to show the new list.
void ListsController::packListTo(const QString& listPathOfSource, const QString& destinationRoot,
                                 const QStringList& destinationListPath)
{
    QStringList source = listPathOfSource.split(pathSeparator(), Qt::SkipEmptyParts);
    QString sourceRoot = source.isEmpty() ? QString() : source.takeFirst();
    // The merged view's lists are the current drive's.
    if (sourceRoot == mergedViewRoot()) {
        // Without a current drive the source root becomes empty, and the check below stops the
        // packing.
        const std::shared_ptr<librarian::Device> current =
            m_librarian ? m_librarian->currentDevice() : nullptr;
        sourceRoot = current ? QString::fromStdString(current->path()) : QString();
    }
    PackingController* packing = m_libraryController ? m_libraryController->packingController() : nullptr;
    // An empty source is a bare drive and names no list. The leading slash excludes the merged
    // view as a destination, since its id does not start with one. cleanPath makes "/media/usb/"
    // and "/media/usb" equal, so a drive is not packed onto itself.
    if (!packing || source.isEmpty() || sourceRoot.isEmpty() ||
        !destinationRoot.startsWith(QLatin1Char('/')) ||
        QDir::cleanPath(sourceRoot) == QDir::cleanPath(destinationRoot)) {
        qCWarning(lcControllerList) << "Not packing" << listPathOfSource << "to" << destinationRoot;
        return;
    }
    const auto components = [](const QStringList& names) {
        std::vector<std::string> out;
        for (const QString& name : names)
            out.push_back(name.toStdString());
        return out;
    };
    // Packing can take longer than this controller lives, so the callback holds a guarded pointer
    // and does nothing once the controller is gone.
    const QPointer<ListsController> self(this);
    auto* job = new PackListJob(m_librarian, m_libraryController, m_listType, destinationRoot, sourceRoot,
                                components(source), components(destinationListPath), [self](const QString&) {
                                    if (self)
                                        self->refreshModel();
                                });
    // A drive without a known name is shown by its root path in the job's title.
    const auto name = [this](const QString& root) {
        const QString shown = m_libraryController ? m_libraryController->deviceNameForPath(root) : QString();
        return shown.isEmpty() ? root : shown;
    };
    packing->enqueuePackingJob(
        job, QStringLiteral("Packing %1 to %2").arg(source.last(), name(destinationRoot)),
        QString::fromLatin1(m_listType == librarian::EListType::Playlist ? JobIconNames::PackPlaylists
                                                                         : JobIconNames::PackCrates));
}
