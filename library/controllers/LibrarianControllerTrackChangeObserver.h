#pragma once

#include "core/notifier/Notifier.h"
#include "core/refcount/Refcounted.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>
#include <set>

class LibrarianController;
class StateMap;
namespace librarian {
class Device;
class Librarian;
namespace TrackNotification {
struct PerformanceDataChanged;
struct Removed;
} // namespace TrackNotification
} // namespace librarian

using LibrarianDevicePointer = std::shared_ptr<librarian::Device>;
Q_DECLARE_METATYPE(LibrarianDevicePointer)

// The library controller's companion that remembers, per drive, which tracks were edited
// since they were last written back to it, and shows that on the drive's row. With a state
// map it also tells the other players when a track's performance data changed here.
class LibrarianControllerTrackChangeObserver : public QObject, public vey::Notifier::Observer
{
    Q_OBJECT
public:
    using UniversalIds = std::set<long long>;

    LibrarianControllerTrackChangeObserver(std::shared_ptr<librarian::Librarian> librarian,
                                           LibrarianController* libraryController,
                                           const vey::refptr<StateMap>& stateMap = {});
    ~LibrarianControllerTrackChangeObserver() override;

    // A copy of the drive's modified tracks (empty for none).
    UniversalIds modifiedTracksOfDevice(const LibrarianDevicePointer& device) const;
    // Tracks removed from the library are no longer waiting to be synced (notifier thread).
    void onTracksRemoved(const librarian::TrackNotification::Removed& notification);
    // A change made here (not one taken from another player) becomes the broadcast
    // "engine.performanceData.changed", written into "/Client/Broadcast/Send" from the serial
    // pool; the same text twice in a row goes out once.
    void onPerformanceDataChanged(const librarian::TrackNotification::PerformanceDataChanged& notification);

public slots:
    void setModifiedTracksOfDevice(LibrarianDevicePointer device, UniversalIds modifiedTracks);
    void updateDeviceModelHasModifiedTracks(LibrarianDevicePointer device, bool value);

private:
    void showModified(const LibrarianDevicePointer& device, bool value);

    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    vey::refptr<StateMap> m_stateMap;
    // Changed on the notifier thread and read on the GUI thread.
    mutable std::mutex m_mutex;
    std::map<std::weak_ptr<librarian::Device>, UniversalIds,
             std::owner_less<std::weak_ptr<librarian::Device>>>
        m_modifiedTracks;
};
