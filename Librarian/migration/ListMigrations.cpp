/*
 * Moves playlists, prepare lists, history lists and crates from tables of their own into the
 * shared List and ListTrackList tables, where an entry belongs to a list by id and type together.
 * The step to 1.8.0 moves the first three kinds, the step to 1.9.0 adds the parent tree and the
 * crates, and the step to 1.10.0 adds stored track counts. In the first two, old tables are read,
 * copied and dropped in that order, and views are created last. Phases post progress through the
 * manager as they go, and the first failing code ends the work.
 */
#include "Librarian/migration/ListMigrations.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/migration/DatabaseMigrationManagerSqlite.h"
#include "Librarian/migration/MigrationToolkit.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/schema/SchemaSteps.h"
#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/ListView.h"
#include "Librarian/tables/frozen/Crate_1_8_1.h"
#include "Librarian/tables/frozen/List_1_9_1.h"
#include "Librarian/tables/frozen/Lists_1_7_1.h"

#include <functional>
#include <map>
#include <set>

namespace librarian {

namespace {

// Two postings for each of the three list kinds make 6/24, the quarter that migrateSchema reserves
// for convertLists.
constexpr float kPhaseProgress = 1.0f / 24.0f;

// Reads every old list of one kind and writes it as a "List" row of the type.
template <class OldList>
int convertListsOf(DatabaseConnectionInterface& connection, int type, bool throughPrepare)
{
    // Reads all rows before the first insert and keeps the old ids, so entries copied later still
    // point at their list. A playlist and a history list may both have id 1; the type tells them
    // apart.
    std::shared_ptr<Database> database = connection.database();
    std::vector<std::shared_ptr<OldList>> lists;
    int result;
    // Both ways fill the same vector and leave their code in result; the flag only chooses how the
    // old class is asked for its rows.
    if (throughPrepare) {
        std::shared_ptr<StatementInterface> statement;
        result = OldList::prepareSelect(connection, {}, {}, statement);
        if (result == error::Success)
            result = OldList::readRows(*statement, {}, lists);
    } else {
        result = OldList::selectRows(connection, {}, lists);
    }
    if (result != error::Success)
        return result;
    for (const auto& list : lists) {
        if (list)
            list->setDatabase(database);
    }
    for (const auto& old : lists) {
        if (!old)
            continue;
        // A fresh row for each list, so no value of the list before it can carry over.
        List_1_9_1 list;
        list.m_id.setValue(old->m_id.value());
        list.m_type.setValue(type);
        // A list whose title is refused is passed over and the conversion goes on, whereas a
        // failed insert ends it.
        if (list.setTitle(replaceAll(old->m_title.value())) != error::Success)
            continue;
        if (const int inserted = list.insert(connection))
            return inserted;
    }
    return error::Success;
}

// Takes the result of the caller's read, so a failed read is passed straight on and nothing is
// written. The fill function maps the fields of one old class to the new row; the loop and the
// error handling are the same for the three kinds.
template <class OldEntry, class Fill>
int copyEntries(DatabaseConnectionInterface& connection, std::vector<std::shared_ptr<OldEntry>>& entries,
                int readResult, Fill fill)
{
    if (readResult != error::Success)
        return readResult;
    for (const auto& old : entries) {
        if (!old)
            continue;
        ListTrackList entry;
        fill(*old, entry);
        if (const int inserted = entry.insert(connection))
            return inserted;
    }
    return error::Success;
}

} // namespace

// Works through the kinds one after the other, lists before their entries. It reads the old
// tables, so it has to run before they are dropped, and it needs List and ListTrackList to exist.
int DatabaseMigration1_7_1_to_1_8_0::convertLists(DatabaseConnectionInterface& connection,
                                                  DatabaseMigrationManagerSqlite& manager)
{
    struct Phase
    {
        // Plain function pointers: the lambdas below convert to them only as long as they capture
        // nothing.
        int (*convert)(DatabaseConnectionInterface&);
        int (*copy)(DatabaseConnectionInterface&);
    };
    const Phase phases[] = {
        {[](DatabaseConnectionInterface& c) {
             return convertListsOf<Playlist_1_7_1>(c, EListType::Playlist, false);
         },
         &copyPlaylistTrackList},
        {[](DatabaseConnectionInterface& c) {
             return convertListsOf<Preparelist_1_7_1>(c, EListType::Preparelist, true);
         },
         &copyPreparelistTrackList},
        {[](DatabaseConnectionInterface& c) {
             return convertListsOf<Historylist_1_7_1>(c, EListType::Historylist, true);
         },
         &copyHistorylistTrackList},
    };
    for (const Phase& phase : phases) {
        if (const int result = phase.convert(connection))
            return result;
        manager.addProgress(kPhaseProgress);
        const int copied = phase.copy(connection);
        // Posted before the result is checked, so a failed copy still counts as a finished part.
        manager.addProgress(kPhaseProgress);
        if (copied != error::Success)
            return copied;
    }
    return error::Success;
}

// Carries the old position over as the track number, so the order within a playlist is kept.
int DatabaseMigration1_7_1_to_1_8_0::copyPlaylistTrackList(DatabaseConnectionInterface& connection)
{
    std::vector<std::shared_ptr<PlaylistTrackList_1_7_1>> entries;
    const int read = PlaylistTrackList_1_7_1::selectRows(connection, {}, entries);
    return copyEntries(connection, entries, read,
                       [](const PlaylistTrackList_1_7_1& old, ListTrackList& entry) {
                           entry.m_listId.setValue(old.m_playlistId.value());
                           entry.m_listType.setValue(EListType::Playlist);
                           entry.m_trackId.setValue(old.m_trackId.value());
                           entry.m_trackIdInOriginDatabase.setValue(old.m_trackIdInOriginDatabase.value());
                           entry.m_databaseUuid.setValue(old.m_databaseUuid.value());
                           entry.m_trackNumber.setValue(old.m_trackNumber.value());
                       });
}

int DatabaseMigration1_7_1_to_1_8_0::copyPreparelistTrackList(DatabaseConnectionInterface& connection)
{
    std::vector<std::shared_ptr<PreparelistTrackList_1_7_1>> entries;
    const int read = PreparelistTrackList_1_7_1::selectAll(connection, entries);
    return copyEntries(connection, entries, read,
                       [](const PreparelistTrackList_1_7_1& old, ListTrackList& entry) {
                           // The old prepare list rows name their list through a field called
                           // m_playlistId; the type set next is what marks them as prepare list
                           // entries.
                           entry.m_listId.setValue(old.m_playlistId.value());
                           entry.m_listType.setValue(EListType::Preparelist);
                           entry.m_trackId.setValue(old.m_trackId.value());
                           entry.m_trackIdInOriginDatabase.setValue(old.m_trackIdInOriginDatabase.value());
                           entry.m_databaseUuid.setValue(old.m_databaseUuid.value());
                           entry.m_trackNumber.setValue(old.m_trackNumber.value());
                       });
}

int DatabaseMigration1_7_1_to_1_8_0::copyHistorylistTrackList(DatabaseConnectionInterface& connection)
{
    std::vector<std::shared_ptr<HistorylistTrackList_1_7_1>> entries;
    const int read = HistorylistTrackList_1_7_1::selectRows(connection, {}, entries);
    return copyEntries(connection, entries, read,
                       [](const HistorylistTrackList_1_7_1& old, ListTrackList& entry) {
                           entry.m_listId.setValue(old.m_historylistId.value());
                           entry.m_listType.setValue(EListType::Historylist);
                           entry.m_trackId.setValue(old.m_trackId.value());
                           entry.m_trackIdInOriginDatabase.setValue(old.m_trackIdInOriginDatabase.value());
                           entry.m_databaseUuid.setValue(old.m_databaseUuid.value());
                           // History entries all get number 0, where the other two kinds keep
                           // their old number.
                           entry.m_trackNumber.setValue(0);
                       });
}

// SQLite, engine kind 1, copies inside the database with one statement; another engine has its
// rows read into memory and written in batches. Both use the crate's track id as the id in the
// origin database too, and the uuid of this database as the origin.
int DatabaseMigration1_8_1_to_1_9_0::copyCrateTrackList(DatabaseConnectionInterface& connection)
{
    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    if (database->engineKind() == 1)
        return copyCrateTrackListByStatement(connection);
    return copyCrateTrackListByRows(connection);
}

int DatabaseMigration1_8_1_to_1_9_0::copyCrateTrackListByStatement(DatabaseConnectionInterface& connection)
{
    // JOIN without a condition pairs each crate entry with each Information row, so one row there
    // gives one copy per entry. The number comes from last_insert_rowid(), an SQLite function,
    // which ties this text to the SQLite branch.
    const std::string text =
        "INSERT INTO " + ListTrackList::staticTableName() +
        " ( listId, listType, trackId, trackIdInOriginDatabase, databaseUuid, trackNumber ) " + "SELECT " +
        "crateId" + ", " + std::to_string(EListType::Crate) + ", " + "trackId" + ", " + "trackId" + ", " +
        "Information" + "." + "uuid" + ", last_insert_rowid() " + "FROM " +
        CrateTrackList_1_8_1::staticTableName() + " " + "JOIN " + "Information" + ";";
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text, statement))
        return result;
    return statement->execute();
}

