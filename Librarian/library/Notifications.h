#pragma once

#include "core/notifier/NotificationRoute.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace librarian {

class Device;
class List;
class Track;

// Records posted on the Librarian's notifier. Handlers run on the posting thread.

namespace DeviceNotification {
struct Base
{
    std::shared_ptr<Device> device;
};
struct Added : Base
{
};
struct Removed : Base
{
};
struct AboutToMigrate : Base
{
};
struct Migrated : Base
{
    // False when the device's main database could not be had.
    bool success = true;
};
} // namespace DeviceNotification

namespace DatabaseMigrationNotification {
// A migration step of the database in the folder finished; progress is the fraction of
// its steps done.
struct Progress
{
    std::string path;
    float progress = 0.0f;
};
} // namespace DatabaseMigrationNotification

namespace DeviceMigrationNotification {
// The combined migration progress of all databases of a device (root path).
struct Progress
{
    std::string path;
    float progress = 0.0f;
};
} // namespace DeviceMigrationNotification

namespace ListNotification {
// A list named by its path (titles from the top level down) and type.
struct ListByPath
{
    std::vector<std::string> path;
    int type = 0;
    std::string title;
};

// A list was created; flag when another player made it (nobody tells the others again).
struct Added
{
    std::shared_ptr<List> list;
    bool flag = false;
};

// A list and the lists below it were deleted from one database; remoteChange when another
// player deleted them.
struct Removed
{
    std::string databaseUuid;
    int type = 0;
    std::vector<std::string> path;
    bool remoteChange = false;
};

struct TrackCountChanged
{
    // True when the list is named by its librarian-wide id, false when by path.
    bool byId = false;
    // The change came from another player (postListEvent's flag); the list observer does not
    // read it, the broadcast of the library's own changes does.
    bool flag = false;
    std::variant<long long, ListByPath> designation;
};

// Tracks were added to the list (library-wide ids). The ids are valid while the
// notification is delivered; the first number is -1 when no position was given.
struct TracksAdded
{
    long long listId = -1;
    const std::vector<long long>* trackIds = nullptr;
    int firstTrackNumber = -1;
};

// The list's entries were renumbered in a new order.
struct TracksRearranged
{
    long long listId = -1;
    bool remoteChange = false;
};

// The list row was written; remoteChange when the change came from another player.
struct TitleChanged
{
    std::shared_ptr<List> list;
    bool remoteChange = false;
};

// The list's position among the lists changed.
struct OrderChanged
{
    long long listId = -1;
};
} // namespace ListNotification

namespace TrackNotification {
struct Changed
{
    Track* track = nullptr;
    bool remoteChange = false;
    long long id = -1;
};
struct UniversalIdChanged
{
    long long oldId = -1;
    long long newId = -1;
};
struct Removed
{
    std::vector<long long> ids;
};
struct PerformanceDataChanged
{
    long long trackId = -1;
    bool reload = false;
};
// A track moved into the library: the id it had and the id it has now.
struct MovedToLibrarian
{
    long long movedId = -1;
    long long resultId = -1;
};
} // namespace TrackNotification

} // namespace librarian

// A cached track cares for the changes of its own row only: a save reaches it and the plain
// observers, not every cached track.
template <> struct vey::NotificationRoute<librarian::TrackNotification::Changed>
{
    static constexpr bool routed = true;
    static std::int64_t of(const librarian::TrackNotification::Changed& changed) { return changed.id; }
};
