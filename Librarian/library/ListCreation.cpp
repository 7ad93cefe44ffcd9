// Creating one list in a database: its place among its siblings, its parent row and its
// announcement.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListHierarchy.h"

#include <algorithm>

namespace librarian {

namespace {

// Kept per thread, so a scope opened on one thread does not mark lists created on another.
thread_local bool t_remoteChange = false;

// Returns the connection's cached statement, preparing and storing it on first use, or null when
// it cannot be prepared. The number is the key within the table's name, so each SQL text needs its
// own: with a reused number the other text's statement would come back.
std::shared_ptr<StatementInterface> cached(DatabaseConnectionInterface& connection, int number,
                                           const std::string& text)
{
    std::shared_ptr<StatementInterface> statement =
        connection.cachedStatement(List::staticTableName(), number);
    if (!statement && connection.createStatement(text, statement) == error::Success)
        connection.cacheStatement(List::staticTableName(), number, statement);
    return statement;
}

// The highest ordering among the lists the statement selects: the value, kNone when there is
// none (an empty set), -1 when the query failed.
constexpr int kNone = -2;
int highestOrdering(StatementInterface& statement, const std::vector<ValueVariant>& values)
{
    // A cached statement can be shared, so binding, stepping and reading stay under its lock as
    // one unit.
    std::lock_guard<StatementInterface> lock(statement);
    if (statement.bindValues(values) != error::Success)
        return -1;
    const int step = statement.executeForNextResult();
    if (step == error::Done)
        return kNone;
    if (step != error::Success)
        return -1;
    int highest = -1;
    const int read = statement.readInt(0, highest);
    // MAX over no rows still yields one row, holding NULL, so this is the usual way an empty set
    // shows itself.
    if (read == error::NullValue)
        return kNone;
    return read == error::Success ? highest : -1;
}

} // namespace

// Inserts the list as a new row, under a parent or at the top level when parentId is -1, then
// writes its parent row and announces it. The caller's object is overwritten along the way and
// ends up describing the new row.
int Database::createList(List& list, const std::string& title, long long parentId, int type,
                         const std::vector<std::string>& parentComponents, bool isFolder, int ordering)
{
    const std::shared_ptr<UniqueDatabaseConnection> connection = this->connection();
    if (!connection)
        return error::NotFound;
    // Serves as the base for the first child of a parent: a list that comes in with ordering 4
    // gets 5.
    const int orderingOnEntry = list.m_ordering.value();
    // The object may still carry the id of another row. It is cleared so that the insert gives a
    // new one, which is read back for the parent row.
    list.m_id.reset();
    if (list.m_type.value() != type)
        list.m_type.setValue(type);
    try {
        std::vector<std::string> renamed = ListPath::split(list.m_path.value());
        if (!renamed.empty() && !title.empty())
            renamed.back() = title;
        const std::string path = ListPath::join(renamed);
        if (path != list.m_path.value())
            list.m_path.setValue(path);
    } catch (const exception&) {
        // The list object's old path is replaced below in any case.
    }
    if (list.m_title.value() != title)
        list.m_title.setValue(title);

    // Parent components count only when there is a parent. With {"A"} and the title "B" the path
    // becomes {"A", "B"}, at the top level just {"B"}.
    std::vector<std::string> components = parentId != -1 ? parentComponents : std::vector<std::string>();
    components.push_back(title);

    // An ordering of -1 asks for the place after the last sibling. A highest value of 7 gives 8,
    // an empty top level gives 1, and a failed query leaves -1 and so gives 0.
    if (ordering == -1) {
        int highest = -1;
        if (parentId == -1) {
            // The maximum is taken over all lists of the type, nested ones included, not just
            // those at the top level.
            if (auto statement = cached(*connection, 67, "SELECT MAX(ordering) FROM List WHERE type = ?")) {
                highest = highestOrdering(*statement, {ValueVariant(type)});
                if (highest == kNone)
                    highest = 0;
            }
        } else if (auto statement = cached(*connection, 66,
                                           "SELECT MAX(ordering) FROM List WHERE (id, type) IN "
                                           "(SELECT listIdChild, listTypeChild FROM ListHierarchy "
                                           "WHERE listId = ? AND listType = ?)")) {
            highest = highestOrdering(*statement, {ValueVariant(parentId), ValueVariant(type)});
            // The first child follows its parent.
            if (highest == kNone)
                highest = orderingOnEntry;
        }
        ordering = highest + 1;
    }
    list.m_ordering.setValue(ordering);

    // The shift runs while the new row is not yet in the table, so the row cannot be moved by it.
    if (const int result = List::shiftOrdering(*connection, type, 1, ordering, -1))
        return result;
    if (const int result = list.setPath(components))
        return result;
    list.m_isFolder.setValue(isFolder);
    list.m_trackCount.setValue(0);
    if (const int result = list.insert(*connection))
        return result;

    // This has to follow the insert, which supplies the id. A top-level list is recorded as its
    // own parent: list 12 gets parent 12, while under list 5 it gets parent 5. Parent and child
    // share one type.
    ListParentList parent;
    parent.m_listOriginId.setValue(list.m_id.value());
    parent.m_listOriginType.setValue(list.m_type.value());
    parent.m_listParentId.setValue(parentId == -1 ? list.m_id.value() : parentId);
    parent.m_listParentType.setValue(parentId == -1 ? list.m_type.value() : type);
    if (const int result = parent.insert(*connection))
        return result;

    if (const std::shared_ptr<Librarian> library = librarian()) {
        // Listeners receive a separate object loaded from the stored row, so later changes to the
        // caller's list do not reach them. If the load fails, the announcement is dropped but the
        // creation still counts as a success.
        std::shared_ptr<List> added = List::createForDatabase(type, shared_from_this());
        if (List::loadByIdAndType(list.m_id.value(), type, *connection, *added) == error::Success) {
            universalListId(list.m_id.value(), type);
            library->notifier()->post(ListNotification::Added{added, RemoteChangeScope::active()},
                                      notificationKeyOf(*connection));
        }
    }
    return error::Success;
}

// While a scope is alive, lists created on this thread are announced as remote changes. The
// previous state is kept, so the end of an inner scope does not switch off the outer one.
RemoteChangeScope::RemoteChangeScope() : m_outer(t_remoteChange)
{
    t_remoteChange = true;
}

// Restores the saved value instead of clearing the flag. Scopes therefore have to end in reverse
// order and on the thread that opened them.
RemoteChangeScope::~RemoteChangeScope()
{
    t_remoteChange = m_outer;
}

bool RemoteChangeScope::active()
{
    return t_remoteChange;
}

// Finds the list at the path, or creates it with its parent levels on request, and leaves it in
// the list argument. Without createIfMissing, a missing list is reported as Done.
int importJsonList(Librarian& librarian, const std::shared_ptr<Database>& database, int listType,
                   const std::vector<std::string>& path, bool createIfMissing, List& list)
{
    if (!database)
        return error::NoDatabase;
    // The range check relies on the numeric order of the list types, with both ends allowed.
    if (listType < EListType::Playlist || listType > EListType::Crate)
        return error::InvalidListPath;
    if (path.empty())
        return error::EmptyName;
    const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NotFound;
    list.setDatabase(database);
    list.setLibrarian(database->librarian(), database->type());
    int result = List::findByPath(*connection, listType, path, list);
    if (result == error::Done && createIfMissing) {
        // The levels above the list hold lists: they are made as folders.
        List parent;
        parent.m_type.setValue(listType);
        // The check for an empty path above makes this range valid. {"A", "B", "C"} gives {"A",
        // "B"}, and a single component gives an empty parent path, for which no folder is needed.
        const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        result = parentPath.empty() ? error::Success
                                    : ListPath::resolve(*database, listType, parentPath, true, -1, parent);
        // The last level is resolved only after its parents exist, as it is not a folder and they
        // are.
        if (result == error::Success)
            result = ListPath::resolve(*database, listType, path, false, -1, list);
    }
    if (result != error::Success)
        return result;
    if (listType == EListType::Crate)
        if (const std::shared_ptr<Device> device = librarian.deviceOfDatabase(*database)) {
            // Devices are compared by path, so a different object for the same device counts as
            // present and a repeated import adds no second entry. Expired entries never match.
            const bool limited =
                std::any_of(list.m_deviceLimit.begin(), list.m_deviceLimit.end(), [&](const auto& entry) {
                    const std::shared_ptr<Device> held = entry.lock();
                    return held && held->path() == device->path();
                });
            if (!limited)
                list.m_deviceLimit.push_back(device);
        }
    return error::Success;
}

} // namespace librarian
