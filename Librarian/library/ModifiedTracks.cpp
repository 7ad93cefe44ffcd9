/*
 * Collects the modified tracks of one device into a track collection, reading them through a
 * single database connection. The device gathers the connections of its databases whose type has
 * the lowest bit set, and the librarian runs the query on the first of them while it is registered
 * with the interruptor. Failures go to the error stream and not to the caller, who gets the
 * collection back either way.
 */
#include "Librarian/collection/TrackCollection.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/DatabaseInterruptor.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

#include <iostream>

namespace librarian {

std::vector<std::shared_ptr<UniqueDatabaseConnection>> Device::mainDatabaseConnections() const
{
    std::vector<std::shared_ptr<UniqueDatabaseConnection>> connections;
    for (const std::shared_ptr<Database>& database : databases()) {
        if (!database || (database->type() & 1u) == 0)
            continue;
        // A database that yields no connection is left out, so users of the list need no null
        // check per entry.
        if (std::shared_ptr<UniqueDatabaseConnection> connection = database->connection())
            connections.push_back(std::move(connection));
    }
    return connections;
}

std::shared_ptr<TrackCollection>
Librarian::getAllModifiedTracksOfDevice(const std::shared_ptr<Device>& device,
                                        const DatabaseInterruptor& interruptor)
{
    std::shared_ptr<TrackCollection> collection = TrackCollection::create(shared_from_this(), 512, true);
    collection->setSourceDevice(device);
    const auto connections =
        device ? device->mainDatabaseConnections() : std::vector<std::shared_ptr<UniqueDatabaseConnection>>();
    if (connections.empty()) {
        std::cerr << "Failure in Librarian::getAllModifiedTracksOfDevice: no metadata db connections found"
                  << std::endl;
        return collection;
    }
    int result = 0;
    {
        // The registration lives only for this block, so it has ended before the result is looked
        // at.
        const DatabaseInterruptor::Registration registration =
            interruptor.registerOperation(connections.front());
        result = Track::findModifiedTracks(*connections.front(), *collection);
    }
    if (result != 0)
        std::cerr << "Failure in Track::findModifiedTracks. Error code: " << result << std::endl;
    return collection;
}

} // namespace librarian