int DatabaseMigration1_8_1_to_1_9_0::copyCrateTrackListByRows(DatabaseConnectionInterface& connection)
{
    std::vector<std::shared_ptr<CrateTrackList_1_8_1>> entries;
    if (const int result = CrateTrackList_1_8_1::selectRows(connection, {}, entries))
        return result;
    const std::string uuid = connection.databaseUuid();
    std::vector<std::shared_ptr<ListTrackList>> rows;
    rows.reserve(entries.size());
    // Counts over all crates together: two entries of one crate and one of the next get 1, 2 and
    // 3. Null rows take no number.
    int number = 0;
    for (const auto& old : entries) {
        if (!old)
            continue;
        auto entry = std::make_shared<ListTrackList>();
        entry->m_listId.setValue(old->m_crateId.value());
        entry->m_listType.setValue(EListType::Crate);
        entry->m_trackId.setValue(old->m_trackId.value());
        entry->m_trackIdInOriginDatabase.setValue(old->m_trackId.value());
        entry->m_databaseUuid.setValue(uuid);
        entry->m_trackNumber.setValue(++number);
        rows.push_back(std::move(entry));
    }
    // Nothing is written until all rows are built, so a failed read leaves ListTrackList as it
    // was.
    return ListTrackList::insertOrReplaceInBatches(connection, rows);
}

