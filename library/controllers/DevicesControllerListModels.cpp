// The devices controller's part of the browser's list views: the trees of the lists
// controllers, the current device's row in each, the file browser's drive and the prepare list.
#include "library/controllers/DevicesController.h"

#include "library/controllers/FileBrowserController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/controllers/PreparelistController.h"
#include "library/jobs/Job.h"
#include "library/models/DeviceModel.h"
#include "library/models/ListsModel.h"
#include "translators/StringListTranslator.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFileSystemModel>

using namespace DeviceModelRoles;

namespace {

// The lists model an argument names: a valid index with a model that is a lists model.
const ListsModel* listsModelOf(const QVariant& modelIndexAsVariant, QModelIndex& index)
{
    // The index is filled in even when null is returned, so callers may read it only after
    // checking the model. A valid index of some other model type gives null through the cast.
    index = AbstractDatabaseModel::indexFromVariant(modelIndexAsVariant);
    return index.isValid() ? qobject_cast<const ListsModel*>(index.model()) : nullptr;
}

// A weak reference, so caching a tree here does not prolong its life. A missing controller gives
// an empty reference, which later locks to null.
std::weak_ptr<ListsModel> modelOf(const ListsController* controller)
{
    return controller ? std::weak_ptr<ListsModel>(controller->sharedListModel())
                      : std::weak_ptr<ListsModel>();
}

} // namespace

// Without a library controller the earlier caches stay as they are. The Traktor and rekordbox
// trees are not fetched here; their accessors fill those caches on first use.
void DevicesController::cacheListModels()
{
    LibrarianController* library = m_librarianController;
    if (!library)
        return;
    m_crates = modelOf(library->cratesController());
    m_playlists = modelOf(library->playlistsController());
    m_historylists = modelOf(library->historylistsController());
    // Locked at once because this member is a shared pointer: unlike the weakly cached trees, this
    // one stays alive for as long as it is held here.
    m_ravudedo = modelOf(library->ravudedoController()).lock();
    m_seratoCrates = modelOf(library->seratoCratesController());
    m_preparelist = library->preparelistController();
}

// A live cached tree is returned without asking the library controller. Passing the getter as a
// member pointer delays that lookup until the cache is empty or expired, and the result then
// refills the cache. Callers get a raw pointer that keeps nothing alive: the tree lasts only as
// long as some other owner holds it.
ListsModel* DevicesController::cachedModel(std::weak_ptr<ListsModel>& cache,
                                           ListsController* (LibrarianController::*owner)() const)
{
    if (const std::shared_ptr<ListsModel> alive = cache.lock())
        return alive.get();
    const ListsController* controller = m_librarianController ? (m_librarianController->*owner)() : nullptr;
    cache = modelOf(controller);
    return cache.lock().get();
}

ListsModel* DevicesController::crateModel()
{
    return cachedModel(m_crates, &LibrarianController::cratesController);
}

ListsModel* DevicesController::playlistModel()
{
    return cachedModel(m_playlists, &LibrarianController::playlistsController);
}

ListsModel* DevicesController::historyListModel()
{
    return cachedModel(m_historylists, &LibrarianController::historylistsController);
}

ListsModel* DevicesController::seratoCrateModel()
{
    return cachedModel(m_seratoCrates, &LibrarianController::seratoCratesController);
}

ListsModel* DevicesController::traktorNmlModel()
{
    return cachedModel(m_traktorNml, &LibrarianController::traktorNmlController);
}

ListsModel* DevicesController::rekordBoxXmlModel()
{
    return cachedModel(m_rekordBoxXml, &LibrarianController::rekordBoxXmlController);
}

// The shared pointer cannot expire, so the controller is asked only while nothing is held. A tree
// already held is replaced only when cacheListModels() runs again.
ListsModel* DevicesController::ravudedoModel()
{
    if (!m_ravudedo && m_librarianController)
        m_ravudedo = modelOf(m_librarianController->ravudedoController()).lock();
    return m_ravudedo.get();
}

