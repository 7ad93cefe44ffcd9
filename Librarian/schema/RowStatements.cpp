/*
 * Prepares and runs the statements that change stored rows, and adds helpers for track queries and
 * sets of track keys. An update takes its SQL from the connection's cache or prepares it, collects
 * the row's values in placeholder order, runs under the statement's lock and then clears the dirty
 * flags. Deletes by id and trigger creation prepare their text and execute it at once, without the
 * cache. Database failures come back as nonzero codes, while a column that cannot be joined raises
 * an exception.
 */
#include "Librarian/schema/RowStatements.h"

#include "Librarian/base/Errors.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"

#include <functional>
#include <mutex>

namespace librarian {

namespace {

// The variant is asked for the exact type it holds, so int and long long are tried separately;
// other contents count as 0.
long long categoryNumber(const ValueVariant& category)
{
    if (const int* value = std::get_if<int>(&category))
        return *value;
    if (const long long* value = std::get_if<long long>(&category))
        return *value;
    return 0;
}

} // namespace

int updateByKey(const MappingClassBase& row, DatabaseConnectionInterface& connection,
                const std::vector<const ValueBase*>& keys, std::shared_ptr<StatementInterface>& out)
{
    // The key columns form the WHERE clause, so updates of one row class by different keys need
    // separate cache entries.
    std::string cacheKey = row.statementCacheName();
    for (const ValueBase* key : keys)
        cacheKey += key->tableName() + key->columnName();
    if (std::shared_ptr<StatementInterface> cached = connection.cachedStatement(cacheKey, 10)) {
        out = std::move(cached);
        return error::Success;
    }
    std::string sql = "UPDATE " + row.tableName() + " SET ";
    bool first = true;
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        const ValueBase& value = row.column(i);
        if (value.isReference())
            continue;
        sql += (first ? "" : ", ") + value.columnName() + " = ? ";
        first = false;
    }
    // These placeholders come after those of SET. For stored columns id and title with key id, the
    // values are id, title, id, as updateParameters delivers them.
    for (std::size_t i = 0; i < keys.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + keys[i]->columnName() + " = ?";
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        return result;
    connection.cacheStatement(cacheKey, 10, statement);
    out = std::move(statement);
    return error::Success;
}

int updateRowByKey(MappingClassBase& row, DatabaseConnectionInterface& connection,
                   const std::vector<const ValueBase*>& keys)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int prepared = updateByKey(row, connection, keys, statement))
        return prepared;
    const std::vector<ValueVariant> values = updateParameters(row, keys);
    int result;
    {
        // The statement is shared through the cache, so binding and running must not mix with
        // another user's run.
        std::lock_guard<StatementInterface> lock(*statement);
        result = statement->executeWithValues(values);
    }
    // After a failure the dirty flags stay set, so the row still shows its unsaved changes.
    if (result != error::Success)
        return result;
    for (std::size_t i = 0; i < row.columnCount(); ++i)
        row.column(i).clearDirty();
    return error::Success;
}

std::vector<ValueVariant> updateParameters(const MappingClassBase& row,
                                           const std::vector<const ValueBase*>& keys)
{
    std::vector<ValueVariant> values;
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        const ValueBase& value = row.column(i);
        if (!value.isReference())
            values.push_back(value.toVariant());
    }
    // Key values are read from the row itself; the key pointers supply only column names. SET and
    // WHERE thus carry the same key value, which leaves the key unchanged. The break keeps it to
    // one value per placeholder.
    for (const ValueBase* key : keys) {
        for (std::size_t i = 0; i < row.columnCount(); ++i) {
            const ValueBase& value = row.column(i);
            if (value.columnName() == key->columnName()) {
                values.push_back(value.toVariant());
                break;
            }
        }
    }
    return values;
}

// SQLite accepts an empty list, so no ids means that no row matches and nothing is deleted.
int deleteWhereIn(DatabaseConnectionInterface& connection, const ValueBase& column,
                  const std::vector<std::int64_t>& ids)
{
    std::string sql = "DELETE FROM " + column.tableName() + " WHERE " + column.columnName() + " IN (";
    for (std::size_t i = 0; i < ids.size(); ++i)
        sql += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
    sql += ")";
    // The text changes with the ids, so a cached copy would rarely be found again.
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        return result;
    return statement->execute();
}

void copyValuesFrom(MappingClassBase& row, const MappingClassBase& other)
{
    if (&row == &other)
        return;
    // Columns are paired by position and column 0 is skipped as the key, so the key has to come
    // first in the class.
    for (std::size_t i = 1; i < row.columnCount() && i < other.columnCount(); ++i) {
        const ValueVariant theirs = other.column(i).toVariant();
        // Equal values are left alone, so their dirty flags keep their earlier state.
        if (!(row.column(i).toVariant() == theirs)) {
            row.column(i).setFromVariant(theirs);
            row.column(i).setDirty(true);
        }
    }
}

