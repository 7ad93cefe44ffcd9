/*
 * Changes lists in the library's databases, one job for each request, and turns failing result
 * codes into a failed status or a JobFailed exception. The plain list jobs do their work in their
 * own run. The Ravudedo jobs share one run, which registers the drive, gets the connection, calls
 * runWithParent for the actual step and releases the drive afterwards. Creation leaves the new
 * node's path in m_item, and its folder variant calls the same creation repeatedly to mirror
 * folders on disk as nodes.
 */
#include "library/jobs/ListJobs.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Ravudedos.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "core/util/LoggingCategories.h"
#include "library/jobs/DrivesInUseInterface.h"

#include <ThreadWeaver/Exception>

#include <QDebug>
#include <QDir>
#include <QFileInfo>

RenumberListJob::RenumberListJob(std::shared_ptr<librarian::TrackCollection> collection)
    : collection(std::move(collection))
{
}

RenumberListJob::~RenumberListJob() = default;

void RenumberListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // Each link of this chain copes with a null before it. A missing database or library only
    // means that no drive is registered; whether the order is saved depends on the collection and
    // its list.
    const std::shared_ptr<librarian::List> list = collection ? collection->list() : nullptr;
    const std::shared_ptr<librarian::Database> database = list ? list->database() : nullptr;
    const std::shared_ptr<librarian::Librarian> library = database ? database->librarian() : nullptr;
    if (const std::shared_ptr<librarian::Device> device =
            library ? library->deviceOfDatabase(*database) : nullptr;
        device && drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(device->path()));
    reportProgress(self, -1.0f);
    // Without bit 0x10 in the collection's flags, or without a list, the run ends here: nothing is
    // saved and no status is set.
    if (!collection || !(collection->flags() & 0x10) || !list)
        return;
    if (list->saveTrackOrder(collection) != librarian::error::Success) {
        setJsonPayload(QStringLiteral("Re-number track order failed"), QString());
        setStatus(Status_Failed);
    }
}

RemoveListJob::RemoveListJob() = default;
RemoveListJob::~RemoveListJob() = default;

void RemoveListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!driveRootPath.isEmpty() && drivesInUse)
        drivesInUse->addDriveInUse(self, driveRootPath);
    std::vector<std::string> paths;
    // Only the part before the first null character counts as the path; whatever follows it is cut
    // off. A path without one is taken whole.
    for (const QString& path : listPaths)
        paths.push_back(path.section(QChar(0), 0, 0).toStdString());
    // An empty selection counts as a failure, not as a removal of nothing.
    if (paths.empty() || !librarian) {
        setStatus(Status_Failed);
        return;
    }
    int result = librarian::error::Success;
    // An empty drive root means every device; otherwise the removal is limited to the one device
    // found for that root. Type mask and list type apply in both cases.
    if (driveRootPath.isEmpty()) {
        result = librarian->removeFromAllDevices(listType, paths, databaseTypeMask);
    } else {
        const std::shared_ptr<librarian::Device> device =
            librarian->databaseForRootPath(driveRootPath.toStdString());
        result = device ? librarian->removeListsFromDevice(device, databaseTypeMask, listType, paths)
                        : librarian::error::NoDevice;
    }
    setStatus(result == librarian::error::Success ? Status_Success : Status_Failed);
}

