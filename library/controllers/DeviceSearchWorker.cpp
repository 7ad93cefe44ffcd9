/*
 * Adds the mounted drives that are not marked corrupted to the library and reports the devices
 * that came out of it. Library and drive list are held weakly and locked for use, so the worker
 * does not keep them alive between searches. The first attempt that finds a device ends the
 * search.
 */
#include "library/controllers/DeviceSearchWorker.h"

#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"

#include <QThread>

namespace {
constexpr int attempts = 3;
constexpr int pauseMs = 1000;
} // namespace

DeviceSearchWorker::DeviceSearchWorker(std::weak_ptr<librarian::Librarian> library,
                                       const vey::WeakRef<IDeviceListSource>& controller)
    : m_library(std::move(library)), m_controller(controller), m_sleep([](int ms) { QThread::msleep(ms); })
{
    qRegisterMetaType<LibrarianDeviceVector>();
    // Queued connections look the argument up by the signal's own spelling of the type.
    qRegisterMetaType<LibrarianDeviceVector>("std::vector<std::shared_ptr<librarian::Device>>");
}

void DeviceSearchWorker::searchForNewDevices()
{
    LibrarianDeviceVector found;
    if (const std::shared_ptr<librarian::Librarian> library = m_library.lock()) {
        for (int attempt = 0; attempt < attempts; ++attempt) {
            std::vector<std::string> candidates;
            if (const vey::refptr<IDeviceListSource> controller = m_controller.lock()) {
                // Copies: the controller rewrites its lists on its own thread.
                const QStringList mounted = controller->mountedDevicePaths();
                const QStringList corrupted = controller->corruptedDevicePaths();
                for (const QString& path : mounted) {
                    if (!corrupted.contains(path))
                        candidates.push_back(path.toStdString());
                }
            }
            for (const std::string& path : candidates) {
                // A null result means no new device for this path, and the path is left out of the
                // report.
                if (std::shared_ptr<librarian::Device> device = library->addDevice(path, 0))
                    found.push_back(std::move(device));
            }
            if (!found.empty()) {
                library->notifyCollectionChanged();
                break;
            }
            // The pause follows the last attempt too: an unsuccessful search takes 3 x 1000 ms
            // before it reports.
            m_sleep(pauseMs);
        }
    }
    // Sent on every path, with an empty list when nothing was found or the library is gone, so a
    // listener learns of the end either way.
    emit searchForNewDevicesFinished(found);
}
