/*
 * Builds a complete tree of lists off to the side and publishes it in one assignment under a
 * mutex. The run gathers the library's devices, optionally fills a merged view, then adds one row
 * per drive, including those shared by other players. Each qualifying database is read either as
 * List rows with retries or, for one list type, from the Ravudedos table by walking from parent to
 * children. A stop request cuts the loops short, and what was built by then is still published.
 */
#include "library/jobs/GetListStructureJob.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/RavudedosDatabaseModel.h"
#include "core/util/LoggingCategories.h"
#include "library/controllers/LibrarianController.h"
#include "library/controllers/ListsController.h"
#include "library/models/ListsModel.h"
#include "library/models/ModelItem.h"
#include "network/nfs/veyNfs.h"
#include "network/nfs/veyNfsDirectory.h"
#include "network/nfs/veyNfsHost.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

// The values of a row of the tree.
QMap<int, QVariant> rowRoles(const QString& id, const QString& name, const QString& devicePath,
                             int trackCount, qint64 uniqueId, int kind, qint64 databaseId, bool isFolder,
                             int order)
{
    return {{AbstractDatabaseModel::IdRole, id},
            {AbstractDatabaseModel::DisplayRole, name},
            {AbstractDatabaseModel::DevicePathRole, devicePath},
            {ListsModel::TrackCountRole, trackCount},
            {ListsModel::UniqueIdRole, uniqueId},
            {ListsModel::TypeRole, kind},
            {ListsModel::DatabaseIdRole, databaseId},
            {ListsModel::IsFolderRole, isFolder},
            {ListsModel::OrderRole, order}};
}

// A drive, the merged view or the root: a row that is no list.
QMap<int, QVariant> headRoles(const QString& id, const QString& name, const QString& devicePath,
                              int trackCount, int kind)
{
    // The -1 values stand for a missing unique id, database id and order, which only real lists
    // have.
    return rowRoles(id, name, devicePath, trackCount, -1, kind, -1, false, -1);
}

// Looks among the direct children only and gives null if none has the id.
ModelItem* childWithId(ModelItem& parent, const QString& id)
{
    const int row = AbstractDatabaseModel::rowOfChildWithId(&parent, id);
    return row < 0 ? nullptr : parent.childIfExists(row);
}

} // namespace

GetListStructureJob::GetListStructureJob(std::weak_ptr<librarian::Librarian> librarian,
                                         vey::refptr<LibrarianController> controller,
                                         AbstractDatabaseModelCallbackData result)
    : m_librarian(std::move(librarian)), m_controller(std::move(controller)), m_result(std::move(result))
{
}

GetListStructureJob::~GetListStructureJob() = default;

// Returns a copy under the lock, so it may be called while the job runs. Until the run has
// finished, the copy holds the data given to the constructor.
AbstractDatabaseModelCallbackData GetListStructureJob::result() const
{
    std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_result;
}

// Asks the hosts one after the other and waits up to five seconds for each, so three silent hosts
// cost about 15 seconds. A stop is noticed between hosts, not during a wait.
QStringList GetListStructureJob::peerDrivePaths() const
{
    QStringList paths;
    const vey::refptr<veyNfs> remoteFiles =
        m_controller ? m_controller->remoteFiles() : vey::refptr<veyNfs>();
    if (!remoteFiles)
        return paths;
    constexpr int64_t kPeerAnswerMs = 5000;
    for (const vey::refptr<veyNfsHost>& host : remoteFiles->hosts()) {
        if (stopRequested.load())
            break;
        const QUrl url = host ? host->rootUrl() : QUrl();
        const vey::refptr<veyNfsDirectory> shares = url.isEmpty() ? nullptr : remoteFiles->getDirectory(url);
        // A peer that does not answer in time shows none of its drives this time.
        if (!shares || !shares->waitForData(kPeerAnswerMs))
            continue;
        for (const QString& name : shares->entryList(QDir::Dirs | QDir::NoDotAndDotDot, nullptr))
            paths << url.toString() + QLatin1Char('/') + name;
    }
    return paths;
}

