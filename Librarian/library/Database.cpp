/*
 * Ties one library folder to its main and performance-data files, each with a connection pool.
 * Rows are known outside by universal ids, given out on first sight and mapped to the file's own
 * row ids; loaded tracks are cached under the universal id. ThreadConnectionScope fixes the
 * connections of a thread, and Transaction builds on it to commit or roll back both files and to
 * deliver or drop deferred notifications. Id journals record the ids given out during a
 * transaction, so that a rollback can take back those whose rows are gone.
 */
#include "Librarian/library/Database.h"

#include "Librarian/migration/MigrationTransaction.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/ConnectionPool.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"
#include "network/file/veyFileFactory.h"

#include <boost/filesystem.hpp>

#include <unordered_map>

namespace librarian {

namespace {
const std::string kLibraryFolderName = "/Halcyon Library";
} // namespace

// Gives the key for the notifications of an open transaction, or 0 if none is open. The key is the
// connection's address, put through the same casts as in the Transaction constructor.
std::uint64_t notificationKeyOf(DatabaseConnectionInterface& connection)
{
    if (!connection.isInTransaction())
        return 0;
    return static_cast<std::uint64_t>(
        static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&connection)));
}

std::shared_ptr<Database> Database::create(Logger logger, const std::string& folder,
                                           const std::shared_ptr<Librarian>& librarian, bool create,
                                           unsigned type)
{
    return Database::create(std::move(logger), folder, librarian, create, type, defaultOptions(type));
}

unsigned Database::defaultOptions(unsigned type)
{
    return type == EDatabaseType::Library ? kKeepsChangeLog : 0u;
}

// Returns null for an empty folder, and for a missing one unless create is set; with create set,
// the folder is not checked here. Leftover files are removed before registration, so before the
// librarian can hand the database out.
std::shared_ptr<Database> Database::create(Logger logger, const std::string& folder,
                                           const std::shared_ptr<Librarian>& librarian, bool create,
                                           unsigned type, unsigned options)
{
    // No folder is no database: its files would land in whatever folder the process is in.
    if (folder.empty())
        return nullptr;
    if (!create) {
        std::shared_ptr<veyFileFactory> factory = librarian ? librarian->fileFactory() : nullptr;
        boost::system::error_code error;
        const bool exists =
            factory ? factory->access(folder.c_str(), 0) : boost::filesystem::is_directory(folder, error);
        if (!exists)
            return nullptr;
    }
    std::shared_ptr<Database> database(new Database(std::move(logger), librarian, folder, type, options));
    database->prepareFolder();
    if (librarian) {
        librarian->registerDatabase(database);
        if (std::shared_ptr<vey::Notifier> notifier = librarian->notifier())
            notifier->subscribe<TrackNotification::PerformanceDataChanged>(
                database.get(), &Database::onPerformanceDataChanged);
    }
    return database;
}

Database::Database(Logger logger, const std::shared_ptr<Librarian>& librarian, std::string folder,
                   unsigned type, unsigned options)
    : LoggingObject(std::move(logger), "database."), m_librarian(librarian), m_path(std::move(folder)),
      m_type(type), m_options(options), m_trackCache(librarian), m_performanceDataCache(librarian)
{
    m_mainPool =
        std::make_shared<DatabaseConnectionPool>(this->logger(), std::string(), m_connectionType, this, 0);
    m_performanceDataPool =
        std::make_shared<DatabaseConnectionPool>(this->logger(), std::string(), m_connectionType, this, 1);
    if (m_path == ":memory:")
        m_path = "memory";
    m_libraryFolder = m_path;
    // Cuts the path after the library folder name: "/a" + kLibraryFolderName + "/db" gives "/a" +
    // kLibraryFolderName. A path without that name stays whole.
    const std::size_t position = m_path.find(kLibraryFolderName);
    if (position != std::string::npos)
        m_libraryFolder = m_path.substr(0, position) + kLibraryFolderName;
}

