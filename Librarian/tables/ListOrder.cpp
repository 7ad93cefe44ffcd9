// A list's track collections and the order of its entries.
#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/MultipleDatabaseConnection.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/sqlite/Statement.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/ListTrackList.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <unordered_set>

namespace librarian {

namespace {

// Reads (local track id, number, entry id) rows into the collection in batches of 500;
// 9 when every row was read.
int readEntries(StatementInterface& statement, Database& database, TrackCollection& collection)
{
    std::vector<TrackCollection::Entry> batch;
    int result;
    // The same variable carries the step's result and that of a failed read, so after the loop it
    // holds either Done or the code of the failure.
    while ((result = statement.executeForNextResult()) == error::Success) {
        TrackCollection::Entry entry;
        long long trackId = -1;
        if ((result = statement.readInt64(0, trackId)) ||
            (result = statement.readInt(1, entry.trackNumber)) ||
            (result = statement.readInt64(2, entry.entryId)))
            break;
        // Row ids are unique within one database only, while a collection can gather from several,
        // so the mapped id is stored in place of the local one.
        entry.trackId = database.addTrackIdMapping(trackId);
        batch.push_back(entry);
        // With 1200 rows the collection receives 500, 500 and then the last 200 after the loop.
        if (batch.size() == 500) {
            collection.appendEntries(batch);
            batch.clear();
        }
    }
    // Also reached after a failed read, so rows read before the failure are still in the
    // collection and the caller has to look at the result.
    if (!batch.empty())
        collection.appendEntries(batch);
    return result;
}

} // namespace

// Chooses the flags a new collection is created with. They matter later: queryTrackCollection
// accepts only collections with bit 16, which of these types Playlist and Preparelist receive.
// Unlisted types fall back to 1.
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
    case 5:
        return 4096;
    default:
        return 1;
    }
}

// Loads the list in its own order, as listOrdering gives it; the overload below does the work.
std::shared_ptr<TrackCollection> List::trackCollection(const DatabaseInterruptor& interruptor)
{
    return trackCollection(listOrdering(), interruptor);
}

// Creates a collection for the list's type and fills it in the given order. Each failure, an
// interruption included, gives a null pointer, so callers do not see a partly filled collection
// but also do not learn the code.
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

// Fills a collection that the caller already has. The list and sort order are set on it before the
// query runs, so they stay set even if the query fails. A crate gathers from several connections,
// other lists from the connection of their own database alone.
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
    // Locking weak_from_this gives a null pointer for a list that no shared pointer owns, where
    // shared_from_this would throw.
    collection->setList(weak_from_this().lock());
    collection->setSortOrder(order);
    // The registration must live in a named variable: it lasts until the method returns, so the
    // interruptor can reach the connection while the query runs.
    const auto registration = interruptor.registerOperation(connection);
    std::shared_ptr<UniqueMultipleDatabaseConnection> all = librarian->multipleDatabaseConnection();
    if (!all)
        return error::NoMultipleConnection;
    if (isCrate())
        return gatherCrateTracks(*all, collection, order, interruptor);
    return buildTrackQuery(*all, m_type.value(), ListPath::split(m_path.valueRef()), m_isFolder.value(),
                           {connection}, order, true, collection, interruptor);
}

// Shared by the two ways of filling a crate's collection. A crate with a path is queried like
// other lists but over all connections from crateConnections; the empty path is the root and takes
// the tracks themselves instead of entries.
int List::gatherCrateTracks(MultipleDatabaseConnectionInterface& all,
                            const std::shared_ptr<TrackCollection>& collection,
                            const std::vector<std::pair<int, int>>& order,
                            const DatabaseInterruptor& interruptor)
{
    const std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections = crateConnections(all);
    if (m_path.valueRef().empty()) {
        // The crate root shows every track of the library (or of the devices it is limited
        // to), not only the tracks filed in crates.
        std::shared_ptr<TrackCollection> target = collection;
        // The callee takes a modifiable pointer, hence the local one made from the const
        // reference.
        const int result = Track::findAllWithOrderGetUniversalIds(all, order, connections, target);
        collection->setList(weak_from_this().lock());
        // This query ends with Done once its rows are read. Callers treat a nonzero code as a
        // failure, so it is turned into Success here.
        return result == error::Done ? error::Success : result;
    }
    return buildTrackQuery(all, m_type.value(), ListPath::split(m_path.valueRef()), m_isFolder.value(),
                           connections, order, true, collection, interruptor);
}

