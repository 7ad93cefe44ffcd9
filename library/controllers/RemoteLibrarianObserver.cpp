#include "library/controllers/RemoteLibrarianObserver.h"

#include "network/controllers/BroadcastController.h"
#include "library/controllers/DelayedNotification.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"
#include "network/exchange/Host.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QJsonObject>
#include <QMetaObject>

RemoteLibrarianObserver::RemoteLibrarianObserver(std::shared_ptr<librarian::Librarian> librarian,
                                                 LibrarianController* libraryController,
                                                 const vey::refptr<StateMap>&,
                                                 const vey::refptr<BroadcastController>& broadcast,
                                                 JobController* jobController)
    : m_librarian(std::move(librarian)), m_libraryController(libraryController),
      m_trackChangedDelay(makeDelayedTrackChangeNotification()),
      m_performanceDataDelay(makeDelayedPerformanceDataNotification()), m_broadcast(broadcast),
      m_jobController(jobController)
{
    m_sinceDeviceEjected.start();
    if (!broadcast)
        return;
    // Called under the broadcast registry's lock, on the thread that delivers the message.
    m_listenerIds.push_back(
        broadcast->addListener(QStringLiteral("engine.device.ejected"),
                               [this](const vey::refptr<veyNetworkExchange::Host>& sender,
                                      const QJsonObject& data) { onDeviceEjected(sender, data); }));
}

RemoteLibrarianObserver::~RemoteLibrarianObserver()
{
    // No delivery reaches the observer once this returns: removal waits for the registry.
    if (const vey::refptr<BroadcastController> broadcast = m_broadcast.lock())
        for (const int id : m_listenerIds)
            broadcast->removeListener(id);
}

void RemoteLibrarianObserver::onDeviceEjected(const vey::refptr<veyNetworkExchange::Host>& sender,
                                              const QJsonObject& data)
{
    {
        std::lock_guard<std::mutex> lock(m_clockMutex);
        m_sinceDeviceEjected.restart();
        m_heardDeviceEjected = true;
    }
    const QString name = data.value(QStringLiteral("deviceName")).toString();
    if (name.isEmpty() || !sender)
        return;
    const QString path = QStringLiteral("net://%1/%2")
                             .arg(sender->peerIdentifier().toString().remove(QLatin1Char('{')).remove(QLatin1Char('}')),
                                  name);
    qCInfo(lcDatabase) << path << "was ejected on the remote";
    // The controller outlives this call (its teardown removes the listener, which waits for
    // the delivery); the release runs on its thread, away from the registry's lock.
    if (LibrarianController* controller = m_libraryController.data())
        QMetaObject::invokeMethod(
            controller, [controller, path] { controller->stopUsageOfDevice(path); }, Qt::QueuedConnection);
}

bool RemoteLibrarianObserver::isRemoteEjectionInProgress(qint64* age) const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    const qint64 elapsed = m_sinceDeviceEjected.elapsed();
    if (age)
        *age = elapsed;
    return m_heardDeviceEjected && elapsed < RemoteEjectionGuardMs;
}

qint64 RemoteLibrarianObserver::msecsSinceDeviceEjected() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_sinceDeviceEjected.elapsed();
}
