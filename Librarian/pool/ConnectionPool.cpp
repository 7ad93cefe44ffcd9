/*
 * Lends database connections to their handles and takes them back, with one template serving both
 * single-file connections and connections over several databases. acquire hands out an idle
 * connection or has the subclass create one; putBack clears it and returns it to the idle list.
 * The bookkeeping rests on m_idle, m_lent and m_lock: m_lent holds plain pointers, so a lent
 * connection must pass through putBack before it is destroyed. Subclasses decide what is opened,
 * how a connection is brought in line and when the bound is reached; prepareConnection and
 * canCreateConnection run with the lock held, createConnection without it.
 */
#include "Librarian/pool/ConnectionPool.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/CorruptionHandling.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace librarian {

template <class T>
ConnectionPoolBase<T>::ConnectionPoolBase(Logger logger, std::string name, int connectionType)
    : LoggingObject(std::move(logger), std::move(name)), m_connectionType(connectionType)
{
}

template <class T> ConnectionPoolBase<T>::~ConnectionPoolBase()
{
    // Lent connections belong to their handles; only the idle ones are ours.
    m_lent.clear();
    m_idle.clear();
}

template <class T> std::unique_ptr<T> ConnectionPoolBase<T>::acquire()
{
    // Declared before the lock, so it is destroyed after the lock has been released.
    CorruptionReportDeferral deferral;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        while (m_idle.empty()) {
            if (!canCreateConnection()) {
                // Waiting gives up the lock; after waking, the idle list and the bound are both
                // looked at again, since another taker may have been faster.
                m_returned.wait(lock);
                continue;
            }
            // Creation runs unlocked: MultipleDatabaseConnectionPool::createConnection takes
            // m_lock itself and would deadlock on this non-recursive mutex.
            lock.unlock();
            std::unique_ptr<T> created;
            try {
                created = createConnection();
            } catch (const exception& e) {
                const int code = e.code();
                // With these codes the failure is logged and the caller gets an empty pointer. Any
                // other code leaves through the throw, at a point where the lock is not held and
                // this call has added nothing to m_lent.
                if (code != error::CreateDirectoryFailed && code != error::OpenFailed &&
                    code != error::ConnectionCreationFailed && code != error::Success)
                    throw;
                logCritical() << "Failed to create database connection. Exception (" << code
                              << "): " << e.what();
            }
            lock.lock();
            // A new connection does not go through prepareConnection, and an empty one is not
            // counted as lent.
            if (created)
                m_lent.push_back(created.get());
            return created;
        }

        // The most recently returned connection goes out first. It is in neither list while it is
        // prepared, so a throw or a closed connection leaves no stale pointer behind.
        std::unique_ptr<T> connection = std::move(m_idle.back());
        m_idle.pop_back();
        try {
            prepareConnection(*connection);
        } catch (...) {
            // The connection is dropped; the idle list keeps only live ones.
            connection.reset();
            throw;
        }
        // Preparing may have found that the connection cannot serve any more.
        if (connection->isClosed())
            continue;
        m_lent.push_back(connection.get());
        return connection;
    }
}

template <class T> void ConnectionPoolBase<T>::putBack(std::unique_ptr<T>& connection)
{
    CorruptionReportDeferral deferral;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!connection) {
            logCritical() << "Null database connection returned to the connection pool";
        } else {
            // Removed whatever follows: a closed connection stays with the caller, who destroys
            // it, and its pointer must not remain in the list.
            m_lent.erase(std::remove(m_lent.begin(), m_lent.end(), connection.get()), m_lent.end());
            if (!connection->isClosed()) {
                const int result = connection->clear();
                if (result == error::Interrupted)
                    logCritical() << "Successfully cleared database connection before putting it back into "
                                     "the connection pool.";
                else if (result != error::Success)
                    logCritical()
                        << "Failed to clear database before putting it back into the connection pool. "
                           "Error code:"
                        << result;
                else
                    logInfo() << "Cleared database connection put back into connection pool";
                // This may close the connection, as when a connection over several databases loses
                // its main schema; it is then left with the caller like one that arrived closed.
                prepareConnection(*connection);
                if (!connection->isClosed())
                    m_idle.push_back(std::move(connection));
            }
        }
    }
    // Also needed when nothing went back to the idle list: the shorter m_lent may let a waiting
    // taker create a connection.
    m_returned.notify_one();
}