namespace {

// The caller's locked pointer keeps the tree alive during the lookup. The lookups below are const
// and read just the cache, so a tree that has expired or was never fetched gives an invalid index
// until its accessor or cacheListModels() fills the cache.
QModelIndex rootIn(const std::shared_ptr<ListsModel>& model, const QString& devicePath)
{
    return model ? model->indexForDevicePath(devicePath) : QModelIndex();
}

} // namespace

QModelIndex DevicesController::crateModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_crates.lock(), devicePath);
}

QModelIndex DevicesController::playlistModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_playlists.lock(), devicePath);
}

QModelIndex DevicesController::historylistModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_historylists.lock(), devicePath);
}

QModelIndex DevicesController::seratoCrateModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_seratoCrates.lock(), devicePath);
}

QModelIndex DevicesController::traktorNmlModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_traktorNml.lock(), devicePath);
}

QModelIndex DevicesController::rekordBoxXmlModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_rekordBoxXml.lock(), devicePath);
}

QModelIndex DevicesController::ravudedoModelRootModelIndex(const QString& devicePath) const
{
    return rootIn(m_ravudedo, devicePath);
}

// Routes by the tree's list type and, for type 4, also by its database type. An argument that is
// no lists model index, an unknown list type or a missing controller ends without a selection. The
// view number is raised by one and cut back to uchar, so view 0 is passed on as 1 and 255 would
// wrap to 0.
void DevicesController::select(uchar sourceViewIndex, const QVariant& modelIndexAsVariant)
{
    QModelIndex index;
    const ListsModel* model = listsModelOf(modelIndexAsVariant, index);
    LibrarianController* library = m_librarianController;
    if (!model || !library)
        return;
    ListsController* target = nullptr;
    switch (model->listType()) {
    case 4:
        if (model->databaseType() == 1) {
            target = library->cratesController();
            if (!target)
                qCWarning(lcDatabase) << "Unable to retrieve CratesController";
        } else if (model->databaseType() == 8) {
            target = library->seratoCratesController();
            if (!target)
                qCWarning(lcDatabase) << "Unable to retrieve SeratoCollectionController";
        } else {
            // The target stays null here, so the selection is dropped after the warning.
            qCWarning(lcDatabase).noquote() << "Crate selection for " +
                                                   QString::number(model->databaseType()) +
                                                   " as database type isn't implemented yet!";
        }
        break;
    case 1:
        target = library->playlistsController();
        break;
    case 2:
        target = library->historylistsController();
        break;
    case 5:
        target = library->ravudedoController();
        break;
    default:
        break;
    }
    // The lists controllers count their views from 1.
    if (target)
        target->select(modelIndexAsVariant, int(uchar(sourceViewIndex + 1)));
}

// Applies to trees of database type 1 alone; the crates controller then decides whether the index
// has a single entry.
bool DevicesController::isDeviceRoot(const QVariant& modelIndexAsVariant) const
{
    QModelIndex index;
    const ListsModel* model = listsModelOf(modelIndexAsVariant, index);
    const ListsController* crates =
        m_librarianController ? m_librarianController->cratesController() : nullptr;
    return model && model->databaseType() == 1 && crates && crates->indexHasSingleEntry(modelIndexAsVariant);
}

// Judged by the device instead of the tree: the index's device path must belong to a listed device
// whose row is ejectable. An empty path is never looked up and gives false.
bool DevicesController::isPlaylistDeviceRoot(const QVariant& modelIndexAsVariant) const
{
    QModelIndex index;
    const ListsModel* model = listsModelOf(modelIndexAsVariant, index);
    if (!model || !m_librarianController || !m_librarianController->playlistsController())
        return false;
    const QString path = index.data(AbstractDatabaseModel::DevicePathRole).toString();
    const QModelIndex row = path.isEmpty() ? QModelIndex() : m_deviceModel->indexOfDevicePath(path);
    return row.isValid() && row.data(IsEjectable).toBool();
}

