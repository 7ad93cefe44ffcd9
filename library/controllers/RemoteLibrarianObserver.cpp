#include "library/controllers/RemoteLibrarianObserver.h"

#include "Librarian/library/Database.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
#include "Librarian/tables/List.h"
#include "core/util/LoggingCategories.h"
#include "library/controllers/DelayedNotification.h"
#include "library/controllers/LibrarianController.h"
#include "library/jobs/JobController.h"
#include "library/jobs/LibrarianJob.h"
#include "network/controllers/BroadcastController.h"
#include "network/exchange/Host.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaObject>

#include <optional>

namespace {

// A peer's decimal id: digits with an optional minus, nothing else (no blanks, no sign "+",
// no other base). A JSON number counts when asNumber allows it and it is integral.
std::optional<long long> decimalId(const QJsonValue& value, bool asNumber)
{
    if (asNumber && value.isDouble()) {
        const double number = value.toDouble();
        if (number != double(static_cast<long long>(number)))
            return std::nullopt;
        return static_cast<long long>(number);
    }
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    const int digitsFrom = text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= digitsFrom)
        return std::nullopt;
    for (int i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const long long id = text.toLongLong(&ok, 10);
    return ok ? std::optional<long long>(id) : std::nullopt;
}

} // namespace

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
    const std::optional<long long> trackId = decimalId(data.value(QStringLiteral("trackId")), false);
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
    std::vector<std::string> path;
    const QJsonValue pathValue = data.value(QStringLiteral("path"));
    if (!pathValue.isUndefined() && !pathValue.isArray())
        return;
    for (const QJsonValue& component : pathValue.toArray()) {
        if (!component.isString())
            return;
        path.push_back(component.toString().toStdString());
    }
    const std::string uuid = data.value(QStringLiteral("databaseUuid")).toString().toStdString();
    const QJsonValue listIdValue = data.value(QStringLiteral("listId"));
    const std::optional<long long> listId =
        listIdValue.isUndefined() ? std::optional<long long>(-1) : decimalId(listIdValue, true);
    const QJsonValue typeValue = data.value(QStringLiteral("listType"));
    const std::optional<long long> listType =
        typeValue.isUndefined() ? std::optional<long long>(0) : decimalId(typeValue, true);
    if (!listId || !listType || *listType < INT_MIN || *listType > INT_MAX)
        return;
    const int type = int(*listType);
    if (kind == ListRemoved) {
        m_librarian->notifier()->notify(librarian::ListNotification::Removed{uuid, type, path});
        return;
    }
    if (kind == ListChanged && !path.empty()) {
        m_librarian->postListEvent(path, type, 0, true);
        return;
    }
    JobController* jobs = m_jobController.data();
    const std::shared_ptr<librarian::Database> database = jobs ? m_librarian->databaseByUuid(uuid) : nullptr;
    if (!database)
        return;
    std::shared_ptr<librarian::List> list;
    if (*listId == -1) {
        // The peer names a list it just made by its path: found here by that path, as a
        // bound value.
        const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
        auto found = librarian::List::createForDatabase(type, database);
        if (connection && found && librarian::List::findByPath(*connection, type, path, *found) == 0)
            list = m_librarian->list(database->addSourceIdMapping(found->m_id.value(), type));
    } else {
        list = m_librarian->list(database->addSourceIdMapping(*listId, type));
    }
    if (!list)
        return;
    auto* job = new LibrarianJob(m_librarian, [list, kind](librarian::Librarian& library, LibrarianJob&) {
        const long long id = list->universalId();
        if (kind == ListAdded) {
            library.notifier()->notify(librarian::ListNotification::Added{list, false});
        } else if (kind == ListChanged) {
            librarian::ListNotification::TrackCountChanged changed;
            changed.byId = true;
            changed.designation = id;
            library.notifier()->notify(changed);
        } else if (kind == ListReordered) {
            library.notifier()->notify(librarian::ListNotification::TracksRearranged{id});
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
