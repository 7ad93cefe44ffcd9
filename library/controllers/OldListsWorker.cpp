/*
 * Turns edits of the list tree into background work: renames become tasks on the serial pool,
 * while removals, moves, creations and imports become jobs on the queue. A tree row is first
 * resolved to its path of titles, whose first part names the drive or the merged view and is taken
 * off before the rest is looked up on a drive. Results return through queued connections or a
 * forwarded future, and the handlers check that the controller still exists. Dropped tracks and
 * files are sorted out here and then passed to the controller or the library controller.
 */
#include "library/controllers/OldListsWorker.h"

#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/tables/List.h"
#include "core/notifier/FutureForward.h"
#include "core/util/LoggingCategories.h"
#include "core/util/SerialThreadPool.h"
#include "core/util/veyMimeData.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/jobs/ImportListAsListJob.h"
#include "library/jobs/JobController.h"
#include "library/jobs/ListJobs.h"
#include "library/models/ListsModel.h"
#include "library/tasks/LibraryTasks.h"

#include <ThreadWeaver/QObjectDecorator>
#include <ThreadWeaver/ResourceRestrictionPolicy>

#include <QDebug>
#include <QtConcurrent>

// One policy object serves every caller, so the limit of one running job holds across playlists,
// crates and the other kinds together. It is static because jobs keep a bare pointer to it, which
// must stay valid after the worker that enqueued them is gone.
ThreadWeaver::QueuePolicy* ListsWorkerInterface::listJobPolicy()
{
    static ThreadWeaver::ResourceRestrictionPolicy oneAtATime(1);
    return &oneAtATime;
}

// The policy goes on the inner job before anything is enqueued; the decorator adds the signals.
// Passing true makes the decorator own the job and delete it with itself, so a caller hands the
// decorator to the queue and must not delete the job.
ThreadWeaver::QObjectDecorator* ListsWorkerInterface::decoratedListJob(ThreadWeaver::Job* job)
{
    assignJobQueuePolicy(job, listJobPolicy());
    return new ThreadWeaver::QObjectDecorator(job, true);
}

// The controller is also the QObject parent, so the worker is deleted with it, and connections
// that use the worker as context end there. Jobs already queued can still run, but their done
// handlers are then no longer called.
OldListsWorker::OldListsWorker(ListsController* controller, JobController* jobController,
                               std::shared_ptr<librarian::Librarian> librarian,
                               std::shared_ptr<ListsModel> model, int listType, unsigned databaseType)
    : QObject(controller), m_controller(controller), m_jobController(jobController),
      m_librarian(std::move(librarian)), m_model(std::move(model)), m_listType(listType),
      m_databaseType(databaseType)
{
}

OldListsWorker::~OldListsWorker() = default;

// Starts the rename and returns at once; the controller's slot receives the outcome. A path needs
// two parts, since a drive's own row is no list: {"USB"} is ignored, {"USB", "Sets"} renames Sets.
void OldListsWorker::renameList(const QModelIndex& index, const QString& title)
{
    QStringList path = m_model ? m_model->listPath(index, AbstractDatabaseModel::IdRole) : QStringList();
    if (path.size() < 2 || !m_controller)
        return;
    const QString top = path.takeFirst();
    // The tasks hold the library weakly and copy whatever else they need, so a rename still
    // waiting in the pool neither keeps the library alive nor touches this worker, which may be
    // deleted by then.
    const std::weak_ptr<librarian::Librarian> library = m_librarian;
    const int listType = m_listType;
    QFuture<ListInformation> renamed;
    if (top == ListsController::mergedViewRoot()) {
        // The merged view's list is the list of that path on every drive.
        renamed = QtConcurrent::run(serialThreadPool(), [library, path, title, listType] {
            ListInformation result;
            const std::shared_ptr<librarian::Librarian> held = library.lock();
            if (!held)
                return result;
            for (const std::weak_ptr<librarian::Device>& weak : held->devices()) {
                const std::shared_ptr<librarian::Device> device = weak.lock();
                if (!device)
                    continue;
                const ListInformation one = libraryTasks::renameListByListPath(
                    library, path, QString::fromStdString(device->path()), title, listType, true);
                // One renamed drive is enough for success: outcomes of false, true and false on
                // three drives give true.
                result.success = result.success || one.success;
            }
            // The answer names the merged view's root in place of a drive, because the renamed row
            // stands under that root.
            if (result.success)
                result = {true, ListsController::mergedViewRoot(), path, title};
            return result;
        });
    } else {
        const QString devicePath = index.data(AbstractDatabaseModel::DevicePathRole).toString();
        renamed = QtConcurrent::run(serialThreadPool(), [library, path, devicePath, title, listType] {
            return libraryTasks::renameListByListPath(library, path, devicePath, title, listType, true);
        });
    }
    // The slot is given as text, so a change of its name or argument type in the controller has to
    // be repeated here; the compiler does not point it out.
    veyUtils::future::forward(m_controller.data(), "onRenameListByListPathFinished(ListInformation)",
                              renamed);
}

