/*
 * Presents several database files as one SQLite connection. The first database attached is opened
 * as the primary connection and becomes the main schema; later ones join it through ATTACH under
 * generated names. m_attachments and m_schemaNames run in parallel, with the same index meaning
 * the same file and an empty name meaning the main schema, so both must change together under
 * m_lock. The lock is held only for short reads and updates, not while SQL runs, and methods work
 * on copies taken under it.
 */
#include "Librarian/pool/MultipleDatabaseConnection.h"

#include "Librarian/base/Errors.h"
#include "Librarian/base/Sleep.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/LikeEscape.h"
#include "Librarian/sqlite/Statement.h"

#include <chrono>
#include <mutex>

namespace librarian {

namespace {

// Each attempt is followed by a pause of 100 ms, so a detach that keeps failing gives up after
// about one second of pauses.
constexpr int kDetachRuns = 10;

// Doubles each single quote so that the path can stand inside an SQL string literal: a'b becomes
// a''b.
std::string quotedPath(const std::string& path)
{
    std::string result;
    for (char c : path) {
        result += c;
        if (c == '\'')
            result += '\'';
    }
    return result;
}

} // namespace

MultipleDatabaseConnectionInterface::~MultipleDatabaseConnectionInterface() = default;

MultipleDatabaseConnectionSqlite::MultipleDatabaseConnectionSqlite(Logger logger, std::string name,
                                                                   int fileKind)
    : MultipleDatabaseConnectionInterface(std::move(logger), std::move(name)), m_fileKind(fileKind)
{
}

MultipleDatabaseConnectionSqlite::~MultipleDatabaseConnectionSqlite() = default;

// A connection without a primary counts as closed. That holds before the first attach and after
// the main schema has been dropped, and it is how the pool learns to discard the connection.
bool MultipleDatabaseConnectionSqlite::isClosed()
{
    std::shared_ptr<DatabaseConnectionSqlite> primary = sqliteConnection();
    return !primary || primary->isClosed();
}

int MultipleDatabaseConnectionSqlite::interrupt()
{
    // The local shared pointer keeps the primary alive during the call, even if detachDatabase
    // drops it on another thread.
    if (std::shared_ptr<DatabaseConnectionSqlite> primary = sqliteConnection())
        primary->interrupt();
    return error::Success;
}

int MultipleDatabaseConnectionSqlite::clear()
{
    std::shared_ptr<DatabaseConnectionSqlite> primary = sqliteConnection();
    return primary ? primary->clear() : error::NotOpen;
}

void MultipleDatabaseConnectionSqlite::attachDatabase(const std::shared_ptr<Database>& database)
{
    attachDatabase(database, m_fileKind);
}

// The database's own connection serves as the source of path, file kind and in-memory flag; the
// file is then opened or attached separately here. Failures are reported by exception, and nothing
// is recorded unless the open or ATTACH succeeded.
void MultipleDatabaseConnectionSqlite::attachDatabase(const std::shared_ptr<Database>& database, int fileKind)
{
    if (!database)
        throw exception(error::UnsupportedConnectionType, std::string());
    std::shared_ptr<UniqueDatabaseConnection> source;
    if (fileKind == 0)
        source = database->connection();
    else if (fileKind == 1)
        source = database->performanceDataConnection();
    else
        throw exception(error::UnsupportedFileKind, "Unsupported file kind");
    // Only type 1 connections can be combined; a missing source and one of another type give the
    // same error, chosen by file kind.
    if (!source || source->connectionType() != 1)
        throw exception(fileKind == 0 ? error::NoMainConnection : error::NoPerformanceConnection,
                        "No usable connection of the database");

    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        for (const Attachment& attachment : m_attachments) {
            // The pair of database and kind must be unique, so one database may be attached twice,
            // once with each of its files.
            if (attachment.fileKind == fileKind && attachment.database.lock() == database)
                throw exception(error::AlreadyAttached, "Database is already attached");
        }
    }

