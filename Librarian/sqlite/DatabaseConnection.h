/*
 * Declares the operations that the schema layer runs against one database file: statements, table
 * structure, transactions, versions and SQL fragments in the database's own syntax. Code that
 * needs a statement asks cachedStatement first, calls createStatement when the pointer is empty,
 * and stores the result under the same owner and number. Most operations that can fail return an
 * int, where 0 is success, and deliver their data through a reference parameter. The plain
 * functions at the end are second names that forward to the virtual ones.
 */
#pragma once

#include "Librarian/base/LoggingObject.h"
#include "Librarian/sqlite/ValueVariant.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian {

// Forward declarations suffice, as these types appear here only behind pointers and references.
// Code that calls into a statement or value has to include its header.
class Database;
class Librarian;
class StatementInterface;
class ValueBase;
class ValueToStringHelperInterface;

// A schema version as the Information row keeps it; -1, -1, -1 when unknown.
struct DatabaseVersion
{
    int major = -1;
    int minor = -1;
    int patch = -1;

    // Compares all three parts, so two unknown versions are equal.
    bool operator==(const DatabaseVersion& other) const
    {
        return major == other.major && minor == other.minor && patch == other.patch;
    }
    bool operator!=(const DatabaseVersion& other) const { return !(*this == other); }
    // Lexicographic: major, then minor, then patch.
    bool operator<(const DatabaseVersion& other) const
    {
        // Parts compare as numbers: 2.9.5 is below 2.10.0 because 9 < 10, and the patch is not
        // looked at. An unknown version sorts below any version without negative parts.
        return major != other.major ? major < other.major
               : minor != other.minor ? minor < other.minor
                                      : patch < other.patch;
    }
    // True for a default-constructed version, and also when just one part is unknown.
    bool hasNegativePart() const { return major < 0 || minor < 0 || patch < 0; }
};

// What single-file and multiple-database connections share: the pools test, clear and
// interrupt them.
class DatabaseConnectionBase : public LoggingObject
{
public:
    using LoggingObject::LoggingObject;
    // Virtual through LoggingObject, so a connection may be destroyed through a pointer to this
    // base.
    ~DatabaseConnectionBase() override;

    virtual bool isClosed() = 0;
    virtual int interrupt() = 0;
    virtual int clear() = 0;
};

// The operations on one database file. Implemented over SQLite by
// DatabaseConnectionSqlite and forwarded by the pooled handle UniqueDatabaseConnection.
class DatabaseConnectionInterface : public DatabaseConnectionBase
{
public:
    using DatabaseConnectionBase::DatabaseConnectionBase;
    ~DatabaseConnectionInterface() override;

