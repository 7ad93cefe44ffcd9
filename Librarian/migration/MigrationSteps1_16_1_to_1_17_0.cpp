/*
 * Takes a library from schema 1.16.1 to 1.17.0 in two steps. The first sets "List" and its three
 * dependent tables aside as copies, rebuilds "List" from a fixed text and refills it parents
 * first, returning the first error code it meets. The second creates the pack and change-log
 * objects and then replaces stored CREATE TABLE texts inside SQLite's own catalogue, reporting
 * trouble by exception. A text is replaced only after the same definition has been built as a
 * scratch table and its layout compared with the stored one. Both steps work through the main
 * connection, which also reaches the attached performance-data file.
 */
#include "Librarian/migration/MigrationSteps1_16_1_to_1_17_0.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/migration/MigrationTransaction.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/AlbumArt.h"
#include "Librarian/tables/Information.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Pack.h"
#include "Librarian/tables/Track.h"

#include <set>
#include <tuple>
#include <vector>

namespace librarian {

// SQLite stores a CREATE TABLE statement largely as written, so the tabs and spacing between the
// literals end up in the file; reformatting them changes the stored text. The key is the pair (id,
// type), so one id may occur under several types.
const char* const DatabaseMigration1_16_1_to_1_16_2::kListDefinition =
    "CREATE TABLE List (id INTEGER, type INTEGER, title TEXT, path TEXT, isFolder NUMERIC, trackCount "
    "INTEGER, "
    "\t\tordering INTEGER, isExplicitlyExported NUMERIC DEFAULT (1), PRIMARY KEY (id, type))";

// The order is copy, empty, drop, create, refill, add indexes and triggers, refill the dependents,
// drop the copies. A failure returns at once and nothing here undoes the statements before it, so
// the step depends on the transaction around it.
int DatabaseMigration1_16_1_to_1_16_2::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    DatabaseConnectionInterface& c = *connection;
    DatabaseAlterationHelperSqlite helper(c);
    // Inside the step's transaction SQLite ignores both pragmas: the foreign keys stay on, so
    // dropping "List" cascades its dependent rows away before they are put back.
    if (const int result = setForeignKeys(false, c))
        return result;
    static const char* const copied[][2] = {{"List", "List_temp"},
                                            {"ListParentList", "ListParentList_temp"},
                                            {"ListTrackList", "ListTrackList_temp"},
                                            {"ListHierarchy", "ListHierarchy_temp"}};
    // All four copies must exist before the first DELETE below: from then on they are the only
    // source of the rows.
    for (const auto& pair : copied) {
        if (const int result = createTableAsCopy(pair[0], pair[1], c))
            return result;
    }
    // The drop would delete the dependent rows through the cascades, one child search per
    // list; without statistics SQLite searches "ListTrackList" by its list-type index there, a
    // quarter of the table per list. Emptied first, the three tables end the same, at once.
    for (const char* dependent : {"ListTrackList", "ListParentList", "ListHierarchy"}) {
        if (const int result = executeStatement(std::string("DELETE FROM ") + dependent, c))
            return result;
    }
    // SQLite drops the indexes and triggers of a table along with it, which is why both are
    // created again further down.
    if (const int result = helper.dropTable("List"))
        return result;
    if (const int result = executeStatement(kListDefinition, c))
        return result;
    // The rows return before the two insert triggers exist, so neither fires for them: a list
    // stored with a NULL ordering keeps it.
    if (const int result = insertAllFrom("List", "List_temp", c))
        return result;
    // The entries count themselves again when they are put back, so the copied totals must go
    // first: a list copied with 5 would otherwise begin its recount at 5.
    if (const int result = executeStatement("UPDATE List SET trackCount=0", c))
        return result;
    // A column's DEFAULT applies only when an INSERT leaves the column out. A NULL that came over
    // from the copy stays NULL until this sets it to 1.
    if (const int result =
            executeStatement("UPDATE List SET isExplicitlyExported=1 WHERE isExplicitlyExported IS NULL", c))
        return result;
    {
        // The row serves only as a source of column descriptors. The vector holds plain pointers
        // into it, so it has to live until createIndexes returns.
        List row;
        std::vector<ValueBase*> indexed;
        for (ValueBase* column : row.columns()) {
            const std::string& name = column->columnName();
            if (name == "id" || name == "type" || name == "path" || name == "ordering")
                indexed.push_back(column);
        }
        if (const int result = c.createIndexes(indexed))
            return result;
    }
    // The next number is taken over the whole table, not per type. MAX skips NULL, including that
    // of the new row itself: with orderings 1, 2 and 7 the row gets 8, and as the first row it
    // gets 1 through IFNULL.
    if (const int result = executeStatement(
            std::string("CREATE TRIGGER trigger_insert_order_update_List") + " AFTER INSERT ON List" +
                " FOR EACH ROW" + " WHEN NEW.ordering IS NULL" + " BEGIN" +
                "    UPDATE List SET ordering = (SELECT IFNULL(MAX(ordering) + 1, 1) FROM List ) " +
                "    WHERE id = NEW.id AND type = NEW.type ;" + " END",
            c))
        return result;
    // An insert that leaves trackCount NULL ends with 0, while a count given by the insert is
    // kept.
    if (const int result =
            executeStatement(std::string("CREATE TRIGGER trigger_after_insert_List") +
                                 " AFTER INSERT ON List" + " FOR EACH ROW" + " BEGIN" + "   UPDATE List" +
                                 "   SET trackCount = 0 " + "   WHERE id = NEW.id" +
                                 "   AND type = NEW.type" + "   AND trackCount IS NULL" + "   ;" + "END",
                             c))
        return result;
    // These rows refer to lists, and the foreign keys are still enforced, so they can return only
    // after "List" is filled.
    for (const char* table : {"ListParentList", "ListTrackList", "ListHierarchy"}) {
        if (const int result = insertAllFrom(table, std::string(table) + "_temp", c))
            return result;
    }
    for (const char* table :
         {"List_temp", "ListTrackList_temp", "ListParentList_temp", "ListHierarchy_temp"}) {
        if (const int result = helper.dropTable(table))
            return result;
    }
    return setForeignKeys(true, c);
}

