#pragma once

#include "Librarian/schema/MappingClass.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class StatementInterface;

// The UPDATE of a row by the given key columns; every column stored in the row's table is
// written, the keys included. Prepared once per connection (kind 10).
int updateByKey(const MappingClassBase& row, DatabaseConnectionInterface& connection,
                const std::vector<const ValueBase*>& keys, std::shared_ptr<StatementInterface>& out);
// The values bound to that statement, in placeholder order.
std::vector<ValueVariant> updateParameters(const MappingClassBase& row,
                                           const std::vector<const ValueBase*>& keys);

// Writes every stored column of the row by the key columns and marks them clean.
int updateRowByKey(MappingClassBase& row, DatabaseConnectionInterface& connection,
                   const std::vector<const ValueBase*>& keys);

// Deletes the rows whose column holds one of the ids. The ids are numbers written into
// the text; nothing else of the caller's reaches it.
int deleteWhereIn(DatabaseConnectionInterface& connection, const ValueBase& column,
                  const std::vector<std::int64_t>& ids);

// Copies every column but the key from another row of the same class, marking the ones
// that differ as changed.
void copyValuesFrom(MappingClassBase& row, const MappingClassBase& other);

// Makes a column reachable from a track query whose row alias is `base` and that has a
// trackId column: appends the join and answers the alias, or an empty alias when the
// caller reaches the column itself. Throws exception 23 for a column out of reach.
std::string joinForColumn(const ValueBase& column, unsigned joinIndex, std::ostream& joins,
                          const std::string& base);

// The single primary-key value of a row; none with no key or several key columns.
ValueBase* primaryKeyValue(MappingClassBase& row);

// A track as member of a crate: its id and the uuid of the database that holds it.
using EntityKey = std::pair<std::int64_t, std::string>;
struct EntityKeyHash
{
    std::size_t operator()(const EntityKey& key) const noexcept;
};
using EntityKeySet = std::unordered_set<EntityKey, EntityKeyHash>;

// The candidates still in `keys` once `removed` is taken out of it, in candidate order.
std::vector<EntityKey> remainingEntityKeys(const std::vector<EntityKey>& candidates, EntityKeySet& keys,
                                           const std::vector<EntityKey>& removed);
// Track ids per database uuid, each in key order.
std::unordered_map<std::string, std::vector<std::int64_t>>
groupIdsByDatabaseUuid(const std::vector<EntityKey>& keys);

namespace ListView {
// The INSTEAD OF DELETE trigger that lets a list view delete its rows of one list type.
int createDeleteTrigger(const std::string& table, const std::string& view, const std::string& typeColumn,
                        std::int32_t listType,
                        const std::vector<std::pair<std::string, std::string>>& columns,
                        DatabaseConnectionInterface& connection);
} // namespace ListView

} // namespace librarian
