#pragma once

#include "base/LoggingObject.h"
#include "sqlite/ValueVariant.h"

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace librarian {

class Database;
class DatabaseConnectionSqlite;
class MultipleDatabaseConnectionSqlite;
class ValueBase;

// One prepared statement. Users lock it around bind, step and read; unlocking resets
// it and clears its bindings, so nothing passes from one user to the next.
class StatementInterface
{
public:
    virtual ~StatementInterface();

    virtual int bindValue(const ValueVariant& value, int index) = 0;
    virtual int bindValues(const std::vector<ValueVariant>& values) = 0;
    virtual int execute() = 0;
    virtual int executeForNextResult() = 0;
    virtual int clearBindings() = 0;
    virtual int executeWithValues(const std::vector<ValueVariant>& values) = 0;
    virtual int readColumn(int kind, int column, ValueVariant& out) = 0;
    virtual int readInt(int column, int& out) = 0;
    virtual int readInt64(int column, long long& out) = 0;
    virtual int readString(int column, std::string& out) = 0;
    virtual int readDouble(int column, double& out) = 0;
    virtual int readFloat(int column, float& out) = 0;
    virtual int readBool(int column, bool& out) = 0;
    virtual int readBlob(int column, Blob& out) = 0;
    virtual int readValue(int kind, int column, ValueBase& value) = 0;
    virtual int clearAndReset() = 0;
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual bool try_lock() = 0;

    // The reading form used by the object-relational layer.
    int readValue(int kind, int column, ValueVariant& out) { return readColumn(kind, column, out); }

    sqlite3_stmt* handle() const { return m_statement; }
    bool isRowAvailable() const { return m_rowAvailable; }

protected:
    StatementInterface() = default;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_rowAvailable = false;
};

class StatementSqlite final : public LoggingObject, public StatementInterface
{
public:
    // One file of one database; reported when SQLite finds the file corrupt.
    struct DatabaseEntry
    {
        int fileKind;
        std::weak_ptr<Database> database;
    };

    StatementSqlite(Logger logger, const std::string& sql, DatabaseConnectionSqlite* connection);
    StatementSqlite(Logger logger, const std::string& sql, MultipleDatabaseConnectionSqlite* connection);
    ~StatementSqlite() override;

    // A new statement on the connection in `out`; a statement that fails to build gives its
    // error code instead of throwing. Made for both connection kinds.
    template <class Connection>
    static int create(const Logger& logger, const std::string& sql, Connection* connection,
                      std::shared_ptr<StatementInterface>& out);

    StatementSqlite(const StatementSqlite&) = delete;
    StatementSqlite& operator=(const StatementSqlite&) = delete;

    int bindValue(const ValueVariant& value, int index) override;
    int bindValues(const std::vector<ValueVariant>& values) override;
    int execute() override;
    int executeForNextResult() override;
    int clearBindings() override;
    int executeWithValues(const std::vector<ValueVariant>& values) override;
    int readColumn(int kind, int column, ValueVariant& out) override;
    int readInt(int column, int& out) override;
    int readInt64(int column, long long& out) override;
    int readString(int column, std::string& out) override;
    int readDouble(int column, double& out) override;
    int readFloat(int column, float& out) override;
    int readBool(int column, bool& out) override;
    int readBlob(int column, Blob& out) override;
    int readValue(int kind, int column, ValueBase& value) override;
    using StatementInterface::readValue;
    int clearAndReset() override;
    void lock() override;
    void unlock() override;
    bool try_lock() override;

    void reset();
    void writeStatus(std::ostream& stream) const;

    const std::vector<DatabaseEntry>& databases() const { return m_databases; }
    const std::string& sql() const { return m_sql; }

private:
    void initialize(DatabaseConnectionSqlite& connection, const std::string& sql);
    void reportCorruption(std::shared_ptr<Database> database);
    template <class T, std::size_t Index> int readTyped(int kind, int column, T& out);

    std::mutex m_statementMutex;
    std::vector<DatabaseEntry> m_databases;
    std::string m_sql;
    std::string m_databasePath;
};

int bindNull(StatementInterface& statement, int index);
// Binds the text the value holds to parameter 1; throws when it holds no text.
int bindFirstText(StatementInterface& statement, const ValueVariant& value);

// Name of SQLite's own constant for a result code, e.g. "SQLITE_CONSTRAINT_UNIQUE".
std::string sqliteResultName(int code);

} // namespace librarian