namespace {

const char kMoveRunName[] = "virtual void MoveListJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)";

// A stored path that cannot be split gives an empty vector instead of an exception, which would
// otherwise leave run halfway through a move.
std::vector<std::string> storedComponents(const librarian::List& list)
{
    try {
        return librarian::ListPath::split(list.m_path.value());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

MoveListJob::MoveListJob(std::weak_ptr<librarian::Librarian> librarian, long long listId,
                         long long targetListId, int placement, int position)
    : m_librarian(std::move(librarian)), m_placement(placement), m_position(position), m_listId(listId),
      m_targetListId(targetListId)
{
}

MoveListJob::~MoveListJob() = default;

// Logs and sets the status but does not end the run, so callers have to return right after it.
void MoveListJob::fail(const char* what, int code)
{
    qCWarning(lcDatabase).noquote() << kMoveRunName << what << "ErrorCode:" << code;
    setStatus(Status_Failed);
}

void MoveListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // Its destructor reports full progress on every way out of run, so the early returns below
    // need not do so themselves.
    struct Done
    {
        MoveListJob& job;
        const ThreadWeaver::JobPointer& self;
        ~Done() { job.reportProgress(self, 1.0f); }
    } done{*this, self};
    // A move that cannot start is a failure, not a move of nothing.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (!library) {
        setStatus(Status_Failed);
        return;
    }
    const std::shared_ptr<librarian::List> list = library->list(m_listId);
    // A target id of -1 stands for no target: the list then goes to the top level, with an empty
    // parent path.
    const std::shared_ptr<librarian::List> target =
        m_targetListId == -1 ? nullptr : library->list(m_targetListId);
    const std::shared_ptr<librarian::Database> database = list ? list->database() : nullptr;
    if (!list || !database) {
        qCWarning(lcDatabase).noquote()
            << kMoveRunName
            << (list ? "Unable to move list: list to move does not have a database."
                     : "Unable to move list: nothing to move.");
        setStatus(Status_Failed);
        return;
    }
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
    if (!connection) {
        qCWarning(lcDatabase).noquote()
            << kMoveRunName << "Unable to move list: unable to establish database connection.";
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, -1.0f);
    if (drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(database->path()));

    // The target's type wins over the list's own, and all path lookups and ordering shifts below
    // use it.
    const int type = target ? target->m_type.value() : list->m_type.value();
    std::vector<std::string> path = storedComponents(*list);
    // From here on the path has at least one component, which the end() - 1 and back() further
    // down rely on.
    if (path.empty()) {
        fail("Unable to move list to new parent.", librarian::error::InvalidListPath);
        return;
    }
    // A list dropped on itself, recognised by pointer or by universal id, keeps its parent; only
    // its position may still change.
    if (target != list && !(target && target->universalId() == list->universalId())) {
        std::vector<std::string> newParent = target ? storedComponents(*target) : std::vector<std::string>();
        // Placement 1 puts the list inside the target, any other value beside it, so the target's
        // own name is dropped. With target A/B the new parent is A/B in the first case and A in
        // the second.
        if (target && m_placement != 1 && !newParent.empty())
            newParent.pop_back();
        const std::vector<std::string> parent(path.begin(), path.end() - 1);
        // Under an unchanged parent no path has to change, and the move is one of position only.
        if (parent != newParent) {
            const std::shared_ptr<librarian::Device> device = library->deviceOfDatabase(*database);
            // Stays in place when no database is visited at all, and is then the code logged
            // below.
            int result = librarian::error::RowNotFoundOnce + 1;
            bool any = false;
            // All databases of the device are considered, so that its libraries agree on the
            // list's place. Without a device only the list's own database is changed.
            std::vector<std::shared_ptr<librarian::Database>> databases;
            if (device)
                databases = device->databases();
            else
                databases.push_back(database);
            for (const std::shared_ptr<librarian::Database>& each : databases) {
                // Types are compared as bit masks: one shared bit is enough for a database to take
                // part.
                if (!each || !(each->type() & database->type()))
                    continue;
                librarian::Database::ThreadConnectionScope scope(each);
                result = librarian::List::moveToParent(*each, type, path, newParent);
                // Another library of the drive without the list has nothing to move.
                if (result == librarian::error::Done && each != database)
                    continue;
                // Done is passed over above for the other databases only. From the list's own
                // database it counts as a failure, since the list has to exist there.
                if (result != librarian::error::Success) {
                    fail("Unable to move list to new parent.", result);
                    return;
                }
                any = true;
            }
            if (!any) {
                fail("Unable to move list to new parent.", result);
                return;
            }
            // The list keeps its name under the new parent: X/Y moved into A becomes A/Y.
            path = newParent;
            path.push_back(storedComponents(*list).back());
        }
    }

    // Read again under the final path, because the position comparison needs the row as it stands
    // after a change of parent.
    librarian::List current;
    if (const int result = librarian::List::findByPath(*connection, type, path, current)) {
        fail("Unable to move list.", result);
        return;
    }
    // A list without a stored ordering counts as -1, which selects the first of the three shifts
    // below.
    const int ordering = current.m_ordering.isNull() ? -1 : current.m_ordering.value();
    if (m_position != ordering) {
        // The lists between the old and the new place close the gap towards the old one.
        int result = librarian::error::Success;
        // Moving from 5 to 2 shifts positions 2 to 4 up by one; moving from 2 to 5 shifts 3 to 5
        // down by one. A list that had no ordering leaves no gap, so the shift starts at the new
        // position and gets -1 as its end.
        if (ordering < 0)
            result = librarian::List::shiftOrdering(*connection, type, 1, m_position, -1);
        else if (m_position < ordering)
            result = librarian::List::shiftOrdering(*connection, type, 1, m_position, ordering - 1);
        else
            result = librarian::List::shiftOrdering(*connection, type, -1, ordering + 1, m_position);
        if (result != librarian::error::Success) {
            fail("Unable to move list.", result);
            return;
        }
        // The row is loaded once more after the shift, into an object tied to the database, so
        // that update does not write back an ordering read before it.
        auto saved = librarian::List::createForDatabase(type, database);
        if (const int found = librarian::List::findByPath(*connection, type, path, *saved)) {
            fail("Unable to move list to final position.", found);
            return;
        }
        saved->m_ordering.setValue(m_position);
        if (const int updated = saved->update()) {
            fail("Unable to move list to final position.", updated);
            return;
        }
    }
    // Reached only when each step has succeeded, so the new path is filled in for completed moves
    // alone.
    m_moved = true;
    const std::shared_ptr<librarian::Device> device = library->deviceOfDatabase(*database);
    // The first entry is the device's root, or an empty string without a device; the path's
    // components follow. A list A/Y thus gives three entries.
    m_newFullPath = QStringList{device ? QString::fromStdString(device->path()) : QString()};
    for (const std::string& component : path)
        m_newFullPath << QString::fromStdString(component);
}

namespace {

const char kRavudedoRunName[] =
    "virtual void AbstractRavudedoJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)";
// A tree with this many nodes of one name is no normal case.
constexpr int kMaximumNameCounter = 100000;

} // namespace

CreateListJob::CreateListJob(std::shared_ptr<librarian::Librarian> librarian,
                             std::shared_ptr<librarian::Database> database, std::vector<std::string> listPath,
                             int listType, bool createFlag)
    : m_librarian(std::move(librarian)), m_database(std::move(database)), m_listPath(std::move(listPath)),
      m_listType(listType), m_createFlag(createFlag)
{
}

CreateListJob::~CreateListJob() = default;

void CreateListJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    if (!m_database) {
        qCWarning(lcDatabase).noquote()
            << "virtual void CreateListJob::run(ThreadWeaver::JobPointer, ThreadWeaver::Thread*)"
            << "Unable to create list: lost track of database.";
        // No list was made: the job fails rather than end with the default success.
        setStatus(Status_Failed);
        return;
    }
    reportProgress(self, -1.0f);
    if (const std::shared_ptr<librarian::Device> device =
            m_librarian ? m_librarian->deviceOfDatabase(*m_database) : nullptr;
        device && drivesInUse)
        drivesInUse->addDriveInUse(self, QString::fromStdString(device->path()));
    std::vector<std::string> path = m_listPath;
    // Remains the result when the database gives no connection, so that case ends in the failure
    // branch below.
    int result = librarian::error::NoMainConnection;
    if (const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = m_database->connection()) {
        if (path.empty()) {
            result = librarian::error::EmptyName;
        } else {
            const std::string title = path.back();
            // With "New" and "New 2" taken, the probes go "New", "New 2", "New 3" and stop at the
            // last. A lookup that returns another error also ends the search and leaves the
            // verdict to resolve.
            for (int counter = 2; makeNameUnique && counter < kMaximumNameCounter; ++counter) {
                librarian::List probe;
                if (librarian::List::findByPath(*connection, m_listType, path, probe) !=
                    librarian::error::Success)
                    break;
                // Built from the original title and not from the last candidate, which would give
                // "New 2 3".
                path.back() = title + " " + std::to_string(counter);
            }
            // Set before the list is resolved, so a name here does not yet prove that the list was
            // created.
            m_createdName = path.back();
            auto list = librarian::List::createForDatabase(m_listType, m_database);
            result = librarian::ListPath::resolve(*m_database, m_listType, path, m_createFlag, -1, *list);
        }
    }
    if (result == librarian::error::Success) {
        setStatus(Status_Success);
        return;
    }
    qCDebug(lcDatabase) << "Failed to create new list"
                        << (path.empty() ? QStringLiteral("NO NAME") : QString::fromStdString(path.back()))
                        << ". Error code:" << result;
    setStatus(Status_Failed);
}

