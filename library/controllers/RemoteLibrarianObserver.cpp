#include "library/controllers/RemoteLibrarianObserver.h"

#include "network/controllers/BroadcastController.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"

RemoteLibrarianObserver::RemoteLibrarianObserver(std::shared_ptr<librarian::Librarian> librarian,
                                                 LibrarianController* libraryController,
                                                 const vey::refptr<StateMap>&,
                                                 const vey::refptr<BroadcastController>& broadcast,
                                                 JobController* jobController)
    : m_librarian(std::move(librarian)), m_libraryController(libraryController), m_broadcast(broadcast),
      m_jobController(jobController)
{
    m_sinceDeviceEjected.start();
    if (!broadcast)
        return;
    // Called under the broadcast registry's lock, on the thread that delivers the message.
    m_listenerIds.push_back(
        broadcast->addListener(QStringLiteral("engine.device.ejected"),
                               [this](const vey::refptr<veyNetworkExchange::Host>&, const QJsonObject&) {
            std::lock_guard<std::mutex> lock(m_clockMutex);
            m_sinceDeviceEjected.restart();
        }));
}

RemoteLibrarianObserver::~RemoteLibrarianObserver()
{
    // No delivery reaches the observer once this returns: removal waits for the registry.
    if (const vey::refptr<BroadcastController> broadcast = m_broadcast.lock())
        for (const int id : m_listenerIds)
            broadcast->removeListener(id);
}

qint64 RemoteLibrarianObserver::msecsSinceDeviceEjected() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_sinceDeviceEjected.elapsed();
}