Database::~Database()
{
    // The file-system database is temporary.
    if (m_type & EDatabaseType::FileSystem) {
        for (const char* name : {"fsm.db", "fsp.db"}) {
            boost::system::error_code error;
            boost::filesystem::remove(boost::filesystem::path(m_path) / name, error);
            if (error) {
                logWarning() << "Failed to remove filesytem database file:" << error.message();
                break;
            }
        }
    }
    // create subscribed this object by raw pointer, so the subscription has to end before the
    // members are destroyed.
    unsubscribeAll();
    // Handles registered for threads go back to the pools while those still exist.
    m_mainThreadConnections.clear();
    m_performanceDataThreadConnections.clear();
}

void Database::prepareFolder()
{
    if (!(m_type & EDatabaseType::FileSystem))
        return;
    // Files left from an earlier run would bring back old content. remove reports no error for a
    // file that does not exist, so the warning means that one could not be deleted.
    for (const char* name : {"fsm.db", "fsp.db"}) {
        boost::system::error_code error;
        boost::filesystem::remove(boost::filesystem::path(m_path) / name, error);
        if (error)
            logWarning() << "Failed to remove filesytem database file:" << error.message();
    }
}

// Gives the connection registered for this thread, or else a new handle from the pool. Without a
// registration two calls can give different connections, so statements that belong together need a
// ThreadConnectionScope. If the pool has none to give, the result is null, which callers have to
// check.
std::shared_ptr<UniqueDatabaseConnection>
Database::threadConnection(std::map<std::thread::id, std::shared_ptr<UniqueDatabaseConnection>>& registered,
                           const std::shared_ptr<DatabaseConnectionPool>& pool)
{
    {
        std::shared_lock<std::shared_mutex> lock(m_connectionsLock);
        const auto found = registered.find(std::this_thread::get_id());
        if (found != registered.end())
            return found->second;
    }
    try {
        return std::make_shared<UniqueDatabaseConnection>(logger(), pool);
    } catch (const exception& e) {
        if (e.code() != error::NoUniqueConnection)
            throw;
        return nullptr;
    }
}

std::shared_ptr<UniqueDatabaseConnection> Database::connection()
{
    return threadConnection(m_mainThreadConnections, m_mainPool);
}

std::shared_ptr<UniqueDatabaseConnection> Database::performanceDataConnection()
{
    return threadConnection(m_performanceDataThreadConnections, m_performanceDataPool);
}

bool Database::closeConnections()
{
    // Both pools are closed before the results are combined; with && between the calls themselves,
    // a failure of the first would leave the second open.
    const bool main = m_mainPool->closeAll();
    const bool performanceData = m_performanceDataPool->closeAll();
    return main && performanceData;
}

long long Database::localTrackId(long long universalId) const
{
    std::shared_lock<std::shared_mutex> lock(m_trackIdMapLock);
    const auto found = m_trackIdMap.left.find(universalId);
    return found == m_trackIdMap.left.end() ? -1 : found->second;
}

bool Database::containsTrack(long long universalId) const
{
    std::shared_lock<std::shared_mutex> lock(m_trackIdMapLock);
    return m_trackIdMap.left.find(universalId) != m_trackIdMap.left.end();
}

// Finds a track in the cache or loads it from the main file. A cached object counts only while it
// is bound; otherwise the row is read again. An unknown id, a lack of connections and a failed
// read all give null.
std::shared_ptr<Track> Database::track(long long universalId)
{
    if (std::shared_ptr<Track> cached = m_trackCache.find(universalId)) {
        if (cached->isBound())
            return cached;
    }
    const long long local = localTrackId(universalId);
    if (local < 0)
        return nullptr;
    const std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main)
        return nullptr;
    auto read = std::make_shared<Track>();
    if (Track::loadById(local, *main, *read) != error::Success)
        return nullptr;
    // The row was loaded by the file's own id; it gets the universal id before it is subscribed
    // and cached, since others know it by that one.
    read->setRowId(universalId);
    if (const std::shared_ptr<Librarian> owner = librarian())
        Track::subscribeToTrackNotifications(*read, *owner);
    m_trackCache.insert(universalId, read);
    return read;
}

