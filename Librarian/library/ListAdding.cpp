// Adding tracks to lists named by path, and the per-device prepare list.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/LikeEscape.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/Track.h"

#include <map>

namespace librarian {

// Returns the prepare list of the device's first database and creates it when there is none. Null
// means there was no connection or the insert failed.
std::shared_ptr<List> Librarian::createPrepareList(const std::shared_ptr<Device>& device)
{
    // The look-up and the insert have to happen under one lock. Without it, two threads could both
    // find no prepare list and each insert one.
    std::lock_guard<std::mutex> lock(m_prepareListMutex);
    const std::vector<std::shared_ptr<Database>> databases =
        device ? device->databases() : decltype(databases)();
    const std::shared_ptr<Database> database = databases.empty() ? nullptr : databases.front();
    const std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    if (!connection)
        return nullptr;
    // This object only names the column for the condition below, through the address of its type
    // field. It is never stored.
    const List prototype;
    std::vector<std::shared_ptr<List>> found;
    if (List::selectRows(*connection, {{&prototype.m_type, QueryOperator::Equal, EListType::Preparelist}}, {},
                         found) == error::Success &&
        !found.empty()) {
        // Should there be several prepare lists, the first row returned is used and only that one
        // is bound.
        List::bindAll(database, {found.front()});
        return found.front();
    }
    std::shared_ptr<List> list = List::createForDatabase(EListType::Preparelist, database);
    list->m_title.setValue("Prepare");
    // The path is the title followed by the separator, so the two literals have to be changed
    // together.
    list->m_path.setValue("Prepare;");
    if (list->insert(*connection) != error::Success) {
        logWarning() << "Failed to create prepare list for database " << database->path();
        return nullptr;
    }
    m_notifier->notify(ListNotification::Added{list, false});
    return list;
}

// Loads a new List object from its row on each call, so two calls with one id give two separate
// objects. An unknown id, a missing connection and a failed load all give null.
std::shared_ptr<List> Librarian::list(long long universalId)
{
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        if (!database->containsList(universalId))
            continue;
        // From here on this database decides the result, and every path below leaves the loop.
        const auto [localId, type] = database->localListId(universalId);
        const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
        if (!connection)
            return nullptr;
        std::shared_ptr<List> found = List::createForDatabase(type, database);
        if (List::loadByIdAndType(localId, type, *connection, *found) != error::Success)
            return nullptr;
        return found;
    }
    return nullptr;
}

// Deletes the lists at the given paths in each database of the device whose type shares a bit with
// the mask. The first error ends the work, and the remaining paths and databases are left as they
// are.
int Librarian::removeListsFromDevice(const std::shared_ptr<Device>& device, unsigned databaseTypeMask,
                                     int listType, const std::vector<std::string>& paths)
{
    if (!device)
        return error::NoDevice;
    for (const std::shared_ptr<Database>& database : device->databases()) {
        if (!database || !(database->type() & databaseTypeMask))
            continue;
        const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
        if (!connection)
            return error::NotFound;
        for (const std::string& path : paths) {
            // The list and the lists below it. A title may hold "%" or "_": escaped, they
            // cannot widen the match to other lists.
            char escape = 0;
            // The separator at the end of a path sets the limit of the match: "Prepare;" becomes
            // "Prepare;%", which takes in "Prepare;" and "Prepare;A;" but not "Prepared;".
            const std::string pattern = escapeLikePattern(path, escape) + "%";
            std::string text = "DELETE FROM List WHERE path LIKE ?";
            // The clause is added only when an escape character was set, as zero stands for none.
            if (escape)
                text += std::string(" ESCAPE '") + escape + "'";
            text += " AND type = ?";
            // The values are bound in the order of the question marks, pattern first and type
            // second.
            if (const int result = connection->executeWithValues(text, {pattern, listType}))
                return result;
            std::vector<std::string> components;
            // The rows are already deleted at this point, so a path that cannot be split must not
            // stop the announcement. It then goes out with empty components.
            try {
                components = ListPath::split(path);
            } catch (const exception&) {
            }
            m_notifier->notify(ListNotification::Removed{connection->uuid(), listType, components, false});
        }
    }
    return error::Success;
}

// Applies removeListsFromDevice to one device after another and stops at the first error. The two
// methods take the mask, type and paths in different orders, so take care when passing them on.
int Librarian::removeFromAllDevices(int listType, const std::vector<std::string>& paths,
                                    unsigned databaseTypeMask)
{
    for (const std::weak_ptr<Device>& entry : devices()) {
        if (const int result = removeListsFromDevice(entry.lock(), databaseTypeMask, listType, paths))
            return result;
    }
    return error::Success;
}

} // namespace librarian
