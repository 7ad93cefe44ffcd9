#include "Librarian/sqlite/DatabaseConnectionSqlite.h"

#include "Librarian/base/Errors.h"
#include "Librarian/base/Sleep.h"
#include "Librarian/library/CorruptionHandling.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/schema/ValueBase.h"
#include "Librarian/sqlite/LikeEscape.h"
#include "Librarian/sqlite/Regexp.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/sqlite/ValueToStringHelper.h"
#include "Librarian/tables/Information.h"

#include <boost/filesystem.hpp>
#include <sqlite3.h>

#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <set>

namespace librarian {

namespace {

// rfind with start position 0 can match only at the very beginning, so a long text is not searched
// any further.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// A function-local static is built on first use and its initialisation is thread-safe, so the
// mutex exists even if a connection is opened during static initialisation.
std::mutex& inMemoryCounterMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Read and increased only under inMemoryCounterMutex(), so that no two generated names share a
// number.
int inMemoryDatabaseCounter = 1;

// Files whose schema this process found whole; later connections to them skip the check.
std::mutex& verifiedSchemasMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<std::string>& verifiedSchemas()
{
    static std::set<std::string> names;
    return names;
}

} // namespace

// The database must already be owned by a shared_ptr, otherwise shared_from_this() throws
// std::bad_weak_ptr. The connection locks m_database whenever it needs the owner, so it copes with
// a Database that has gone away.
std::unique_ptr<DatabaseConnectionSqlite>
DatabaseConnectionSqlite::createDatabaseConnection(Logger logger, Database& database, const std::string& path,
                                                   int fileKind, int connectionType, bool inMemory)
{
    if (connectionType != 1)
        throw exception(error::UnsupportedConnectionType, std::string());
    std::shared_ptr<Database> owner = database.shared_from_this();
    return std::make_unique<DatabaseConnectionSqlite>(std::move(logger), fileKind, path, owner, inMemory);
}

// An exception from opening leaves the constructor, and then no object exists. The constructor can
// also finish with the connection still closed: when the database has already expired, or when an
// in-memory open fails. Statement calls on such an object return error::NotOpen.
DatabaseConnectionSqlite::DatabaseConnectionSqlite(Logger logger, int fileKind, const std::string& path,
                                                   const std::shared_ptr<Database>& database, bool inMemory)
    : DatabaseConnectionInterface(std::move(logger), std::string()), m_path(path), m_fileKind(fileKind),
      m_database(database), m_inMemory(inMemory)
{
    openDatabaseConnection(fileKind, path, inMemory);
}

DatabaseConnectionSqlite::~DatabaseConnectionSqlite()
{
    releaseDatabaseConnection();
}

void DatabaseConnectionSqlite::openDatabaseConnection(int /*fileKind*/, const std::string& path,
                                                      bool inMemory)
{
    // Declared before the lock guard and therefore destroyed after it: the deferral ends only once
    // m_connectionMutex has been released. Keep this order.
    CorruptionReportDeferral deferral;
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return;

    std::string fileName = path;
    bool useVfs = false;
    if (inMemory) {
        // A name that already contains "file:memdb" is used as it is, which lets a further
        // connection join the same shared-cache database. Any other path is replaced by a new
        // name: with the counter at 1 the result is "file:memdb1?mode=memory&cache=shared", and
        // the next one gets memdb2.
        std::lock_guard<std::mutex> counterLock(inMemoryCounterMutex());
        if (fileName.find("file:memdb") == std::string::npos)
            fileName = "file:memdb" + std::to_string(inMemoryDatabaseCounter++) + "?mode=memory&cache=shared";
    } else {
        const bool isMemory = path == ":memory:";
        std::shared_ptr<Librarian> librarian = database->librarian();
        if (!librarian) {
            logCritical()
                << "DatabaseConnectionSqlite::openDatabaseConnection(...) > unable to retrieve Librarian "
                   "from database";
            throw exception(error::NoLibrarian, "Unable to retrieve Librarian from database");
        }
        if (!isMemory && !startsWith(path, "net://")) {
            // SQLite creates a missing file but not a missing folder. For "/a/b/x.db" the folder
            // to check is "/a/b"; a path that is itself a directory is kept whole.
            boost::filesystem::path folder(path);
            boost::system::error_code error;
            if (!boost::filesystem::is_directory(folder, error))
                folder = folder.parent_path();
            const boost::filesystem::file_status status = boost::filesystem::status(folder, error);
            if (status.type() == boost::filesystem::status_error ||
                status.type() == boost::filesystem::file_not_found) {
                const bool created = boost::filesystem::create_directories(folder, error);
                // Another thread may have made it meanwhile: a folder that is there is fine.
                boost::system::error_code ignored;
                if (!created && !boost::filesystem::is_directory(folder, ignored))
                    throw exception(error::CreateDirectoryFailed,
                                    "Unable to create directory: " + folder.string() + " (" +
                                        error.message() + ")");
            }
        }
        // The custom VFS is used only if the librarian has a file factory and its SQLite file
        // system is registered; ":memory:" goes to the default VFS in any case.
        useVfs = librarian->fileFactory() && !isMemory && librarian->sqliteFileSystem().isRegistered();
    }
    m_usesVfs = useVfs;

    // FULLMUTEX makes SQLite serialise calls on this handle, which is needed because
    // createStatement lets several threads in at once under a shared lock.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // Only for the in-memory names, so that they really stay in memory instead of
    // becoming files of that name in the working directory.
    if (inMemory)
        flags |= SQLITE_OPEN_URI;
    sqlite3* handle = nullptr;
    const int opened = sqlite3_open_v2(fileName.c_str(), &handle, flags,
                                       useVfs ? DatabaseConnectionSqliteVFS::kName : nullptr);
    if (opened != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must still be closed.
        // The message is copied into a string first, since the text of sqlite3_errmsg belongs to
        // the handle. Without a handle, the text is looked up from the result code.
        const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(opened);
        sqlite3_close_v2(handle);
        if (inMemory)
            return;
        // No fallback to an empty in-memory database: writes to it would be lost.
        logCritical() << "Failed to open connection: " << message;
        throw exception(error::OpenFailed, std::string(useVfs ? "Unable to open vfs connection: "
                                                              : "Unable to open database connection: ") +
                                               fileName + " with error " + message);
    }
    {
        // The exclusive lock ends with this block. The setup below calls createStatement, which
        // takes the same mutex shared, and would deadlock if it were still held here.
        std::unique_lock<std::shared_mutex> handleLock(m_handleMutex);
        m_handle = handle;
    }
    // Must be set before the setup starts: createStatement and executeWithValues return
    // error::NotOpen while it is false.
    m_isOpen = true;

    try {
        // Stored triggers use double-quoted literals.
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DQS_DDL, 1, nullptr);
        sqlite3_db_config(m_handle, SQLITE_DBCONFIG_DQS_DML, 1, nullptr);

        // The busy handler comes first: the configuration statements below already
        // need the file's lock, and while another connection writes they would fail at
        // once without it, leaving this connection without journal mode, foreign keys,
        // busy handler and REGEXP for the rest of its life.
        if (sqlite3_busy_handler(m_handle, &DatabaseConnectionSqlite::busyHandler, this) != SQLITE_OK) {
            if (m_usesVfs)
                logCritical() << "Unable to set busy handler to database";
            return;
        }

        std::string mode;
        int result = journalMode(mode);
        // SQLite reports the mode in lower case, for example "delete", so it is converted before
        // the comparison with "PERSIST".
        std::transform(mode.begin(), mode.end(), mode.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        // An in-memory database cannot switch to PERSIST. setJournalMode then logs the difference
        // but still returns Success, so the setup goes on; only a statement that fails stops it at
        // the check below.
        if (result == error::Success && mode != "PERSIST") {
            result = setJournalMode("PERSIST");
            if (result != error::Success)
                logWarning() << "Failed to set expected journal mode";
        }
        std::string now;
        if (journalMode(now) == error::Success)
            logDebug() << "Journal mode now:" << now;
        if (result != error::Success)
            return;

        std::shared_ptr<StatementInterface> foreignKeys;
        result = createStatement("PRAGMA foreign_keys = ON", foreignKeys);
        if (result == error::Success)
            result = foreignKeys->execute();
        if (result != error::Success) {
            logCritical() << "Failed to enable foreign keys of database: " << m_path
                          << " (Error code: " << result << ")";
            return;
        }

        // Statement journals and temporary tables in memory: a statement journal that
        // spills to a file is written for the rest of its transaction, millions of small
        // writes for one import. Neither ever holds a commit, so durability is the same.
        if (executeWithValues("PRAGMA temp_store = MEMORY", {}) != error::Success)
            logWarning() << "Failed to keep temporary storage of database in memory: " << m_path;

        // The file-system database is deleted and rebuilt at every start, so a commit that a
        // power cut loses costs nothing; waiting for the disk on each one cost tens of
        // milliseconds of every start.
        if ((database->type() & EDatabaseType::FileSystem) &&
            executeWithValues("PRAGMA synchronous = OFF", {}) != error::Success)
            logWarning() << "Failed to stop syncing the file-system database: " << m_path;

        // SQLite has the REGEXP operator but no function behind it; without this registration a
        // query using it fails. "X REGEXP Y" is called as regexp(Y, X), so the callback receives
        // the pattern as its first argument. The registration holds for this connection only.
        if (sqlite3_create_function_v2(m_handle, "REGEXP", 2, SQLITE_ANY, nullptr, &regexpFunction, nullptr,
                                       nullptr, nullptr) != SQLITE_OK) {
            logCritical() << "Database unable to inject REGEXP function. " << sqlite3_errmsg(m_handle);
            return;
        }

        // Remembers the name really opened, which differs from m_path for generated in-memory
        // names. completeSchema uses it later as the key into verifiedSchemas().
        m_openedName = fileName;
        if (!startsWith(fileName, "net://"))
            ensureSchema(fileName);

        std::shared_ptr<StatementInterface> select = cachedStatement("Information", 54);
        if (!select) {
            if (createStatement("SELECT uuid FROM Information WHERE id = ?", select) != error::Success)
                return;
            storeCachedStatement("Information", 54, select);
        }
        // Cached statements are shared by the users of this connection, so the statement stays
        // locked from binding until the value has been read. A missing row or a null uuid is no
        // error; m_uuid simply keeps its value.
        std::lock_guard<StatementInterface> statementLock(*select);
        select->bindValue(ValueVariant(1), 1);
        if (select->executeForNextResult() == error::Success) {
            ValueVariant value;
            if (select->readColumn(ValueKind::String, 0, value) == error::Success &&
                value.index() == variant_index::String)
                setUuid(std::get<std::string>(value));
        }
    } catch (...) {
        // The constructor does not finish, so nobody would close the handle.
        {
            // Cached statements are dropped before the handle they were prepared on is closed.
            // m_connectionMutex is still held here, so isClosed() in another thread waits until
            // the cleanup is done.
            std::lock_guard<std::mutex> cacheLock(m_cacheMutex);
            m_statementCache.clear();
        }
        std::unique_lock<std::shared_mutex> handleLock(m_handleMutex);
        sqlite3_close_v2(m_handle);
        m_handle = nullptr;
        m_isOpen = false;
        throw;
    }
}

// Decides from the contents what to do. An empty file gets the full schema. A file with an
// Information row of the current version is checked once per process, one with another version is
// left alone, and one without that row is completed unless its Track table shows an older schema.
// A failing createSchema throws, which makes the whole open fail.
void DatabaseConnectionSqlite::ensureSchema(const std::string& fileName)
{
    if (m_fileKind != 0 && m_fileKind != 1) {
        logWarning() << "Database schema not supported yet!";
        return;
    }
    // What the file holds decides, not whether it existed: a player killed while it
    // created the file leaves one with no schema, or (before creation was one
    // transaction) with a part of it.
    long long objects = 0;
    if (readInteger("SELECT COUNT(*) FROM sqlite_master", objects) != error::Success)
        return; // Unreadable: the corruption handling of the first statement takes over.
    // "finished" means that the Information row with id 1 exists; "current" means that all three
    // version parts in it equal the compiled-in ones.
    bool finished = false;
    bool current = false;
    if (objects > 0 && tableExists("Information")) {
        std::shared_ptr<StatementInterface> select;
        if (createStatement("SELECT schemaVersionMajor, schemaVersionMinor, schemaVersionPatch FROM "
                            "Information WHERE id = 1",
                            select) == error::Success &&
            select->executeForNextResult() == error::Success) {
            // Starts at -1 so that a part which could not be read does not pass for a real version
            // number.
            int version[3] = {-1, -1, -1};
            for (int i = 0; i < 3; ++i)
                select->readInt(i, version[i]);
            finished = true;
            current = version[0] == Information::kCurrentMajor && version[1] == Information::kCurrentMinor &&
                      version[2] == Information::kCurrentPatch;
        }
    }
    // A file of another version is the migrations' business.
    if (finished && !current)
        return;
    // A library of an older schema that lost its Information row is not a creation that did
    // not finish: stamped with the current version it would be read as a current library
    // with the tables of an older one. It is left as it is, and its opening fails.
    if (!finished && objects > 0 && tableExists("Track")) {
        // The uri column of Track tells the two cases apart: the count is 1 when the column exists
        // and 0 in an older table. If the query itself fails, the file is treated as an unfinished
        // creation.
        long long currentColumns = 0;
        if (readInteger("SELECT COUNT(*) FROM pragma_table_info('Track') WHERE name = 'uri'",
                        currentColumns) == error::Success &&
            currentColumns == 0) {
            logWarning()
                << "The library has the tables of an older schema but no version; not completing its "
                   "schema: "
                << m_path;
            return;
        }
    }
    if (finished) {
        {
            // The lock is released before the steps run, so two connections opening the same file
            // may both run them. That costs time only, because each step creates just what is
            // missing.
            std::lock_guard<std::mutex> lock(verifiedSchemasMutex());
            if (verifiedSchemas().count(fileName))
                return;
        }
        completeCurrentSchema(fileName, "Completed the schema of a library whose creation did not finish: ");
        return;
    }
    if (objects > 0)
        logWarning() << "Completing the schema of a library whose creation did not finish: " << m_path;
    bool changed = false;
    createSchema(changed);
    // Reached only when createSchema did not throw, so a failed creation is tried again by the
    // next connection.
    std::lock_guard<std::mutex> lock(verifiedSchemasMutex());
    verifiedSchemas().insert(fileName);
}

void DatabaseConnectionSqlite::completeCurrentSchema(const std::string& fileName, const char* changedText)
{
    // Usually nothing is missing and nothing is written: a read transaction is enough. When
    // something must be written, the write lock is taken up front.
    bool changed = false;
    // A plain BEGIN takes no write lock until the first write, and turning a read transaction into
    // a writing one can fail with a busy error when another connection is writing. That attempt is
    // rolled back and repeated through createSchema, which uses BEGIN IMMEDIATE and throws if it
    // fails too.
    std::size_t failedStep = 0;
    if (runSchemaSteps("BEGIN", changed, failedStep) != error::Success)
        createSchema(changed);
    if (changed)
        logWarning() << changedText << m_path;
    std::lock_guard<std::mutex> lock(verifiedSchemasMutex());
    verifiedSchemas().insert(fileName);
}

// Unlike ensureSchema, this does not consult verifiedSchemas(), so the steps run even for a file
// checked earlier in this process, whose tables a migration may have changed since. The exception
// from createSchema is turned back into its error code.
int DatabaseConnectionSqlite::completeSchema()
{
    if (!m_isOpen)
        return error::NotOpen;
    if (m_fileKind != 0 && m_fileKind != 1)
        return error::UnsupportedFileKind;
    if (startsWith(m_openedName, "net://"))
        return error::Success;
    try {
        completeCurrentSchema(m_openedName, "Completed the schema of a migrated library: ");
    } catch (const exception& failure) {
        return failure.code();
    }
    return error::Success;
}

void DatabaseConnectionSqlite::createSchema(bool& changed)
{
    // Stays 0 if BEGIN, a schema_version read or COMMIT failed; otherwise it holds the 1-based
    // number of the failing step. If the third step fails, the text says "in the 3 function call".
    std::size_t failedStep = 0;
    const int result = runSchemaSteps("BEGIN IMMEDIATE", changed, failedStep);
    if (result == error::Success)
        return;
    const std::string kind = m_fileKind == 0 ? "meta data" : "performance";
    const std::string text =
        failedStep > 0 ? "Failed to check the existing tables of the " + kind + " database in the " +
                             std::to_string(failedStep) + " function call"
                       : "Failed to create the schema of the " + kind + " database in one transaction";
    logCritical() << text;
    throw exception(result, text);
}

// Returns the first error, and "changed" is touched only after a successful COMMIT, so a
// rolled-back attempt never counts as a change. The caller must not have a transaction open, since
// SQLite does not nest BEGIN.
int DatabaseConnectionSqlite::runSchemaSteps(const char* begin, bool& changed, std::size_t& failedStep)
{
    // One transaction: a file holds the whole schema or none of it. Every step creates
    // only what is missing, so a second creator, or a file made half before, ends whole.
    if (const int result = executeWithValues(begin, {}))
        return result;
    // SQLite raises schema_version whenever a table, index or trigger is created or dropped. Both
    // readings happen inside the transaction, so a difference comes from these steps and not from
    // another connection.
    long long before = 0;
    long long after = 0;
    int result = readInteger("PRAGMA schema_version", before);
    const std::vector<SchemaStep> steps = schemaSteps(m_fileKind);
    for (std::size_t i = 0; i < steps.size() && result == error::Success; ++i) {
        result = steps[i](*this);
        if (result != error::Success)
            failedStep = i + 1;
    }
    if (result == error::Success)
        result = readInteger("PRAGMA schema_version", after);
    if (result == error::Success)
        result = executeWithValues("COMMIT", {});
    // sqlite3_get_autocommit returns 0 while a transaction is open; a ROLLBACK without one would
    // itself be an error. The result of the ROLLBACK is ignored so that the caller gets the
    // original failure.
    if (result != error::Success) {
        // SQLite may have ended the transaction already.
        if (!sqlite3_get_autocommit(m_handle))
            executeWithValues("ROLLBACK", {});
        return result;
    }
    changed = changed || after != before;
    return error::Success;
}

// Reads the first column of the first row with a statement that is not cached. The short tests
// used here and elsewhere rely on error::Success being zero. If the statement cannot be created or
// yields no row, "out" keeps the caller's value.
int DatabaseConnectionSqlite::readInteger(const std::string& sql, long long& out)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = createStatement(sql, statement))
        return result;
    if (const int result = statement->executeForNextResult())
        return result;
    return statement->readInt64(0, out);
}