// Loads the tracks that are not cached with one call. out has the size and order of universalIds,
// with null where a track was not found. For {10, 11, 10} with local ids 3 and 4, positions is {3:
// [0, 2], 4: [1]}, locals is {3, 4}, and row 3 fills out[0] and out[2].
std::vector<std::shared_ptr<Track>> Database::tracks(const std::vector<long long>& universalIds)
{
    std::vector<std::shared_ptr<Track>> out(universalIds.size());
    std::vector<long long> locals;
    std::unordered_map<long long, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < universalIds.size(); ++i) {
        if (std::shared_ptr<Track> cached = m_trackCache.find(universalIds[i])) {
            if (cached->isBound()) {
                out[i] = std::move(cached);
                continue;
            }
        }
        const long long local = localTrackId(universalIds[i]);
        if (local < 0)
            continue;
        std::vector<std::size_t>& at = positions[local];
        if (at.empty())
            locals.push_back(local);
        at.push_back(i);
    }
    if (locals.empty())
        return out;
    const std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main)
        return out;
    std::vector<std::shared_ptr<Track>> read;
    read.reserve(locals.size());
    // A failed read leaves the rest to be read one by one: what one row does to the
    // statement says nothing about the others.
    if (Track::loadByIds(locals, *main, read) != error::Success) {
        for (std::size_t i = 0; i < universalIds.size(); ++i) {
            if (!out[i] && localTrackId(universalIds[i]) >= 0)
                out[i] = track(universalIds[i]);
        }
        return out;
    }
    const std::shared_ptr<Librarian> owner = librarian();
    for (std::shared_ptr<Track>& row : read) {
        // m_id still holds the local id here, which is the key of positions, so the lookup has to
        // come before setRowId.
        const auto at = positions.find(row->m_id.value());
        if (at == positions.end())
            continue;
        const long long universalId = universalIds[at->second.front()];
        row->setRowId(universalId);
        if (owner)
            Track::subscribeToTrackNotifications(*row, *owner);
        m_trackCache.insert(universalId, row);
        for (const std::size_t i : at->second)
            out[i] = row;
    }
    return out;
}

// Looks up the universal id of a row and gives out a new one on first sight. The exclusive lock
// spans lookup and insertion, or two threads could give the same row two ids. Returns -1 if the
// row is new and the librarian is gone.
long long Database::universalTrackId(long long localId)
{
    std::unique_lock<std::shared_mutex> lock(m_trackIdMapLock);
    const auto found = m_trackIdMap.right.find(localId);
    if (found != m_trackIdMap.right.end())
        return found->second;
    std::shared_ptr<Librarian> owner = m_librarian.lock();
    if (!owner)
        return -1;
    const long long universalId = owner->nextTrackId();
    m_trackIdMap.insert(TrackIdMap::value_type(universalId, localId));
    // The counter saves taking the journal mutex when no journal is open. The lock order is id map
    // first, then journals.
    if (m_openIdJournals.load(std::memory_order_acquire) > 0)
        noteNewId(universalId, false);
    return universalId;
}

// Works like universalTrackId, but the key is the pair of row id and type: (5, 1) and (5, 2) are
// two lists and get two ids.
long long Database::universalListId(long long localId, int listType)
{
    std::unique_lock<std::shared_mutex> lock(m_listIdMapLock);
    const auto found = m_listIdMap.right.find(std::make_pair(localId, listType));
    if (found != m_listIdMap.right.end())
        return found->second;
    std::shared_ptr<Librarian> owner = m_librarian.lock();
    if (!owner)
        return -1;
    const long long universalId = owner->nextListId();
    m_listIdMap.insert(ListIdMap::value_type(universalId, std::make_pair(localId, listType)));
    if (m_openIdJournals.load(std::memory_order_acquire) > 0)
        noteNewId(universalId, true);
    return universalId;
}