// SQLite views take no inserts of their own, so each of the four gets an INSTEAD OF trigger that
// writes the row to List with the type of that view. IF NOT EXISTS leaves a trigger of the same
// name as it is, so an old one has to be dropped before this can replace it.
int DatabaseMigration1_9_2_to_1_10_0::createListViewInsertTriggers(DatabaseConnectionInterface& connection)
{
    struct View
    {
        const char* name;
        int type;
    };
    const View views[] = {{"Playlist", EListType::Playlist},
                          {"Historylist", EListType::Historylist},
                          {"Preparelist", EListType::Preparelist},
                          {"Crate", EListType::Crate}};
    const std::string quote = connection.identifierQuote();
    // The values in both branches below have to follow this order; the two zeros at their end are
    // isFolder and trackCount, so a new list starts with no tracks.
    const std::string listColumns = "id, type, title, path, isFolder, trackCount";
    for (const View& view : views) {
        const std::string name = view.name;
        const std::string type = std::to_string(view.type);
        std::string text = "CREATE TRIGGER IF NOT EXISTS " + List::triggerInsertPrefix() + name +
                           " INSTEAD OF INSERT ON " + name + " FOR EACH ROW" + " BEGIN";
        text += "   INSERT INTO " + List::staticTableName() + " ( " + listColumns + " ) ";
        // Crates can be nested, so the path comes from the inserting statement, and no parent link
        // is added here.
        if (view.type == EListType::Crate) {
            text += "   VALUES ( NEW.id, " + type + ", NEW.title, NEW.path, " + std::to_string(0) + ", " +
                    std::to_string(0) + " ) ;";
        } else {
            // The other kinds are top-level lists: the path is made from the title and a
            // semicolon, and the second insert makes the list its own parent.
            const std::string path =
                connection.concatenationExpression({"NEW.title", quote + ";" + quote}, false);
            text += "   VALUES ( NEW.id, " + type + ", NEW.title, " + path + ", " + std::to_string(0) + ", " +
                    std::to_string(0) + " ) ;";
            text += "  INSERT INTO ListParentList ( listOriginId, listOriginType, listParentId, "
                    "listParentType ) ";
            text += "  VALUES ( NEW.id, " + type + ", " + "           NEW.id, " + type + " ) ;";
        }
        // The semicolons inside the body do not end the statement for SQLite; CREATE TRIGGER runs
        // on to END, so the text is executed as one.
        text += " END";
        std::shared_ptr<StatementInterface> statement;
        if (const int result = connection.createStatement(text, statement))
            return result;
        if (const int result = statement->execute())
            return result;
    }
    return error::Success;
}

} // namespace librarian

