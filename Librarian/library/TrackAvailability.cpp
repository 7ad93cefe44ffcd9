// The stored availability of tracks' files.
#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/Track.h"

#include <algorithm>
#include <utility>

namespace librarian {

int Librarian::setTracksAvailability(const std::vector<std::shared_ptr<Track>>& tracks, bool available)
{
    // The callers hold the tracks: each is written through its own database, with no second
    // read of its row.
    std::vector<std::pair<std::shared_ptr<Database>, std::vector<Track*>>> byDatabase;
    for (const std::shared_ptr<Track>& track : tracks) {
        if (!track || (!track->m_metaDataFlag16.isNull() && track->m_metaDataFlag16.value() == available))
            continue;
        std::shared_ptr<Database> database = track->isBound() ? track->database() : nullptr;
        if (!database)
            continue;
        auto group = byDatabase.begin();
        while (group != byDatabase.end() && group->first != database)
            ++group;
        if (group == byDatabase.end())
            group = byDatabase.insert(byDatabase.end(), {std::move(database), {}});
        group->second.push_back(track.get());
    }
    int firstFailure = error::Success;
    for (const auto& [database, changed] : byDatabase) {
        // The references other databases hold, read once for the batch: looking them up per
        // saved track scans every other database's tracks for each one.
        const std::vector<long long> referenced = referencedRowIds(database);
        Database::Transaction transaction(database);
        // The transaction's own connection of this thread.
        const std::shared_ptr<UniqueDatabaseConnection> connection = database->connection();
        if (!connection) {
            if (firstFailure == error::Success)
                firstFailure = error::NoMainConnection;
            continue;
        }
        for (Track* track : changed) {
            track->m_metaDataFlag16.setValue(available);
            const bool hasReferences =
                std::binary_search(referenced.begin(), referenced.end(), track->m_id.value());
            const int result = track->boundFlag()
                                   ? track->saveChangedValues(true, *connection, !hasReferences)
                                   : error::TrackNotFound;
            if (result != error::Success && firstFailure == error::Success)
                firstFailure = result;
        }
        transaction.commit();
    }
    return firstFailure;
}

} // namespace librarian