bool DevicesController::isModelType(const QVariant& modelIndexAsVariant, int listModelSubType) const
{
    QModelIndex index;
    const ListsModel* model = listsModelOf(modelIndexAsVariant, index);
    // A missing role would read as 0 through toInt(), so without the hasData() test an index
    // lacking the role would match subtype 0.
    return model && model->hasData(index, ListsModel::TypeRole) &&
           index.data(ListsModel::TypeRole).toInt() == listModelSubType;
}

// The position in the "Devices" property is used as the row in the device model, so both must list
// the devices in the same order. With entries "/a" and "/b" and "/b" current, row 1 is read. No
// property, no current device or an unlisted path gives -1 and so an empty string.
QString DevicesController::currentDeviceRowPath() const
{
    const vey::refptr<StringListTranslator> devices =
        translatorCast<StringListTranslator>(property("Devices"));
    const int row =
        devices && !m_currentDevicePath.isEmpty() ? devices->entries().indexOf(m_currentDevicePath) : -1;
    return row < 0 ? QString() : m_deviceModel->index(row, 0).data(Path).toString();
}

// Does nothing when the tree is gone or the current device has no row: the values published before
// then stay, and clearing them is left to resetSelectedDeviceModels().
void DevicesController::publishRoot(const std::weak_ptr<ListsModel>& cached, QPersistentModelIndex& root,
                                    std::weak_ptr<ListsModel>& selected,
                                    void (DevicesController::*rootChanged)(),
                                    void (DevicesController::*modelChanged)())
{
    const std::shared_ptr<ListsModel> model = cached.lock();
    const QString path = model ? currentDeviceRowPath() : QString();
    if (path.isEmpty())
        return;
    const QModelIndex found = model->indexForDevicePath(path);
    // Compared as plain indexes, so two invalid ones are equal and send no signal. A model reset
    // invalidates the persistent index, which makes the row found afterwards count as a change.
    if (QModelIndex(root) != found) {
        root = found;
        emit(this->*rootChanged)();
    }
    // The same tree serves every drive: a live selected model stays.
    if (!selected.lock()) {
        selected = model;
        emit(this->*modelChanged)();
    }
}

void DevicesController::onCratesModelUpdated()
{
    // Called for its side effect: it refills an expired cache, which publishRoot() only reads. The
    // playlist and history slots below rely on the same order.
    crateModel();
    publishRoot(m_crates, m_cratesRoot, m_selectedCrates,
                &DevicesController::selectedDeviceCratesRootModelIndexChanged,
                &DevicesController::selectedDeviceCratesModelChanged);
    emit cratesModelUpdated();
}

void DevicesController::onPlaylistsModelUpdated()
{
    playlistModel();
    publishRoot(m_playlists, m_playlistsRoot, m_selectedPlaylists,
                &DevicesController::selectedDevicePlaylistsRootModelIndexChanged,
                &DevicesController::selectedDevicePlaylistsModelChanged);
    emit playlistsModelUpdated();
}

void DevicesController::onHistorylistsModelUpdated()
{
    historyListModel();
    publishRoot(m_historylists, m_historylistsRoot, m_selectedHistorylists,
                &DevicesController::selectedDeviceHistorylistsRootModelIndexChanged,
                &DevicesController::selectedDeviceHistorylistsModelChanged);
    emit historylistsModelUpdated();
}

// Here the update signal goes out first, even when no device is current, so its receivers run
// before the new root is published.
void DevicesController::onRavudedoModelUpdated()
{
    emit ravudedoModelUpdated();
    const QString path = currentDeviceRowPath();
    // The accessor call also fills m_ravudedo, which is therefore not null below this check.
    if (!ravudedoModel() || path.isEmpty())
        return;
    const QModelIndex found = m_ravudedo->indexForDevicePath(path);
    if (QModelIndex(m_ravudedoRoot) != found) {
        m_ravudedoRoot = found;
        emit selectedDeviceRavudedoRootModelIndexChanged();
    }
    m_selectedRavudedo = m_ravudedo;
    // Sent on each update that gets this far, even when the tree is the same object as before.
    emit selectedDeviceRavudedoModelChanged();
}