namespace librarian {

namespace {

// Runs the texts in the given order and stops at the first failure. It undoes nothing itself; that
// is left to the transaction of the step.
int stepAll(DatabaseConnectionInterface& connection, const std::vector<std::string>& texts)
{
    for (const std::string& text : texts) {
        if (const int result = executeStatement(text, connection))
            return result;
    }
    return error::Success;
}

} // namespace

// Creates the new tables, converts, drops the old tables and then creates the views. The drop
// cannot move to the end: tables and views share one set of names in SQLite, and the next step
// finds Playlist, Preparelist and Historylist as views.
int DatabaseMigration1_7_1_to_1_8_0::migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite& manager)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    int result = error::Success;
    {
        List_1_9_1 list;
        // A table or a view of this name counts as present, since either would make the creation
        // fail.
        if (!connection->tableExists(List_1_9_1::staticTableName()) &&
            !connection->viewExists(List_1_9_1::staticTableName()))
            result = connection->createTable(List_1_9_1::staticTableName(), list.columns());
    }
    if (result == error::Success)
        result = createTableWhenMissing<ListTrackList>(*connection);
    manager.addProgress(0.25f);
    // convertLists posts its quarter in six parts; the quarter is posted here only when it is not
    // run.
    if (result == error::Success)
        result = convertLists(*connection, manager);
    else
        manager.addProgress(0.25f);
    if (result == error::Success) {
        // Reached only after all lists and entries were copied, as the old rows are gone after
        // this.
        DatabaseAlterationHelperSqlite helper(*connection);
        for (const char* table : {"Playlist", "PlaylistTrackList", "Preparelist", "PreparelistTrackList",
                                  "Historylist", "HistorylistTrackList"}) {
            if ((result = helper.dropTable(table)) != error::Success)
                break;
        }
    }
    manager.addProgress(0.25f);
    if (result == error::Success)
        result = createListViews(*connection, false);
    if (result == error::Success)
        result = createListViewTriggers(*connection, false);
    manager.addProgress(0.25f);
    return result;
}

