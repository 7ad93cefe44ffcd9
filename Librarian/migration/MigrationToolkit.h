#pragma once

#include "Librarian/sqlite/ValueVariant.h"

#include <memory>
#include <string>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class StatementInterface;

// The small SQL routines the migration steps share.

// Prepares the text and steps it once; 0 (done counts) or the first non-zero code.
int executeStatement(const std::string& sql, DatabaseConnectionInterface& connection);
// The prepared statement; a failing preparation throws librarian::exception with its code.
std::shared_ptr<StatementInterface> createStatementOrThrow(DatabaseConnectionInterface& connection,
                                                           const std::string& sql);
// Binds value i to parameter i + 1 under the statement's lock and steps once; a failing bind
// or step throws librarian::exception with its code. The lock's release resets the statement.
void bindAll(const std::shared_ptr<StatementInterface>& statement, const std::vector<ValueVariant>& values);
// A title made safe as a list path component: every ";" becomes U+037E.
std::string replaceAll(const std::string& text);

// The list-type views and their INSTEAD OF triggers as they stood at schemas 1.8.0 and 1.9.0
// (the crate ones with the flag); the current builders are ListView's.
int createListViews(DatabaseConnectionInterface& connection, bool withCrate);
int createListViewTriggers(DatabaseConnectionInterface& connection, bool withCrate);

// "PRAGMA foreign_keys = ON" or "OFF".
int setForeignKeys(bool on, DatabaseConnectionInterface& connection);
// "CREATE TABLE copy AS SELECT * FROM source".
int createTableAsCopy(const std::string& source, const std::string& copy,
                      DatabaseConnectionInterface& connection);
// "INSERT INTO target SELECT * from source".
int insertAllFrom(const std::string& target, const std::string& source,
                  DatabaseConnectionInterface& connection);

// The schema changes of a migration step on one connection. Table names are written between
// double quotes, column names and bracketed defaults between "[" and "]"; SQLite keeps these
// texts in the stored table definitions.
class DatabaseAlterationHelperSqlite
{
public:
    // SQL type codes of the typed additions.
    enum SqlType
    {
        Integer = 2,
        Text = 3,
        Numeric = 6,
    };

    // With a schema name the column additions and their checks go to that attached file (the
    // performance-data file inside a step's transaction).
    explicit DatabaseAlterationHelperSqlite(DatabaseConnectionInterface& connection, std::string schema = {})
        : m_connection(connection), m_schema(std::move(schema))
    {
    }

    // Nothing (0) when the column exists. Else the column without a type, " DEFAULT [text]"
    // unless the default is null, then its index with the flag.
    int addColumn(const std::string& table, const std::string& column, const ValueVariant& defaultValue,
                  bool indexed);
    // Codes 1 and 2 INTEGER, 3 TEXT, 6 NUMERIC, 12 and above no type; others throw
    // std::logic_error.
    int addTypedColumn(const std::string& table, const std::string& column, int type);
    // As addTypedColumn for 1, 2 and 6 only, with " DEFAULT " and the integer or boolean value.
    int addTypedColumnWithDefault(const std::string& table, const std::string& column,
                                  const ValueVariant& defaultValue, int type);
    int renameTable(const std::string& from, const std::string& to);
    int dropTable(const std::string& name);
    int dropView(const std::string& name);
    int dropTrigger(const std::string& name);
    int dropIndex(const std::string& name);

    bool hasColumn(const std::string& table, const std::string& column, int& result);

private:
    int addColumnText(const std::string& table, const std::string& column, const std::string& tail);

    std::string schemaPrefix() const { return m_schema.empty() ? std::string() : m_schema + "."; }

    DatabaseConnectionInterface& m_connection;
    std::string m_schema;
};

} // namespace librarian