// Enters the id in the first journal found that the calling thread began. Ids given out on a
// thread without a journal go unrecorded, and rollBackIdJournal does not take them back.
void Database::noteNewId(long long universalId, bool list)
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_idJournalsMutex);
    for (auto& [connection, journal] : m_idJournals) {
        if (journal.thread != self)
            continue;
        (list ? journal.lists : journal.tracks).push_back(universalId);
        return;
    }
}

// Removes the journal and lowers the counter with it. The mutex is released on return, so
// rollBackIdJournal takes the map locks without holding it; universalTrackId holds a map lock when
// it takes this mutex, and the opposite order could deadlock.
std::optional<Database::IdJournal> Database::takeIdJournal(const void* connection)
{
    std::lock_guard<std::mutex> lock(m_idJournalsMutex);
    const auto found = m_idJournals.find(connection);
    if (found == m_idJournals.end())
        return std::nullopt;
    IdJournal journal = std::move(found->second);
    m_idJournals.erase(found);
    m_openIdJournals.fetch_sub(1, std::memory_order_acq_rel);
    return journal;
}

void Database::beginIdJournal(const void* connection)
{
    std::lock_guard<std::mutex> lock(m_idJournalsMutex);
    const auto [entry, added] = m_idJournals.try_emplace(connection);
    // A journal left by a commit that failed without a rollback starts again: its rows, if
    // SQLite undid them, are only looked up again under new ids.
    entry->second = IdJournal{std::this_thread::get_id(), {}, {}};
    // Only a new entry raises the counter; a restarted journal is already counted, and counting it
    // twice would keep the counter above zero for good.
    if (added)
        m_openIdJournals.fetch_add(1, std::memory_order_acq_rel);
}

void Database::endIdJournal(const void* connection)
{
    takeIdJournal(connection);
}

// Takes back the ids whose rows vanished with the rollback. It looks the rows up through checked,
// so it has to run after the rollback is done.
void Database::rollBackIdJournal(const void* connection, DatabaseConnectionInterface& checked)
{
    const std::optional<IdJournal> journal = takeIdJournal(connection);
    if (!journal || (journal->tracks.empty() && journal->lists.empty()))
        return;
    // An id first given out in the transaction may also name a row committed before it:
    // only the ids whose rows are gone after the rollback go.
    const auto rowExists = [&checked](std::shared_ptr<StatementInterface>& statement, const char* sql,
                                      const std::vector<ValueVariant>& key) {
        // A failure to prepare, bind or step counts as an existing row, so an id is dropped only
        // when the query has shown that its row is gone. The statement is made on first use and
        // kept for the next id.
        if (!statement && checked.createStatement(sql, statement) != error::Success)
            return true;
        std::lock_guard<StatementInterface> lock(*statement);
        if (statement->bindValues(key) != error::Success)
            return true;
        const int step = statement->executeForNextResult();
        return step != error::Done;
    };
    std::shared_ptr<StatementInterface> trackRow;
    std::vector<long long> goneTracks;
    for (const long long universalId : journal->tracks) {
        const long long local = localTrackId(universalId);
        if (local >= 0 && !rowExists(trackRow, "SELECT 1 FROM Track WHERE id = ?", {ValueVariant(local)}))
            goneTracks.push_back(universalId);
    }
    std::shared_ptr<StatementInterface> listRow;
    std::vector<long long> goneLists;
    for (const long long universalId : journal->lists) {
        const auto [local, type] = localListId(universalId);
        if (local >= 0 && !rowExists(listRow, "SELECT 1 FROM List WHERE id = ? AND type = ?",
                                     {ValueVariant(local), ValueVariant(type)}))
            goneLists.push_back(universalId);
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_trackIdMapLock);
        for (const long long universalId : goneTracks)
            m_trackIdMap.left.erase(universalId);
    }
    {
        std::unique_lock<std::shared_mutex> lock(m_listIdMapLock);
        for (const long long universalId : goneLists)
            m_listIdMap.left.erase(universalId);
    }
    // Objects cached under a dropped id would otherwise still be found by track(), which asks the
    // cache first.
    for (const long long universalId : goneTracks) {
        m_trackCache.erase(universalId);
        m_performanceDataCache.erase(universalId);
    }
}