    const std::string path = source->path();
    if (!sqliteConnection()) {
        std::unique_ptr<DatabaseConnectionSqlite> primary =
            DatabaseConnectionSqlite::createDatabaseConnection(logger(), *database, path, source->fileKind(),
                                                               source->connectionType(),
                                                               source->isInMemory());
        if (!primary)
            throw exception(error::NoPrimaryConnection, "No primary connection");
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            m_primary = std::move(primary);
        }
        // The first record gets the empty schema name, which marks the main schema.
        recordAttachment(database, fileKind);
        return;
    }

    int number;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        // The number is only read here; recordAttachment builds the same name from it and raises
        // it after ATTACH has succeeded. Attaches on one connection must therefore not overlap.
        number = m_nextAttachmentNumber;
    }
    std::shared_ptr<StatementInterface> statement;
    const std::string sql = "ATTACH DATABASE '" + quotedPath(path) + "' AS db" + std::to_string(number);
    if (const int result = m_primary->createStatement(sql, statement))
        throw exception(result, "Failed to attach database");
    if (const int result = statement->execute())
        throw exception(result, "Failed to attach database");
    recordAttachment(database, fileKind);
}

// Adds one entry to both lists. With the counter at 1, three databases attached in turn are
// recorded under an empty name, db1 and db2. Numbers are not reused after a detach, so a new name
// cannot clash with an earlier one.
int MultipleDatabaseConnectionSqlite::recordAttachment(const std::shared_ptr<Database>& database,
                                                       int fileKind)
{
    std::unique_lock<std::shared_mutex> lock(m_lock);
    if (m_schemaNames.empty()) {
        m_schemaNames.emplace_back();
    } else {
        m_schemaNames.push_back("db" + std::to_string(m_nextAttachmentNumber));
        ++m_nextAttachmentNumber;
    }
    m_attachments.push_back({database, fileKind});
    return error::Success;
}

// Detaches each file of the given database, or, for a null pointer, each attachment whose database
// no longer exists. The loop walks copies of both lists, so erasing from the live ones does not
// shift its index. No match is a success; the first DETACH that fails ends the loop with its code.
int MultipleDatabaseConnectionSqlite::detachDatabase(const std::shared_ptr<Database>& database)
{
    std::vector<Attachment> attachments;
    std::vector<std::string> names;
    {
        std::shared_lock<std::shared_mutex> lock(m_lock);
        attachments = m_attachments;
        names = m_schemaNames;
    }
    const auto matches = [&database](const Attachment& attachment) {
        std::shared_ptr<Database> attached = attachment.database.lock();
        return database ? attached == database : !attached;
    };
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        if (!matches(attachments[i]))
            continue;
        if (names[i].empty()) {
            // The main schema cannot be detached: the connection goes instead, so the
            // file is really closed. The pool drops a connection that is closed.
            std::shared_ptr<DatabaseConnectionSqlite> primary;
            {
                std::unique_lock<std::shared_mutex> lock(m_lock);
                // Moved into a local declared outside the lock's scope, so that a close caused by
                // dropping the last reference happens after the lock is released.
                primary = std::move(m_primary);
                // The other files were attached to the same primary and go with it, so all entries
                // are cleared.
                m_attachments.clear();
                m_schemaNames.clear();
            }
            return error::Success;
        }
        {
            std::unique_lock<std::shared_mutex> lock(m_lock);
            // The entry is searched again because the live index may differ from i: if db1 and db2
            // both match, db2 has moved from index 2 to 1 once db1 is erased.
            for (std::size_t j = 0; j < m_attachments.size(); ++j) {
                if (matches(m_attachments[j])) {
                    m_attachments.erase(m_attachments.begin() + static_cast<std::ptrdiff_t>(j));
                    m_schemaNames.erase(m_schemaNames.begin() + static_cast<std::ptrdiff_t>(j));
                    break;
                }
            }
        }
        std::shared_ptr<StatementInterface> statement;
        if (const int result = m_primary->createStatement("DETACH DATABASE '" + names[i] + "'", statement))
            return result;
        int result = error::Success;
        for (int run = 1; run <= kDetachRuns; ++run) {
            // SQLite refuses to detach a file that is still in use, so the statement is reset and
            // tried again after a pause.
            result = statement->execute();
            statement->clearAndReset();
            sleepFor(std::chrono::milliseconds(100));
            if (result == error::Success)
                break;
            logCritical() << "Failed detaching database trying another " << (kDetachRuns - run) << " times";
        }
        if (result != error::Success)
            return result;
    }
    return error::Success;
}

