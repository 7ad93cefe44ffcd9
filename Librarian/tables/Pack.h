#pragma once

#include "Librarian/schema/MappingClass.h"
#include "Librarian/schema/Value.h"

#include <cstdint>

namespace librarian {

// A pack of tracks and the change-log position it was made at. Its columns are numbered
// by a registry of its own.
class Pack final : public MappingClass<Pack>
{
public:
    enum ColumnId : std::int32_t
    {
        id = 0,
        packId = 1,
        changeLogDatabaseUuid = 2,
        changeLogId = 3,
    };
    using Schema = SchemaBase<ColumnId>;

    Pack();
    Pack(const Pack& other);
    // Creates the table when missing, in databases that keep a change log. Throws
    // exception 22 for a connection without a database object.
    static int createTable(DatabaseConnectionInterface& connection);
    Pack& operator=(const Pack& other);
    ~Pack() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKey<long long, Schema, ColumnId::id> m_id;
    Value<std::string, Schema, ColumnId::packId> m_packId;
    Value<std::string, Schema, ColumnId::changeLogDatabaseUuid> m_changeLogDatabaseUuid;
    Value<long long, Schema, ColumnId::changeLogId> m_changeLogId;
};

// One entry of the change log: the item that changed.
class ChangeLog final : public MappingClass<ChangeLog>
{
public:
    enum ColumnId : std::int32_t
    {
        id = 0,
        itemId = 1,
    };
    using Schema = SchemaBase<ColumnId>;

    ChangeLog();
    ChangeLog(const ChangeLog& other);
    // Both as Pack::createTable. The triggers append the id of every updated row of the
    // logged tables of the connection's file: Track, MetaData and MetaDataInteger in the
    // main file, PerformanceData in the performance-data file. Trigger failures are
    // ignored.
    static int createTable(DatabaseConnectionInterface& connection);
    static int createTriggers(DatabaseConnectionInterface& connection);
    // The trigger text of one logged table, and its name.
    static std::string triggerStatement(const std::string& table);
    static std::string triggerName(const std::string& table);
    // Appends the entry a logged table's update trigger appends for the row `itemId`, for a
    // writer that changes what the row stands for without rewriting the row. Nothing where
    // the database keeps no log or the table has no such trigger; 0 or the write's code.
    static int logRowChange(DatabaseConnectionInterface& connection, const std::string& table, long long itemId);
    ChangeLog& operator=(const ChangeLog& other);
    ~ChangeLog() override;

    static const std::string& staticTableName();
    static const ColumnList& columnList();

    ValuePrimaryKey<long long, Schema, ColumnId::id> m_id;
    Value<long long, Schema, ColumnId::itemId> m_itemId;
};

} // namespace librarian
