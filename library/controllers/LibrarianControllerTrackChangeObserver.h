#pragma once

#include "core/notifier/Notifier.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <mutex>
#include <set>

class LibrarianController;
namespace librarian {
class Device;
class Librarian;
namespace TrackNotification {
struct Removed;
}
} // namespace librarian

using LibrarianDevicePointer = std::shared_ptr<librarian::Device>;
Q_DECLARE_METATYPE(LibrarianDevicePointer)

// The library controller's companion that remembers, per drive, which tracks were edited
// since they were last written back to it, and shows that on the drive's row.
class LibrarianControllerTrackChangeObserver : public QObject, public vey::Notifier::Observer
{
    Q_OBJECT
public:
    using UniversalIds = std::set<long long>;

    LibrarianControllerTrackChangeObserver(std::shared_ptr<librarian::Librarian> librarian,
                                           LibrarianController* libraryController);
    ~LibrarianControllerTrackChangeObserver() override;

    // A copy of the drive's modified tracks (empty for none).
    UniversalIds modifiedTracksOfDevice(const LibrarianDevicePointer& device) const;
    // Tracks removed from the library are no longer waiting to be synced (notifier thread).
    void onTracksRemoved(const librarian::TrackNotification::Removed& notification);

public slots:
    void setModifiedTracksOfDevice(LibrarianDevicePointer device, UniversalIds modifiedTracks);
    void updateDeviceModelHasModifiedTracks(LibrarianDevicePointer device, bool value);

private:
    void showModified(const LibrarianDevicePointer& device, bool value);

    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    // Changed on the notifier thread and read on the GUI thread.
    mutable std::mutex m_mutex;
    std::map<std::weak_ptr<librarian::Device>, UniversalIds,
             std::owner_less<std::weak_ptr<librarian::Device>>>
        m_modifiedTracks;
};
