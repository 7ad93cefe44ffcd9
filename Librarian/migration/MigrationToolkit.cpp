/*
 * Gives the migration steps their SQL building blocks: running and binding statements, copying
 * rows between tables, recreating the list views with their triggers, and altering tables. The
 * functions that run one piece of SQL go through executeStatement and hand back its code, so a
 * step can stop at the first non-zero result; createStatementOrThrow and bindAll report the same
 * codes as exceptions. DatabaseAlterationHelperSqlite asks hasColumn before it adds a column,
 * which lets an addition be repeated on a file that already has it. No transaction is opened here,
 * so grouping the calls is up to the caller.
 */
#include "Librarian/migration/MigrationToolkit.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace librarian {

namespace {

struct ListTypeView
{
    const char* name;
    int type;
};

// Type 4 has to stay last: the loops below leave at it when the crate flag is off, so an entry
// placed after it would be skipped too.
const ListTypeView kViews[] = {{"Playlist", 1}, {"Historylist", 2}, {"Preparelist", 3}, {"Crate", 4}};

// Must name the same columns that createListViews selects for the type, because the triggers refer
// to them as OLD and NEW columns of the view.
std::vector<std::string> viewColumns(int type)
{
    if (type == 4)
        return {"id", "title", "path"};
    return {"id", "title"};
}

// The name goes in unchanged, so it must not contain a double quote itself.
std::string quotedTable(const std::string& name)
{
    return "\"" + name + "\"";
}

// The bracketed text of an addColumn default: "%d", "%lld", the text as it is, "%f", the bytes
// each in "%d"; null gives none.
std::string defaultText(const ValueVariant& value)
{
    char buffer[64];
    switch (value.index()) {
    case variant_index::Int:
        std::snprintf(buffer, sizeof buffer, "%d", std::get<int>(value));
        return buffer;
    case variant_index::LongLong:
        std::snprintf(buffer, sizeof buffer, "%lld", std::get<long long>(value));
        return buffer;
    case variant_index::String:
        return std::get<std::string>(value);
    case variant_index::Double:
        std::snprintf(buffer, sizeof buffer, "%f", std::get<double>(value));
        return buffer;
    case variant_index::Float:
        std::snprintf(buffer, sizeof buffer, "%f", double(std::get<float>(value)));
        return buffer;
    case variant_index::Bool:
        return std::get<bool>(value) ? "1" : "0";
    // The decimal values are joined without a separator: the bytes 1, 2 and 10 give "1210". An
    // empty blob gives an empty text, which addColumn treats as no default.
    case variant_index::Blob: {
        std::string text;
        for (unsigned char byte : std::get<Blob>(value))
            text += std::to_string(int(byte));
        return text;
    }
    default:
        return {};
    }
}

// The leading space lets the result follow the bracketed column name directly. Codes below 1, and
// 4, 5 and 7 to 11, end in the exception.
const char* typeText(int type)
{
    switch (type) {
    case 1:
    case 2:
        return " INTEGER";
    case 3:
        return " TEXT";
    case 6:
        return " NUMERIC";
    default:
        if (type >= 12)
            return "";
        throw std::logic_error("Type support not implemented");
    }
}

} // namespace

int executeStatement(const std::string& sql, DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        return result;
    return statement->execute();
}

std::shared_ptr<StatementInterface> createStatementOrThrow(DatabaseConnectionInterface& connection,
                                                           const std::string& sql)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        throw exception(EErrorCode(result), std::string());
    return statement;
}

void bindAll(const std::shared_ptr<StatementInterface>& statement, const std::vector<ValueVariant>& values)
{
    if (!statement)
        throw exception(error::NoStatement, std::string());
    // Held over binding and stepping together, so another thread taking the same lock cannot
    // change the parameters in between. An exception below releases it as well.
    std::lock_guard<StatementInterface> lock(*statement);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (const int result = statement->bindValue(values[i], int(i) + 1))
            throw exception(EErrorCode(result), std::string());
    }
    const int result = statement->executeForNextResult();
    // A returned row and the end of the statement both count as success; a row, if there is one,
    // is not read.
    if (result != error::Success && result != error::Done)
        throw exception(EErrorCode(result), std::string());
}

// Works byte by byte, which is sound for UTF-8 because the byte of ";" never occurs inside a
// multi-byte character. The replacement takes two bytes, so "A;B" grows from three bytes to four
// and the reserved size is only a starting point.
std::string replaceAll(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        if (c == ';')
            escaped += "\xCD\xBE";
        else
            escaped += c;
    }
    return escaped;
}