// SQLite calls this when a lock is taken, with the number of earlier calls for the same lock.
// Returning 0 gives up and the statement fails as busy; any other value makes SQLite try again,
// which is why count + 1 is returned: for the first call, count itself would be 0.
int DatabaseConnectionSqlite::busyHandler(void* self, int count)
{
    // The lock is this thread's own, held by another of its connections: waiting cannot help.
    const auto* connection = static_cast<const DatabaseConnectionSqlite*>(self);
    if (connection && isLockedByThisThread(connection->m_path, connection))
        return 0;
    if (count >= 600) {
        qCritical("Busy fail!");
        return 0;
    }
    // The wait grows with the number of attempts: 1 ms for counts 0 and 1, then count ms up to 99,
    // then 100 ms. Counts 0 to 99 add up to 4951 ms and counts 100 to 599 to 50000 ms, so a
    // blocked statement gives up after about 55 seconds of sleeping.
    const int milliseconds = count < 2 ? 1 : count < 100 ? count : 100;
    sleepFor(std::chrono::milliseconds(milliseconds));
    return count + 1;
}

int DatabaseConnectionSqlite::journalMode(std::string& out)
{
    out.clear();
    std::shared_ptr<StatementInterface> statement;
    if (const int result = createStatement("PRAGMA journal_mode", statement))
        return result;
    if (const int result = statement->executeForNextResult())
        return result;
    ValueVariant value;
    if (const int result = statement->readColumn(ValueKind::String, 0, value))
        return result;
    if (value.index() == variant_index::String)
        out = std::get<std::string>(value);
    return error::Success;
}