// Fills the given collection with the crate's tracks, or a new one if none was given. Unlike
// trackCollection it returns the collection even after a failure, possibly with only part of the
// tracks; a null pointer means that the Librarian is gone.
std::shared_ptr<TrackCollection> List::fillCrateTrackCollection(unsigned databaseType,
                                                                std::shared_ptr<TrackCollection> collection,
                                                                const std::vector<std::pair<int, int>>& order,
                                                                const DatabaseInterruptor& interruptor)
{
    const std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return nullptr;
    if (!collection)
        collection =
            TrackCollection::create(librarian, collectionFlags(EListType::Crate, databaseType), true);
    collection->setList(weak_from_this().lock());
    collection->setSortOrder(order);
    const std::shared_ptr<UniqueMultipleDatabaseConnection> all = librarian->multipleDatabaseConnection();
    // Starts as the error for a missing connection, so a null answer from the Librarian is logged
    // below without a branch of its own.
    int result = error::NoMultipleConnection;
    if (all) {
        // Lives for this block, so the connection is open to interruption just while the tracks
        // are gathered.
        const DatabaseInterruptor::Registration registration = interruptor.registerOperation(all);
        result = gatherCrateTracks(*all, collection, order, interruptor);
    }
    // An interruption is asked for by the caller and is not a failure worth a warning.
    if (result != error::Success && result != error::Interrupted)
        librarian->logWarning() << "Failure while retrieving tracks of crate. Error code: " << result;
    return collection;
}

// Refuses lists that are not crates with a null pointer, then passes on to
// fillCrateTrackCollection, which does not test the type itself.
std::shared_ptr<TrackCollection> List::crateTrackCollection(unsigned databaseType,
                                                            std::shared_ptr<TrackCollection> collection,
                                                            const std::vector<std::pair<int, int>>& order,
                                                            const DatabaseInterruptor& interruptor)
{
    if (!isCrate())
        return nullptr;
    return fillCrateTrackCollection(databaseType, std::move(collection), order, interruptor);
}

std::vector<std::shared_ptr<DatabaseConnectionInterface>>
List::crateConnections(MultipleDatabaseConnectionInterface& connection) const
{
    // A crate is its path in every database of the library, or of the devices it is
    // limited to.
    std::vector<std::shared_ptr<Database>> limit;
    for (const auto& device : m_deviceLimit) {
        // A device that is gone adds no databases, but it still counts as a limit in the test
        // below.
        if (std::shared_ptr<Device> live = device.lock()) {
            const auto databases = live->databases();
            limit.insert(limit.end(), databases.begin(), databases.end());
        }
    }
    std::vector<std::shared_ptr<DatabaseConnectionInterface>> connections;
    for (int p = 0; p < connection.attachedDatabaseCount(); ++p) {
        std::shared_ptr<Database> database = connection.attachedDatabase(p);
        // Attached files of a kind other than 0 do not take part in a crate.
        if (!database || connection.attachedFileKind(p) != 0)
            continue;
        // The test asks whether a limit was set, not whether it found databases. If the crate is
        // limited to one device and that device is gone, the result is no connection at all rather
        // than the whole library.
        if (!m_deviceLimit.empty() && std::find(limit.begin(), limit.end(), database) == limit.end())
            continue;
        if (std::shared_ptr<UniqueDatabaseConnection> own = database->connection())
            connections.push_back(own);
    }
    return connections;
}