// Falls back to the last part of the path if the controller is missing or knows no name:
// "/media/STICK" is shown as "STICK".
QString GetListStructureJob::driveName(const QString& path) const
{
    const QString name = m_controller ? m_controller->deviceNameForPath(path) : QString();
    return name.isEmpty() ? QFileInfo(path).fileName() : name;
}

void GetListStructureJob::run(ThreadWeaver::JobPointer self, ThreadWeaver::Thread*)
{
    // Stopped before it began: the result stays as the constructor received it, without a tree
    // from this run.
    if (stopRequested.load())
        return;
    reportProgress(self, -1.0f);
    const int kind = ListsModel::subTypeOfListType(listType);
    auto root = std::make_shared<ModelItem>(headRoles(QString(), QString(), QString(), 0, kind));
    // If the library is already gone, a bare root is still published, so the receiver gets an
    // empty tree and not a missing one.
    const std::shared_ptr<librarian::Librarian> library = m_librarian.lock();
    if (library) {
        // Strong references are collected first, so no device can disappear while its databases
        // are read further down.
        std::vector<std::shared_ptr<librarian::Device>> devices;
        for (const std::weak_ptr<librarian::Device>& weak : library->devices())
            if (std::shared_ptr<librarian::Device> device = weak.lock())
                devices.push_back(std::move(device));
        // Types are bits, and one bit in common is enough: with a mask of 3, a database of type 2
        // qualifies and one of type 4 does not.
        const auto qualifies = [this](const std::shared_ptr<librarian::Database>& database) {
            return database && (database->type() & databaseTypeMask) != 0;
        };
        if (includeCollection) {
            // The merged view: lists of one path on several drives meet in one item.
            auto* collection =
                new ModelItem(headRoles(ListsController::mergedViewRoot(), QStringLiteral("Collection"),
                                        QString(), -1, ListsModel::Crate));
            root->appendChild(collection);
            // All databases go under the same item with an empty device path, since a merged row
            // belongs to no single drive.
            for (const std::shared_ptr<librarian::Device>& device : devices)
                for (const std::shared_ptr<librarian::Database>& database : device->databases())
                    if (qualifies(database) && !stopRequested.load())
                        addListsOf(database, *collection, QString());
        }
        std::vector<std::pair<QString, std::shared_ptr<librarian::Device>>> drives;
        QStringList paths;
        for (const std::shared_ptr<librarian::Device>& device : devices) {
            drives.emplace_back(QString::fromStdString(device->path()), device);
            paths << drives.back().first;
        }
        // The drives the other players share follow the library's own. A peer's drive holds
        // lists once the library has opened its databases (while it is the drive browsed);
        // until then it is shown without them.
        for (const QString& path : peerDrivePaths())
            if (!paths.contains(path))
                drives.emplace_back(path, library->deviceForPath(path.toStdString()));
        for (const auto& [path, device] : drives) {
            // Tested before the drive is marked as in use, so leaving here never skips the
            // matching removal below.
            if (stopRequested.load())
                break;
            if (drivesInUse)
                drivesInUse->addDriveInUse(self, path);
            auto* drive = new ModelItem(headRoles(path, driveName(path), path, 0, kind));
            root->appendChild(drive);
            // A drive without a device keeps its row and simply has no children.
            if (device)
                for (const std::shared_ptr<librarian::Database>& database : device->databases())
                    if (qualifies(database) && !stopRequested.load())
                        addListsOf(database, *drive, path);
            if (drivesInUse)
                drivesInUse->removeDriveInUse(self, path);
        }
    }
    // The lock covers only the hand-over, so a caller of result is not held up while the databases
    // are read.
    std::lock_guard<std::mutex> lock(m_resultMutex);
    m_result.item = std::move(root);
}