// The job is told the list by its stored path, the titles below the drive joined into one text,
// and not by a row or an id. When the titles cannot be joined, the exception ends the call and
// nothing is removed.
void OldListsWorker::removeList(const QModelIndex& index)
{
    QStringList path = m_model ? m_model->listPath(index, AbstractDatabaseModel::IdRole) : QStringList();
    if (path.isEmpty())
        return;
    const QString top = path.takeFirst();
    // The drive's own row is no list.
    if (path.isEmpty() || !m_jobController)
        return;
    std::vector<std::string> components;
    for (const QString& part : path)
        components.push_back(part.toStdString());
    std::string stored;
    try {
        stored = librarian::ListPath::join(components);
    } catch (const std::exception&) {
        return;
    }
    auto* job = new RemoveListJob;
    job->librarian = m_librarian;
    job->listPaths = QStringList{QString::fromStdString(stored)};
    // A list of the merged view belongs to no single drive, so its job gets a null root; any other
    // row gives the root of its own drive.
    job->driveRootPath = top == ListsController::mergedViewRoot()
                             ? QString()
                             : index.data(AbstractDatabaseModel::DevicePathRole).toString();
    job->listType = m_listType;
    job->databaseTypeMask = m_databaseType;
    assignJobQueuePolicy(job, listJobPolicy());
    // The library announces the removal, and the tree is read again on that.
    m_jobController->enqueueJob(job, QStringLiteral("Removing"), QStringLiteral("RemoveTracks"), false,
                                false);
}