std::pair<long long, int> Database::localListId(long long universalId) const
{
    std::shared_lock<std::shared_mutex> lock(m_listIdMapLock);
    const auto found = m_listIdMap.left.find(universalId);
    return found == m_listIdMap.left.end() ? std::pair<long long, int>(-1, 0) : found->second;
}

bool Database::containsList(long long universalId) const
{
    std::shared_lock<std::shared_mutex> lock(m_listIdMapLock);
    return m_listIdMap.left.find(universalId) != m_listIdMap.left.end();
}

DatabaseVersion Database::databaseVersion()
{
    std::shared_ptr<UniqueDatabaseConnection> main = connection();
    return main ? main->databaseVersion() : DatabaseVersion();
}

int Database::setSchemaVersion(const DatabaseVersion& version)
{
    // Inside a migration step the version is written with the step's work, in its one
    // transaction over both files; the performance-data file's own connection would wait on it.
    if (MigrationTransaction* transaction = MigrationTransaction::current(*this))
        return transaction->writeVersion(version);
    int result = error::MigrationStepException;
    // The main file goes first, and if writing it fails the performance-data file keeps its old
    // version.
    if (std::shared_ptr<UniqueDatabaseConnection> main = connection()) {
        result = main->setDatabaseVersion(version);
        if (result != error::Success)
            return result;
    }
    if (std::shared_ptr<UniqueDatabaseConnection> performanceData = performanceDataConnection())
        result = performanceData->setDatabaseVersion(version);
    return result;
}

// Clears both files even if the first one fails, logs the failures and returns the first error
// code.
int Database::clearMetaAndPerformanceData()
{
    int first = error::Success;
    std::shared_ptr<UniqueDatabaseConnection> main = connection();
    const int mainResult = main ? main->deleteAllContent() : error::NotFound;
    if (mainResult != error::Success) {
        logWarning() << "Failure while clearing meta data of database: " << m_path
                     << " error code: " << mainResult;
        first = mainResult;
    }
    std::shared_ptr<UniqueDatabaseConnection> performanceData = performanceDataConnection();
    const int performanceResult =
        performanceData ? performanceData->deleteAllContent() : error::NoPerformanceDataConnection;
    if (performanceResult != error::Success) {
        logWarning() << "Failure while clearing performance data of database: " << m_path
                     << " error code: " << performanceResult;
        if (first == error::Success)
            first = performanceResult;
    }
    return first;
}

// The mutex is held over the database write, so two threads cannot leave the cache with one value
// and the row with the other. A failed write leaves the cache as it was, so a repeated call tries
// again.
void Database::setCurrentPlayedIndicator(long long value)
{
    std::lock_guard<std::mutex> lock(m_playedIndicatorMutex);
    if (m_playedIndicatorCached && m_playedIndicator == value)
        return;
    std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main || main->executeWithValues("UPDATE Information SET currentPlayedIndiciator = ? WHERE id = ?",
                                         {value, 1}) != error::Success)
        return;
    m_playedIndicator = value;
    m_playedIndicatorCached = true;
}

// Reads the value from the file once and then answers from the cache. The 0 returned after a
// failure is not cached, so the next call asks the file again.
long long Database::currentPlayedIndicator()
{
    std::lock_guard<std::mutex> lock(m_playedIndicatorMutex);
    if (m_playedIndicatorCached)
        return m_playedIndicator;
    std::shared_ptr<UniqueDatabaseConnection> main = connection();
    std::shared_ptr<StatementInterface> statement;
    if (!main || main->createStatement("SELECT currentPlayedIndiciator FROM Information WHERE id = 1",
                                       statement) != error::Success)
        return 0;
    long long value = 0;
    if (statement->executeForNextResult() != error::Success ||
        statement->readInt64(0, value) != error::Success)
        return 0;
    m_playedIndicator = value;
    m_playedIndicatorCached = true;
    return value;
}