// IF NOT EXISTS keeps a view that is already there, even one with another definition; a step that
// needs the new form has to drop the old view first.
int createListViews(DatabaseConnectionInterface& connection, bool withCrate)
{
    for (const ListTypeView& view : kViews) {
        if (view.type == 4 && !withCrate)
            break;
        const std::string type = std::to_string(view.type);
        const std::string text =
            view.type == 4
                ? "CREATE VIEW IF NOT EXISTS Crate AS SELECT id AS id, title AS title, path AS path "
                  "FROM List WHERE type = 4"
                : "CREATE VIEW IF NOT EXISTS " + std::string(view.name) +
                      " AS SELECT id, title FROM List WHERE type = " + type;
        if (const int result = executeStatement(text, connection))
            return result;
    }
    return error::Success;
}

// The views must exist before this runs, since an INSTEAD OF trigger is attached to its view. Each
// view gets a delete, an update and an insert trigger that pass the change on to "List"; the first
// failure ends the loop and leaves the triggers made so far.
int createListViewTriggers(DatabaseConnectionInterface& connection, bool withCrate)
{
    const std::string quote = connection.quote();
    for (const ListTypeView& view : kViews) {
        if (view.type == 4 && !withCrate)
            break;
        const std::string name = view.name;
        const std::string type = std::to_string(view.type);
        const std::vector<std::string> columns = viewColumns(view.type);

        // For Playlist the condition becomes "type = 1 AND OLD.id = id AND OLD.title = title"; the
        // bare names are the columns of "List". Crate compares the path as well.
        std::string remove = "CREATE TRIGGER IF NOT EXISTS trigger_delete_" + name +
                             " INSTEAD OF DELETE ON " + name +
                             " FOR EACH ROW BEGIN   DELETE FROM List WHERE type = " + type;
        for (const std::string& column : columns)
            remove += " AND OLD." + column + " = " + column;
        remove += "; END";

        std::string set;
        std::string where;
        // For the columns id and title this yields "id = NEW.id, title = NEW.title" and " id =
        // OLD.id AND title = OLD.title"; only the first column goes without a separator.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            set += (i ? ", " : "") + columns[i] + " = NEW." + columns[i];
            where += std::string(i ? " AND" : "") + " " + columns[i] + " = OLD." + columns[i];
        }
        const std::string update =
            "CREATE TRIGGER IF NOT EXISTS trigger_update_" + name + " INSTEAD OF UPDATE ON " + name +
            " FOR EACH ROW BEGIN   UPDATE List SET " + set + "   WHERE " + where + "   ;  END";

        std::string insert = "CREATE TRIGGER IF NOT EXISTS trigger_insert_" + name +
                             " INSTEAD OF INSERT ON " + name +
                             " FOR EACH ROW BEGIN   INSERT INTO List ( id, type, title, path, isFolder ) " +
                             "   VALUES ( NEW.id, " + type + ", NEW.title, ";
        if (view.type == 4) {
            insert += "NEW.path, 0 ) ; END";
        } else {
            // A list inserted through these views gets a path made from its title and ";", and a
            // second row in "ListParentList" naming the list as its own parent. A crate brings its
            // path along and gets no such row here.
            insert += connection.concatenationExpression({"NEW.title", quote + ";" + quote}, false) +
                      ", 0 ) ;  INSERT INTO ListParentList ( listOriginId, listOriginType, listParentId, "
                      "listParentType )   VALUES ( NEW.id, " +
                      type + ",            NEW.id, " + type + " ) ; END";
        }
        for (const std::string& text : {remove, update, insert}) {
            if (const int result = executeStatement(text, connection))
                return result;
        }
    }
    return error::Success;
}

int setForeignKeys(bool on, DatabaseConnectionInterface& connection)
{
    return executeStatement(on ? "PRAGMA foreign_keys = ON" : "PRAGMA foreign_keys = OFF", connection);
}

// The copy receives column names and rows, but no primary key, constraints, defaults, indexes or
// triggers. It suits holding rows during a rebuild, not replacing the table.
int createTableAsCopy(const std::string& source, const std::string& copy,
                      DatabaseConnectionInterface& connection)
{
    return executeStatement("CREATE TABLE " + copy + " AS SELECT * FROM " + source, connection);
}