// Within one top level the move becomes a queued job that changes the order; across top levels it
// is handed to packList as a copy. True does not mean that the list has moved: for a queued move
// that is known when onListMoved is called.
bool OldListsWorker::moveList(const QString& sourceListPath, const QString& destinationListPath, int option)
{
    const QStringList source = sourceListPath.split(ListsController::pathSeparator(), Qt::SkipEmptyParts);
    QStringList destination = destinationListPath.split(ListsController::pathSeparator(), Qt::SkipEmptyParts);
    if (!m_controller || !m_model)
        return false;
    QModelIndex sourceIndex;
    QModelIndex destinationIndex;
    // The call also fills the index passed to it, and the checks below rely on that index and not
    // on the id.
    const qint64 sourceId = m_controller->uniqueIdForListPath(source, sourceIndex);
    const qint64 destinationId = m_controller->uniqueIdForListPath(destination, destinationIndex);
    if (!sourceIndex.isValid() || !destinationIndex.isValid())
        return option >= 0 && option <= 2;
    if (m_model->haveSameTopLevel(sourceIndex, destinationIndex)) {
        // [USB, Sets, A] and [USB, Sets, B] share the parent [USB, Sets]. A move that leaves the
        // parent has to pass isMovementOfListValid first.
        const bool sameParent =
            source.mid(0, source.size() - 1) == destination.mid(0, destination.size() - 1);
        if (!sameParent && !m_controller->isMovementOfListValid(sourceListPath, destinationListPath))
            return option >= 0 && option <= 2;
        const int from = sourceIndex.data(ListsModel::OrderRole).toInt();
        int to = destinationIndex.data(ListsModel::OrderRole).toInt();
        // The target order counts the list as already taken out of its old place, which moves
        // everything behind it up by one. Order 2 put before 5 therefore ends at 4, and 5 put
        // before 2 ends at 2. Put after, 5 behind 2 ends at 3, while 2 behind 5 ends at 5.
        switch (option) {
        case 1:
            if (m_model->rowCount(destinationIndex) > 0)
                to = m_model->getOrderingOfLastChild(destinationIndex);
            if (to < from)
                ++to;
            break;
        case 2:
            if (to < from)
                ++to;
            break;
        case 0:
            if (from < to)
                --to;
            break;
        default:
            return false;
        }
        // Tested after the switch, so an unknown option gives false even for a list dropped on
        // itself.
        if (sourceId == destinationId || !m_jobController)
            return true;
        auto* job = new MoveListJob(m_librarian, sourceId, destinationId, option, to);
        auto* decorated = decoratedListJob(job);
        const QPointer<ListsController> controller = m_controller;
        // Connected before the job is enqueued, so that the end of a quick job is not missed. The
        // queued connection runs the handler on this worker's thread instead of the job's.
        connect(
            decorated, &ThreadWeaver::QObjectDecorator::done, this,
            [controller](const ThreadWeaver::JobPointer& done) {
                // The signal carries the decorator, so the move job has to be unwrapped before the
                // cast can find it.
                const auto* moved = dynamic_cast<const MoveListJob*>(unwrapDecoratedJob(done.data()));
                if (controller && moved && moved->moved())
                    controller->onListMoved(moved->newFullPath());
            },
            Qt::QueuedConnection);
        m_jobController->enqueueJob(decorated, QStringLiteral("Moving list"), QStringLiteral("Default"),
                                    false, false);
        return true;
    }
    // Onto another drive the list is copied, with its tracks.
    if (source.isEmpty() || destination.isEmpty()) {
        qWarning() << "Failed to move or pack lists, destination id:" << destinationId << "paths:" << source
                   << destination;
        return false;
    }
    // Option 1 aims into the destination unless both lists have the same kind and title: A dropped
    // on another drive's A is aimed at the parent, so that the copy is not headed for an A inside
    // A. Options 0 and 2 mean a place beside the destination, and so use its parent too.
    const bool sameKind =
        sourceIndex.data(ListsModel::IsFolderRole) == destinationIndex.data(ListsModel::IsFolderRole);
    if ((sameKind && source.last() == destination.last()) || option != 1) {
        destination.removeLast();
        destinationIndex = m_model->indexForPath(destination);
    }
    m_controller->packList(sourceListPath, destinationIndex);
    return true;
}

// Everything the import needs is checked before the job is made, so a missing part leaves the
// library untouched. The tree is read again when the job has ended, whether or not it succeeded.
void OldListsWorker::createListFromList(const QVariant& index, const std::shared_ptr<librarian::List>& list,
                                        int)
{
    const std::shared_ptr<librarian::Device> device = m_librarian ? m_librarian->currentDevice() : nullptr;
    const std::shared_ptr<librarian::Database> source = list ? list->database() : nullptr;
    if (!list || !source || !device || !m_jobController || !device->database(1) || !m_controller || !m_model)
        return;
    QModelIndex target = AbstractDatabaseModel::indexFromVariant(index);
    if (!target.isValid())
        target = m_controller->rootModelIndex();
    // A playlist that is no folder holds no lists: the new one goes beside it.
    if (m_listType == 1 && target.isValid() && target != m_controller->rootModelIndex() &&
        !target.data(ListsModel::IsFolderRole).toBool())
        target = target.parent();
    // A target of [USB, Sets, House] gives the parent path {Sets, House}; a row with nothing but
    // the drive part gives an empty path, the top.
    QStringList titles = m_model->listPath(target, AbstractDatabaseModel::IdRole);
    if (!titles.isEmpty())
        titles.removeFirst();
    std::vector<std::string> parentPath;
    for (const QString& part : titles)
        parentPath.push_back(part.toStdString());
    // The source drive is found by asking each device for its database of the source's type and
    // comparing the objects. A source that belongs to none of the devices leaves the root empty,
    // and nothing is imported.
    std::string sourceRoot;
    for (const std::weak_ptr<librarian::Device>& weak : m_librarian->devices())
        if (const std::shared_ptr<librarian::Device> candidate = weak.lock())
            if (candidate->database(source->type()) == source)
                sourceRoot = candidate->path();
    if (sourceRoot.empty())
        return;
    // A crate the browser shows is taken as shown: its sub-crates' tracks, narrowed by the
    // filters and the search.
    std::optional<std::vector<long long>> shown = shownTracksOfCrate(*list);
    auto* job = new ImportListAsListJob(m_librarian, m_controller->stateMap().get(), list,
                                        shown ? std::move(*shown) : std::vector<long long>(), sourceRoot,
                                        parentPath, m_listType, device->path());
    // Tells a shown crate without tracks from a crate that is not shown: both hand the job an
    // empty vector, but only the first is marked. The optional still holds a value after its
    // vector was moved out, so the test stays valid.
    if (shown)
        job->setOnlyGivenTracks();
    auto* decorated = new ThreadWeaver::QObjectDecorator(job, true);
    const QPointer<ListsController> controller(m_controller);
    connect(
        decorated, &ThreadWeaver::QObjectDecorator::done, this,
        [controller](const ThreadWeaver::JobPointer&) {
            if (controller)
                controller->refreshModel();
        },
        Qt::QueuedConnection);
    const QString kind = m_listType == 1 ? QStringLiteral("as Playlist")
                                         : (m_listType == 4 ? QStringLiteral("as Crate") : QString());
    // One arg call fills both places, so a title that itself contains "%2" stays as it is. A list
    // named Warm-up taken in as type 1 reads "Import Warm-up as Playlist".
    m_jobController->enqueueJob(
        decorated, QStringLiteral("Import %1 %2").arg(QString::fromStdString(list->m_title.value()), kind),
        QStringLiteral("AddTracks"), true, false);
}