int DatabaseConnectionSqlite::setJournalMode(const std::string& mode)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = createStatement("PRAGMA journal_mode = " + mode, statement)) {
        logWarning() << "Failed to set jounal mode of database: " << m_path << " (Error code: " << result
                     << ")";
        return result;
    }
    if (const int result = statement->executeForNextResult();
        result != error::Success && result != error::Done)
        return result;
    ValueVariant value;
    // The answer comes in lower case, so the requested mode is lowered before the two are
    // compared.
    std::string lower = mode;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (statement->readColumn(ValueKind::String, 0, value) == error::Success &&
        value.index() == variant_index::String && std::get<std::string>(value) != lower)
        logWarning() << "Failed to set jounal mode of database: " << m_path
                     << " Journal mode is: " << std::get<std::string>(value);
    return error::Success;
}

// May be called more than once: the destructor calls it again after an explicit release and then
// finds m_isOpen false. The order matters, because statements, transaction and journal mode have
// to be dealt with while the handle is still open.
int DatabaseConnectionSqlite::releaseDatabaseConnection()
{
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    {
        std::lock_guard<std::mutex> cacheLock(m_cacheMutex);
        m_statementCache.clear();
    }
    if (!m_isOpen) {
        logDebug() << "Called DatabaseConnectionSqlite::releaseDatabaseConnection (" << m_path
                   << ") which was already closed!";
        return error::Success;
    }
    leaveTransaction();
    if (const std::shared_ptr<Database> owner = mainFileOwner())
        owner->endIdJournal(this);
    // The journal of a local file must not outlive its connection. Switched while the
    // handle is still open; SQLite removes the journal when nobody is writing. An open
    // transaction is rolled back by the close and keeps its journal until then.
    if (!m_inMemory && m_path != ":memory:" && !startsWith(m_path, "net://") &&
        sqlite3_get_autocommit(m_handle))
        setJournalMode("DELETE");

    // Taken only now, because setJournalMode above goes through createStatement, which needs the
    // same mutex shared. From here on no new statement can be prepared, and waiting threads then
    // find m_isOpen false.
    std::unique_lock<std::shared_mutex> handleLock(m_handleMutex);
    if (m_inMemory) {
        // The name must be fetched and copied before the close, as the pointer belongs to the
        // connection. For a database that really lives in memory it is null or empty, and then
        // there is no file to remove.
        const char* name = sqlite3_db_filename(m_handle, nullptr);
        const std::string fileName = name ? name : "";
        if (sqlite3_close_v2(m_handle) != SQLITE_OK) {
            logCritical() << "Failure while closing database: " << sqlite3_errmsg(m_handle);
            return error::Success;
        }
        m_handle = nullptr;
        m_isOpen = false;
        handleLock.unlock();
        try {
            if (!fileName.empty() && boost::filesystem::exists(fileName))
                boost::filesystem::remove(fileName);
        } catch (const boost::filesystem::filesystem_error& e) {
            logCritical() << "Failed to remove temporary database: " << e.what();
        }
        return error::Success;
    }
    if (sqlite3_close_v2(m_handle) != SQLITE_OK) {
        logCritical() << "Failure while closing database " << m_path << ":" << sqlite3_errmsg(m_handle);
        return error::CloseFailed;
    }
    m_handle = nullptr;
    m_isOpen = false;
    logDebug() << "Closed database " << m_path;
    return error::Success;
}

