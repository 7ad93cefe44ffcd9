#pragma once

#include "library/models/DeviceListSource.h"
#include "core/refcount/Refcounted.h"

#include <QMetaType>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace librarian {
class Device;
class Librarian;
} // namespace librarian

using LibrarianDeviceVector = std::vector<std::shared_ptr<librarian::Device>>;

// Registers newly mounted drives with the library, off the GUI thread. A drive may show up in
// the mounted list a moment after its notification, so an empty search is tried three times,
// a second apart.
class DeviceSearchWorker : public QObject
{
    Q_OBJECT
public:
    DeviceSearchWorker(std::weak_ptr<librarian::Librarian> library,
                       const vey::WeakRef<IDeviceListSource>& controller);

    // The pause between attempts; tests count the pauses instead of waiting.
    void setSleep(std::function<void(int milliseconds)> sleep) { m_sleep = std::move(sleep); }

signals:
    // Only the devices this search registered, in the order of the mounted list.
    void searchForNewDevicesFinished(std::vector<std::shared_ptr<librarian::Device>> newDevices);

public slots:
    void searchForNewDevices();

private:
    std::weak_ptr<librarian::Librarian> m_library;
    vey::WeakRef<IDeviceListSource> m_controller;
    std::function<void(int)> m_sleep;
};

Q_DECLARE_METATYPE(LibrarianDeviceVector)
