/*
 * Maps the Pack and ChangeLog tables and sets up change logging for databases whose options ask
 * for it. Update triggers on the logged tables append the changed row's id to ChangeLog, and
 * logRowChange adds the same entry by hand. Table and trigger creation share one option check,
 * which throws without a database object, while logRowChange treats that case as nothing to do.
 * The ChangeLog table has to exist by the time a trigger fires, since the trigger inserts into it.
 */
#include "Librarian/tables/Pack.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/sqlite/Statement.h"

#include <cstdio>

namespace librarian {

namespace {

// True when the connection's database keeps packs and a change log.
bool keepsChangeLog(DatabaseConnectionInterface& connection)
{
    const std::shared_ptr<Database> database = connection.database();
    if (!database)
        throw exception(error::NoDatabase, std::string());
    return (database->options() & Database::kKeepsChangeLog) != 0;
}

// Serves both row classes. Success can also mean that nothing was created, because the option is
// off or a table or view of that name already exists.
template <class Row> int createLoggingTable(DatabaseConnectionInterface& connection)
{
    if (!keepsChangeLog(connection))
        return error::Success;
    Row row;
    if (connection.tableOrViewExists(Row::staticTableName()))
        return error::Success;
    return connection.createTable(Row::staticTableName(), row.columns());
}

} // namespace

int Pack::createTable(DatabaseConnectionInterface& connection)
{
    return createLoggingTable<Pack>(connection);
}

int ChangeLog::createTable(DatabaseConnectionInterface& connection)
{
    return createLoggingTable<ChangeLog>(connection);
}

// logRowChange looks the trigger up by this name, so creation and lookup have to keep sharing this
// function.
std::string ChangeLog::triggerName(const std::string& table)
{
    return "trigger_after_update_" + table;
}

// An entry holds the id but not the table it came from. That works because MetaData and
// MetaDataInteger rows carry a Track id and PerformanceData is keyed by the track's id, so the
// entries point to tracks.
std::string ChangeLog::triggerStatement(const std::string& table)
{
    return "CREATE TRIGGER IF NOT EXISTS " + triggerName(table) + "\nAFTER UPDATE ON " + table +
           " FOR EACH ROW\nBEGIN\n\tINSERT INTO " + staticTableName() + " (itemId) VALUES(NEW.id);\nEND";
}

int ChangeLog::logRowChange(DatabaseConnectionInterface& connection, const std::string& table, long long itemId)
{
    const std::shared_ptr<Database> database = connection.database();
    if (!database || !(database->options() & Database::kKeepsChangeLog))
        return error::Success;
    // The trigger may be missing (its creation failures are ignored): the entry is written
    // exactly where the trigger would have written it.
    const std::string owner = "ChangeLog logRowChange " + table;
    // The cache key contains the table name, which gives each table its own statement although the
    // SQL text is the same.
    std::shared_ptr<StatementInterface> statement = connection.cachedStatement(owner, 1);
    if (!statement) {
        // Inserts one row if the trigger is listed in sqlite_master and none otherwise, so a
        // missing trigger still ends in success.
        if (const int result = connection.createStatement(
                "INSERT INTO " + staticTableName() +
                    " (itemId) SELECT ? WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND "
                    "name = ?)",
                statement))
            return result;
        connection.cacheStatement(owner, 1, statement);
    }
    // The statement is cached and may be shared, so the lock covers both bindings and the
    // execution; otherwise another caller could replace the values in between.
    std::lock_guard<StatementInterface> lock(*statement);
    if (const int result = statement->bindValue(ValueVariant(itemId), 1))
        return result;
    if (const int result = statement->bindValue(ValueVariant(triggerName(table)), 2))
        return result;
    return statement->execute();
}

// Call it on the connection of each file to be logged, because a call handles just the tables of
// that connection's own file.
int ChangeLog::createTriggers(DatabaseConnectionInterface& connection)
{
    if (!keepsChangeLog(connection))
        return error::Success;
    static const std::vector<std::string> mainTables = {"Track", "MetaData", "MetaDataInteger"};
    static const std::vector<std::string> performanceTables = {"PerformanceData"};
    const int kind = connection.fileKind();
    // File kind 0 gets the three main tables and kind 1 the performance table; other kinds have
    // nothing to log.
    const std::vector<std::string>* tables = kind == 0   ? &mainTables
                                             : kind == 1 ? &performanceTables
                                                         : nullptr;
    if (!tables)
        return error::Success;
    // A failure on one table does not stop the next one, and the result stays Success.
    for (const std::string& table : *tables) {
        std::shared_ptr<StatementInterface> statement;
        if (connection.createStatement(triggerStatement(table), statement) == error::Success)
            statement->execute();
    }
    return error::Success;
}

const std::string& Pack::staticTableName()
{
    static const std::string name = "Pack";
    return name;
}

// Each member receives the function that registers its column under the matching ColumnId, so the
// id, the name and the member have to be changed together.
Pack::Pack()
    : m_id(
          true,
          [] { Schema::registerAutoIncrementKey(ColumnId::id, staticTableName(), "id", {}, "PRIMARY KEY"); }),
      m_packId([] { Schema::registerColumn(ColumnId::packId, staticTableName(), "packId"); }),
      m_changeLogDatabaseUuid([] {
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

// Uses a Schema of its own, so its ids may start at 0 again without clashing with those of Pack.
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