bool DatabaseConnectionSqlite::isClosed()
{
    std::lock_guard<std::mutex> lock(m_connectionMutex);
    return !m_isOpen;
}

const ValueToStringHelperInterface& DatabaseConnectionSqlite::valueToStringHelper()
{
    return ValueToStringHelperSqLite::instance();
}

// The shared lock lets several threads prepare statements at once but keeps the handle from being
// closed meanwhile. The deferral is declared first, so it ends only after the handle lock has been
// released.
int DatabaseConnectionSqlite::createStatement(const std::string& sql,
                                              std::shared_ptr<StatementInterface>& out)
{
    CorruptionReportDeferral deferral;
    std::shared_lock<std::shared_mutex> handleLock(m_handleMutex);
    if (!m_isOpen)
        return error::NotOpen;
    return StatementSqlite::create(logger(), sql, this, out);
}

// Creates the statement and drops it without running it, so the result tells only whether it could
// be created.
int DatabaseConnectionSqlite::checkStatement(const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    return createStatement(sql, statement);
}

// Values are bound in order, with SQLite counting parameters from 1: values[0] goes to the first
// placeholder. Placeholders beyond the end of the list stay unbound, which SQLite treats as NULL.
int DatabaseConnectionSqlite::executeWithValues(const std::string& sql,
                                                const std::vector<ValueVariant>& values)
{
    if (!m_isOpen)
        return error::NotOpen;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = createStatement(sql, statement))
        return result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const int result = statement->bindValue(values[i], static_cast<int>(i) + 1))
            return result;
    }
    return statement->execute();
}

