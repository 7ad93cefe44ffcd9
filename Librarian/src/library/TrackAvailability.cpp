// The stored availability of tracks' files.
#include "base/Errors.h"
#include "library/Database.h"
#include "library/Librarian.h"
#include "tables/Track.h"

namespace librarian {

// Works database by database and returns the first failure, or Success when nothing failed. Ids
// that a database does not contain are skipped.
int Librarian::setTracksAvailability(const std::vector<long long>& universalIds, bool available)
{
    int firstFailure = error::Success;
    for (const std::shared_ptr<Database>& database : openDatabases()) {
        std::vector<std::shared_ptr<Track>> changed;
        for (long long id : universalIds) {
            if (!database->containsTrack(id))
                continue;
            const std::shared_ptr<Track> found = database->track(id);
            // A null flag counts as different, so the first known state is always stored. Tracks
            // already in the wanted state are left out, and a database with none to change opens
            // no transaction.
            if (found && (found->m_metaDataFlag16.isNull() || found->m_metaDataFlag16.value() != available))
                changed.push_back(found);
        }
        if (changed.empty())
            continue;
        Database::Transaction transaction(database);
        for (const std::shared_ptr<Track>& track : changed) {
            track->m_metaDataFlag16.setValue(available);
            const int result = track->save();
            // A failed save does not stop the remaining tracks.
            if (result != error::Success && firstFailure == error::Success)
                firstFailure = result;
        }
        transaction.commit();
    }
    return firstFailure;
}

} // namespace librarian
