// A list's track collections and the order of its entries.
#include "base/Errors.h"
#include "collection/TrackCollection.h"
#include "library/Database.h"
#include "library/DatabaseInterruptor.h"
#include "library/Librarian.h"
#include "pool/UniqueDatabaseConnection.h"
#include "sqlite/Statement.h"
#include "tables/List.h"
#include "tables/ListTrackList.h"

namespace librarian {

// Picks the flag a new collection is created with. Playlists and preparelists share 16; a type
// outside the cases gets 1.
int List::collectionFlagsOfType(int listType)
{
    switch (listType) {
    case EListType::Playlist:
    case EListType::Preparelist:
        return 16;
    case EListType::Historylist:
        return 64;
    case EListType::Crate:
        return 4;
    // EListType has no name for 5, yet this value gets a flag of its own instead of the default.
    case 5:
        return 4096;
    default:
        return 1;
    }
}

std::shared_ptr<TrackCollection> List::trackCollection(const DatabaseInterruptor& interruptor)
{
    return trackCollection(listOrdering(), interruptor);
}

// Creates a collection for the list's type and has fillTrackCollection() load it. Null stands for
// any failure, so the error code is lost here.
std::shared_ptr<TrackCollection> List::trackCollection(const std::vector<std::pair<int, int>>& order,
                                                       const DatabaseInterruptor& interruptor)
{
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return nullptr;
    std::shared_ptr<TrackCollection> collection =
        TrackCollection::create(librarian, collectionFlagsOfType(m_type.value()), true);
    if (fillTrackCollection(collection, order, interruptor))
        return nullptr;
    return collection;
}

// Checks what the query needs step by step, each with its own error code, then binds the
// collection to this list and order before the rows are loaded. The final result is that of
// buildTrackQuery().
int List::fillTrackCollection(std::shared_ptr<TrackCollection>& collection,
                              const std::vector<std::pair<int, int>>& order,
                              const DatabaseInterruptor& interruptor)
{
    if (!collection)
        return error::NoCollectionGiven;
    std::shared_ptr<Database> database = m_database.lock();
    if (!database)
        return error::NoDatabaseOfType;
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NoMainConnection;
    // This is the list that saveTrackOrder() later compares with its own object. If no shared_ptr
    // owns the list, lock() gives null and the collection is tied to no list.
    collection->setList(weak_from_this().lock());
    collection->setSortOrder(order);
    // Held in a named local so that it lives until the query below has returned; an unnamed
    // temporary would be destroyed at the end of this statement.
    const auto registration = interruptor.registerOperation(connection);
    std::shared_ptr<UniqueMultipleDatabaseConnection> all = librarian->multipleDatabaseConnection();
    if (!all)
        return error::NoMultipleConnection;
    // Least form for crates: the crate of this path in the list's own database, grouped.
    return buildTrackQuery(*all, m_type.value(), ListPath::split(m_path.valueRef()), m_isFolder.value(),
                           {connection}, order, true, collection, interruptor);
}

// Writes the collection's present order to the database as track numbers 1, 2, 3 and so on. The
// collection must belong to this very object, not to another object for the same list row.
int List::saveTrackOrder(const std::shared_ptr<TrackCollection>& collection)
{
    if (!collection || collection->list().get() != this)
        return error::NotThisListsCollection;
    std::shared_ptr<Database> database = m_database.lock();
    std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    if (!connection)
        return error::NotThisListsCollection;
    const std::vector<TrackCollection::Entry> entries = collection->entries();
    if (entries.empty())
        return error::NotThisListsCollection;
    // By entry id: a track listed twice has two entries, and matching by track and number
    // would renumber both.
    int number = 1;
    for (const TrackCollection::Entry& entry : entries) {
        if (const int result = ListTrackList::updateTrackNumber(*connection, number, entry.entryId))
            return result;
        ++number;
    }
    // Reached once the updates have all succeeded, so this renumbering is skipped when one of them
    // fails.
    collection->renumberEntries();
    return error::Success;
}

// Loads the list afresh in its default order, sorts that collection in memory and writes the
// resulting order back as track numbers.
int List::sortTracks(int column, int order)
{
    std::shared_ptr<TrackCollection> collection = trackCollection(DatabaseInterruptor());
    if (!collection)
        return error::NotThisListsCollection;
    if (const int result = collection->sortEntries(column, order))
        return result;
    std::shared_ptr<Database> database = m_database.lock();
    std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    if (!connection)
        return error::Success;
    // Only this list's own entries are renumbered, in one savepoint, and every other
    // column stays: the collection may hold entries of sub-lists, and a rewrite would
    // lose where the tracks came from or leave the list empty on a failure.
    if (const int result = connection->executeWithValues("SAVEPOINT sortTracks", {}))
        return result;
    int result = error::Success;
    int number = 1;
    for (const TrackCollection::Entry& entry : collection->entries()) {
        result = connection->executeWithValues(
            "UPDATE ListTrackList SET trackNumber = ? WHERE id = ? AND listId = ? AND listType = ?",
            {number, entry.entryId, m_id.value(), m_type.value()});
        if (result != error::Success)
            break;
        int changed = 0;
        connection->changes(changed);
        // Counts on when a row matched, so entries of sub-lists leave no gaps. If 7 and 8 belong
        // to this list and 9 to a sub-list, the order 7, 9, 8 gives entry 7 number 1, matches
        // nothing for 9 and gives 8 number 2.
        if (changed > 0)
            ++number;
    }
    if (result != error::Success) {
        connection->executeWithValues("ROLLBACK TO SAVEPOINT sortTracks", {});
        // ROLLBACK TO undoes the updates but leaves the savepoint open in SQLite, so RELEASE is
        // still needed to close it.
        connection->executeWithValues("RELEASE SAVEPOINT sortTracks", {});
        return result;
    }
    if (const int released = connection->executeWithValues("RELEASE SAVEPOINT sortTracks", {}))
        return released;
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    // Sent after the release, so the new numbers are in place when listeners hear of them; a
    // failed sort returns earlier and announces nothing.
    librarian->notifier()->notify(ListNotification::TracksRearranged{universalId()});
    return error::Success;
}

} // namespace librarian
