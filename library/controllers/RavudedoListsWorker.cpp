/*
 * Turns edits of the list tree (create, rename, delete, move, dropped files) into background jobs
 * on the database of the drive the item belongs to. Each edit first resolves its index to a
 * database and a node id, then goes through enqueueRavudedoJob, which refreshes the tree once the
 * job has succeeded. Dropped files take two rounds: one job creates the nodes, and its success
 * starts a second that adds the tracks, whose ids addToNode then ties to the nodes. Results arrive
 * later, so the callbacks check again that the objects they need still exist.
 */
#include "library/controllers/RavudedoListsWorker.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "core/util/LoggingCategories.h"
#include "core/util/veyMimeData.h"
#include "library/controllers/LibrarianCollectionController.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/jobs/BeaconHold.h"
#include "library/jobs/JobController.h"
#include "library/jobs/JobEndBeacon.h"
#include "library/jobs/ListJobs.h"
#include "library/jobs/TrackAdder.h"
#include "library/models/ListsModel.h"

#include <ThreadWeaver/QObjectDecorator>

#include <QDebug>

// The controller is the Qt parent, so this worker is deleted along with it.
RavudedoListsWorker::RavudedoListsWorker(ListsController* controller, JobController* jobController,
                                         std::shared_ptr<librarian::Librarian> librarian,
                                         std::shared_ptr<ListsModel> model,
                                         LibrarianController* libraryController,
                                         LibrarianCollectionController* collectionController)
    : QObject(controller), m_controller(controller), m_jobController(jobController),
      m_librarian(std::move(librarian)), m_libraryController(libraryController),
      m_collectionController(collectionController), m_model(std::move(model))
{
}

RavudedoListsWorker::~RavudedoListsWorker() = default;

// Finds the database an edit must go to, or null when there is no librarian, device or database.
// An invalid index has no device path and so falls back to the current device: a list can be
// created with nothing selected, but callers that need a real node must check its id themselves.
std::shared_ptr<librarian::Database> RavudedoListsWorker::databaseForIndex(const QModelIndex& index) const
{
    if (!m_librarian)
        return nullptr;
    const QString devicePath = index.data(AbstractDatabaseModel::DevicePathRole).toString();
    const std::shared_ptr<librarian::Device> device =
        devicePath.isEmpty() ? m_librarian->currentDevice()
                             : m_librarian->deviceForRootPath(devicePath.toStdString());
    if (!device)
        return nullptr;
    std::shared_ptr<librarian::Database> database =
        m_librarian->getOrCreateDatabaseForDatabaseRootPath(device->path());
    if (!database)
        qCDebug(lcDatabase) << "No database found. Failed to start new ravudedo job.";
    return database;
}

long long RavudedoListsWorker::nodeIdOf(const QModelIndex& index)
{
    // The tree's node ids are the drive database's own: the item's drive says which database.
    bool converts = false;
    // Only a positive number counts as an id: 12 stays 12, while 0, -5, text that is no number and
    // an invalid index all give -1. Zero is left free for moveList, where it stands for the top of
    // the tree.
    const long long id = index.isValid() ? index.data(ListsModel::DatabaseIdRole).toLongLong(&converts) : -1;
    return converts && id > 0 ? id : -1;
}

// The record holds the ids along the path to the item; without a model or a valid index the path
// is empty, so callers must test it before touching its last entry.
AbstractDatabaseModelCallbackData RavudedoListsWorker::recordFor(const QModelIndex& index) const
{
    return AbstractDatabaseModelCallbackData(
        m_model && index.isValid() ? m_model->listPath(index, AbstractDatabaseModel::IdRole) : QStringList());
}

// The shared way out for every edit: it wraps the job, hooks up what follows its end and queues
// it. The callback runs only after success and after the tree was asked to refresh, an order
// addTracksFromUrls builds on.
void RavudedoListsWorker::enqueueRavudedoJob(ThreadWeaver::Job* job, const QString& text,
                                             std::function<void(const AbstractRavudedoJob&)> thenOnSuccess)
{
    // The job was handed over as a bare pointer, so with no queue to take it, it has to be deleted
    // here.
    if (!m_jobController) {
        delete job;
        return;
    }
    // A plain ThreadWeaver job has no signals; the decorator supplies done.
    auto* decorated = decoratedListJob(job);
    const QPointer<ListsController> controller = m_controller;
    // Connecting before the job is queued means its end cannot be missed. The queued connection
    // runs the lambda in this object's thread instead of the job's, and drops it if this worker is
    // gone by then.
    connect(
        decorated, &ThreadWeaver::QObjectDecorator::done, this,
        [controller, thenOnSuccess](const ThreadWeaver::JobPointer& done) {
            // The signal delivers the decorator, so the real job has to be unwrapped before its
            // status and item can be read. A failed job leaves the tree as it is.
            const auto* ended = dynamic_cast<const AbstractRavudedoJob*>(unwrapDecoratedJob(done.data()));
            if (!controller || !ended || ended->status() != ThreadWeaver::JobInterface::Status_Success)
                return;
            controller->refreshModel(ended->item());
            if (thenOnSuccess)
                thenOnSuccess(*ended);
        },
        Qt::QueuedConnection);
    m_jobController->enqueueJob(decorated, text, QStringLiteral("Default"), false, false);
}