// The crate is recognised by database and stored path, because the screen may hold a different
// List object for it. A collection that is not complete is refused: its ids would be just a part
// of the crate, and the import would lose the rest.
std::optional<std::vector<long long>> OldListsWorker::shownTracksOfCrate(const librarian::List& crate) const
{
    LibrarianCollectionController* collection = m_controller ? m_controller->collectionController() : nullptr;
    const std::shared_ptr<librarian::TrackCollection> shown =
        collection ? collection->displayedCollection() : nullptr;
    const std::shared_ptr<librarian::List> list = shown ? shown->list() : nullptr;
    // The tracks of another list on the screen are not this crate's.
    if (!crate.isCrate() || !list || !list->isCrate() || !shown->isComplete() ||
        list->database() != crate.database() ||
        ListCopier::storedPathOf(*list) != ListCopier::storedPathOf(crate))
        return std::nullopt;
    return shown->ids();
}

// The callback hangs on the done signal, which also follows a failed job, so it must not take the
// list for granted. Without a job controller it is not called at all.
void OldListsWorker::createListAtPath(const std::shared_ptr<librarian::Database>& database,
                                      const std::vector<std::string>& listPath, bool isFolder,
                                      std::function<void()> onCreated)
{
    if (!m_jobController)
        return;
    auto* job = new CreateListJob(m_librarian, database, listPath, m_listType, isFolder);
    auto* decorated = decoratedListJob(job);
    if (onCreated)
        connect(
            decorated, &ThreadWeaver::QObjectDecorator::done, this,
            [onCreated](const ThreadWeaver::JobPointer&) { onCreated(); }, Qt::QueuedConnection);
    m_jobController->enqueueJob(decorated, QStringLiteral("Creating list"), QStringLiteral("AddTracks"),
                                false, false);
}