// SQLite keeps this id per connection, so an insert by another thread on the same connection
// replaces it. It is 0 before the first insert. A closed connection throws here, whereas
// readLastInsertRowId returns error::NotOpen.
long long DatabaseConnectionSqlite::lastInsertRowId()
{
    std::shared_lock<std::shared_mutex> handleLock(m_handleMutex);
    if (!m_isOpen)
        throw exception(error::NotOpen, std::string());
    return sqlite3_last_insert_rowid(m_handle);
}

int DatabaseConnectionSqlite::readLastInsertRowId(ValueBase& value)
{
    std::shared_lock<std::shared_mutex> handleLock(m_handleMutex);
    if (!m_isOpen)
        return error::NotOpen;
    value.setFromVariant(static_cast<long long>(sqlite3_last_insert_rowid(m_handle)));
    return error::Success;
}

// Returns null once the Database is gone, so callers have to check the result.
std::shared_ptr<Database> DatabaseConnectionSqlite::database()
{
    std::shared_ptr<Database> database = m_database.lock();
    return database ? database->shared_from_this() : nullptr;
}

std::shared_ptr<Librarian> DatabaseConnectionSqlite::librarian()
{
    std::shared_ptr<Database> database = m_database.lock();
    return database ? database->librarian() : nullptr;
}

