// Schema inspection and DDL of the SQLite connection.
#include "Librarian/base/Errors.h"
#include "Librarian/schema/ValueBase.h"
#include "Librarian/sqlite/DatabaseConnectionSqlite.h"
#include "Librarian/sqlite/Statement.h"

#include <algorithm>
#include <map>

namespace librarian {

namespace {

// Answers what tables, views, triggers and columns a file has, and builds and runs the SQL that
// adds tables, indexes and columns. The existence checks share one counting query on sqlite_master
// and report a failure as false. Creating a table first turns the column descriptions into one
// CREATE TABLE text, runs it and then adds the indexes, so the table exists before an index names
// it. No transaction is begun here; a caller who needs table and indexes together or not at all
// opens one.
std::string joined(const std::vector<std::string>& items, const std::string& separator)
{
    std::string result;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            result += separator;
        result += items[i];
    }
    return result;
}

} // namespace

// The queries passed in count matches, so they give one row even when nothing matches, and reading
// the count as a bool turns 0 into false and 1 into true. A closed connection or a failed step
// also gives false, so false does not prove that the object is absent.
bool DatabaseConnectionSqlite::existenceQuery(const char* sql, const std::string& name)
{
    if (!m_isOpen)
        return false;
    std::shared_ptr<StatementInterface> statement;
    if (createStatement(sql, statement) != error::Success)
        return false;
    if (bindFirstText(*statement, name) != error::Success)
        return false;
    if (statement->executeForNextResult() != error::Success)
        return false;
    ValueVariant value;
    if (statement->readColumn(ValueKind::Bool, 0, value) != error::Success ||
        value.index() != variant_index::Bool)
        return false;
    return std::get<bool>(value);
}