AbstractRavudedoJob::AbstractRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                                         std::shared_ptr<librarian::Database> database,
                                         AbstractDatabaseModelCallbackData item)
    : m_librarian(std::move(librarian)), m_database(std::move(database)), m_item(std::move(item))
{
}

AbstractRavudedoJob::~AbstractRavudedoJob() = default;

void AbstractRavudedoJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // Without a database there is no step to run, and the exception leaves before any drive is
    // registered.
    if (!m_database) {
        const QString text = QString::fromLatin1(kRavudedoRunName) +
                             QStringLiteral(" Unable to create list: lost database connection.");
        qCWarning(lcDatabase).noquote() << text;
        throw ThreadWeaver::JobFailed(text);
    }
    reportProgress(self, -1.0f);
    // A missing library or device leaves the drive empty: nothing is registered or released then,
    // but the step itself still runs.
    const std::shared_ptr<librarian::Device> device =
        m_librarian ? m_librarian->deviceOfDatabase(*m_database) : nullptr;
    const QString drive = device ? QString::fromStdString(device->path()) : QString();
    if (!drive.isEmpty() && drivesInUse)
        drivesInUse->addDriveInUse(self, drive);
    const auto release = [&] {
        if (!drive.isEmpty() && drivesInUse)
            drivesInUse->removeDriveInUse(self, drive);
    };
    try {
        if (const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
                m_database->connection()) {
            runWithParent(connection);
        } else {
            qCWarning(lcDatabase).noquote()
                << QString::fromLatin1(kRavudedoRunName) << "Unable to change list: no database connection.";
            setStatus(Status_Failed);
        }
    } catch (...) {
        // The drive is let go before the exception travels on; otherwise it would stay registered
        // as in use after a failed creation.
        release();
        throw;
    }
    release();
}

