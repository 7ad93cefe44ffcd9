// The library operations behind the write tasks: history lists, list additions by id or
// path, and the performance-data look-up.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "Librarian/tables/PerformanceData.h"
#include "Librarian/tables/Track.h"

namespace librarian {

namespace {

// The first database of the device that holds the database: where its history lists live.
std::shared_ptr<Database> firstDatabaseOf(const std::shared_ptr<Device>& device)
{
    // A null device becomes an empty vector here, so a missing device and a device without
    // databases end in the same null result.
    const std::vector<std::shared_ptr<Database>> databases =
        device ? device->databases() : decltype(databases)();
    // The front entry may itself be null, so callers test the result before they use it.
    return databases.empty() ? nullptr : databases.front();
}

// A new top-level list of the type and title written into the database.
int insertNamedList(const std::shared_ptr<Database>& database, DatabaseConnectionInterface& connection,
                    int type, const std::string& name, std::shared_ptr<List>& out)
{
    // The list is built in a local pointer and reaches the caller only after a successful insert.
    // On any failure the out argument keeps what it held before.
    std::shared_ptr<List> list = List::createForDatabase(type, database);
    list->m_title.setValue(name);
    try {
        // Building the path can throw for a name it does not accept. The exception is turned into
        // its error code here, before anything has been written to the database.
        list->m_path.setValue(ListPath::join({name}));
    } catch (const exception& failure) {
        return failure.code();
    }
    // A non-zero result counts as a failure, which relies on error::Success being zero. The same
    // test is used for the other calls here that return a code.
    if (const int result = list->insert(connection))
        return result;
    out = std::move(list);
    return error::Success;
}

} // namespace

// findPerformanceData lives with the other look-ups in TrackLookups.cpp.

int Librarian::addTrackToCurrentHistorylistOfTracksDevice(const Track& track, int first, int)
{
    // The track decides where the entry goes: its database leads to the device, and the device to
    // its first database, whose current history list is extended. The current device plays no
    // part.
    const std::shared_ptr<Database> database = databaseOfTrack(track);
    if (!database)
        return error::NoDatabaseForObject;
    const std::shared_ptr<Database> holder = firstDatabaseOf(deviceOfDatabase(*database));
    const std::shared_ptr<List> list = holder ? holder->currentHistoryList() : nullptr;
    // A missing device, a device without databases and a database without a current history list
    // all end in this one error.
    if (!list)
        return error::NoCurrentHistoryList;
    return list->appendTrack(track.id(), first);
}

// Starts a new history list on the current device. It is inserted first, then made current, then
// announced, so a failed insert leaves the previous current list in place and listeners are told
// only once the switch is done.
int Librarian::createListInCurrentDevice(const std::string& name)
{
    const std::shared_ptr<Device> device = currentDevice();
    if (!device)
        return error::NoHistoryDatabase;
    const std::shared_ptr<Database> database = device->database(EDatabaseType::Library);
    const std::shared_ptr<UniqueDatabaseConnection> connection = database ? database->connection() : nullptr;
    // Covers both a device without a library database and a database that gives no connection.
    // Past this point the database pointer is known to be set.
    if (!connection)
        return error::NoDatabaseOfType;
    std::shared_ptr<List> list;
    if (const int result = insertNamedList(database, *connection, EListType::Historylist, name, list))
        return result;
    database->setCurrentHistoryList(list);
    m_notifier->notify(ListNotification::Added{list, false});
    return error::Success;
}

// Finds the database that knows the universal list id and adds the tracks there. The first match
// settles the result, whether success or failure, and no later database is tried.
int Librarian::addTracksByUniversalIdsToList(long long listId, const std::vector<long long>& trackIds, int)
{
    for (const std::weak_ptr<Device>& entry : devices()) {
        const std::shared_ptr<Device> device = entry.lock();
        if (!device)
            continue;
        for (const std::shared_ptr<Database>& database : device->databases()) {
            if (!database || !database->containsList(listId))
                continue;
            const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
            if (!connection)
                return error::NotFound;
            // The universal id is translated into the row id and type used inside this database,
            // and the row is loaded by that pair.
            const auto [localId, type] = database->localListId(listId);
            std::shared_ptr<List> list = List::createForDatabase(type, database);
            if (const int result = List::loadByIdAndType(localId, type, *connection, *list))
                return result;
            List::bindAll(database, {list});
            return list->addTracksByUniversalIds(trackIds, -1);
        }
    }
    return error::NotFound;
}

// Finds or creates a top-level list of the given name and adds the tracks behind the given file
// paths.
int Librarian::addEntriesToList(const std::shared_ptr<Database>& database, int listType,
                                const std::string& listName, const std::vector<std::string>& entries)
{
    if (!database)
        return error::NoDatabase;
    const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
    if (!connection)
        return error::NotFound;
    std::shared_ptr<List> list = List::createForDatabase(listType, database);
    // Three outcomes matter: Success has filled the list, Done means there is no such list and one
    // is created, and anything else is a real error that is passed on.
    const int found = List::findByPath(*connection, listType, {listName}, *list);
    if (found == error::Done) {
        if (const int result = insertNamedList(database, *connection, listType, listName, list))
            return result;
        m_notifier->notify(ListNotification::Added{list, false});
    } else if (found != error::Success) {
        return found;
    }
    List::bindAll(database, {list});
    // Entries are file paths: the tracks the library holds under them.
    std::vector<std::shared_ptr<Track>> tracks;
    // The target database is asked first, the devices only when it has no match. Unknown paths are
    // skipped without an error: of three entries with one unknown, two tracks are passed on, in
    // the order of the entries.
    for (const std::string& path : entries) {
        std::shared_ptr<Track> track = database->trackByPath(path);
        if (!track)
            track = trackByPathOnDevices(path);
        if (track)
            tracks.push_back(std::move(track));
    }
    // Having nothing to add is not an error, and a list created above stays in the database
    // without tracks.
    if (tracks.empty())
        return error::Success;
    return list->addTracks(tracks, -1, false, false);
}

} // namespace librarian