// Runs the list track query on one given connection for the list stored in the collection, which
// may be another List object than this one. The collection brings its search words, order and
// filters along; this object supplies the default order.
int List::queryTrackCollection(DatabaseConnectionInterface& connection,
                               const std::shared_ptr<TrackCollection>& collection,
                               const DatabaseInterruptor& interruptor)
{
    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    std::shared_ptr<List> shown = collection ? collection->list() : nullptr;
    // The collection must carry bit 16 and a list with a row of its own; an id of -1 stands for a
    // list without one.
    if (!collection || !(collection->flags() & 16) || !shown || shown->m_id.value() == -1)
        return error::NotAListCollection;

    // The caller's order (the list's own positions when it gave none) and search.
    TrackCollection::SortOrder order = collection->sortOrder();
    if (order.empty())
        order = listOrdering();
    std::string text;
    std::vector<ValueVariant> values;
    // The query text and its values are built together, so the values have to be bound in the
    // order they come back.
    if (const int result =
            buildListTrackQuery(connection, collection->searchWords(), {}, {}, order, *collection,
                                ListPath::join(ListPath::split(shown->m_path.valueRef())),
                                shown->m_type.value(), shown->m_isFolder.value(), text, values))
        return result;
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement(text, statement))
        return result;
    if (const int result = statement->bindValues(values))
        return result;
    // readEntries ends with Done when the rows ran out. Even Success would mean that it stopped
    // early, so it too is handed back here.
    const int result = readEntries(*statement, *database, *collection);
    if (result != error::Done)
        return result;
    collection->setList(shown);
    return collection->updateUniqueFilterValues(true, interruptor);
}

// Searches within the list in two steps. The first query collects the ids of this list's entries
// whose tracks match the texts; the second loads the entries in the order of the keys, and those
// not in the first set are dropped. The target receives what remains, in that order.
int List::findTracksWithOrder(DatabaseConnectionInterface& connection, const std::vector<std::string>& texts,
                              const std::vector<const ValueBase*>& excluded,
                              const std::vector<const ValueBase*>&,
                              const std::vector<std::pair<int, int>>& keys, const TrackCollection&,
                              std::shared_ptr<TrackCollection> target, DatabaseInterruptor interruptor)
{
    if (!target)
        return error::NoTargetCollection;
    std::shared_ptr<Database> database = connection.database();
    if (!database)
        return error::NoDatabase;
    std::shared_ptr<Librarian> librarian = database->librarian();
    std::shared_ptr<UniqueMultipleDatabaseConnection> all =
        librarian ? librarian->multipleDatabaseConnection() : nullptr;
    std::shared_ptr<UniqueDatabaseConnection> own = database->connection();
    if (!all || !own)
        return error::NoMultipleConnection;
    target->setList(weak_from_this().lock());
    target->setSortOrder(keys);

    // The list's own entries whose track holds every text, by entry id.
    std::ostringstream joins;
    // Joins and conditions are kept apart, each with its own values, because the list id and type
    // stand between them in the finished statement.
    std::ostringstream conditions;
    std::vector<ValueVariant> joinValues;
    std::vector<ValueVariant> conditionValues;
    // Without texts no condition is added, so each entry of the list matches and the second query
    // alone decides what is shown.
    if (!texts.empty()) {
        std::map<std::string, std::string> aliases;
        int counter = 0;
        const int digits = static_cast<int>(librarian->bpmDisplayPrecision());
        if (const int result = Track::searchConditions(true, connection, joins, conditions, texts, excluded,
                                                       aliases, counter, conditionValues, joinValues, digits))
            return result;
    }
    std::shared_ptr<StatementInterface> statement;
    if (const int result = connection.createStatement("SELECT tl.id FROM ListTrackList AS tl " + joins.str() +
                                                          "WHERE tl.listId = ? AND tl.listType = ?" +
                                                          conditions.str() + " GROUP BY tl.id",
                                                      statement))
        return result;
    // Values must follow the placeholders in the text: joins first, then id and type, then
    // conditions. With join value a, list 7 of type 1 and condition value b, the order is a, 7, 1,
    // b.
    std::vector<ValueVariant> values = joinValues;
    values.emplace_back(m_id.value());
    values.emplace_back(m_type.value());
    values.insert(values.end(), conditionValues.begin(), conditionValues.end());
    if (const int result = statement->bindValues(values))
        return result;
    // Entry ids are collected, not track ids, so a track listed twice keeps both of its entries.
    std::unordered_set<long long> matched;
    int result;
    while ((result = statement->executeForNextResult()) == error::Success) {
        long long entryId = -1;
        if ((result = statement->readInt64(0, entryId)))
            return result;
        matched.insert(entryId);
    }
    if (result != error::Done)
        return result;

    // The list track query sorts them by the keys and applies the target's filters; a
    // collection without a Librarian computes no values of its own on the way.
    std::shared_ptr<TrackCollection> ordered = TrackCollection::create(nullptr, target->flags(), false);
    ordered->setFilterValues(target->filterValues());
    if (const int built =
            buildTrackQuery(*all, m_type.value(), ListPath::split(m_path.valueRef()), m_isFolder.value(),
                            {own}, keys.empty() ? listOrdering() : keys, false, ordered, interruptor))
        return built;
    std::vector<TrackCollection::Entry> batch;
    // Walking the ordered entries and testing against the set keeps the sort. A folder's query can
    // also bring entries of sub-lists; they are not in the set and drop out here.
    for (const TrackCollection::Entry& entry : ordered->entries()) {
        if (!matched.count(entry.entryId))
            continue;
        batch.push_back(entry);
        if (batch.size() == 500) {
            target->appendEntries(batch);
            batch.clear();
        }
    }
    if (!batch.empty())
        target->appendEntries(batch);
    return target->updateUniqueFilterValues(true, interruptor);
}