// Writes a List row for each crate that has a full chain of parents up to a top-level crate, with
// the titles along that chain as its path. It works from two tables read into memory, so the walk
// up the tree needs no queries.
int DatabaseMigration1_8_1_to_1_9_0::convertCrates(DatabaseConnectionInterface& connection)
{
    // A semicolon separates the titles in a path, so those within titles are first replaced by the
    // UTF-8 bytes of U+037E, a character that looks the same. This has to come before the titles
    // are read below.
    if (const int result = connection.executeWithValues(
            "UPDATE Crate SET title = replace(title, ?, ?)",
            {ValueVariant(std::string(";")), ValueVariant(std::string("\xCD\xBE"))}))
        return result;
    struct Crate
    {
        std::string title;
        std::vector<long long> parents;
    };
    std::map<long long, Crate> crates;
    // The map sorts by id; this keeps the order in which the query returned the crates, and the
    // rows are inserted in that order.
    std::vector<long long> order;
    {
        std::shared_ptr<StatementInterface> select;
        if (const int result = connection.createStatement("SELECT id, title FROM Crate", select))
            return result;
        int step;
        // Success means that a row is ready and Done that there are no more; another code is an
        // error and is returned after the loop.
        while ((step = select->executeForNextResult()) == error::Success) {
            long long id = 0;
            std::string title;
            select->readInt64(0, id);
            select->readString(1, title);
            crates[id].title = title;
            order.push_back(id);
        }
        if (step != error::Done)
            return step;
        if (const int result = connection.createStatement(
                "SELECT crateOriginId, crateParentId FROM CrateParentList", select))
            return result;
        while ((step = select->executeForNextResult()) == error::Success) {
            long long origin = 0;
            long long parent = 0;
            select->readInt64(0, origin);
            select->readInt64(1, parent);
            // Links of a crate that does not exist are ignored. Repeated links are all kept, so a
            // crate linked twice, even to the same parent, fails the test for exactly one parent
            // below.
            const auto found = crates.find(origin);
            if (found != crates.end())
                found->second.parents.push_back(parent);
        }
        if (step != error::Done)
            return step;
    }
    // Take A as its own parent, B under A and C under B. From C the walk collects C, B, A and
    // stops at A; read backwards this gives the path A;B;C; and the title is the first component,
    // C.
    for (const long long id : order) {
        std::vector<std::string> components;
        std::set<long long> seen;
        long long current = id;
        bool kept = false;
        for (;;) {
            const auto found = crates.find(current);
            // A missing ancestor, a cycle or a crate without exactly one link: no row.
            if (found == crates.end() || !seen.insert(current).second || found->second.parents.size() != 1)
                break;
            components.push_back(found->second.title);
            // A crate that is its own parent is top-level, the only end of the walk that counts.
            // Since the whole chain is checked, a broken ancestor also leaves out everything below
            // it.
            if (found->second.parents.front() == current) {
                kept = true;
                break;
            }
            current = found->second.parents.front();
        }
        if (!kept)
            continue;
        std::string path;
        bool valid = true;
        for (auto it = components.rbegin(); it != components.rend(); ++it) {
            // One empty title anywhere in the chain makes the path unusable, so the crate is
            // passed over.
            valid = valid && !it->empty();
            path += *it + ";";
        }
        if (!valid)
            continue;
        // The id is kept, because the entries and links copied afterwards refer to it. OR ROLLBACK
        // makes SQLite roll back the running transaction on a constraint violation, such as an id
        // already taken. The literal 4 is the crate type and has to agree with EListType::Crate,
        // which copyCrateTrackList writes.
        if (const int result = connection.executeWithValues(
                "INSERT OR ROLLBACK INTO List ( id, type, title, path, isFolder ) VALUES ( ?, 4, ?, ?, 0 )",
                {ValueVariant(id), ValueVariant(components.front()), ValueVariant(path)}))
            return result;
    }
    return error::Success;
}