namespace {

// Qualifies a name with the attached file's schema; an unqualified CREATE would put the object
// into the main file.
std::string schemaPrefix()
{
    return std::string(MigrationTransaction::kPerformanceData) + ".";
}

// The performance-data file's change log, through the step's connection that has it attached:
// its own connection would wait for the step's transaction.
void createPerformanceDataChangeLog(DatabaseConnectionInterface& connection)
{
    const std::shared_ptr<Database> database = connection.database();
    if (!database)
        throw exception(error::NoDatabase, std::string());
    // A database without this option gets no change log in its performance-data file.
    if (!(database->options() & Database::kKeepsChangeLog))
        return;
    ChangeLog row;
    const std::string table = ChangeLog::staticTableName();
    // The generated text names the table without a schema. Its head is cut off and replaced, so
    // "CREATE TABLE T (...)" becomes "CREATE TABLE IF NOT EXISTS schema.T (...)"; the column part
    // is untouched, and a table that already exists is accepted.
    std::string text = connection.createTableStatement(table, row.columns());
    const std::string head = "CREATE TABLE " + table;
    if (text.compare(0, head.size(), head) == 0)
        text = "CREATE TABLE IF NOT EXISTS " + schemaPrefix() + table + text.substr(head.size());
    executeStatement(text, connection);
    std::string trigger = ChangeLog::triggerStatement("PerformanceData");
    const std::string triggerHead = "CREATE TRIGGER IF NOT EXISTS ";
    // Only the trigger's own name takes the schema. SQLite looks up the table after ON in the
    // trigger's database and allows no qualified names for the tables its body changes.
    if (trigger.compare(0, triggerHead.size(), triggerHead) == 0)
        trigger = triggerHead + schemaPrefix() + trigger.substr(triggerHead.size());
    executeStatement(trigger, connection);
}

// What two tables must share for one's stored rows to be read under the other's text. Declared
// types, defaults and foreign keys are not recorded, so a difference there does not hold a
// definition back. Index names are left out as well: SQLite builds them from the table name, and a
// scratch table's would never match.
struct Layout
{
    // (name, pk) in column order.
    std::vector<std::pair<std::string, int>> columns;
    // (origin, unique, columns) of the indexes SQLite makes for UNIQUE and PRIMARY KEY clauses.
    std::set<std::tuple<std::string, int, std::vector<std::string>>> automaticIndexes;
};

Layout layoutOf(DatabaseConnectionInterface& connection, const std::string& table)
{
    Layout layout;
    {
        auto info = createStatementOrThrow(connection, "PRAGMA main.table_info(\"" + table + "\")");
        int step;
        // Field 1 is the column name and field 5 its place in the primary key, counted from 1, or
        // 0 outside it. For PRIMARY KEY (id, type), id gives 1, type gives 2 and a title column
        // gives 0.
        while ((step = info->executeForNextResult()) == error::Success) {
            std::string name;
            int pk = 0;
            info->readString(1, name);
            info->readInt(5, pk);
            layout.columns.emplace_back(name, pk);
        }
        // Anything but Done means the listing broke off; a partial layout must not reach the
        // comparison.
        if (step != error::Done)
            throw exception(EErrorCode(step), std::string());
    }
    std::vector<std::tuple<std::string, std::string, int>> indexes;
    {
        auto list = createStatementOrThrow(connection, "PRAGMA main.index_list(\"" + table + "\")");
        int step;
        while ((step = list->executeForNextResult()) == error::Success) {
            std::string name;
            std::string origin;
            int unique = 0;
            list->readString(1, name);
            list->readInt(2, unique);
            list->readString(3, origin);
            // Origin "c" marks an index made by CREATE INDEX. It has its own catalogue entry and
            // does not depend on the table's text, unlike those of UNIQUE ("u") and PRIMARY KEY
            // ("pk") clauses.
            if (origin != "c")
                indexes.emplace_back(name, origin, unique);
        }
        if (step != error::Done)
            throw exception(EErrorCode(step), std::string());
    }
    for (const auto& [name, origin, unique] : indexes) {
        std::vector<std::string> columns;
        auto info = createStatementOrThrow(connection, "PRAGMA main.index_info(\"" + name + "\")");
        while (info->executeForNextResult() == error::Success) {
            std::string column;
            info->readString(2, column);
            // The order is kept, so an index on (a, b) differs from one on (b, a).
            columns.push_back(column);
        }
        layout.automaticIndexes.emplace(origin, unique, columns);
    }
    return layout;
}

bool sameLayout(const Layout& a, const Layout& b)
{
    return a.columns == b.columns && a.automaticIndexes == b.automaticIndexes;
}

// Whether the definition, built as a scratch table, lays its rows out as the stored table does.
bool definitionFits(DatabaseConnectionInterface& connection, const std::string& table,
                    const std::string& definition)
{
    // The table name is swapped for the scratch name by cutting off this exact head. A definition
    // that begins otherwise cannot be tried out and counts as not fitting.
    const std::string head = "CREATE TABLE " + table;
    if (definition.compare(0, head.size(), head) != 0)
        return false;
    const std::string scratch = "migration_scratch_" + table;
    // A scratch table left in the file would make the CREATE below fail.
    executeStatement("DROP TABLE IF EXISTS main." + scratch, connection);
    // Building the definition makes SQLite parse it here, where an error is still an ordinary
    // failed statement and not an unreadable entry in the catalogue.
    if (const int created =
            executeStatement("CREATE TABLE main." + scratch + definition.substr(head.size()), connection))
        throw exception(EErrorCode(created), "The definition of " + table + " does not compile");
    const bool fits = sameLayout(layoutOf(connection, table), layoutOf(connection, scratch));
    if (const int dropped = executeStatement("DROP TABLE main." + scratch, connection))
        throw exception(EErrorCode(dropped), std::string());
    return fits;
}

// The pair is (definition, table name), in that order; the loops in rewriteTableDefinitions unpack
// it the same way.
template <class Row> std::pair<std::string, std::string> definitionOf(DatabaseConnectionInterface& connection)
{
    Row row;
    return {connection.createTableStatement(Row::staticTableName(), row.columns()), Row::staticTableName()};
}

// Switches the writable schema off on every way out: it is the connection's, not the
// transaction's, and the pool hands the connection on.
struct WritableSchema
{
    DatabaseConnectionInterface& connection;
    explicit WritableSchema(DatabaseConnectionInterface& c) : connection(c)
    {
        bindAll(createStatementOrThrow(connection, "PRAGMA writable_schema = ON"), {});
    }
    ~WritableSchema() { executeStatement("PRAGMA writable_schema = OFF", connection); }
};

} // namespace