void Database::onPerformanceDataChanged(const TrackNotification::PerformanceDataChanged& notification)
{
    // Our own saves keep the cached row, which is the one written; a reload is a change
    // made elsewhere.
    if (notification.reload)
        m_performanceDataCache.erase(notification.trackId);
}

std::shared_ptr<List> Database::currentHistoryList() const
{
    std::lock_guard<std::mutex> lock(m_historyListMutex);
    return m_currentHistoryList;
}

void Database::setCurrentHistoryList(std::shared_ptr<List> list)
{
    std::lock_guard<std::mutex> lock(m_historyListMutex);
    m_currentHistoryList = std::move(list);
}

// Deletes the lists of a type that have no entries. The type is bound twice because a row id alone
// does not name a list: entries of (5, 1) must not keep an empty (5, 2). Without a connection
// nothing is deleted and the result is Success.
int Database::removeEmptyLists(int listType)
{
    std::shared_ptr<UniqueDatabaseConnection> main = connection();
    if (!main)
        return error::Success;
    return main->executeWithValues("DELETE FROM List WHERE type = ? AND id NOT IN ( SELECT listId FROM "
                                   "ListTrackList WHERE listType = ? )",
                                   {listType, listType});
}

// Registers a main and a performance-data connection for the calling thread, so that connection()
// and performanceDataConnection() keep giving the same two until the scope ends. A null database
// makes the scope do nothing.
Database::ThreadConnectionScope::ThreadConnectionScope(std::shared_ptr<Database> database)
    : m_database(std::move(database))
{
    if (!m_database)
        return;
    // Both are fetched before the exclusive lock is taken, because connection() locks the same
    // mutex for reading and would block on itself.
    std::shared_ptr<UniqueDatabaseConnection> main = m_database->connection();
    std::shared_ptr<UniqueDatabaseConnection> performanceData = m_database->performanceDataConnection();
    std::unique_lock<std::shared_mutex> lock(m_database->m_connectionsLock);
    const std::thread::id thread = std::this_thread::get_id();
    // A scope inside another finds the thread registered and leaves m_registered false, so its
    // destructor does not take the outer scope's connections away.
    if (m_database->m_mainThreadConnections.count(thread))
        return;
    m_database->m_mainThreadConnections[thread] = main;
    m_database->m_performanceDataThreadConnections[thread] = performanceData;
    m_registered = true;
}

// The entries are looked up by the current thread, so a scope has to end on the thread that made
// it.
Database::ThreadConnectionScope::~ThreadConnectionScope()
{
    if (!m_registered)
        return;
    std::shared_ptr<UniqueDatabaseConnection> main;
    std::shared_ptr<UniqueDatabaseConnection> performanceData;
    {
        std::unique_lock<std::shared_mutex> lock(m_database->m_connectionsLock);
        const std::thread::id thread = std::this_thread::get_id();
        auto mainEntry = m_database->m_mainThreadConnections.find(thread);
        if (mainEntry != m_database->m_mainThreadConnections.end()) {
            main = std::move(mainEntry->second);
            m_database->m_mainThreadConnections.erase(mainEntry);
        }
        auto performanceEntry = m_database->m_performanceDataThreadConnections.find(thread);
        if (performanceEntry != m_database->m_performanceDataThreadConnections.end()) {
            performanceData = std::move(performanceEntry->second);
            m_database->m_performanceDataThreadConnections.erase(performanceEntry);
        }
    }
    // The handles go back to their pools here, outside the lock.
}

