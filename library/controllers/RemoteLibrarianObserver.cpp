#include "library/controllers/RemoteLibrarianObserver.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/tables/List.h"
#include "core/util/LoggingCategories.h"
#include "library/controllers/BroadcastListInfo.h"
#include "library/controllers/DelayedNotification.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"
#include "library/jobs/LibrarianJob.h"
#include "network/controllers/BroadcastController.h"
#include "network/exchange/Host.h"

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
    const auto track = [this](bool performanceData) {
        return [this, performanceData](const vey::refptr<veyNetworkExchange::Host>&,
                                       const QJsonObject& data) { onTrackChanged(data, performanceData); };
    };
    m_listenerIds.push_back(broadcast->addListener(QStringLiteral("engine.track.changed"), track(false)));
    m_listenerIds.push_back(
        broadcast->addListener(QStringLiteral("engine.performanceData.changed"), track(true)));
    for (const auto& [name, kind] : {std::pair<const char*, int>{"engine.list.added", ListAdded},
                                     {"engine.list.changed", ListChanged},
                                     {"engine.list.removed", ListRemoved},
                                     {"engine.list.reordered", ListReordered}})
        m_listenerIds.push_back(broadcast->addListener(
            QString::fromLatin1(name),
            [this, kind = kind](const vey::refptr<veyNetworkExchange::Host>&, const QJsonObject& data) {
                onListEvent(kind, data);
            }));
    // A change no deck shows waits for the batch, so a peer's burst of edits re-reads each
    // library view once.
    m_delayedTrackChanged = [this](std::shared_ptr<librarian::Librarian> librarian, long long id) {
        m_trackChangedDelay->notify(std::move(librarian), id);
    };
    m_delayedPerformanceDataChanged = [this](std::shared_ptr<librarian::Librarian> librarian, long long id) {
        m_performanceDataDelay->notify(std::move(librarian), id);
    };
}

void RemoteLibrarianObserver::setDelayedNotifiers(DelayedNotifier trackChanged,
                                                  DelayedNotifier performanceDataChanged)
{
    m_delayedTrackChanged = std::move(trackChanged);
    m_delayedPerformanceDataChanged = std::move(performanceDataChanged);
}

void RemoteLibrarianObserver::onTrackChanged(const QJsonObject& data, bool performanceData)
{
    const std::string uuid = data.value(QStringLiteral("databaseUuid")).toString().toStdString();
    // A track id is text only; a number gives no text and names no track.
    const std::optional<long long> trackId =
        BroadcastListInfo::decimalId(data.value(QStringLiteral("trackId")).toString());
    if (uuid.empty() || !trackId || !m_librarian)
        return;
    const std::shared_ptr<librarian::Database> database = m_librarian->databaseByUuid(uuid);
    if (!database)
        return;
    const long long id = database->addTrackIdMapping(*trackId);
    if (id == -1)
        return;
    bool onDeck = false;
    if (LibrarianController* controller = m_libraryController.data())
        for (int deck = 1; deck <= 4 && !onDeck; ++deck)
            onDeck = controller->loadedTrackId(deck) == id;
    if (onDeck) {
        if (performanceData)
            m_librarian->notifyPerformanceDataChanged(id, true);
        else
            m_librarian->notifyTrackChanged(id, true);
        return;
    }
    const DelayedNotifier& later = performanceData ? m_delayedPerformanceDataChanged : m_delayedTrackChanged;
    if (later)
        later(m_librarian, id);
}

void RemoteLibrarianObserver::onListEvent(int kind, const QJsonObject& data)
{
    if (!m_librarian || !m_librarian->notifier())
        return;
    const BroadcastListInfo info = BroadcastListInfo::fromMessage(data);
    if (!info.valid)
        return;
    const std::string uuid = info.databaseUuid.toStdString();
    if (kind == ListRemoved) {
        m_librarian->notifier()->notify(
            librarian::ListNotification::Removed{uuid, info.listType, info.path, true});
        return;
    }
    if (kind == ListChanged && !info.path.empty()) {
        m_librarian->postListEvent(info.path, info.listType, 0, true);
        return;
    }
    JobController* jobs = m_jobController.data();
    const std::shared_ptr<librarian::Database> database = jobs ? m_librarian->databaseByUuid(uuid) : nullptr;
    if (!database)
        return;
    std::shared_ptr<librarian::List> list;
    if (info.listId == -1 && !info.path.empty()) {
        // A list the peer has just made and names by its path: the one of that path here, or
        // made here when the database does not hold it yet.
        auto imported = librarian::List::createForDatabase(info.listType, database);
        const librarian::RemoteChangeScope remote;
        const int result = imported ? librarian::importJsonList(*m_librarian, database, info.listType,
                                                                info.path, true, *imported)
                                    : librarian::error::NoDatabase;
        if (result == librarian::error::Success)
            list = m_librarian->list(database->addSourceIdMapping(imported->m_id.value(), info.listType));
        else
            qCDebug(lcDatabase) << "Another player's list could not be made here. Error code:" << result;
    } else if (info.listId != -1) {
        list = m_librarian->list(database->addSourceIdMapping(info.listId, info.listType));
    }
    if (!list)
        return;
    auto* job = new LibrarianJob(m_librarian, [list, kind](librarian::Librarian& library, LibrarianJob&) {
        const long long id = list->universalId();
        if (kind == ListAdded) {
            library.notifier()->notify(librarian::ListNotification::Added{list, true});
        } else if (kind == ListChanged) {
            librarian::ListNotification::TrackCountChanged changed;
            changed.byId = true;
            changed.flag = true;
            changed.designation = id;
            library.notifier()->notify(changed);
        } else if (kind == ListReordered) {
            library.notifier()->notify(librarian::ListNotification::TracksRearranged{id, true});
        }
    });
    jobs->enqueueJob(job, QStringLiteral("Notify Remote List Changed"), QString(), false, false);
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
    const QString path =
        QStringLiteral("net://%1/%2")
            .arg(sender->peerIdentifier().toString().remove(QLatin1Char('{')).remove(QLatin1Char('}')), name);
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