// The order of the tests matters, as the special tables and columns are settled before the general
// cases. The caller must give a different joinIndex for each join in a query, or the aliases
// clash.
std::string joinForColumn(const ValueBase& column, unsigned joinIndex, std::ostream& joins,
                          const std::string& base)
{
    const std::string alias = "j" + std::to_string(joinIndex);
    const std::string& table = column.tableName();
    const std::string& name = column.columnName();
    if (table == "ListTrackList" && name == "trackNumber")
        return std::string();
    if (table == "Track" && name == "drive")
        return std::string();
    // A left join keeps tracks that have no matching row here; the joined columns are then null.
    if (table == "CopiedTrack") {
        joins << " LEFT JOIN " << table << " AS " << alias << " ON " << alias << "." << name << " = " << base
              << "."
              << "trackId";
        return alias;
    }
    // This comes before the plain Track case because a reference column's value sits in its
    // category table, and joining Track would not reach it. The category is written as a number,
    // so the caller has no extra value to bind.
    if (column.isReference()) {
        joins << " INNER JOIN " << column.referenceTable() << " AS " << alias << " ON " << alias << "."
              << column.referenceKeyColumn() << " = " << base << "."
              << "trackId"
              << " AND " << alias << "." << column.referenceCategoryColumn() << " = "
              << categoryNumber(column.referenceCategory()) << " ";
        return alias;
    }
    // With joinIndex 0 and base "l" this appends " INNER JOIN Track AS j0 ON j0.id = l.trackId"
    // and answers "j0".
    if (table == "Track") {
        joins << " INNER JOIN "
              << "Track"
              << " AS " << alias << " ON " << alias << ".id"
              << " = " << base << "."
              << "trackId";
        return alias;
    }
    throw exception(error::ColumnNotJoinable,
                    "Column " + table + "." + name + " cannot be joined to a track");
}

// The pointer leads into the row and is valid only as long as the row is. A second key column ends
// the search with null, since one value could not identify the row.
ValueBase* primaryKeyValue(MappingClassBase& row)
{
    ValueBase* key = nullptr;
    for (std::size_t i = 0; i < row.columnCount(); ++i) {
        ValueBase& value = row.column(i);
        if (!value.isPrimaryKey())
            continue;
        if (key)
            return nullptr;
        key = &value;
    }
    return key;
}

// Both halves are mixed, because the same id can occur in several databases. Equal keys give equal
// hashes, as the set requires, and unsigned overflow simply wraps.
std::size_t EntityKeyHash::operator()(const EntityKey& key) const noexcept
{
    const std::size_t id = std::hash<std::int64_t>()(key.first);
    return id ^ (std::hash<std::string>()(key.second) + 0x9e3779b97f4a7c15ULL + (id << 6) + (id >> 2));
}

// The caller's set is changed and stays reduced afterwards. With candidates A, B, C, keys {A, C}
// and C removed, the answer is A and the set holds only A. A candidate listed twice is answered
// twice.
std::vector<EntityKey> remainingEntityKeys(const std::vector<EntityKey>& candidates, EntityKeySet& keys,
                                           const std::vector<EntityKey>& removed)
{
    for (const EntityKey& key : removed)
        keys.erase(key);
    std::vector<EntityKey> remaining;
    for (const EntityKey& candidate : candidates) {
        if (keys.count(candidate))
            remaining.push_back(candidate);
    }
    return remaining;
}

// Ids are unique only within one database, so (1, a), (2, b), (3, a) become a: 1, 3 and b: 2.
// Repeated keys are kept.
std::unordered_map<std::string, std::vector<std::int64_t>>
groupIdsByDatabaseUuid(const std::vector<EntityKey>& keys)
{
    std::unordered_map<std::string, std::vector<std::int64_t>> groups;
    for (const EntityKey& key : keys)
        groups[key.second].push_back(key.first);
    return groups;
}

// SQLite views cannot be deleted from directly, so the trigger redirects the delete to the table.
// If a trigger of that name exists, the call leaves it unchanged.
int ListView::createDeleteTrigger(const std::string& table, const std::string& view,
                                  const std::string& typeColumn, std::int32_t listType,
                                  const std::vector<std::pair<std::string, std::string>>& columns,
                                  DatabaseConnectionInterface& connection)
{
    std::string sql = "CREATE TRIGGER IF NOT EXISTS trigger_delete_" + view + " INSTEAD OF DELETE ON " +
                      view + " FOR EACH ROW BEGIN   DELETE FROM " + table + " WHERE " + typeColumn + " = " +
                      std::to_string(listType);
    // The first name of a pair is a column of the view, the second one of the table. The pairs
    // narrow the delete to the row concerned; without them the list type would be the only
    // condition.
    for (const auto& pair : columns)
        sql += " AND OLD." + pair.first + " = " + pair.second;
    sql += "; END";
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(sql, statement))
        return result;
    return statement->execute();
}

} // namespace librarian
