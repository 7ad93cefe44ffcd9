#pragma once

#include "Librarian/base/LoggingObject.h"
#include "Librarian/sqlite/ValueVariant.h"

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
    // The column as readColumn reads the kind of the output's type, straight into the
    // output: 0 with `null` set and the output untouched for SQL NULL (and for an empty
    // blob), 0 with `null` clear and the value read otherwise; readColumn's codes on failure,
    // with the output untouched. The row readers fill their values through these.
    virtual int readCell(int column, int& out, bool& null) = 0;
    virtual int readCell(int column, long long& out, bool& null) = 0;
    virtual int readCell(int column, std::string& out, bool& null) = 0;
    virtual int readCell(int column, double& out, bool& null) = 0;
    virtual int readCell(int column, bool& out, bool& null) = 0;
    virtual int readCell(int column, Blob& out, bool& null) = 0;
    // Holds the connection's own lock across the reads of the current row, so that the
    // columns of a row cost one lock instead of one or two each. Only reads of this
    // statement's row may run while it is held (see StatementRowLock).
    virtual void lockRow() = 0;
    virtual void unlockRow() = 0;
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
    int readCell(int column, int& out, bool& null) override;
    int readCell(int column, long long& out, bool& null) override;
    int readCell(int column, std::string& out, bool& null) override;
    int readCell(int column, double& out, bool& null) override;
    int readCell(int column, bool& out, bool& null) override;
    int readCell(int column, Blob& out, bool& null) override;
    void lockRow() override;
    void unlockRow() override;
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
    template <class T, class Read> int readNumberCell(int column, T& out, bool& null, Read read);

    std::mutex m_statementMutex;
    std::vector<DatabaseEntry> m_databases;
    std::string m_sql;
    std::string m_databasePath;
};

// Holds a statement's row lock for a scope.
class StatementRowLock
{
public:
    explicit StatementRowLock(StatementInterface& statement) : m_statement(statement)
    {
        m_statement.lockRow();
    }
    ~StatementRowLock() { m_statement.unlockRow(); }
    StatementRowLock(const StatementRowLock&) = delete;
    StatementRowLock& operator=(const StatementRowLock&) = delete;

private:
    StatementInterface& m_statement;
};

int bindNull(StatementInterface& statement, int index);
// Binds the text the value holds to parameter 1; throws when it holds no text.
int bindFirstText(StatementInterface& statement, const ValueVariant& value);

// Name of SQLite's own constant for a result code, e.g. "SQLITE_CONSTRAINT_UNIQUE".
std::string sqliteResultName(int code);

} // namespace librarian