void rewriteTableDefinitions(DatabaseConnectionInterface& connection)
{
    if (!connection.database())
        throw exception(error::NoDatabase, std::string());
    // The AUTOINCREMENT tables need SQLite's sequence table; a file without any such table yet
    // is made to create it.
    if (!connection.tableExists("sqlite_sequence")) {
        // SQLite creates the sequence table with the first AUTOINCREMENT table and keeps it when
        // that table is dropped, so the helper table can go at once.
        bindAll(createStatementOrThrow(connection,
                                       "CREATE TABLE IF NOT EXISTS "
                                       "force_SQLite_to_create_sqlite_sequence_table(id INTEGER PRIMARY "
                                       "KEY AUTOINCREMENT)"),
                {});
        bindAll(createStatementOrThrow(connection, "DROP TABLE force_SQLite_to_create_sqlite_sequence_table"),
                {});
    }
    long long version = 0;
    {
        auto read = createStatementOrThrow(connection, "PRAGMA schema_version");
        bool first = true;
        int step;
        while ((step = read->executeForNextResult()) == error::Success) {
            long long value = 0;
            const int result = read->readInt64(0, value);
            // A NULL is let through but leaves version at 0, so it ends in the throw below like a
            // real 0, before any scratch table is built.
            if (result && result != error::NullValue)
                throw exception(EErrorCode(result), std::string());
            if (first && result == error::Success)
                version = value;
            first = false;
        }
        if (step != error::Done)
            throw exception(EErrorCode(step), std::string());
        if (version == 0)
            throw exception(EErrorCode(11), std::string());
    }
    const std::vector<std::pair<std::string, std::string>> definitions = {
        definitionOf<AlbumArt>(connection), definitionOf<Track>(connection),
        definitionOf<ListTrackList>(connection), definitionOf<Information>(connection)};
    std::vector<std::pair<std::string, std::string>> fitting;
    // Each table is judged by itself: one that does not fit is logged and skipped, and the others
    // are still rewritten.
    for (const auto& [definition, table] : definitions) {
        if (definitionFits(connection, table, definition))
            fitting.emplace_back(definition, table);
        else
            connection.logWarning() << "The stored layout of " << table
                                    << " differs from the current one; its "
                                    << "definition is kept";
    }
    // The scratch tables changed the schema version: read it again.
    {
        auto read = createStatementOrThrow(connection, "PRAGMA schema_version");
        if (read->executeForNextResult() == error::Success)
            read->readInt64(0, version);
    }
    {
        WritableSchema writable(connection);
        auto update = createStatementOrThrow(
            connection, "UPDATE sqlite_master SET sql = ?\nWHERE type = 'table' AND name = ?");
        for (const auto& [definition, table] : fitting)
            bindAll(update, {ValueVariant(definition), ValueVariant(table)});
        // Connections compare this number with the one they loaded their schema under. Going from,
        // say, 57 to 58 tells them that the texts they hold are out of date, which a direct write
        // to sqlite_master does not do.
        bindAll(createStatementOrThrow(connection, "PRAGMA schema_version = " + std::to_string(version + 1)),
                {});
    }
}

// Unlike the step before it, this one throws for a missing connection and otherwise returns
// Success. The stored texts are rewritten before the track triggers are created.
int DatabaseMigration1_16_2_to_1_17_0::migrateSchema(Database& database, const DatabaseInterruptor&,
                                                     DatabaseMigrationManagerSqlite&)
{
    const std::shared_ptr<UniqueDatabaseConnection> main = database.connection();
    if (!main)
        throw exception(error::NoMainConnection, std::string());
    // Only the presence of this connection is checked; the file's change log is created through
    // the main connection.
    if (!database.performanceDataConnection())
        throw exception(error::NoPerformanceConnection, std::string());
    Pack::createTable(*main);
    ChangeLog::createTable(*main);
    ChangeLog::createTriggers(*main);
    createPerformanceDataChangeLog(*main);
    rewriteTableDefinitions(*main);
    Track::createTriggers(*main);
    return error::Success;
}

} // namespace librarian