// Begins a transaction on both files. The thread scope is set up first, so connection() gives the
// same connection here and in the code that writes under the transaction.
Database::Transaction::Transaction(const std::shared_ptr<Database>& database)
    : m_threadScope(std::make_unique<ThreadConnectionScope>(database)),
      m_librarian(database ? database->librarian() : nullptr)
{
    if (!database)
        throw exception(error::NoDatabase, "Failed starting transaction");
    std::shared_ptr<UniqueDatabaseConnection> main = database->connection();
    m_notificationKey =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(main.get())));
    if (main && main->isInTransaction()) {
        // A write group inside one already open on this thread's connections becomes part of
        // it: the outermost group alone commits or rolls back, and delivers the notifications.
        m_finished = true;
        // With m_librarian empty, neither commit nor the destructor of this inner group touches
        // notifications that belong to the outer one. m_finished together with an empty list of
        // begun connections makes commit return at once.
        m_librarian.reset();
        return;
    }
    begin(main);
    begin(database->performanceDataConnection());
}

// Covers one given connection, without registering it for the thread and without a librarian, so
// no notifications are delivered or dropped.
Database::Transaction::Transaction(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    begin(connection);
}

void Database::Transaction::begin(const std::shared_ptr<DatabaseConnectionInterface>& connection)
{
    const int result = connection ? connection->beginTransaction() : error::NotFound;
    // An exception from a constructor keeps ~Transaction from running, so the undoing has to
    // happen here. If the performance-data file fails to begin, the main file's transaction is
    // rolled back.
    if (result != error::Success) {
        // What was begun already must not go back to its pool with a transaction open.
        rollBackRest(0);
        m_finished = true;
        throw exception(result, "Failed starting transaction");
    }
    m_begunConnections.push_back(connection);
}

// Ends one connection's transaction, by rollback unless commit() has set m_committing. A failed
// commit is followed by a rollback and throws either way, so a normal return while committing
// means that the commit succeeded.
void Database::Transaction::end(DatabaseConnectionInterface& connection)
{
    if (!m_committing) {
        if (const int rolledBack = connection.rollbackTransaction())
            throw exception(rolledBack, "Rollback failed");
        return;
    }
    const int committed = connection.endTransaction();
    if (committed == error::Success)
        return;
    if (const int rolledBack = connection.rollbackTransaction())
        throw exception(rolledBack, "Committing and the attempted rollback failed");
    throw exception(committed, "Commit failed, changes have been rolled back");
}

void Database::Transaction::rollBackRest(std::size_t from) noexcept
{
    for (std::size_t i = from; i < m_begunConnections.size(); ++i) {
        if (m_begunConnections[i])
            m_begunConnections[i]->rollbackTransaction();
    }
}

void Database::Transaction::commit()
{
    if (m_finished && m_begunConnections.empty())
        return;
    m_finished = true;
    m_committing = true;
    // If connection 0 fails, end has already tried to roll it back; rollBackRest(1) then undoes
    // the other one, the deferred notifications are dropped and the exception goes on to the
    // caller.
    for (std::size_t i = 0; i < m_begunConnections.size(); ++i) {
        try {
            end(*m_begunConnections[i]);
        } catch (...) {
            rollBackRest(i + 1);
            if (m_librarian)
                m_librarian->notifier()->dropDeferred(m_notificationKey);
            throw;
        }
    }
    // The notifications go out after the last commit, so that handlers which read the database
    // find the new state.
    if (m_librarian)
        m_librarian->notifier()->runDeferred(m_notificationKey);
}

// Without a commit() this rolls the connections back: m_committing is still false, so end takes
// the rollback branch. Exceptions stop here, because one leaving a destructor would end the
// program.
Database::Transaction::~Transaction()
{
    if (!m_finished) {
        m_finished = true;
        for (std::size_t i = 0; i < m_begunConnections.size(); ++i) {
            try {
                end(*m_begunConnections[i]);
            } catch (...) {
                rollBackRest(i + 1);
                break;
            }
        }
    }
    // The key is an address that a later connection may get again, so notifications left under it
    // must not outlive the transaction.
    if (m_librarian && m_notificationKey != 0)
        m_librarian->notifier()->dropDeferred(m_notificationKey);
}

} // namespace librarian