std::string DatabaseConnectionSqlite::escapeLikePattern(const std::string& text, char& escape)
{
    // The namespace qualification is needed: an unqualified name would find this member first and
    // call itself without end.
    return librarian::escapeLikePattern(text, escape);
}

// Owner and number together identify one SQL text, so a number must not be used twice under the
// same owner. Storing under an existing key replaces the entry, while users of the old statement
// keep it alive through their own pointer.
void DatabaseConnectionSqlite::storeCachedStatement(const std::string& owner, int number,
                                                    std::shared_ptr<StatementInterface> statement)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    m_statementCache[{owner, number}] = std::move(statement);
}

std::shared_ptr<StatementInterface> DatabaseConnectionSqlite::cachedStatement(const std::string& owner,
                                                                              int number)
{
    std::lock_guard<std::mutex> lock(m_cacheMutex);
    // Looking up an unknown key leaves an empty entry behind and returns null. Callers then create
    // the statement and store it under the same key, and they lock the statement itself while
    // using it.
    return m_statementCache[{owner, number}];
}

std::string DatabaseConnectionSqlite::dateFormat()
{
    std::shared_ptr<Librarian> owner = librarian();
    return owner ? owner->dateFormat() : "%d/%m/%Y";
}

std::string DatabaseConnectionSqlite::dateTimeFormat()
{
    std::shared_ptr<Librarian> owner = librarian();
    return owner ? owner->dateTimeFormat() : std::string("%d/%m/%Y") + " " + "%H:%M";
}

