/*
 * Remembers which tracks were modified on each device and announces changed performance data to
 * other players. Library notifications drive both: a performance change becomes a broadcast
 * message, and removed tracks are taken out of the stored sets. The sets are guarded by a mutex,
 * and each update ends by setting or clearing the device's mark in the device model on this
 * object's thread.
 */
#include "library/controllers/LibrarianControllerTrackChangeObserver.h"

#include "library/controllers/DevicesController.h"
#include "library/controllers/LibrarianController.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "library/models/DeviceModel.h"
#include "Librarian/library/Database.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "network/controllers/BroadcastController.h"
#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StringTranslator.h"
#include "core/util/SerialThreadPool.h"

#include <QThreadPool>

LibrarianControllerTrackChangeObserver::LibrarianControllerTrackChangeObserver(
    std::shared_ptr<librarian::Librarian> librarian, LibrarianController* libraryController,
    const vey::refptr<StateMap>& stateMap)
    : m_librarian(std::move(librarian)), m_libraryController(libraryController), m_stateMap(stateMap)
{
    // showModified passes this type through invokeMethod, and a call queued to another thread can
    // only store an argument whose type is registered.
    qRegisterMetaType<LibrarianDevicePointer>("LibrarianDevicePointer");
    if (m_stateMap && m_librarian && m_librarian->notifier())
        m_librarian->notifier()->subscribe<librarian::TrackNotification::PerformanceDataChanged>(
            this, &LibrarianControllerTrackChangeObserver::onPerformanceDataChanged);
}

void LibrarianControllerTrackChangeObserver::onPerformanceDataChanged(
    const librarian::TrackNotification::PerformanceDataChanged& notification)
{
    // Set for changes that came from another player: they are not sent back.
    if (notification.reload || !m_stateMap || !m_librarian)
        return;
    const vey::refptr<StringTranslator> send =
        translatorCast<StringTranslator>(m_stateMap->findProperty(QByteArray("/Client/Broadcast/Send")));
    if (!send)
        return;
    const std::shared_ptr<librarian::Database> database = m_librarian->databaseOfTrack(notification.trackId);
    if (!database)
        return;
    const std::shared_ptr<librarian::UniqueDatabaseConnection> connection =
        database->performanceDataConnection();
    if (!connection)
        return;
    const QString uuid = QString::fromStdString(connection->uuid());
    // The id in the notification is translated into the database's own id, which the message pairs
    // with that database's uuid.
    const long long trackId = database->localTrackId(notification.trackId);
    // The task holds copies and a counted reference to the translator but not this object, so it
    // can still run after the observer is destroyed.
    serialThreadPool()->start([send, uuid, trackId] {
        send->setString(BroadcastController::performanceDataChangedMessage(uuid, trackId));
    });
}

LibrarianControllerTrackChangeObserver::~LibrarianControllerTrackChangeObserver()
{
    // Has to come before the members are destroyed, because a notification arriving later would
    // use the mutex and the map.
    unsubscribeAll();
}

// Returns a copy made under the lock, so the caller can go through it while other threads change
// the stored set. A null or unknown device gives an empty set.
LibrarianControllerTrackChangeObserver::UniversalIds
LibrarianControllerTrackChangeObserver::modifiedTracksOfDevice(const LibrarianDevicePointer& device) const
{
    if (!device)
        return {};
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_modifiedTracks.find(device);
    return found == m_modifiedTracks.end() ? UniversalIds() : found->second;
}

void LibrarianControllerTrackChangeObserver::setModifiedTracksOfDevice(LibrarianDevicePointer device,
                                                                       UniversalIds modifiedTracks)
{
    if (!device)
        return;
    // Read before the set is moved into the map, since a moved-from set no longer tells whether it
    // had entries.
    const bool any = !modifiedTracks.empty();
    {
        // The lock ends with this block: showModified may run the model update directly, and a
        // call from there back into modifiedTracksOfDevice would wait forever on a mutex already
        // held.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_modifiedTracks[device] = std::move(modifiedTracks);
    }
    showModified(device, any);
}

// Takes the removed ids out of every device's set and collects the devices still alive, to update
// their marks after the lock is released. From the set {5, 9}, removing 9 leaves {5} and the mark
// stays; removing 5 as well empties the set and clears it.
void LibrarianControllerTrackChangeObserver::onTracksRemoved(
    const librarian::TrackNotification::Removed& notification)
{
    std::vector<std::pair<LibrarianDevicePointer, bool>> live;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [device, ids] : m_modifiedTracks) {
            for (const long long id : notification.ids)
                ids.erase(id);
            if (LibrarianDevicePointer alive = device.lock())
                live.emplace_back(std::move(alive), !ids.empty());
        }
    }
    for (const auto& [device, any] : live)
        showModified(device, any);
}

void LibrarianControllerTrackChangeObserver::showModified(const LibrarianDevicePointer& device, bool value)
{
    // The device model is only touched on its own thread.
    QMetaObject::invokeMethod(this, "updateDeviceModelHasModifiedTracks", Qt::AutoConnection,
                              Q_ARG(LibrarianDevicePointer, device), Q_ARG(bool, value));
}

// Called by name from showModified, so a new name or parameter list must be changed there too. The
// controller or the device's row may be gone by the time a queued call arrives; the mark is then
// dropped.
void LibrarianControllerTrackChangeObserver::updateDeviceModelHasModifiedTracks(LibrarianDevicePointer device,
                                                                                bool value)
{
    LibrarianController* controller = m_libraryController.data();
    if (!controller || !controller->devicesController() || !device)
        return;
    DeviceModel& model = controller->devicesController()->deviceModel();
    const QModelIndex row = model.indexOfDevicePath(QString::fromStdString(device->path()));
    if (row.isValid())
        model.setData(row, value, DeviceModelRoles::HasModifiedTracks);
}