    virtual const ValueToStringHelperInterface& valueToStringHelper() = 0;
    // Callers treat a nonzero result as failure and use `out` only after 0.
    virtual int createStatement(const std::string& sql, std::shared_ptr<StatementInterface>& out) = 0;
    virtual int checkStatement(const std::string& sql) = 0;
    virtual bool tableExists(const std::string& name) = 0;
    virtual bool viewExists(const std::string& name) = 0;
    virtual bool tableOrViewExists(const std::string& name) = 0;
    virtual bool triggerExists(const std::string& name) = 0;
    virtual std::string createTableStatement(const std::string& table,
                                             const std::vector<ValueBase*>& columns) = 0;
    virtual int createTable(const std::string& table, const std::vector<ValueBase*>& columns) = 0;
    virtual int createIndexes(const std::vector<ValueBase*>& columns) = 0;
    virtual bool columnExists(const std::string& table, const ValueBase& column) = 0;
    virtual int addColumn(const std::string& table, const ValueBase& column) = 0;
    virtual int executeWithValues(const std::string& sql, const std::vector<ValueVariant>& values) = 0;
    virtual long long lastInsertRowId() = 0;
    virtual int readLastInsertRowId(ValueBase& value) = 0;
    virtual std::string path() = 0;
    virtual std::shared_ptr<Database> database() = 0;
    virtual std::shared_ptr<Librarian> librarian() = 0;
    virtual int connectionType() = 0;
    virtual int fileKind() = 0;
    virtual bool isInMemory() = 0;
    virtual std::string quote() = 0;
    virtual std::string openingBracket() = 0;
    virtual std::string closingBracket() = 0;
    // Two results are possible: the returned text and the character in `escape`. A caller needs
    // both, since LIKE in SQLite has no escape character unless an ESCAPE clause names it.
    virtual std::string escapeLikePattern(const std::string& text, char& escape) = 0;
    // Owner and number together must identify the exact SQL, because callers run a found entry
    // without comparing its text. queryColumnMaximum, for example, puts table and column into the
    // owner. The cache's lock covers only the lookup, so users lock the statement itself before
    // binding.
    virtual void storeCachedStatement(const std::string& owner, int number,
                                      std::shared_ptr<StatementInterface> statement) = 0;
    // A copy of the cache entry, taken under the cache's lock; an empty pointer means
    // that nothing is prepared under the key yet (the key is entered anyway).
    virtual std::shared_ptr<StatementInterface> cachedStatement(const std::string& owner, int number) = 0;
    virtual int beginTransaction() = 0;
    virtual int endTransaction() = 0;
    virtual int rollbackTransaction() = 0;
    virtual bool isInTransaction() = 0;
    virtual std::string dateFormat() = 0;
    virtual std::string compactDateFormat() = 0;
    virtual std::string dateTimeFormat() = 0;
    virtual std::string compactDateTimeFormat() = 0;
    virtual std::string compactDateExpressionBegin() = 0;
    virtual std::string dateExpressionEnd() = 0;
    virtual std::string compactDateTimeExpressionBegin() = 0;
    virtual std::string dateTimeExpressionEnd() = 0;
    virtual void setUuid(const std::string& uuid) = 0;
    virtual std::string uuid() = 0;
    virtual int setDatabaseVersion(const DatabaseVersion& version) = 0;
    virtual DatabaseVersion databaseVersion() = 0;
    virtual void markModified() = 0;
    virtual int vacuumIfModified() = 0;
    virtual int vacuum() = 0;
    virtual int deleteAllContent() = 0;
    // prepareCategorySelect places the result after a comma in its select list, so it must be one
    // complete SQL expression.
    virtual std::string dateExpression(const std::string& expression) = 0;
    // Also supplies the text of time values, through timeExpression below.
    virtual std::string dateTimeExpression(const std::string& expression) = 0;
    // unsigned long has 32 bits on Windows, where it ends at 4294967295, and 64 bits on 64-bit
    // Linux and macOS.
    virtual int formatDateTime(unsigned long seconds, std::string& out) = 0;
    virtual int releaseDatabaseConnection() = 0;
    virtual std::string likeWildcard() = 0;
    // The const overload returns a pointer to const, so code that holds a const connection does
    // not gain a modifiable one.
    virtual std::shared_ptr<DatabaseConnectionInterface> sharedConnection() = 0;
    virtual std::shared_ptr<const DatabaseConnectionInterface> sharedConnection() const = 0;
    virtual int checkIntegrity() = 0;
    // The count arrives through `out`; the return value is the result code.
    virtual int changes(int& out) = 0;
    virtual std::string concatenationExpression(const std::vector<std::string>& items, bool quoted) = 0;

    // Names the object-relational layer uses for the same operations.
    void cacheStatement(const std::string& owner, int number, std::shared_ptr<StatementInterface> statement)
    {
        // The parameter is this function's own copy, so moving it leaves the caller's pointer
        // intact. prepareCategorySelect depends on that when it hands its statement on after
        // caching it.
        storeCachedStatement(owner, number, std::move(statement));
    }
    // This and the names below are not virtual: overriding the virtual function changes both
    // names, while redeclaring one of these in a derived class has no effect on calls through this
    // interface.
    int commitTransaction() { return endTransaction(); }
    std::string databaseUuid() { return uuid(); }
    // The same mark goes on both sides of a name, as in queryColumnMaximum.
    std::string identifierQuote() { return quote(); }
    // There is no separate form for times: a time reference gets the text of the date-time
    // expression.
    std::string timeExpression(const std::string& expression) { return dateTimeExpression(expression); }
    DatabaseVersion readSchemaVersion() { return databaseVersion(); }
    int writeSchemaVersion(const DatabaseVersion& version) { return setDatabaseVersion(version); }
    int clearContent() { return deleteAllContent(); }
    // What closing means is left to releaseDatabaseConnection of the implementation; the object
    // itself is not destroyed here.
    int close() { return releaseDatabaseConnection(); }
    int createIndex(const std::vector<ValueBase*>& columns) { return createIndexes(columns); }
};

} // namespace librarian