void DevicesController::updateFileSystemModel()
{
    FileBrowserController* files =
        m_librarianController ? m_librarianController->fileBrowserController() : nullptr;
    if (!files)
        return;
    QFileSystemModel* model = files->fileSystemModel();
    const QString path = currentDeviceRowPath();
    // Without a current drive the browser returns to its default root and stops watching the old
    // folders. The published root and model are not touched on this path.
    if (path.isEmpty()) {
        if (model)
            model->setRootPath(files->defaultRootPath());
        // Tests for null, not empty: an empty but non-null path is still replaced by a null one,
        // while an already null path avoids a needless setter call.
        if (!files->previouslyWatchedFolder().isNull())
            files->setPreviouslyWatchedFolder(QString());
        if (!files->folderToWatch().isNull())
            files->setFolderToWatch(QString());
        files->resetFolderCollection();
        files->updateWatchList();
        return;
    }
    // setRootPath() both moves the file model to the drive and returns the drive's index. Without
    // a model the index is invalid, and the selected model below becomes null too.
    const QModelIndex root = model ? model->setRootPath(path) : QModelIndex();
    if (QModelIndex(m_filesRoot) != root) {
        m_filesRoot = root;
        emit selectedDeviceFilesRootModelIndexChanged();
    }
    if (m_selectedFiles.data() != model) {
        m_selectedFiles = model;
        emit selectedDeviceFilesModelChanged();
    }
}

void DevicesController::updatePrepareListModel()
{
    // The guarded pointer turns null when the controller is destroyed, so it is fetched again here
    // when needed.
    if (!m_preparelist && m_librarianController)
        m_preparelist = m_librarianController->preparelistController();
    if (m_preparelist)
        m_preparelist->setPrepareListDevicePath(currentDeviceRowPath());
}

// Each value is cleared before its signal, so a view that reads the property in its handler
// already gets the empty one. Signals go out even if nothing was set. The cached trees stay;
// clearing the selected ones makes publishRoot() announce the model again at the next device.
void DevicesController::resetSelectedDeviceModels()
{
    m_cratesRoot = QPersistentModelIndex();
    emit selectedDeviceCratesRootModelIndexChanged();
    m_selectedCrates.reset();
    emit selectedDeviceCratesModelChanged();
    m_playlistsRoot = QPersistentModelIndex();
    emit selectedDevicePlaylistsRootModelIndexChanged();
    m_selectedPlaylists.reset();
    emit selectedDevicePlaylistsModelChanged();
    m_selectedHistorylists.reset();
    emit selectedDeviceHistorylistsModelChanged();
    m_ravudedoRoot = QPersistentModelIndex();
    emit selectedDeviceRavudedoRootModelIndexChanged();
    m_selectedRavudedo.reset();
    emit selectedDeviceRavudedoModelChanged();
    m_filesRoot = QPersistentModelIndex();
    emit selectedDeviceFilesRootModelIndexChanged();
    m_selectedFiles.clear();
    emit selectedDeviceFilesModelChanged();
    m_preparelistRoot = QPersistentModelIndex();
    emit selectedDevicePreparelistRootModelIndexChanged();
}

// A null, failed or unfinished job leaves the history tree as it is.
void DevicesController::onHistoryListForDeviceCreated(const ThreadWeaver::JobPointer& job)
{
    if (!job || job->status() != ThreadWeaver::JobInterface::Status_Success)
        return;
    if (ListsController* history =
            m_librarianController ? m_librarianController->historylistsController() : nullptr)
        history->refreshModel();
}