void RavudedoListsWorker::createListWithName(const QVariant& index, bool /*isFolder*/, bool /*isChild*/,
                                             const QVariant& name)
{
    const QModelIndex parent = AbstractDatabaseModel::indexFromVariant(index);
    // Held until the job is queued, so creations called from several threads are prepared and
    // queued one at a time.
    std::lock_guard<std::mutex> lock(m_creationMutex);
    const std::shared_ptr<librarian::Database> database = databaseForIndex(parent);
    // A name of blanks alone is trimmed to nothing and replaced by the default name.
    std::string title = name.toString().trimmed().toStdString();
    if (title.empty() && m_controller)
        title = m_controller->defaultListName(false).toStdString();
    if (!database || title.empty())
        return;
    // Without a valid parent the id passed is -1 and the record's path is empty.
    enqueueRavudedoJob(
        new CreateRavudedoJob(m_librarian, database, recordFor(parent), title, nodeIdOf(parent)),
        QStringLiteral("Creating ravudedo"));
}

void RavudedoListsWorker::renameList(const QModelIndex& index, const QString& title)
{
    const long long id = nodeIdOf(index);
    // The database is looked up only for a real node; otherwise an invalid index would resolve to
    // the current device.
    const std::shared_ptr<librarian::Database> database = id == -1 ? nullptr : databaseForIndex(index);
    if (!database)
        return;
    AbstractDatabaseModelCallbackData record = recordFor(index);
    // The path must end in the new title, since the old name no longer fits after the rename.
    // Taking the last entry of an empty list is not allowed, hence the test.
    if (!record.selectPath.isEmpty())
        record.selectPath.last() = title;
    enqueueRavudedoJob(new RenameRavudedoJob(m_librarian, database, record, title.toStdString(), id),
                       QStringLiteral("Rename ravudedo"));
}

void RavudedoListsWorker::removeList(const QModelIndex& index)
{
    const long long id = nodeIdOf(index);
    const std::shared_ptr<librarian::Database> database = id == -1 ? nullptr : databaseForIndex(index);
    if (!database)
        return;
    // The record stays empty because the node will be gone when the tree refreshes.
    enqueueRavudedoJob(new RemoveRavudedoJob(m_librarian, database, AbstractDatabaseModelCallbackData(), id),
                       QStringLiteral("Deleting ravudedo"));
}

// Queues the move of a node to another place on its drive. True means the request was dealt with,
// not that the node has moved: the job ends later, and its failure is not reported here.
bool RavudedoListsWorker::moveList(const QString& sourceListPath, const QString& destinationListPath,
                                   int option)
{
    if (!m_controller)
        return false;
    // Empty parts are skipped, so leading or doubled separators do not turn into nameless levels.
    const QStringList source = sourceListPath.split(ListsController::pathSeparator(), Qt::SkipEmptyParts);
    const QStringList destination =
        destinationListPath.split(ListsController::pathSeparator(), Qt::SkipEmptyParts);
    const bool toTop = destinationListPath == QLatin1String("/");
    const QModelIndex sourceIndex = m_model ? m_model->indexForPath(source) : QModelIndex();
    const QModelIndex destinationIndex =
        m_model && !toTop ? m_model->indexForPath(destination) : QModelIndex();
    const long long sourceId = nodeIdOf(sourceIndex);
    // Zero is the top of the tree and must stay apart from -1, which means the path led to no
    // node.
    const long long destinationId = toTop ? 0 : nodeIdOf(destinationIndex);
    // A path that names no node is nothing to move, which is no failure.
    if (sourceId == -1 || destinationId == -1 || !m_librarian)
        return true;
    // The node stays on its drive: to the top means the top of the source's tree.
    const std::shared_ptr<librarian::Database> database =
        databaseForIndex(toTop ? sourceIndex : destinationIndex);
    if (!database)
        return false;
    AbstractDatabaseModelCallbackData record;
    // Works out the path the node will have. With source D, A, X and destination D, B, option 1
    // puts it inside B and gives D, B, X; another option puts it beside B, so B is dropped, giving
    // D, X. A move to the top keeps only the source's first part and gives D, X as well.
    QStringList moved = toTop ? QStringList(source.mid(0, 1)) : destination;
    if (!toTop && option != 1)
        moved.removeLast();
    if (!source.isEmpty())
        moved.append(source.last());
    record.selectPath = moved;
    enqueueRavudedoJob(new MoveRavudedoJob(m_librarian, database, record, sourceId, destinationId, option),
                       QStringLiteral("Move ravudedo"));
    return true;
}