// Only the front part of an expression, with two parentheses left open. The caller appends the
// time value in seconds and then dateExpressionEnd(), which closes both.
std::string DatabaseConnectionSqlite::compactDateExpressionBegin()
{
    return "strftime(" + quote() + compactDateFormat() + quote() + ", datetime(";
}

std::string DatabaseConnectionSqlite::compactDateTimeExpressionBegin()
{
    return "strftime(" + quote() + compactDateTimeFormat() + quote() + ", datetime(";
}

std::string DatabaseConnectionSqlite::dateExpressionEnd()
{
    return ", " + quote() + "unixepoch" + quote() + ", " + quote() + "localtime" + quote() + "))";
}

// Builds the complete expression in one go. With the format %d/%m/%Y, the expression 0 and an
// apostrophe as quote, it gives strftime('%d/%m/%Y', datetime(0, 'unixepoch', 'localtime')), which
// is 01/01/1970 where local time is UTC.
std::string DatabaseConnectionSqlite::expressionWithFormat(const std::string& format,
                                                           const std::string& expression)
{
    return "strftime(" + quote() + format + quote() + ", datetime(" + expression + dateExpressionEnd();
}

std::string DatabaseConnectionSqlite::dateExpression(const std::string& expression)
{
    return expressionWithFormat(dateFormat(), expression);
}

std::string DatabaseConnectionSqlite::dateTimeExpression(const std::string& expression)
{
    return expressionWithFormat(dateTimeFormat(), expression);
}

