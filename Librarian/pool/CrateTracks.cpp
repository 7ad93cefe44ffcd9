/*
 * Fills a track collection with the contents of one list, queried over several databases at once.
 * tracksOfCrate narrows the attached databases by type and hands their connections to
 * tracksOfCrateInConnections, which prepares the collection, registers the query for interruption
 * and runs it. The collection passed in is also the return value, so the caller sees the same
 * object whether or not the query succeeded.
 */
#include "Librarian/pool/CrateTracks.h"

#include "Librarian/base/Errors.h"
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"

namespace librarian {

std::shared_ptr<TrackCollection> tracksOfCrate(Librarian& librarian, List& list,
                                               const std::vector<std::pair<int, int>>& ordering,
                                               unsigned databaseTypeMask,
                                               std::shared_ptr<TrackCollection> result,
                                               const DatabaseInterruptor& interruptor)
{
    // Without a connection the result collection is left untouched.
    const std::shared_ptr<UniqueMultipleDatabaseConnection> all = librarian.multipleDatabaseConnection();
    if (!all)
        return nullptr;
    return tracksOfCrateInConnections(librarian, list, ordering, all->connections(databaseTypeMask),
                                      std::move(result), interruptor);
}

std::shared_ptr<TrackCollection>
tracksOfCrateInConnections(Librarian& librarian, List& list, const std::vector<std::pair<int, int>>& ordering,
                           const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                           std::shared_ptr<TrackCollection> result, const DatabaseInterruptor& interruptor)
{
    if (!result) {
        librarian.logWarning() << "Unable to pass result back, pointer was empty!";
        return result;
    }
    // The flags are applied again before the order and the list, as a new request does.
    result->setFlags(result->flags());
    result->setSortOrder(ordering);
    // Set before the connection is fetched, so the collection knows its order and list even when
    // the query cannot run.
    result->setList(list.shared_from_this());
    const std::shared_ptr<UniqueMultipleDatabaseConnection> all = librarian.multipleDatabaseConnection();
    if (!all) {
        librarian.logWarning() << "Failed to retrieve multiple database connection";
        return result;
    }
    // Registered for the query: a trigger from another thread interrupts the running statement.
    const DatabaseInterruptor::Registration registration = interruptor.registerOperation(all);
    const int code =
        List::buildTrackQuery(*all, list.m_type.value(), ListPath::split(list.m_path.valueRef()),
                              list.m_isFolder.value(), connections, ordering, true, result, interruptor);
    // An interruption is an expected way for the query to end, so it is logged as information and
    // not as a warning.
    if (code == error::Interrupted)
        librarian.logInfo() << "Retrieving tracks of crate was interrupted";
    else if (code != error::Success)
        librarian.logWarning() << "Failure while retrieving tracks of crate. Error code: " << code;
    return result;
}

} // namespace librarian