// Runs seven phases in a fixed order, each relying on the ones before it. Each posts 0.125, and
// the crate phase adds twice 0.0625 of its own, which makes 1 in all.
int DatabaseMigration1_8_1_to_1_9_0::migrateSchema(Database& database, const DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite& manager)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    DatabaseAlterationHelperSqlite helper(*connection);
    using Phase = std::function<int()>;
    const Phase phases[] = {
        [&] {
            // Both columns have to be there before the crate phase, which inserts rows with a path
            // and a folder flag.
            if (const int result = helper.addColumn("List", "path", ValueVariant(std::string()), true))
                return result;
            if (const int result = helper.addColumn("List", "isFolder", ValueVariant(false), false))
                return result;
            return executeStatement("UPDATE List SET isFolder = 0", *connection);
        },
        [&] { return createTableWhenMissing<ListHierarchy>(*connection); },
        [&] { return createTableWhenMissing<ListParentList>(*connection); },
        // Every list older than the tree is a top-level one: its own parent.
        [&] {
            // Has to run before the crates enter List: otherwise each crate would be linked to
            // itself here, beside the link copied from CrateParentList.
            return executeStatement("INSERT OR ROLLBACK INTO ListParentList ( listOriginId, listOriginType, "
                                    "listParentId, listParentType ) SELECT id, type, id, type FROM List",
                                    *connection);
        },
        [&] {
            // Comes first because it reads the old crate tables and replaces the semicolons in the
            // titles; the copies after it take over the entries and the tree.
            if (const int result = convertCrates(*connection))
                return result;
            manager.addProgress(0.0625f);
            if (const int result = copyCrateTrackList(*connection))
                return result;
            manager.addProgress(0.0625f);
            // The last statement fills in only missing paths. Crates got theirs in convertCrates,
            // so a nested path such as A;B; is not cut down to the title alone.
            return stepAll(
                *connection,
                {"INSERT OR ROLLBACK INTO ListParentList ( listOriginId, listOriginType, listParentId, "
                 "listParentType ) SELECT crateOriginId, 4, crateParentId, 4 FROM CrateParentList",
                 "INSERT OR ROLLBACK INTO ListHierarchy ( listId, listType, listIdChild, listTypeChild ) "
                 "SELECT crateId, 4, crateIdChild, 4 FROM CrateHierarchy",
                 "UPDATE List SET path = \"title\" || \";\" WHERE path IS NULL"});
        },
        [&] {
            // Safe to drop only once the phase before has copied all four. The name Crate also has
            // to become free: the step to 1.10.0 puts an INSTEAD OF trigger on it, which SQLite
            // allows on views only.
            for (const char* table : {"Crate", "CrateHierarchy", "CrateParentList", "CrateTrackList"}) {
                if (const int result = helper.dropTable(table))
                    return result;
            }
            // The cast gives both returns of the lambda the type int, as its return type is
            // deduced.
            return int(error::Success);
        },
        [&] {
            // SQLite drops the triggers of a view together with the view, so the triggers are
            // created again after the views.
            for (const char* view : {"Playlist", "Preparelist", "Historylist"}) {
                if (const int result = helper.dropView(view))
                    return result;
            }
            if (const int result = createListViews(*connection, true))
                return result;
            return createListViewTriggers(*connection, true);
        },
    };
    int result = error::Success;
    for (const Phase& phase : phases) {
        // After a failure the other phases are skipped, but their progress is still posted.
        if (result == error::Success)
            result = phase();
        manager.addProgress(0.125f);
    }
    return result;
}

// Adds the count column, renews the insert triggers, fills in the counts and only then creates the
// triggers for track counts. The shares posted are 0.125, four times 0.125, 0.125 and 0.25, which
// make 1.
int DatabaseMigration1_9_2_to_1_10_0::migrateData(Database& database, const DatabaseInterruptor& interruptor,
                                                  DatabaseMigrationManagerSqlite& manager)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = database.connection();
    if (!connection)
        return error::NoMainConnection;
    const auto registration = interruptor.registerOperation(connection);
    DatabaseAlterationHelperSqlite helper(*connection);
    // Comes first, since the new insert triggers and the UPDATE below both write to this column.
    int result = helper.addColumn("List", "trackCount", ValueVariant(false), false);
    manager.addProgress(0.125f);
    for (const char* view : {"Playlist", "Historylist", "Preparelist", "Crate"}) {
        // Drops the trigger of one view, after which the call below goes over all four and creates
        // whichever is missing. In the first round that is the Playlist one, while existing
        // triggers of the others wait for their turn. The name has to match the one built from
        // List::triggerInsertPrefix(), or the old trigger would stay.
        if (result == error::Success)
            result = helper.dropTrigger(std::string("trigger_insert_") + view);
        if (result == error::Success)
            result = createListViewInsertTriggers(*connection);
        manager.addProgress(0.125f);
    }
    // Matches id and type together: a playlist 5 with three entries and a crate 5 with two get 3
    // and 2. A list without entries gets 0, not NULL, because count returns 0 for no rows.
    if (result == error::Success)
        result =
            executeStatement("UPDATE List SET trackCount = (SELECT count(trackId) FROM ListTrackList WHERE "
                             "ListTrackList.listId = List.id AND ListTrackList.listType = List.type)",
                             *connection);
    manager.addProgress(0.125f);
    // Created after the counts are filled in, so the triggers start from correct numbers.
    if (result == error::Success)
        result = ListView::createTrackCountTriggers(*connection);
    manager.addProgress(0.25f);
    return result;
}

} // namespace librarian
