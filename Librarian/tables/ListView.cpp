#include "Librarian/tables/ListView.h"

#include "Librarian/sqlite/DatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"

#include <sstream>

namespace librarian::ListView {

namespace {

int run(DatabaseConnectionInterface& connection, const std::string& text)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text, statement))
        return result;
    return statement->execute();
}

// The key of the inserted list row.
std::string newRowKey()
{
    return "id = NEW.id AND type = NEW.type";
}

std::string countTrigger(bool added)
{
    std::ostringstream text;
    text << (added ? "CREATE TRIGGER IF NOT EXISTS trigger_track_added_to_ListTrackList AFTER INSERT ON "
                   : "CREATE TRIGGER IF NOT EXISTS trigger_track_removed_from_ListTrackList AFTER DELETE ON ")
         << ListTrackList::staticTableName() << " FOR EACH ROW"
         << " BEGIN"
         << " UPDATE " << List::staticTableName() << " SET "
         << "trackCount"
         << " = "
         << "trackCount" << (added ? " + 1" : " - 1") << " WHERE "
         << "id" << (added ? " = NEW." : " = OLD.") << "listId"
         << " AND "
         << "type" << (added ? " = NEW." : " = OLD.") << "listType"
         << ";"
         << " END";
    return text.str();
}

} // namespace

int createInsertOrderTrigger(DatabaseConnectionInterface& connection)
{
    const std::string& list = List::staticTableName();
    std::ostringstream text;
    text << "CREATE TRIGGER IF NOT EXISTS trigger_insert_order_update_" << list << " AFTER INSERT ON " << list
         << " FOR EACH ROW"
         << " WHEN NEW."
         << "ordering"
         << " IS NULL"
         << " BEGIN"
         << "    UPDATE " << list << " SET "
         << "ordering"
         << " = (SELECT IFNULL(MAX("
         << "ordering"
         << ") + 1, 1) FROM " << list << " ) "
         << "    WHERE " << newRowKey() << ";"
         << " END";
    return run(connection, text.str());
}

int createResetTrigger(DatabaseConnectionInterface& connection)
{
    const std::string& list = List::staticTableName();
    std::ostringstream text;
    text << "CREATE TRIGGER IF NOT EXISTS " << List::triggerAfterInsertPrefix() << list << " AFTER INSERT ON "
         << list << " FOR EACH ROW"
         << " BEGIN"
         << "   UPDATE " << list << "   SET "
         << "trackCount"
         << " = 0 "
         << "   WHERE " << newRowKey() << " AND "
         << "trackCount"
         << " IS NULL"
         << "   ;"
         << "END";
    return run(connection, text.str());
}

int createTrackCountTriggers(DatabaseConnectionInterface& connection)
{
    if (const int result = run(connection, countTrigger(true)))
        return result;
    return run(connection, countTrigger(false));
}

int createListViewTriggers(DatabaseConnectionInterface& connection)
{
    if (const int result = createInsertOrderTrigger(connection))
        return result;
    if (const int result = createResetTrigger(connection))
        return result;
    if (const int result = createTrackCountTriggers(connection))
        return result;
    return createInsertOrderTrigger(connection);
}

} // namespace librarian::ListView