// Columns are matched by position, not by name, so both tables need the same number of columns in
// the same order.
int insertAllFrom(const std::string& target, const std::string& source,
                  DatabaseConnectionInterface& connection)
{
    return executeStatement("INSERT INTO " + target + " SELECT * from " + source, connection);
}

// A false return has two meanings, told apart by result: 0 says the column is absent, anything
// else that the lookup failed. Callers therefore test both before adding. The name comparison is
// case-sensitive.
bool DatabaseAlterationHelperSqlite::hasColumn(const std::string& table, const std::string& column,
                                               int& result)
{
    std::shared_ptr<StatementInterface> info;
    result = m_connection.createStatement(
        "PRAGMA " + schemaPrefix() + "table_info( " + quotedTable(table) + " )", info);
    if (result)
        return false;
    int step;
    while ((step = info->executeForNextResult()) == error::Success) {
        std::string name;
        // Column 1 of a table_info row holds the column's name; column 0 is its position.
        if (info->readString(1, name) == error::Success && name == column)
            return true;
    }
    // Running out of rows is the normal end of the search, so it must not reach the caller as an
    // error.
    result = step == error::Done ? int(error::Success) : step;
    return false;
}

int DatabaseAlterationHelperSqlite::addColumnText(const std::string& table, const std::string& column,
                                                  const std::string& tail)
{
    return executeStatement("ALTER TABLE " + schemaPrefix() + quotedTable(table) + " ADD COLUMN [" + column +
                                "]" + tail,
                            m_connection);
}

int DatabaseAlterationHelperSqlite::addColumn(const std::string& table, const std::string& column,
                                              const ValueVariant& defaultValue, bool indexed)
{
    int result = error::Success;
    if (hasColumn(table, column, result) || result)
        return result;
    const std::string text = defaultText(defaultValue);
    if (const int added =
            addColumnText(table, column, text.empty() ? std::string() : " DEFAULT [" + text + "]"))
        return added;
    // Reached only when the column was added just now; for a column that already existed the index
    // is not created either.
    if (!indexed)
        return error::Success;
    return executeStatement(
        "CREATE INDEX index_" + table + "_" + column + " ON " + table + " ( " + column + " )", m_connection);
}

// The type is translated before the column is looked up, so an unsupported code throws even when
// the column exists.
int DatabaseAlterationHelperSqlite::addTypedColumn(const std::string& table, const std::string& column,
                                                   int type)
{
    const std::string typeName = typeText(type);
    int result = error::Success;
    if (hasColumn(table, column, result) || result)
        return result;
    return addColumnText(table, column, typeName);
}

int DatabaseAlterationHelperSqlite::addTypedColumnWithDefault(const std::string& table,
                                                              const std::string& column,
                                                              const ValueVariant& defaultValue, int type)
{
    if (type != 1 && type != 2 && type != 6)
        throw std::logic_error("Type support not implemented");
    int result = error::Success;
    if (hasColumn(table, column, result) || result)
        return result;
    std::string value;
    // Other kinds of value are left out without an error and the column gets no default. An int 5
    // with type 2 gives " INTEGER DEFAULT 5".
    if (defaultValue.index() == variant_index::Int || defaultValue.index() == variant_index::LongLong ||
        defaultValue.index() == variant_index::Bool)
        value = " DEFAULT " + defaultText(defaultValue);
    return addColumnText(table, column, typeText(type) + value);
}

int DatabaseAlterationHelperSqlite::renameTable(const std::string& from, const std::string& to)
{
    return executeStatement("ALTER TABLE " + quotedTable(from) + " RENAME TO " + quotedTable(to),
                            m_connection);
}

// SQLite removes the table's indexes and triggers with it, so a rebuild has to create them again.
int DatabaseAlterationHelperSqlite::dropTable(const std::string& name)
{
    return executeStatement("DROP TABLE IF EXISTS " + quotedTable(name), m_connection);
}

// The INSTEAD OF triggers of the view disappear with it; createListViewTriggers has to follow when
// the view is made anew.
int DatabaseAlterationHelperSqlite::dropView(const std::string& name)
{
    return executeStatement("DROP VIEW IF EXISTS " + quotedTable(name), m_connection);
}

int DatabaseAlterationHelperSqlite::dropTrigger(const std::string& name)
{
    return executeStatement("DROP TRIGGER IF EXISTS " + quotedTable(name), m_connection);
}

int DatabaseAlterationHelperSqlite::dropIndex(const std::string& name)
{
    return executeStatement("DROP INDEX IF EXISTS " + quotedTable(name), m_connection);
}

} // namespace librarian