// Writes the order that a collection shows back to the entries as 1, 2, 3 and so on. The
// collection must have been filled for this very List object; another object for the same list is
// refused, and so is an empty collection.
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
        // These updates are not wrapped in a transaction here, so a failure part of the way leaves
        // the earlier numbers written unless the caller holds one.
        if (const int result = ListTrackList::updateTrackNumber(*connection, number, entry.entryId))
            return result;
        ++number;
    }
    // The numbers in memory follow after the last write succeeded, so a failed save leaves the
    // collection as it was.
    collection->renumberEntries();
    return error::Success;
}

// Sorts the list for good: it loads the entries in the wanted order, then writes that order as
// track numbers. The numbers change inside a savepoint, so a failed update leaves the old order in
// place.
int List::sortTracks(int column, int order)
{
    // The list track query sorts by any column; the position is sorted in memory.
    constexpr int kPositionColumn = 24;
    // For the position the entries come in the list's own order and are sorted afterwards; for
    // other columns the query returns them sorted.
    std::shared_ptr<TrackCollection> collection =
        column == kPositionColumn ? trackCollection(DatabaseInterruptor())
                                  : trackCollection({{column, order}}, DatabaseInterruptor());
    if (!collection)
        return error::NotThisListsCollection;
    if (column == kPositionColumn) {
        if (const int result = collection->sortEntries(column, order))
            return result;
    }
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
        // An entry of a sub-list matches no row in the update and must not use up a number. With
        // own entry A, sub-list entry S and own entry B, A becomes 1, S is untouched and B becomes
        // 2.
        if (changed > 0)
            ++number;
    }
    if (result != error::Success) {
        // Rolling back to a savepoint undoes the changes but leaves the savepoint open; the
        // release after it closes it, so the connection is not left inside a transaction.
        connection->executeWithValues("ROLLBACK TO SAVEPOINT sortTracks", {});
        connection->executeWithValues("RELEASE SAVEPOINT sortTracks", {});
        return result;
    }
    // Without an outer transaction the release is the commit, so it can fail in its own right and
    // is checked before listeners are told.
    if (const int released = connection->executeWithValues("RELEASE SAVEPOINT sortTracks", {}))
        return released;
    std::shared_ptr<Librarian> librarian = m_librarian.lock();
    if (!librarian)
        return error::NoLibrarianOfList;
    // Only the order has changed, so no count notification is sent.
    librarian->notifier()->notify(ListNotification::TracksRearranged{universalId(), false});
    return error::Success;
}

} // namespace librarian