int MultipleDatabaseConnectionSqlite::attachedDatabaseCount()
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return static_cast<int>(m_schemaNames.size());
}

// An index out of range also gives an empty string, the same as the main schema, so callers must
// check against attachedDatabaseCount first.
std::string MultipleDatabaseConnectionSqlite::schemaName(int index)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_schemaNames.size())
        return {};
    return m_schemaNames[static_cast<std::size_t>(index)];
}

// Empty both for an index out of range and for a database that no longer exists; the pool's
// prepareConnection relies on the latter to find dead attachments.
std::shared_ptr<Database> MultipleDatabaseConnectionSqlite::attachedDatabase(int index)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_attachments.size())
        return {};
    return m_attachments[static_cast<std::size_t>(index)].database.lock();
}

int MultipleDatabaseConnectionSqlite::attachedFileKind(int index)
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    if (index < 0 || static_cast<std::size_t>(index) >= m_attachments.size())
        return -1;
    return m_attachments[static_cast<std::size_t>(index)].fileKind;
}

std::shared_ptr<DatabaseConnectionInterface> MultipleDatabaseConnectionSqlite::primaryConnection()
{
    return sqliteConnection();
}

// Takes m_lock itself, so it must not be called by code that already holds it.
std::shared_ptr<DatabaseConnectionSqlite> MultipleDatabaseConnectionSqlite::sqliteConnection()
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_primary;
}

std::vector<MultipleDatabaseConnectionSqlite::Attachment> MultipleDatabaseConnectionSqlite::attachments()
{
    std::shared_lock<std::shared_mutex> lock(m_lock);
    return m_attachments;
}

int MultipleDatabaseConnectionSqlite::createStatement(const std::string& sql,
                                                      std::shared_ptr<StatementInterface>& out)
{
    // The statement is created over this object, not over the primary as in attachDatabase.
    return StatementSqlite::create(logger(), sql, this, out);
}

// Preparing the statement is the whole check; it is discarded without being executed.
int MultipleDatabaseConnectionSqlite::checkStatement(const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    return createStatement(sql, statement);
}

std::string MultipleDatabaseConnectionSqlite::escapeLikePattern(const std::string& text, char& escape)
{
    // The namespace must be spelled out, since the bare name would find this member and call it
    // without end.
    return librarian::escapeLikePattern(text, escape);
}

// Returns the databases' own single-file connections, not this one. A database attached with both
// kinds appears twice, while dead databases and those without a connection are skipped, so
// positions need not match the attachment indexes.
std::vector<std::shared_ptr<DatabaseConnectionInterface>>
MultipleDatabaseConnectionSqlite::connectionsMatching(bool useMask, unsigned mask)
{
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> result;
    for (const Attachment& attachment : attachments()) {
        std::shared_ptr<Database> database = attachment.database.lock();
        // A type passes when it shares a bit with the mask: type 2 passes mask 6, type 1 does not.
        // A mask of 0 would pass nothing, which is why a separate flag turns the filter off.
        if (!database || (useMask && !(database->type() & mask)))
            continue;
        std::shared_ptr<DatabaseConnectionInterface> connection;
        if (attachment.fileKind == 0)
            connection = database->connection();
        else
            connection = database->performanceDataConnection();
        if (connection)
            result.push_back(connection);
    }
    return result;
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>>
MultipleDatabaseConnectionSqlite::connections(unsigned databaseTypeMask)
{
    return connectionsMatching(true, databaseTypeMask);
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>> MultipleDatabaseConnectionSqlite::connections()
{
    return connectionsMatching(false, 0);
}

} // namespace librarian
