// Transactions, interruption and maintenance of the SQLite connection.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace librarian {

// Runs the transactions of one connection, lets another thread interrupt its work, and compacts,
// checks or empties its file. Transaction commands go through statements cached by owner and
// number, so one pair must keep standing for one SQL text: a cached hit ignores the text passed
// in. A begin that succeeds enters the thread in a process-wide list of writers, sets the
// connection's flag and then starts the id journal; commit and rollback undo this in turn. Lock
// order is the connection's state mutex first, then the list's mutex.
int DatabaseConnectionSqlite::runCachedStatement(const std::string& owner, int number, const char* sql)
{
    std::shared_ptr<StatementInterface> statement = cachedStatement(owner, number);
    if (!statement) {
        if (const int result = createStatement(sql, statement))
            return result;
        storeCachedStatement(owner, number, statement);
    }
    std::lock_guard<StatementInterface> lock(*statement);
    const int result = statement->execute();
    return result;
}

namespace {

// The connections with an open write transaction and the thread that began it: a thread that
// writes a file through one connection while its own transaction on another connection holds
// the file's lock would wait for itself.
struct OpenWriter
{
    // The thread that ran the begin, which is what a later write on the same thread is compared
    // with.
    std::thread::id thread;
    const DatabaseConnectionSqlite* connection;
    // Compared as plain text, so it must be spelled the same on both connections to match.
    std::string path;
};

std::mutex& writersMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold writersMutex() for as long as they use the returned reference, since a push from
// another thread may move the elements.
std::vector<OpenWriter>& writers()
{
    static std::vector<OpenWriter> list;
    return list;
}

// Matches by connection and not by thread, so the entry also goes when a different thread ends the
// transaction.
void forgetWriter(const DatabaseConnectionSqlite* connection)
{
    std::lock_guard<std::mutex> lock(writersMutex());
    auto& list = writers();
    list.erase(
        std::remove_if(list.begin(), list.end(),
                       [connection](const OpenWriter& writer) { return writer.connection == connection; }),
        list.end());
}

} // namespace

bool isLockedByThisThread(const std::string& path, const void* except)
{
    // Every in-memory database is a file of its own.
    if (path.empty() || path == ":memory:")
        return false;
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(writersMutex());
    for (const OpenWriter& writer : writers()) {
        // With a transaction open on connection A, a write by the same thread through B to the
        // same path finds A's entry and gives true. Passing A as the exception gives false, as A
        // may write inside its own transaction.
        if (writer.thread == self && writer.connection != except && writer.path == path)
            return true;
    }
    return false;
}

bool isLockedByThisThread(DatabaseConnectionInterface& connection)
{
    // A connection in a transaction has its lock already and has nothing to wait for. The state
    // mutex is released again before the list's mutex is taken, so the two are not nested here.
    return !connection.isInTransaction() && isLockedByThisThread(connection.path(), nullptr);
}

void DatabaseConnectionSqlite::leaveTransaction()
{
    std::lock_guard<std::mutex> lock(m_transactionStateMutex);
    // The flag is tested and cleared under one lock, together with the list entry, so a second
    // call finds nothing left to remove.
    if (m_inTransaction)
        forgetWriter(this);
    m_inTransaction = false;
}

int DatabaseConnectionSqlite::beginTransaction()
{
    if (!m_isOpen)
        return error::NotOpen;
    // IMMEDIATE takes the write lock at the start, so a competing writer shows up here and not at
    // the first write. On failure nothing has been registered and there is nothing to undo.
    if (const int result = runCachedStatement(std::string(), 40, "BEGIN IMMEDIATE TRANSACTION"))
        return result;
    {
        std::lock_guard<std::mutex> lock(m_transactionStateMutex);
        // The flag test keeps a connection to one entry in the list. In-memory databases stay out
        // because no other connection can wait for their lock.
        if (!m_inTransaction && !m_inMemory) {
            std::lock_guard<std::mutex> registry(writersMutex());
            writers().push_back({std::this_thread::get_id(), this, m_path});
        }
        m_inTransaction = true;
    }
    if (const std::shared_ptr<Database> owner = mainFileOwner())
        owner->beginIdJournal(this);
    return error::Success;
}

int DatabaseConnectionSqlite::endTransaction()
{
    if (!m_isOpen)
        return error::NotOpen;
    const int result = runCachedStatement(std::string(), 41, "END TRANSACTION");
    // Comes before the journal is closed, so the connection no longer counts as a writer while the
    // database settles its ids.
    leaveTransaction();
    // A failed commit is followed by its rollback, which settles the ids.
    if (result == error::Success)
        if (const std::shared_ptr<Database> owner = mainFileOwner())
            owner->endIdJournal(this);
    return result;
}

int DatabaseConnectionSqlite::rollbackTransaction()
{
    if (!m_isOpen)
        return error::NotOpen;
    const int result = runCachedStatement(std::string(), 42, "ROLLBACK TRANSACTION");
    leaveTransaction();
    // Runs whatever the statement returned, so ids handed out during the transaction are taken
    // back even if SQLite had already rolled back by itself and reports an error.
    if (const std::shared_ptr<Database> owner = mainFileOwner())
        owner->rollBackIdJournal(this, *this);
    return result;
}

std::shared_ptr<Database> DatabaseConnectionSqlite::mainFileOwner()
{
    // Track and list rows, whose ids the database hands out, live in the main file.
    return m_fileKind == 0 ? database() : nullptr;
}