// A parent id of -1 is stored as 0, the id of the root.
CreateRavudedoJob::CreateRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                                     std::shared_ptr<librarian::Database> database,
                                     AbstractDatabaseModelCallbackData item, std::string name,
                                     long long parentId)
    : AbstractRavudedoJob(std::move(librarian), std::move(database), std::move(item)),
      m_name(std::move(name)), m_parentId(parentId == -1 ? 0 : parentId)
{
}

CreateRavudedoJob::~CreateRavudedoJob() = default;

void CreateRavudedoJob::runWithParent(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection)
{
    // A plain creation records its name too, so that the new list is selected.
    recordCreatedName(createUniqueRavudedo(connection));
    // Creation throws when it fails, so this line and the recorded name are reached only with a
    // new node in place.
    setStatus(Status_Success);
}

void CreateRavudedoJob::createNamedList(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection, const std::string& name,
    long long parentId)
{
    // createUniqueRavudedo reads name and parent from these members, so they are set before each
    // call.
    m_name = name;
    m_parentId = parentId;
    const std::string created = createUniqueRavudedo(connection);
    // Of a whole tree of nodes only the first one's name is recorded, so that this node is the one
    // selected and not the last subfolder.
    if (m_firstCreation) {
        m_firstCreation = false;
        recordCreatedName(created);
    }
}

void CreateRavudedoJob::recordCreatedName(const std::string& name)
{
    // The name is appended to the path already in the item. A second call would append to the
    // extended path and make the later node look like a child of the first.
    QStringList path = m_item.selectPath;
    path << QString::fromStdString(name);
    m_item.selectPath = path;
    m_item.renamePath = path;
}

