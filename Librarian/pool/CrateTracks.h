#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace librarian {

class DatabaseConnectionInterface;
class DatabaseInterruptor;
class Librarian;
class List;
class TrackCollection;

// The tracks of a crate or playlist gathered over the attached databases of the type mask
// into the result collection. An empty pointer when the Librarian has no connection over
// its databases.
std::shared_ptr<TrackCollection> tracksOfCrate(Librarian& librarian, List& list,
                                               const std::vector<std::pair<int, int>>& ordering,
                                               unsigned databaseTypeMask,
                                               std::shared_ptr<TrackCollection> result,
                                               const DatabaseInterruptor& interruptor);

// The same over the given databases' connections. The collection comes back whatever the
// query answered; failures are logged. The list must be owned by a shared pointer
// (std::bad_weak_ptr otherwise).
std::shared_ptr<TrackCollection>
tracksOfCrateInConnections(Librarian& librarian, List& list, const std::vector<std::pair<int, int>>& ordering,
                           const std::vector<std::shared_ptr<DatabaseConnectionInterface>>& connections,
                           std::shared_ptr<TrackCollection> result, const DatabaseInterruptor& interruptor);

} // namespace librarian