bool DatabaseConnectionSqlite::isInTransaction()
{
    std::lock_guard<std::mutex> lock(m_transactionStateMutex);
    return m_inTransaction;
}

int DatabaseConnectionSqlite::clear()
{
    if (!m_isOpen)
        return error::NotOpen;
    return runCachedStatement("DatabaseConnectionSqlite", 52, "SELECT 1");
}

int DatabaseConnectionSqlite::interrupt()
{
    // Both handles live until closed under this lock, so interrupting from another
    // thread never touches a freed handle.
    std::shared_lock<std::shared_mutex> lock(m_handleMutex);
    if (m_isOpen && m_handle)
        sqlite3_interrupt(m_handle);
    if (m_integrityHandle)
        sqlite3_interrupt(m_integrityHandle);
    return error::Success;
}

int DatabaseConnectionSqlite::vacuumIfModified()
{
    if (!m_isOpen)
        return error::NotOpen;
    if (!m_modified)
        return error::Success;
    const int result = vacuum();
    if (result == error::Success)
        m_modified = false;
    return result;
}

int DatabaseConnectionSqlite::vacuum()
{
    if (!m_isOpen)
        return error::NotOpen;
    if (m_path.rfind("net://", 0) == 0)
        return error::Success;
    std::shared_ptr<StatementInterface> statement;
    if (createStatement("VACUUM", statement) == error::Success)
        statement->executeForNextResult();
    return error::Success;
}

// Works on a second, read-only handle, so the long check does not occupy the main one. The handle
// is kept in a member for its duration, where interrupt() can reach it. A call that finds a check
// running returns success without a verdict of its own.
int DatabaseConnectionSqlite::checkIntegrity()
{
    std::shared_ptr<Librarian> owner = librarian();
    const bool useVfs = owner && owner->fileFactory() && owner->sqliteFileSystem().isRegistered();
    if (!m_isOpen)
        return error::NotOpen;

    sqlite3* handle = nullptr;
    {
        std::unique_lock<std::shared_mutex> lock(m_handleMutex);
        if (m_integrityHandle)
            return error::Success;
        // Claims the slot before opening so that a second check returns at once.
        const int opened =
            sqlite3_open_v2(m_path.c_str(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                            useVfs ? DatabaseConnectionSqliteVFS::kName : nullptr);
        if (opened != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and it has to be closed;
            // closing null does nothing.
            sqlite3_close_v2(handle);
            return error::OpenFailed;
        }
        m_integrityHandle = handle;
    }

    int result = error::Success;
    sqlite3_stmt* statement = nullptr;
    // The lock is not held here, as interrupt() needs it shared while the check runs.
    if (sqlite3_prepare_v2(handle, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK) {
        result = error::StatementCreationFailed;
    } else if (sqlite3_step(statement) != SQLITE_ROW) {
        result = error::StepFailed;
    } else {
        const unsigned char* answer = sqlite3_column_text(statement, 0);
        // A sound file yields one row, "ok"; otherwise the first row already describes a problem,
        // so reading one row settles it.
        if (!answer || std::string(reinterpret_cast<const char*>(answer)) != "ok") {
            logCritical() << "Database " << m_path << " failed integrity check";
            result = error::IntegrityCheckFailed;
        }
    }
    sqlite3_finalize(statement);
    {
        std::unique_lock<std::shared_mutex> lock(m_handleMutex);
        // The slot is emptied under the exclusive lock before the handle is closed, so an
        // interrupt either finishes first or finds null. Closing first would let it reach a freed
        // handle.
        m_integrityHandle = nullptr;
    }
    sqlite3_close_v2(handle);
    return result;
}

int DatabaseConnectionSqlite::deleteAllContent()
{
    if (!m_isOpen)
        return error::NotOpen;
    // Marks the file modified after a successful delete, so that a later vacuumIfModified() gives
    // the freed pages back.
    const auto run = [this](const std::string& sql, const std::vector<ValueVariant>& values) {
        const int result = executeWithValues(sql, values);
        if (result == error::Success)
            markModified();
        return result;
    };
    if (m_fileKind == 1)
        return run("DELETE FROM PerformanceData", {});
    if (m_fileKind != 0)
        return error::UnsupportedFileKind;
    // Stops at the first failure and begins no transaction here, so a caller who wants all or
    // nothing opens one around the call.
    for (const char* table : {"Track", "MetaData", "MetaDataInteger", "AlbumArt", "CopiedTrack",
                              "ListHierarchy", "ListParentList"}) {
        if (const int result = run(std::string("DELETE FROM ") + table, {}))
            return result;
    }
    // Rows whose type lies outside 0 to 5 are kept in both tables.
    for (int type = 0; type <= 5; ++type) {
        if (const int result = run("DELETE FROM List WHERE type = ?", {type}))
            return result;
        if (const int result = run("DELETE FROM ListTrackList WHERE listType = ?", {type}))
            return result;
    }
    return error::Success;
}

int DatabaseConnectionSqlite::changes(int& out)
{
    std::shared_lock<std::shared_mutex> lock(m_handleMutex);
    // Tested under the lock, because closing takes it exclusively: a connection seen open here
    // keeps its handle until the count has been read.
    if (!m_isOpen)
        return error::NotOpen;
    out = sqlite3_changes(m_handle);
    return error::Success;
}

} // namespace librarian