// Lets SQLite do the formatting, so the text matches what dateTimeExpression yields inside
// queries. The seconds count from the Unix epoch and are shown in local time: 86400 with the
// fallback format gives "02/01/1970 00:00" in UTC. A null result becomes an empty string.
int DatabaseConnectionSqlite::formatDateTime(unsigned long seconds, std::string& out)
{
    if (!m_isOpen)
        return error::NotOpen;
    std::shared_ptr<StatementInterface> statement;
    if (const int result =
            createStatement("SELECT " + dateTimeExpression(std::to_string(seconds)), statement))
        return result;
    if (const int result = statement->executeForNextResult())
        return result;
    ValueVariant value;
    if (const int result = statement->readColumn(ValueKind::String, 0, value))
        return result;
    out = value.index() == variant_index::String ? std::get<std::string>(value) : std::string();
    return error::Success;
}

void DatabaseConnectionSqlite::setUuid(const std::string& uuid)
{
    // A mutex of its own, because openDatabaseConnection calls this while holding
    // m_connectionMutex.
    std::lock_guard<std::mutex> lock(m_uuidMutex);
    m_uuid = uuid;
}

std::string DatabaseConnectionSqlite::uuid()
{
    std::lock_guard<std::mutex> lock(m_uuidMutex);
    return m_uuid;
}

int DatabaseConnectionSqlite::setDatabaseVersion(const DatabaseVersion& version)
{
    std::shared_ptr<StatementInterface> update = cachedStatement("Information", 55);
    if (!update) {
        if (const int result =
                createStatement("UPDATE Information SET schemaVersionMajor = ?, schemaVersionMinor = ?, "
                                "schemaVersionPatch = ? WHERE id = ?",
                                update))
            return result;
        storeCachedStatement("Information", 55, update);
    }
    std::lock_guard<StatementInterface> lock(*update);
    // The fourth value is the id in the WHERE clause. If the row with id 1 is missing, the UPDATE
    // changes nothing.
    if (const int result = update->bindValues({version.major, version.minor, version.patch, 1}))
        return result;
    return update->execute();
}

// Each stage runs only if the one before succeeded, and the version is assigned only when all
// three parts were read as integers. A missing row, a null part or a closed connection is logged
// and gives a default DatabaseVersion, so callers cannot tell the cause from the return value.
DatabaseVersion DatabaseConnectionSqlite::databaseVersion()
{
    DatabaseVersion version;
    int result = error::Success;
    std::shared_ptr<StatementInterface> select = cachedStatement("Information", 53);
    if (!select) {
        result = createStatement(
            "SELECT schemaVersionMajor, schemaVersionMinor, schemaVersionPatch FROM Information "
            "WHERE id = ?",
            select);
        if (result == error::Success)
            storeCachedStatement("Information", 53, select);
    }
    if (result == error::Success) {
        std::lock_guard<StatementInterface> lock(*select);
        result = select->bindValue(ValueVariant(1), 1);
        if (result == error::Success)
            result = select->executeForNextResult();
        ValueVariant parts[3];
        for (int i = 0; i < 3 && result == error::Success; ++i) {
            result = select->readColumn(ValueKind::Int, i, parts[i]);
            if (result == error::Success && parts[i].index() != variant_index::Int)
                result = error::NullValue;
        }
        if (result == error::Success)
            version = {std::get<int>(parts[0]), std::get<int>(parts[1]), std::get<int>(parts[2])};
    }
    if (result != error::Success) {
        logWarning() << "Failed to retrieve database version from database:" << m_path
                     << "Error code:" << result;
        return DatabaseVersion();
    }
    return version;
}

std::shared_ptr<DatabaseConnectionInterface> DatabaseConnectionSqlite::sharedConnection()
{
    // Gives null instead of throwing when no shared_ptr owns the object, as is the case during
    // construction, in the destructor, or while only the unique_ptr from createDatabaseConnection
    // holds it.
    return weak_from_this().lock();
}

std::shared_ptr<const DatabaseConnectionInterface> DatabaseConnectionSqlite::sharedConnection() const
{
    return weak_from_this().lock();
}

// Joins the items with SQL's concatenation operator: {"a", "b", "c"} without quoting gives a || b
// || c, and an empty list gives an empty string. In SQL a single NULL operand makes the whole
// result NULL, so columns that can be null need handling by the caller.
std::string DatabaseConnectionSqlite::concatenationExpression(const std::vector<std::string>& items,
                                                              bool quoted)
{
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += " || ";
        result += quoted ? quote() + items[i] + quote() : items[i];
    }
    return result;
}

} // namespace librarian
