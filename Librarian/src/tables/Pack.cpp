/*
 * Maps two tables, Pack and ChangeLog, in the same way: the constructor gives each field a
 * callback that registers its column, and columnList() names the same fields. Both have an
 * auto-increment id as key. A Pack row also stores a change log id and a database uuid.
 */
#include "tables/Pack.h"

namespace librarian {

const std::string& Pack::staticTableName()
{
    static const std::string name = "Pack";
    return name;
}

Pack::Pack()
    : m_id(
          true,
          [] { Schema::registerAutoIncrementKey(ColumnId::id, staticTableName(), "id", {}, "PRIMARY KEY"); }),
      m_packId([] { Schema::registerColumn(ColumnId::packId, staticTableName(), "packId"); }),
      m_changeLogDatabaseUuid([] {
          // The uuid and the change log id are registered as plain columns, so no foreign key ties
          // them to the ChangeLog table.
          Schema::registerColumn(ColumnId::changeLogDatabaseUuid, staticTableName(), "changeLogDatabaseUuid");
      }),
      m_changeLogId([] { Schema::registerColumn(ColumnId::changeLogId, staticTableName(), "changeLogId"); })
{
}

Pack::Pack(const Pack& other) = default;
Pack& Pack::operator=(const Pack& other) = default;
Pack::~Pack() = default;

const Pack::ColumnList& Pack::columnList()
{
    using R = Pack;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_packId>,
                                       &memberValue<R, &R::m_changeLogDatabaseUuid>,
                                       &memberValue<R, &R::m_changeLogId>};
    return columns;
}

const std::string& ChangeLog::staticTableName()
{
    static const std::string name = "ChangeLog";
    return name;
}

// Inside this class staticTableName() resolves to ChangeLog's own function, so the id
// registration, worded like the one in Pack, goes to the other table.
ChangeLog::ChangeLog()
    : m_id(
          true,
          [] { Schema::registerAutoIncrementKey(ColumnId::id, staticTableName(), "id", {}, "PRIMARY KEY"); }),
      m_itemId([] { Schema::registerColumn(ColumnId::itemId, staticTableName(), "itemId"); })
{
}

ChangeLog::ChangeLog(const ChangeLog& other) = default;
ChangeLog& ChangeLog::operator=(const ChangeLog& other) = default;
ChangeLog::~ChangeLog() = default;

const ChangeLog::ColumnList& ChangeLog::columnList()
{
    using R = ChangeLog;
    static const ColumnList columns = {&memberValue<R, &R::m_id>, &memberValue<R, &R::m_itemId>};
    return columns;
}

} // namespace librarian