template <class T> bool ConnectionPoolBase<T>::closeAll()
{
    bool allClosed = true;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // closeConnection stands left of the && so that it still runs for the remaining
        // connections after one has failed.
        for (T* lent : m_lent)
            allClosed = closeConnection(*lent) && allClosed;
        for (auto& idle : m_idle)
            allClosed = closeConnection(*idle) && allClosed;
        m_idle.clear();
        // With both lists empty the bound is free again, so the takers woken below can create new
        // connections.
        m_lent.clear();
    }
    m_returned.notify_all();
    return allClosed;
}

template <class T> int ConnectionPoolBase<T>::connectionType() const
{
    // Locked because MultipleDatabaseConnectionPool::addDatabase can set the type after
    // construction.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connectionType;
}

template <class T> std::size_t ConnectionPoolBase<T>::idleCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_idle.size();
}

template <class T> std::size_t ConnectionPoolBase<T>::lentCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_lent.size();
}

namespace {

bool closeConnectionImpl(DatabaseConnectionInterface& connection)
{
    connection.interrupt();
    return connection.releaseDatabaseConnection() == error::Success;
}

// Releases through the primary connection, which carries the attachments; without a primary there
// is nothing to close, and that counts as success.
bool closeConnectionImpl(MultipleDatabaseConnectionInterface& connection)
{
    connection.interrupt();
    std::shared_ptr<DatabaseConnectionInterface> primary = connection.primaryConnection();
    return !primary || primary->releaseDatabaseConnection() == error::Success;
}

} // namespace

template <class T> bool ConnectionPoolBase<T>::closeConnection(T& connection)
{
    return closeConnectionImpl(connection);
}

// The template's members are defined here and not in the header, so a pool of another connection
// type needs its own instantiation in this place to link.
template class ConnectionPoolBase<DatabaseConnectionInterface>;
template class ConnectionPoolBase<MultipleDatabaseConnectionInterface>;

// Finds the pair of main and performance-data file names by type, then picks one by kind. Traktor
// with kind 1 gives trp.db; with kind 2 it throws UnsupportedSchemaType.
std::string databaseFileName(unsigned databaseType, int fileKind)
{
    static const std::map<unsigned, std::pair<const char*, const char*>> names = {
        {EDatabaseType::Library, {"m.db", "p.db"}},       {EDatabaseType::FileSystem, {"fsm.db", "fsp.db"}},
        {EDatabaseType::ITunes, {"itm.db", "itp.db"}},    {EDatabaseType::Serato, {"sm.db", "sp.db"}},
        {EDatabaseType::Traktor, {"trm.db", "trp.db"}},   {EDatabaseType::Streaming, {"stm.db", "stp.db"}},
        {EDatabaseType::Rekordbox, {"rbm.db", "rbp.db"}},
    };
    const auto found = names.find(databaseType);
    if (found == names.end())
        throw exception(error::UnsupportedDatabaseType, "Unsupported database type");
    if (fileKind == 0)
        return found->second.first;
    if (fileKind == 1)
        return found->second.second;
    throw exception(error::UnsupportedSchemaType, "Unsupported schema type");
}

DatabaseConnectionPool::DatabaseConnectionPool(Logger logger, std::string name, int connectionType,
                                               Database* database, int fileKind)
    : ConnectionPoolBase(std::move(logger), std::move(name), connectionType), m_database(database),
      m_fileKind(fileKind)
{
}

std::string DatabaseConnectionPool::filePath() const
{
    return m_database->path() + "/" + databaseFileName(m_database->type(), m_fileKind);
}

std::unique_ptr<DatabaseConnectionInterface> DatabaseConnectionPool::createConnection()
{
    return DatabaseConnectionSqlite::createDatabaseConnection(logger(), *m_database, filePath(), m_fileKind,
                                                              m_connectionType, false);
}

// A single-file connection has no database set to follow, so there is nothing to bring in line.
void DatabaseConnectionPool::prepareConnection(DatabaseConnectionInterface&) {}

bool DatabaseConnectionPool::canCreateConnection()
{
    // acquire asks only when the idle list is empty, so the lent ones decide: with 99 lent one
    // more is created, with 100 the taker waits.
    return m_idle.size() + m_lent.size() < kBound;
}