std::string CreateRavudedoJob::createUniqueRavudedo(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection)
{
    std::string candidate = m_name;
    // The insert is tried first and the name looked up only after it is refused. With "Mix" and
    // "Mix 2" present, two inserts fail and "Mix 3" is returned. The loop has no condition of its
    // own: it ends by the return or by the throw.
    for (int counter = 2;; ++counter) {
        long long id = 0;
        const int result =
            librarian::RavudedosMappingClass::createRavudedo(connection, candidate, m_parentId, id);
        if (result == librarian::error::Success) {
            // The folder job needs this id to hang subfolders under the node just made.
            m_createdId = id;
            return candidate;
        }
        int failure = result;
        if (result == librarian::error::ConstraintViolation) {
            // Taken only when a sibling really has the name.
            bool found = false;
            const int check =
                librarian::RavudedosMappingClass::containsName(connection, m_parentId, candidate, found);
            // Only a confirmed name clash leads to another try. A violation with some other cause
            // would come back for each new name, so it fails at once.
            if (check == librarian::error::Success && found && counter < kMaximumNameCounter) {
                candidate = m_name + " " + std::to_string(counter);
                continue;
            }
            // An error of the lookup itself is reported in preference to the violation that led to
            // it.
            failure = check != librarian::error::Success ? check : librarian::error::ConstraintViolation;
        }
        const QString text = QStringLiteral("Failed to create new Ravudedo") +
                             QString::fromStdString(candidate) + QStringLiteral(". Error code:") +
                             QString::number(failure);
        qCDebug(lcDatabase).noquote() << text;
        throw ThreadWeaver::JobFailed(text);
    }
}

// The base class takes a copy of looseFilesName, because base classes are initialised first and
// the last member initialiser still moves from it.
CreateRavudedoByFoldersJob::CreateRavudedoByFoldersJob(std::shared_ptr<librarian::Librarian> librarian,
                                                       std::shared_ptr<librarian::Database> database,
                                                       AbstractDatabaseModelCallbackData item,
                                                       QList<QUrl> sources, long long parentId,
                                                       QRegExp filter, std::string looseFilesName)
    : CreateRavudedoJob(std::move(librarian), std::move(database), std::move(item), looseFilesName, parentId),
      m_sources(std::move(sources)), m_parentOfSources(parentId == -1 ? 0 : parentId),
      m_filter(std::move(filter)), m_looseFilesName(std::move(looseFilesName))
{
    // Makes createNamedList record the first node it creates, whether that comes from a folder or
    // from loose files.
    m_firstCreation = true;
}

CreateRavudedoByFoldersJob::~CreateRavudedoByFoldersJob() = default;

void CreateRavudedoByFoldersJob::runWithParent(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection)
{
    for (const QUrl& source : m_sources) {
        // Looked at before each source, so a stop leaves the remaining sources untouched.
        if (isStopRequested()) {
            setStatus(Status_Aborted);
            return;
        }
        // A local file URL becomes a path on disk. Any other URL with a scheme is kept as its full
        // text, and one without a scheme is taken as a plain path.
        const QString path = source.isLocalFile()         ? source.toLocalFile()
                             : !source.scheme().isEmpty() ? source.toString()
                                                          : source.path();
        const QFileInfo info(path);
        if (info.isDir()) {
            // Skipping empty parts copes with a closing slash: "/music/House/" gives the name
            // "House". The file system's root has no parts and is passed over.
            const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (parts.isEmpty())
                continue;
            createNamedList(connection, parts.last().toStdString(), m_parentOfSources);
            // The id is paired with its folder before the descent, since each subfolder created
            // there replaces the value of createdId.
            m_folderNodes.emplace_back(createdId(), source);
            createFolderNodes(connection, path, createdId());
        } else if (info.isFile() && m_filter.exactMatch(path)) {
            // An id of 0 means that the common node for loose files does not exist yet. It is made
            // at the first matching file, so sources without such files leave no empty node
            // behind.
            if (m_looseFilesNodeId == 0) {
                createNamedList(connection, m_looseFilesName, m_parentOfSources);
                m_looseFilesNodeId = createdId();
            }
            m_looseFiles.append(source);
        }
    }
    setStatus(Status_Success);
}

