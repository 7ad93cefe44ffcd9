#pragma once

#include "refcount/Refcounted.h"

#include <QObject>
#include <QString>

#include <map>
#include <mutex>
#include <vector>

class veyDeviceHotPluggerObserver
{
public:
    enum NotificationType
    {
        USBDeviceAdded = 0,
        USBDeviceRemoved = 2,
        NOTIFY_AUDIO_DEVICE_ADDED = 4,
        AudioDeviceRemoved = 5,
        StorageDeviceAdded = 6,
        StorageDeviceRemoved = 7,
    };

    virtual ~veyDeviceHotPluggerObserver() = default;
    virtual void notifyDeviceChanged(NotificationType type, const QString& path) = 0;
    // One false answer of any observer vetoes the ejection.
    virtual bool requestEject(const QString&) { return true; }
    virtual void unsupportedStorageDevice(const QString&) {}
    virtual void ejectFailed(const QString&) {}
};

// The hot-plug service. Device watching comes with the storage layer; until then the
// notifications are sent through notifyDeviceChanged.
class veyDeviceHotPlugger : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    veyDeviceHotPlugger();
    ~veyDeviceHotPlugger() override;

    // False when the observer is present already.
    bool addObserver(veyDeviceHotPluggerObserver* observer);
    void removeObserver(veyDeviceHotPluggerObserver* observer);
    // Calls every observer under the service's mutex.
    void notifyDeviceChanged(veyDeviceHotPluggerObserver::NotificationType type, const QString& path);

    // Mounted storage devices by their mount root. Device watching comes with the storage layer;
    // until then the mounts are registered here.
    void setMountedDevice(const QString& root, const QString& name);
    void removeMountedDevice(const QString& root);
    // The name of the device mounted at the storage root, empty when none is.
    QString deviceForPath(const QString& root) const;

private:
    std::vector<veyDeviceHotPluggerObserver*> m_observers;
    std::mutex m_mutex;
    mutable std::mutex m_mountMutex;
    std::map<QString, QString> m_mounts;
};