namespace {

// One first read and ten retries make at most eleven reads, with 10 ms before each retry and so
// about 100 ms of sleep in total.
constexpr int kListReadRetries = 10;

int readListsOfDatabase(librarian::Database& database, int listType,
                        std::vector<std::shared_ptr<librarian::List>>& lists)
{
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return librarian::error::NotFound;
    // An empty row object whose member address tells the query which column to filter on; its
    // value is not used.
    const librarian::List prototype;
    const int result = librarian::List::selectRows(
        *connection,
        {{&prototype.m_type, librarian::QueryOperator::Equal, librarian::ValueVariant(listType)}}, lists);
    // The end of the rows is reported as Done. It is turned into Success because the retry loop
    // takes any other code for a failure and would read a complete list again.
    return result == librarian::error::Done ? librarian::error::Success : result;
}

} // namespace

bool GetListStructureJob::readListsRetrying(librarian::Database& database,
                                            std::vector<std::shared_ptr<librarian::List>>& lists)
{
    // A reader set on the job takes precedence over the one that queries the database.
    const ListReader read = m_readLists ? m_readLists : ListReader(&readListsOfDatabase);
    const QString name = QString::fromStdString(database.path());
    int result = read(database, listType, lists);
    for (int retry = 1; result != librarian::error::Success; ++retry) {
        // Tested before the sleep. With retry at 11 all ten retries have failed, and false tells
        // the caller to drop whatever the list holds.
        if (retry > kListReadRetries || stopRequested.load())
            return false;
        qWarning().noquote() << "Failed to retrieve list structure of database (" + name + "). Error code:"
                             << result << "-> Retrying";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A failed read may have delivered some rows already; without this the retry would add
        // them a second time.
        lists.clear();
        // The job's own list type: a retry that read another kind would put it in this tree.
        result = read(database, listType, lists);
        if (result != librarian::error::Success)
            qWarning().noquote() << retry
                                 << "try to  retrieve list structure of database (" + name +
                                        ") failed. Error code:"
                                 << result;
        else
            qInfo().noquote() << retry << "try to retrieve the list structure from the database" << name
                              << "was successful.";
    }
    return true;
}

// Works in two steps: all rows are first loaded into a map by id, then the tree is walked from the
// top and each child's title and count are taken from the map. This needs one query for the rows
// and one per visited node for the order of its children.
void GetListStructureJob::addRavudedosOf(const std::shared_ptr<librarian::Database>& database,
                                         ModelItem& under, const QString& devicePath)
{
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return;
    struct Node
    {
        QString title;
        int trackCount = 0;
    };
    // The block below ends the statement and its lock before the walk starts its own queries on
    // the same connection.
    std::map<long long, Node> nodes;
    {
        std::shared_ptr<librarian::StatementInterface> statement;
        if (connection->createStatement("SELECT id, title, trackCount FROM Ravudedos", statement) !=
            librarian::error::Success)
            return;
        std::lock_guard<librarian::StatementInterface> lock(*statement);
        // Any code other than Success ends the loop, be it the end of the rows or an error; the
        // nodes read so far are used.
        while (statement->executeForNextResult() == librarian::error::Success) {
            librarian::ValueVariant id;
            librarian::ValueVariant title;
            librarian::ValueVariant count;
            statement->readValue(librarian::ValueKind::LongLong, 0, id);
            statement->readValue(librarian::ValueKind::String, 1, title);
            statement->readValue(librarian::ValueKind::Int, 2, count);
            // get_if gives null when a column holds another kind of value, such as a null. A row
            // without an id is skipped, while a missing title becomes empty and a missing count
            // becomes 0.
            const long long* key = std::get_if<long long>(&id);
            const std::string* text = std::get_if<std::string>(&title);
            const int* tracks = std::get_if<int>(&count);
            if (key)
                nodes[*key] = {text ? QString::fromStdString(*text) : QString(), tracks ? *tracks : 0};
        }
    }
    const int kind = ListsModel::subTypeOfListType(listType);
    // Each node is placed once: a chain that leads back to a node already shown ends there.
    std::set<long long> placed;
    // A std::function and not a plain lambda, because it has to call itself by name. The captured
    // references are valid since it is used only inside this method.
    std::function<void(long long, ModelItem&)> addChildren = [&](long long parent, ModelItem& item) {
        std::vector<long long> children;
        if (librarian::RavudedosDatabaseModel::orderedChildren(connection, parent, children) !=
            librarian::error::Success)
            return;
        int order = 0;
        // The order counts only the rows shown: if the children are 7, 9 and 12 and 9 has no node,
        // 7 gets order 0 and 12 gets order 1.
        for (const long long id : children) {
            const auto node = nodes.find(id);
            if (node == nodes.end() || !placed.insert(id).second || stopRequested.load())
                continue;
            auto* row = new ModelItem(rowRoles(node->second.title, node->second.title, devicePath,
                                               node->second.trackCount, qint64(id), kind, qint64(id), false,
                                               order++));
            item.appendChild(row);
            addChildren(id, *row);
        }
    };
    // Parent id 0 stands for the top level, so its children land directly under the given item.
    addChildren(0, under);
}