// Walks the folders depth first and makes each node before those beneath it, because the children
// need its id. For House with Deep and Tech/Live, Live is created with the id of Tech as its
// parent.
void CreateRavudedoByFoldersJob::createFolderNodes(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection, const QString& folder,
    long long parentId)
{
    // A symlinked folder is not walked into: one pointing above itself would never end.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (isStopRequested())
            return;
        createNamedList(connection, entry.fileName().toStdString(), parentId);
        // Copied into a local because the recursive call below creates further nodes and
        // overwrites the stored id.
        const long long id = createdId();
        m_folderNodes.emplace_back(id, QUrl::fromLocalFile(entry.filePath()));
        createFolderNodes(connection, entry.filePath(), id);
    }
}

namespace {

// The work steps' common end: success, or the library's code logged and the job failed.
void endRavudedoStep(Job& job, const char* what, int result)
{
    if (result == librarian::error::Success) {
        job.setStatus(ThreadWeaver::JobInterface::Status_Success);
        return;
    }
    qCDebug(lcDatabase).noquote() << what << "Error code:" << result;
    job.setStatus(ThreadWeaver::JobInterface::Status_Failed);
}

} // namespace

RenameRavudedoJob::RenameRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                                     std::shared_ptr<librarian::Database> database,
                                     AbstractDatabaseModelCallbackData item, std::string title,
                                     long long listId)
    : AbstractRavudedoJob(std::move(librarian), std::move(database), std::move(item)),
      m_title(std::move(title)), m_listId(listId)
{
}

RenameRavudedoJob::~RenameRavudedoJob() = default;

// Finds the parent, checks the title among its children and then renames. Each query runs only
// while the result is still a success, so the first error is the one reported.
void RenameRavudedoJob::runWithParent(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection)
{
    long long parent = 0;
    int result = librarian::RavudedosQueries::SQL_SELECT_parentOf(connection, m_listId, parent);
    bool taken = false;
    if (result == librarian::error::Success)
        result = librarian::RavudedosQueries::SQL_SELECT_titleExistsUnderParent(connection, parent, m_title,
                                                                                taken);
    // A title already in use is turned into a constraint violation, which skips the update and
    // fails the job.
    if (result == librarian::error::Success && taken)
        result = librarian::error::ConstraintViolation;
    if (result == librarian::error::Success)
        result = librarian::RavudedosQueries::SQL_UPDATE_rename(connection, m_listId, m_title);
    endRavudedoStep(*this, "Failed to rename Ravudedo.", result);
}

MoveRavudedoJob::MoveRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                                 std::shared_ptr<librarian::Database> database,
                                 AbstractDatabaseModelCallbackData item, long long listId, long long targetId,
                                 int location)
    : AbstractRavudedoJob(std::move(librarian), std::move(database), std::move(item)), m_listId(listId),
      m_targetId(targetId), m_location(location)
{
}

MoveRavudedoJob::~MoveRavudedoJob() = default;

void MoveRavudedoJob::runWithParent(const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection)
{
    // The root has no siblings to go beside.
    const int location = m_targetId == 0 ? int(librarian::RavudedosDatabaseModel::FirstChild) : m_location;
    endRavudedoStep(
        *this, "Failed to move Ravudedo.",
        librarian::RavudedosDatabaseModel::reorderList(connection, m_listId, m_targetId, location));
}

RemoveRavudedoJob::RemoveRavudedoJob(std::shared_ptr<librarian::Librarian> librarian,
                                     std::shared_ptr<librarian::Database> database,
                                     AbstractDatabaseModelCallbackData item, long long listId)
    : AbstractRavudedoJob(std::move(librarian), std::move(database), std::move(item)), m_listId(listId)
{
}

RemoveRavudedoJob::~RemoveRavudedoJob() = default;

// The shared run holds the connection and the drive's registration until this returns.
void RemoveRavudedoJob::runWithParent(
    const std::shared_ptr<librarian::DatabaseConnectionInterface>& connection)
{
    endRavudedoStep(*this, "Failed to remove Ravudedo.",
                    librarian::RavudedosDatabaseModel::removeList(connection, m_listId));
}