void RavudedoListsWorker::addTracksFromMimeData(const QVariant& index, const veyMimeData* mimeData)
{
    if (!mimeData)
        return;
    QList<QUrl> urls;
    const QString uriList = QStringLiteral("text/uri-list");
    const QString folder = QStringLiteral("Tessel/SystemFileBrowserFolder");
    // A list of URLs takes precedence; the folder format is read only when there is none and
    // yields a single local URL. Data of an unexpected type leaves the list empty, and
    // addTracksFromUrls then does nothing.
    if (mimeData->hasFormat(uriList)) {
        const QVariant value = mimeData->data(uriList);
        if (value.canConvert<QList<QUrl>>())
            urls = value.value<QList<QUrl>>();
    } else if (mimeData->hasFormat(folder) && mimeData->data(folder).canConvert<QString>()) {
        urls.append(QUrl::fromLocalFile(mimeData->data(folder).toString()));
    }
    if (!m_controller || !m_model)
        return;
    const QModelIndex target = AbstractDatabaseModel::indexFromVariant(index);
    std::vector<std::string> path;
    for (const QString& part : m_model->listPath(target, AbstractDatabaseModel::DisplayRole))
        path.push_back(part.toStdString());
    addTracksFromUrls(target, urls, path);
}

void RavudedoListsWorker::addTracksFromUrls(const QModelIndex& index, const QList<QUrl>& urls,
                                            const std::vector<std::string>&)
{
    // An empty list of URLs skips the lookup and ends the method through the same test as a
    // missing database.
    const std::shared_ptr<librarian::Database> database = urls.isEmpty() ? nullptr : databaseForIndex(index);
    if (!database || !m_libraryController)
        return;
    const std::string looseFilesName =
        m_controller ? m_controller->defaultListName(false).toStdString() : std::string("Ravudedo");
    auto* job = new CreateRavudedoByFoldersJob(
        m_librarian, database, recordFor(index), urls, nodeIdOf(index),
        TrackAdder::fileFilter(m_libraryController->supportedFileTypes()), looseFilesName);
    // The nodes first; the files follow into them once the tree shows them.
    enqueueRavudedoJob(
        job, QStringLiteral("Creating ravudedo"), [this, database](const AbstractRavudedoJob& ended) {
            const auto* folders = dynamic_cast<const CreateRavudedoByFoldersJob*>(&ended);
            // This runs after the first job has ended, when the library controller or the model
            // may be gone, so both are tested again.
            if (!folders || !m_libraryController || !m_model)
                return;
            // The callback below gets its own shared references and does not capture this worker,
            // so it can still finish if the worker is deleted while tracks are being added.
            const std::shared_ptr<librarian::Librarian> librarian = m_librarian;
            const QSharedPointer<JobEndBeacon> beacon = m_libraryController->startAddTracksToRavudedoJob(
                folders->looseFiles(), folders->looseFilesNodeId(), folders->folderNodes(),
                [librarian, database](const std::vector<long long>& trackIds, long long node) {
                    addToNode(*librarian, *database, trackIds, node);
                });
            const QPointer<ListsController> controller = m_controller;
            // The first refresh showed the new nodes; this second one comes when the adding of
            // tracks is over, so that their contents show too.
            holdUntilDone(beacon, this, [controller](JobEndBeacon&) {
                QMetaObject::invokeMethod(
                    controller.data(),
                    [controller] {
                        if (controller)
                            controller->refreshModel();
                    },
                    Qt::QueuedConnection);
            });
        });
}

// Ties tracks to a node, translating each library-wide id into the pair of local id and database
// uuid. It touches no member of the worker, so the callback can call it without one.
void RavudedoListsWorker::addToNode(librarian::Librarian& librarian, librarian::Database& database,
                                    const std::vector<long long>& trackIds, long long node)
{
    if (node <= 0 || trackIds.empty())
        return;
    // A member is known by its id in its own drive's database and that database's uuid.
    librarian::RavudedoEntitiesQueries::Keys keys;
    for (const long long id : trackIds) {
        const std::shared_ptr<librarian::Database> holder = librarian.databaseOfTrack(id);
        const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
            holder ? holder->connection() : nullptr;
        // A track whose database is not found gets local id 0 and is left out, while the others
        // still go in: of 7, 8 and 9 with no holder for 8, the keys cover 7 and 9.
        const long long local = holder ? holder->localTrackId(id) : 0;
        std::string uuid = connection ? connection->uuid() : std::string();
        if (local > 0 && !uuid.empty())
            keys.emplace_back(local, std::move(uuid));
    }
    // This is the connection of the node's own database, which may differ from those the tracks
    // were looked up in.
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database.connection();
    // Having no keys or no connection counts as success, so only a failed addTracks is logged.
    const int result = keys.empty() || !connection
                           ? librarian::error::Success
                           : librarian::RavudedosDatabaseModel::addTracks(connection, node, keys, {});
    if (result != librarian::error::Success)
        qCDebug(lcDatabase) << "Failed to add tracks to ravudedo entities"
                            << ". Error code:" << result;
}