// The formats are tried in a fixed order: library tracks, file addresses, then a browser folder.
// The first one present decides, and when its value cannot be read the later ones are not tried.
void OldListsWorker::addTracksFromMimeData(const QVariant& index, const veyMimeData* mimeData)
{
    const QModelIndex target = AbstractDatabaseModel::indexFromVariant(index);
    if (!mimeData || !m_controller || !m_model || !target.isValid())
        return;
    const QStringList titles = m_model->listPath(target, AbstractDatabaseModel::IdRole);
    std::vector<std::string> listPath;
    for (const QString& part : titles)
        listPath.push_back(part.toStdString());
    const QString browser = QStringLiteral("semicolon-separated-list/Tessel/Browser");
    const QString uriList = QStringLiteral("text/uri-list");
    const QString folder = QStringLiteral("Tessel/SystemFileBrowserFolder");
    if (mimeData->hasFormat(browser)) {
        // The screen joins the ids with ";", as the format's name says; a list of texts is read too.
        const QVariant value = mimeData->data(browser);
        const QStringList texts = value.type() == QVariant::String
                                      ? value.toString().split(QLatin1Char(';'), Qt::SkipEmptyParts)
                                      : value.toStringList();
        // The text "12;;x;40" yields 12 and 40: empty parts are skipped and anything that is not a
        // number is dropped.
        QVector<qint64> ids;
        for (const QString& text : texts) {
            bool number = false;
            const qint64 id = text.toLongLong(&number);
            if (number)
                ids.append(id);
        }
        // The first part names the drive (or the merged view), no level of the list on it.
        if (ids.isEmpty() || titles.size() < 2)
            return;
        m_controller->addTracksByUniversalIds(ids,
                                              std::vector<std::string>(listPath.begin() + 1, listPath.end()),
                                              target.data(AbstractDatabaseModel::DevicePathRole).toString());
    } else if (mimeData->hasFormat(uriList)) {
        const QVariant value = mimeData->data(uriList);
        // The path is passed on with its drive part, which addTracksFromUrls takes off itself.
        if (value.canConvert<QList<QUrl>>())
            addTracksFromUrls(target, value.value<QList<QUrl>>(), listPath);
    } else if (mimeData->hasFormat(folder) && mimeData->data(folder).canConvert<QString>()) {
        addTracksFromUrls(target, {QUrl::fromLocalFile(mimeData->data(folder).toString())}, listPath);
    }
}

// Files from elsewhere dropped on an ejectable drive go to a packing call; other drops go to a job
// that adds them to the list. The first file alone decides for the whole drop whether it lies on
// the drive.
void OldListsWorker::addTracksFromUrls(const QModelIndex& index, const QList<QUrl>& urls,
                                       const std::vector<std::string>& listPath)
{
    LibrarianController* library = m_controller ? m_controller->libraryController() : nullptr;
    if (!library || !index.isValid() || urls.isEmpty() || !m_librarian)
        return;
    const QString devicePath = index.data(AbstractDatabaseModel::DevicePathRole).toString();
    const QString file = urls.first().toLocalFile();
    // The closing slash keeps similar names apart: without it, "/media/USB2/a.mp3" would count as
    // lying on "/media/USB".
    const QString root = devicePath.endsWith(QLatin1Char('/')) ? devicePath : devicePath + QLatin1Char('/');
    const bool onDrive = !devicePath.isEmpty() && file.startsWith(root);
    // {"USB", "Sets", "A"} becomes {"Sets", "A"}; an empty path stays empty instead of being read
    // past its end.
    std::vector<std::string> path(listPath.begin() + (listPath.empty() ? 0 : 1), listPath.end());
    if (!onDrive && m_controller->isEjectable(index)) {
        // The files are copied onto that drive first, then listed there.
        if (!path.empty())
            library->packFilesToList(urls, m_listType, devicePath, path);
        return;
    }
    // A row without a drive path has no database to add to, and a drive's own row has no list
    // path; in both cases the drop ends here.
    const std::shared_ptr<librarian::Database> database =
        devicePath.isEmpty() ? nullptr
                             : m_librarian->getOrCreateDatabaseForDatabaseRootPath(devicePath.toStdString());
    if (!database || path.empty())
        return;
    // A playlist is known by its id; a crate is its path on the drive (made when missing).
    bool converts = false;
    const qint64 id = index.data(ListsModel::UniqueIdRole).toLongLong(&converts);
    std::shared_ptr<librarian::List> list =
        m_listType != 4 && converts && id != -1 ? m_librarian->list(id) : nullptr;
    // Crates come here each time, other kinds when no list was found by id. The new object is
    // pointed at the path, and a result other than 0 from setPath means failure, so no job is
    // started.
    if (!list) {
        list = librarian::List::createForDatabase(m_listType, database);
        if (list->setPath(path) != 0)
            return;
    }
    library->startAddTracksJob(urls, list, -1, m_controller->collectionController(), true);
}