// Adds the lists of one database under an item that may already hold rows from another. Lists are
// stored flat with a path, so the tree is rebuilt by sorting them by depth and looking up each
// parent by its title.
void GetListStructureJob::addListsOf(const std::shared_ptr<librarian::Database>& database, ModelItem& under,
                                     const QString& devicePath)
{
    if (listType == 5) {
        addRavudedosOf(database, under, devicePath);
        return;
    }
    std::vector<std::shared_ptr<librarian::List>> lists;
    if (!readListsRetrying(*database, lists))
        return;
    struct Entry
    {
        std::shared_ptr<librarian::List> list;
        std::vector<std::string> components;
        int ordering;
    };
    std::vector<Entry> entries;
    for (const std::shared_ptr<librarian::List>& list : lists) {
        // A list without a stored order gets -1 and so comes before a sibling with order 0.
        Entry entry{list, {}, list->m_ordering.isNull() ? -1 : list->m_ordering.value()};
        try {
            entry.components = librarian::ListPath::split(list->m_path.value());
        } catch (const std::exception&) {
            continue; // a path the library cannot read names no place in the tree
        }
        // The sort and the title below take the last component, which an empty path does not have.
        if (entry.components.empty())
            continue;
        entries.push_back(std::move(entry));
    }
    // Parents before their children; siblings in their stored order, then by title.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& left, const Entry& right) {
        // Depth comes first, so that "House" with one component is placed before "House" / "Deep"
        // with two, whatever their stored orders. The lookup below depends on it.
        if (left.components.size() != right.components.size())
            return left.components.size() < right.components.size();
        if (left.ordering != right.ordering)
            return left.ordering < right.ordering;
        return QString::compare(QString::fromStdString(left.components.back()),
                                QString::fromStdString(right.components.back()), Qt::CaseInsensitive) < 0;
    });
    const int kind = ListsModel::subTypeOfListType(listType);
    for (Entry& entry : entries) {
        ModelItem* parent = &under;
        // Walks down all components but the last: for three components it looks up levels 0 and 1
        // and ends at the parent. It stops as soon as one level is not found.
        for (std::size_t level = 0; parent && level + 1 < entry.components.size(); ++level)
            parent = childWithId(*parent, QString::fromStdString(entry.components[level]));
        // A list whose parent is missing is shown at the top, not lost.
        if (!parent)
            parent = &under;
        const QString title = QString::fromStdString(entry.components.back());
        // The first row with a title wins. In the merged view this is how the same list on two
        // drives becomes one item: the second adds no row, and its children are then found a place
        // under the first. The count and ids shown stay those of the first.
        if (childWithId(*parent, title))
            continue;
        // Done before the row is built, so that universalId below is asked of a list that already
        // knows its database.
        entry.list->setDatabase(database);
        // The title doubles as the id, which is what childWithId searches for when children are
        // placed later.
        parent->appendChild(new ModelItem(rowRoles(
            title, title, devicePath, entry.list->m_trackCount.value(), qint64(entry.list->universalId()),
            kind, qint64(entry.list->m_id.value()), entry.list->m_isFolder.value(), entry.ordering)));
    }
}