bool DatabaseConnectionSqlite::tableExists(const std::string& name)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='table' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::viewExists(const std::string& name)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='view' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::tableOrViewExists(const std::string& name)
{
    return existenceQuery(
        "SELECT COUNT(*) FROM sqlite_master WHERE ( type='table' OR type='view' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::triggerExists(const std::string& name)
{
    return existenceQuery("SELECT COUNT(*) FROM sqlite_master WHERE ( type='trigger' ) AND name=?", name);
}

bool DatabaseConnectionSqlite::columnExists(const std::string& table, const ValueBase& column)
{
    if (!m_isOpen)
        return false;
    std::shared_ptr<StatementInterface> statement;
    if (createStatement("PRAGMA table_info(" + table + ")", statement) != error::Success)
        return false;
    while (statement->executeForNextResult() == error::Success) {
        ValueVariant name;
        if (statement->readColumn(ValueKind::String, 1, name) != error::Success ||
            name.index() != variant_index::String)
            return false;
        // The comparison is exact, so "Title" does not match "title".
        if (std::get<std::string>(name) == column.columnName())
            return true;
    }
    return false;
}

std::string DatabaseConnectionSqlite::createTableStatement(const std::string& table,
                                                           const std::vector<ValueBase*>& columns)
{
    std::string text = "CREATE TABLE " + table + " (";

    std::vector<const ValueBase*> keys;
    for (const ValueBase* column : columns) {
        // References have no column of their own in the table, so they count neither as keys here
        // nor as columns in the loop below.
        if (!column->isReference() && column->isPrimaryKey())
            keys.push_back(column);
    }
    // A single key that is not a foreign key carries its constraint inline, the given key
    // of the performance data too ("[id] INTEGER PRIMARY KEY", a row-id alias either way).
    const bool inlineKey = keys.size() == 1 && !keys.front()->isForeignKey() &&
                           (keys.front()->isKeyPending() || !keys.front()->constraintText().empty());

    bool first = true;
    std::vector<std::string> handledGroupColumns;
    // Collected and written last, because SQLite wants table constraints after all column
    // definitions.
    std::vector<std::string> referenceClauses;
    // Groups in order of their first column; written last-started first.
    std::vector<std::pair<std::string, std::vector<std::string>>> uniqueGroups;
    for (ValueBase* column : columns) {
        if (column->isReference())
            continue;
        text += first ? " [" : ", [";
        first = false;
        text += column->columnName() + "] " + column->sqlTypeName(*this);
        if (column->hasDefault())
            text += " DEFAULT " + column->defaultValueText();
        if (column->isForeignKey()) {
            if (column->isForeignKeyTuple()) {
                // A foreign key over several columns is one clause. The first of its columns
                // writes it and notes the names of the whole tuple, so for a key over a and b the
                // clause is added at a and skipped at b.
                if (std::find(handledGroupColumns.begin(), handledGroupColumns.end(), column->columnName()) ==
                    handledGroupColumns.end()) {
                    referenceClauses.push_back(column->constraintText());
                    for (const auto& pair : column->tupleColumns())
                        handledGroupColumns.push_back(pair.first);
                }
            } else {
                referenceClauses.push_back(column->constraintText());
            }
        }
        // A column may belong to several groups. With a and b in U1, and b and c in U2, the list
        // becomes U1 with a, b and then U2 with b, c.
        for (const std::string& group : column->uniqueConstraintNames()) {
            auto found = std::find_if(uniqueGroups.begin(), uniqueGroups.end(),
                                      [&group](const auto& entry) { return entry.first == group; });
            if (found == uniqueGroups.end())
                uniqueGroups.emplace_back(group, std::vector<std::string>{column->columnName()});
            else
                found->second.push_back(column->columnName());
        }
        if (inlineKey && column == keys.front())
            text += " " + column->constraintText();
    }
    // Keys a and b give ", PRIMARY KEY ( [a], [b] ) ", in the order of the column list, which is
    // also the column order of the index SQLite builds for the key.
    if (!keys.empty() && !inlineKey) {
        text += ", PRIMARY KEY (";
        for (std::size_t i = 0; i < keys.size(); ++i)
            text += (i > 0 ? ", [" : " [") + keys[i]->columnName() + "]";
        text += " ) ";
    }
    // Walks the groups backwards: U1 over a, b and U2 over b, c come out as ", CONSTRAINT U2
    // UNIQUE ([b],[c]), CONSTRAINT U1 UNIQUE ([a],[b])".
    for (auto group = uniqueGroups.rbegin(); group != uniqueGroups.rend(); ++group) {
        std::vector<std::string> names;
        for (const std::string& name : group->second)
            names.push_back("[" + name + "]");
        text += ", CONSTRAINT " + group->first + " UNIQUE (" + joined(names, ",") + ")";
    }
    for (const std::string& clause : referenceClauses)
        text += ", " + clause;
    text += ")";
    return text;
}

int DatabaseConnectionSqlite::createTable(const std::string& table, const std::vector<ValueBase*>& columns)
{
    if (!m_isOpen)
        return error::NotOpen;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = createStatement(createTableStatement(table, columns), statement))
        return result;
    if (const int result = statement->execute())
        return result;
    // If this fails, the table just created stays unless the caller rolls back.
    return createIndexes(columns);
}

int DatabaseConnectionSqlite::createIndexes(const std::vector<ValueBase*>& columns)
{
    if (!m_isOpen)
        return error::NotOpen;
    for (const ValueBase* column : columns) {
        if (!column->isIndexed())
            continue;
        const std::string& table = column->tableName();
        const std::string& name = column->columnName();
        std::shared_ptr<StatementInterface> statement;
        // Column title of table Track gets the index index_Track_title. IF NOT EXISTS lets this
        // run again on a table that has some of its indexes already, as when a schema is
        // completed.
        if (createStatement("CREATE INDEX IF NOT EXISTS index_" + table + "_" + name + " ON " + table +
                                " ( " + name + " )",
                            statement) != error::Success)
            continue;
        const int result = statement->executeForNextResult();
        // Creating an index returns no rows, so Done is the normal end of the step and counts as
        // success.
        if (result != error::Success && result != error::Done)
            return error::CreateIndexFailed;
    }
    return error::Success;
}

// Adds the bare column and no index; an indexed column still needs createIndexes(). SQLite refuses
// PRIMARY KEY and UNIQUE in ADD COLUMN, so a constraint text with either comes back as an error
// code.
int DatabaseConnectionSqlite::addColumn(const std::string& table, const ValueBase& column)
{
    if (!m_isOpen)
        return error::NotOpen;
    std::shared_ptr<StatementInterface> statement;
    const std::string sql = "ALTER TABLE " + quote() + table + quote() + " ADD COLUMN " + quote() +
                            column.columnName() + quote() + " " + column.sqlTypeName(*this) + " " +
                            column.constraintText();
    if (const int result = createStatement(sql, statement))
        return result;
    return statement->execute();
}

} // namespace librarian