namespace {

// Asks SQLite through a short-lived in-memory connection; the -1 reads the limit without changing
// it. The main schema adds one, so a limit of 10 gives 11 databases. If the probe cannot be
// opened, 10 is assumed.
std::size_t readAttachLimit()
{
    sqlite3* probe = nullptr;
    int attached = 10;
    if (sqlite3_open_v2(":memory:", &probe, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        attached = sqlite3_limit(probe, SQLITE_LIMIT_ATTACHED, -1);
    // Also runs after a failed open, because SQLite may hand out a handle even then; a null handle
    // is ignored.
    sqlite3_close_v2(probe);
    return static_cast<std::size_t>(attached) + 1;
}

} // namespace

MultipleDatabaseConnectionPool::MultipleDatabaseConnectionPool(Logger logger, std::string name, int fileKind)
    : ConnectionPoolBase(std::move(logger), std::move(name), 0), m_fileKind(fileKind),
      m_maxDatabases(readAttachLimit())
{
}

int MultipleDatabaseConnectionPool::addDatabase(const std::shared_ptr<Database>& database)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Type 0 means not yet known. The first database sets it for the whole pool, and removing
    // databases does not reset it.
    if (m_connectionType == 0)
        m_connectionType = database->connectionType();
    if (database->connectionType() != m_connectionType)
        return error::WrongConnectionType;
    if (m_databases.count(database))
        return error::AlreadyInMultiConnection;
    // Expired entries stay in the set but need no attachment, so only living databases count. With
    // a maximum of 11, the eleventh is accepted and the twelfth refused.
    std::size_t live = 0;
    for (const auto& entry : m_databases)
        live += entry.expired() ? 0 : 1;
    // One connection holds its main schema and as many attachments as SQLite allows;
    // one more would make every new connection fail.
    if (live >= m_maxDatabases) {
        logWarning() << "Cannot attach more than " << m_maxDatabases << " databases to one connection";
        return error::StepFailed;
    }
    // Existing connections pick the database up at their next prepareConnection.
    m_databases.insert(database);
    return error::Success;
}

void MultipleDatabaseConnectionPool::removeDatabase(const std::shared_ptr<Database>& database)
{
    std::vector<std::unique_ptr<MultipleDatabaseConnectionInterface>> idle;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_databases.erase(database);
        idle.swap(m_idle);
    }
    // Destroyed outside the lock: closing them touches the databases' own pools.
}

std::vector<std::shared_ptr<Database>> MultipleDatabaseConnectionPool::databases() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::shared_ptr<Database>> result;
    for (const auto& entry : m_databases) {
        if (std::shared_ptr<Database> database = entry.lock())
            result.push_back(database);
    }
    return result;
}

std::unique_ptr<MultipleDatabaseConnectionInterface> MultipleDatabaseConnectionPool::createConnection()
{
    // Working on a copy lets the attaching below run without the lock.
    std::vector<std::weak_ptr<Database>> set;
    int connectionType;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        connectionType = m_connectionType;
        set.assign(m_databases.begin(), m_databases.end());
    }
    // Covers type 0 as well: before a database has been added there is nothing to open, and
    // acquire passes the empty result on.
    if (connectionType != 1)
        return nullptr;
    auto connection = std::make_unique<MultipleDatabaseConnectionSqlite>(logger(), std::string(), m_fileKind);
    for (const auto& entry : set) {
        if (std::shared_ptr<Database> database = entry.lock())
            connection->attachDatabase(database);
    }
    return connection;
}

// Compares what is attached with what is in the set and attaches or detaches the difference. The
// caller holds m_lock, so m_databases is read directly; locking here would deadlock.
void MultipleDatabaseConnectionPool::prepareConnection(MultipleDatabaseConnectionInterface& connection)
{
    std::map<Database*, std::shared_ptr<Database>> attached;
    for (int i = 0; i < connection.attachedDatabaseCount(); ++i) {
        std::shared_ptr<Database> database = connection.attachedDatabase(i);
        attached.emplace(database.get(), database);
    }
    std::map<Database*, std::shared_ptr<Database>> wanted;
    for (const auto& entry : m_databases) {
        std::shared_ptr<Database> database = entry.lock();
        wanted.emplace(database.get(), database);
    }
    for (const auto& [key, database] : wanted) {
        if (database && !attached.count(key))
            connection.attachDatabase(database);
    }
    for (const auto& [key, database] : attached) {
        // Dead databases share the null key on both sides, so that key is detached even when the
        // set holds it too. detachDatabase takes a null pointer as the order to drop attachments
        // whose database is gone.
        if (!wanted.count(key) || !key)
            connection.detachDatabase(database);
    }
}

// Counts attached files, not connections: nine lent connections of 11 files make 99, so a tenth is
// still created and brings the total to 110; the next taker waits.
bool MultipleDatabaseConnectionPool::canCreateConnection()
{
    std::size_t attachedFiles = 0;
    for (const auto& idle : m_idle)
        attachedFiles += static_cast<std::size_t>(idle->attachedDatabaseCount());
    for (MultipleDatabaseConnectionInterface* lent : m_lent)
        attachedFiles += static_cast<std::size_t>(lent->attachedDatabaseCount());
    return attachedFiles < kBound;
}

} // namespace librarian
