#pragma once

#include "Librarian/sqlite/DatabaseConnection.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

struct sqlite3;

namespace librarian {

// Whether a write transaction that the calling thread began on another connection holds the
// file at the path (except the connection given): a write through this one would wait for
// ever. The second form asks for a connection that is not itself in a transaction.
bool isLockedByThisThread(const std::string& path, const void* except);
bool isLockedByThisThread(DatabaseConnectionInterface& connection);

// The one class that talks to an SQLite handle for a single file of a library
// database (its main file or its performance-data file).
class DatabaseConnectionSqlite final : public DatabaseConnectionInterface,
                                       public std::enable_shared_from_this<DatabaseConnectionSqlite>
{
public:
    // The factory of the pools and the multiple-database connection. A connection
    // type other than 1 (SQLite) throws 19; a database without owner throws
    // std::bad_weak_ptr.
    static std::unique_ptr<DatabaseConnectionSqlite>
    createDatabaseConnection(Logger logger, Database& database, const std::string& path, int fileKind,
                             int connectionType, bool inMemory);

    DatabaseConnectionSqlite(Logger logger, int fileKind, const std::string& path,
                             const std::shared_ptr<Database>& database, bool inMemory);
    ~DatabaseConnectionSqlite() override;

    DatabaseConnectionSqlite(const DatabaseConnectionSqlite&) = delete;
    DatabaseConnectionSqlite& operator=(const DatabaseConnectionSqlite&) = delete;

    // DatabaseConnectionBase
    bool isClosed() override;
    int interrupt() override;
    int clear() override;

    // DatabaseConnectionInterface
    const ValueToStringHelperInterface& valueToStringHelper() override;
    int createStatement(const std::string& sql, std::shared_ptr<StatementInterface>& out) override;
    int checkStatement(const std::string& sql) override;
    bool tableExists(const std::string& name) override;
    bool viewExists(const std::string& name) override;
    bool tableOrViewExists(const std::string& name) override;
    bool triggerExists(const std::string& name) override;
    std::string createTableStatement(const std::string& table,
                                     const std::vector<ValueBase*>& columns) override;
    int createTable(const std::string& table, const std::vector<ValueBase*>& columns) override;
    int createIndexes(const std::vector<ValueBase*>& columns) override;
    bool columnExists(const std::string& table, const ValueBase& column) override;
    int addColumn(const std::string& table, const ValueBase& column) override;
    int executeWithValues(const std::string& sql, const std::vector<ValueVariant>& values) override;
    long long lastInsertRowId() override;
    int readLastInsertRowId(ValueBase& value) override;
    std::string path() override { return m_path; }
    std::shared_ptr<Database> database() override;
    std::shared_ptr<Librarian> librarian() override;
    int connectionType() override { return 1; }
    int fileKind() override { return m_fileKind; }
    bool isInMemory() override { return m_inMemory; }
    std::string quote() override { return "\""; }
    std::string openingBracket() override { return "["; }
    std::string closingBracket() override { return "]"; }
    std::string escapeLikePattern(const std::string& text, char& escape) override;
    void storeCachedStatement(const std::string& owner, int number,
                              std::shared_ptr<StatementInterface> statement) override;
    std::shared_ptr<StatementInterface> cachedStatement(const std::string& owner, int number) override;
    int beginTransaction() override;
    int endTransaction() override;
    int rollbackTransaction() override;
    bool isInTransaction() override;
    std::string dateFormat() override;
    std::string compactDateFormat() override { return "%Y%m%d"; }
    std::string dateTimeFormat() override;
    std::string compactDateTimeFormat() override { return "%Y%m%d%H%M%S"; }
    std::string compactDateExpressionBegin() override;
    std::string dateExpressionEnd() override;
    std::string compactDateTimeExpressionBegin() override;
    std::string dateTimeExpressionEnd() override { return dateExpressionEnd(); }
    void setUuid(const std::string& uuid) override;
    std::string uuid() override;
    int setDatabaseVersion(const DatabaseVersion& version) override;
    DatabaseVersion databaseVersion() override;
    void markModified() override { m_modified = true; }
    int vacuumIfModified() override;
    int vacuum() override;
    int deleteAllContent() override;
    std::string dateExpression(const std::string& expression) override;
    std::string dateTimeExpression(const std::string& expression) override;
    int formatDateTime(unsigned long seconds, std::string& out) override;
    int releaseDatabaseConnection() override;
    std::string likeWildcard() override { return "%"; }
    std::shared_ptr<DatabaseConnectionInterface> sharedConnection() override;
    std::shared_ptr<const DatabaseConnectionInterface> sharedConnection() const override;
    int checkIntegrity() override;
    int changes(int& out) override;
    std::string concatenationExpression(const std::vector<std::string>& items, bool quoted) override;

    int journalMode(std::string& out);
    int setJournalMode(const std::string& mode);

    sqlite3* handle() const { return m_handle; }
    std::weak_ptr<Database> databaseReference() const { return m_database; }
    bool usesNetworkFilesystem() const { return m_usesVfs; }

    // Adds what the current schema has and the file lacks, in one transaction: for a file that
    // a migration has just brought to the current version. 0, or the code of the failure.
    int completeSchema();

    // The busy handler of every connection: waits ever longer, gives up after about 55 s.
    static int busyHandler(void* connection, int count);

private:
    void openDatabaseConnection(int fileKind, const std::string& path, bool inMemory);
    // Creates the schema of a new file, or completes that of a file whose creation did
    // not finish, in one transaction.
    void ensureSchema(const std::string& fileName);
    void createSchema(bool& changed);
    // Completes the schema of a file of the current version, once per file and program run.
    void completeCurrentSchema(const std::string& fileName, const char* changedText);
    int runSchemaSteps(const char* begin, bool& changed, std::size_t& failedStep);
    int readInteger(const std::string& sql, long long& out);
    int runCachedStatement(const std::string& owner, int number, const char* sql);
    bool existenceQuery(const char* sql, const std::string& name);
    void leaveTransaction();
    // The database whose id journal follows this connection's transactions; none for a
    // performance-data file.
    std::shared_ptr<Database> mainFileOwner();
    std::string expressionWithFormat(const std::string& format, const std::string& expression);

    // The name the file was opened under, which keys the files whose schema is complete.
    std::string m_openedName;
    sqlite3* m_handle = nullptr;
    std::atomic<bool> m_isOpen{false};
    bool m_usesVfs = false;
    std::mutex m_connectionMutex;
    // Guards the lifetime of both handles: users of the handle hold it shared, closing
    // holds it exclusively, so a connection closed under a user's feet (a corrupt
    // drive) is never used after it was freed.
    std::shared_mutex m_handleMutex;
    std::mutex m_transactionStateMutex;
    bool m_inTransaction = false;
    const std::string m_path;
    const int m_fileKind;
    const std::weak_ptr<Database> m_database;
    const bool m_inMemory;
    std::mutex m_cacheMutex;
    std::map<std::pair<std::string, int>, std::shared_ptr<StatementInterface>> m_statementCache;
    mutable std::mutex m_uuidMutex;
    std::string m_uuid;
    std::atomic<bool> m_modified{false};
    sqlite3* m_integrityHandle = nullptr;
};

} // namespace librarian
