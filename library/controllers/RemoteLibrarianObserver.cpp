/*
 * Takes in the broadcasts of other players and passes them to the local library. Track events are
 * mapped to local ids and reported at once for a track on a deck, otherwise through the delayed
 * notifiers. List events first pass a limit per peer; removals and changes named by path are
 * passed on directly, while the rest need a database lookup and go through a job. Ejections start
 * a guard period and release the drive. Listeners run on the delivering thread, so state that
 * others read has its own mutex.
 */
#include "library/controllers/RemoteLibrarianObserver.h"

#include "Librarian/base/Errors.h"
#include "Librarian/library/Database.h"
#include "Librarian/library/Device.h"
#include "Librarian/library/Librarian.h"
#include "Librarian/library/Notifications.h"
#include "Librarian/pool/UniqueDatabaseConnection.h"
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
#include <QHash>
#include <QJsonObject>
#include <QMetaObject>
#include <QUuid>

#include <algorithm>

// What each peer may still do here: a refilling allowance of events and a total of lists made. The
// observer and its queued jobs share one instance, so it can outlive the observer, and it locks
// itself because deliveries and jobs call it from different threads.
struct RemoteLibrarianObserver::PeerLimits
{
    struct Peer
    {
        double events = ListEventBurst;
        qint64 lastMs = 0;
        int listsMade = 0;
        // Set while events are being refused, so that a run of refusals is logged once; the next
        // accepted event clears it. toldFull is not cleared, so that warning comes once per peer.
        bool dropping = false;
        bool toldFull = false;
    };

    // elapsed() has no defined value on a timer that was not started.
    PeerLimits() { clock.start(); }

    // Whether the peer's next event is taken: events refill at the rate, up to a burst.
    bool admit(const QUuid& uuid)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const qint64 now = clock.elapsed();
        auto found = peers.find(uuid);
        // A peer heard for the first time starts with a full allowance, dated now.
        if (found == peers.end())
            found = peers.insert(uuid, Peer{double(ListEventBurst), now, 0, false, false});
        Peer& peer = found.value();
        // A gap of 250 ms adds a quarter of ListEventsPerSecond. Fractions are kept, and a long
        // silence gives no more than ListEventBurst.
        peer.events = std::min(double(ListEventBurst),
                               peer.events + double(now - peer.lastMs) * ListEventsPerSecond / 1000.0);
        // Moved on for a refused event too, since the time up to now has just been credited and
        // must not count twice.
        peer.lastMs = now;
        // An event needs one whole unit. A refused one costs nothing, so a peer that keeps sending
        // still gets events through at the refill rate.
        if (peer.events < 1.0) {
            if (!peer.dropping)
                qCWarning(lcDatabase) << "Another player's list events come too fast; dropping them:" << uuid;
            peer.dropping = true;
            return false;
        }
        peer.events -= 1.0;
        peer.dropping = false;
        return true;
    }

    // Whether the peer may have this many more lists made here; they are counted when it may.
    bool takeLists(const QUuid& uuid, int count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        Peer& peer = peers[uuid];
        // All or nothing: with one place left, a path of two levels is refused and leaves the
        // count as it was, while a later path of one level still fits. The count is not lowered
        // again.
        if (peer.listsMade + count > MaxListsMadePerPeer) {
            if (!peer.toldFull)
                qCWarning(lcDatabase) << "Another player has had as many lists made here as it may:" << uuid;
            peer.toldFull = true;
            return false;
        }
        peer.listsMade += count;
        return true;
    }

    std::mutex mutex;
    QElapsedTimer clock;
    QHash<QUuid, Peer> peers;
};

namespace {

// A database of one of the peer's own drives, as this player opened it: "net://<peer>/...".
bool isOnDriveOf(librarian::Librarian& library, const librarian::Database& database, const QUuid& peer)
{
    const std::shared_ptr<librarian::Device> device = library.deviceOfDatabase(database);
    // A message without a sender has a null peer id, which owns no drive here.
    if (!device || peer.isNull())
        return false;
    const QString root = QStringLiteral("net://") + peer.toString(QUuid::WithoutBraces);
    const QString path = QString::fromStdString(device->path());
    // The slash belongs to the test: without it, a root that merely begins with the same text
    // would match as well. Case is ignored in both comparisons.
    return path.compare(root, Qt::CaseInsensitive) == 0 ||
           path.startsWith(root + QLatin1Char('/'), Qt::CaseInsensitive);
}

// The list a peer's event names, on the job's thread: by its id, when the database holds it,
// or by its path, found there or, in a database of the peer's own drives and within its
// count, made there with the levels above it.
std::shared_ptr<librarian::List> listOfPeerEvent(librarian::Librarian& library,
                                                 const std::shared_ptr<librarian::Database>& database,
                                                 const BroadcastListInfo& info, bool mayMake,
                                                 const std::function<bool(int)>& takeLists)
{
    // The id -1 means that the event names its list by path. An id is only looked up: if it does
    // not load, no list is made for it.
    if (info.listId != -1) {
        const std::shared_ptr<librarian::UniqueDatabaseConnection> connection = database->connection();
        std::shared_ptr<librarian::List> list = librarian::List::createForDatabase(info.listType, database);
        if (!connection || !list ||
            librarian::List::loadByIdAndType(info.listId, info.listType, *connection, *list) !=
                librarian::error::Success)
            return nullptr;
        return list;
    }
    if (info.path.empty())
        return nullptr;
    const std::shared_ptr<librarian::List> imported = librarian::List::createForDatabase(info.listType, database);
    if (!imported)
        return nullptr;
    // A named local, so that it lives until the return and spans both import calls; an unnamed
    // temporary would end on this line.
    const librarian::RemoteChangeScope remote;
    // The first pass runs with the make flag off. Only the result Done, together with mayMake,
    // leads to the second pass with the flag on; if mayMake is false, Done is not Success and the
    // function returns null below.
    int result = librarian::importJsonList(library, database, info.listType, info.path, false, *imported);
    if (result == librarian::error::Done && mayMake) {
        // The whole length of the path is charged before anything is made: a path of three levels
        // costs three, even if the upper ones exist already.
        if (!takeLists(int(info.path.size())))
            return nullptr;
        result = librarian::importJsonList(library, database, info.listType, info.path, true, *imported);
    }
    if (result != librarian::error::Success) {
        qCDebug(lcDatabase) << "Another player's list could not be made here. Error code:" << result;
        return nullptr;
    }
    // The import gives the row id within this database; the mapping turns it into the library-wide
    // id that list() takes.
    return library.list(database->addSourceIdMapping(imported->m_id.value(), info.listType));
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
      m_jobController(jobController), m_peerLimits(std::make_shared<PeerLimits>())
{
    // Started here so that the elapsed time can be read before the first ejection;
    // m_heardDeviceEjected keeps this start from passing for one.
    m_sinceDeviceEjected.start();
    // Without a broadcast controller there are no listeners, and the delayed notifiers stay empty
    // as well.
    if (!broadcast)
        return;
    // Called under the broadcast registry's lock, on the thread that delivers the message.
    m_listenerIds.push_back(
        broadcast->addListener(QStringLiteral("engine.device.ejected"),
                               [this](const vey::refptr<veyNetworkExchange::Host>& sender,
                                      const QJsonObject& data) { onDeviceEjected(sender, data); }));
    // Makes the listener for either kind of track event. The flag is captured by value because the
    // listener outlives this constructor.
    const auto track = [this](bool performanceData) {
        return [this, performanceData](const vey::refptr<veyNetworkExchange::Host>&,
                                       const QJsonObject& data) { onTrackChanged(data, performanceData); };
    };
    m_listenerIds.push_back(broadcast->addListener(QStringLiteral("engine.track.changed"), track(false)));
    m_listenerIds.push_back(
        broadcast->addListener(QStringLiteral("engine.performanceData.changed"), track(true)));
    // The four list events differ only in the kind handed to onListEvent(). The first pair is
    // spelled out to fix the element type, and kind is copied by name because a structured binding
    // cannot be captured directly before C++20.
    for (const auto& [name, kind] : {std::pair<const char*, int>{"engine.list.added", ListAdded},
                                     {"engine.list.changed", ListChanged},
                                     {"engine.list.removed", ListRemoved},
                                     {"engine.list.reordered", ListReordered}})
        m_listenerIds.push_back(broadcast->addListener(
            QString::fromLatin1(name),
            [this, kind = kind](const vey::refptr<veyNetworkExchange::Host>& sender, const QJsonObject& data) {
                onListEvent(sender, kind, data);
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

// Replaces both notifiers set by the constructor. An empty function silences its kind of change
// for tracks that are on no deck.
void RemoteLibrarianObserver::setDelayedNotifiers(DelayedNotifier trackChanged,
                                                  DelayedNotifier performanceDataChanged)
{
    m_delayedTrackChanged = std::move(trackChanged);
    m_delayedPerformanceDataChanged = std::move(performanceDataChanged);
}

void RemoteLibrarianObserver::onTrackChanged(const QJsonObject& data, bool performanceData)
{
    // The uuid and track id are the sender's names for the track; both are needed, and an unknown
    // database ends the call below.
    const std::string uuid = data.value(QStringLiteral("databaseUuid")).toString().toStdString();
    // A track id is text only; a number gives no text and names no track.
    const std::optional<long long> trackId =
        BroadcastListInfo::decimalId(data.value(QStringLiteral("trackId")).toString());
    if (uuid.empty() || !trackId || !m_librarian)
        return;
    const std::shared_ptr<librarian::Database> database = m_librarian->databaseByUuid(uuid);
    if (!database)
        return;
    // The peer's id counts only within that database; the mapping gives the library-wide id that
    // decks and notifications use, or -1 for none.
    const long long id = database->addTrackIdMapping(*trackId);
    if (id == -1)
        return;
    // The search stops at the first of decks 1 to 4 that holds the track. Without a controller no
    // deck is asked, and the change takes the delayed way.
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

void RemoteLibrarianObserver::onListEvent(const vey::refptr<veyNetworkExchange::Host>& sender, int kind,
                                          const QJsonObject& data)
{
    if (!m_librarian || !m_librarian->notifier())
        return;
    const BroadcastListInfo info = BroadcastListInfo::fromMessage(data);
    // Unreadable messages are dropped before the limit is asked, so they use up none of the peer's
    // allowance.
    if (!info.valid)
        return;
    // Events without a sender fall under the null id and so share one allowance.
    const QUuid peer = sender ? sender->peerIdentifier() : QUuid();
    if (!m_peerLimits->admit(peer))
        return;
    const std::string uuid = info.databaseUuid.toStdString();
    // The list no longer exists at the sender, so nothing is looked up: the uuid, type and path
    // from the message are passed on as they came.
    if (kind == ListRemoved) {
        m_librarian->notifier()->notify(
            librarian::ListNotification::Removed{uuid, info.listType, info.path, true});
        return;
    }
    // A path and a type are enough to post this change, so it needs neither a known database nor a
    // job. A change named by id goes on to the job below.
    if (kind == ListChanged && !info.path.empty()) {
        m_librarian->postListEvent(info.path, info.listType, 0, true);
        return;
    }
    JobController* jobs = m_jobController.data();
    // The database is not even looked up without a job controller, as the rest of the work could
    // not run.
    const std::shared_ptr<librarian::Database> database = jobs ? m_librarian->databaseByUuid(uuid) : nullptr;
    if (!database)
        return;
    // The lists of this player's own libraries are its DJ's: a peer may only name them.
    const bool mayMake = isOnDriveOf(*m_librarian, *database, peer);
    // A waiting job does not keep the database alive. If it is gone when the job runs, the lock
    // gives null and the event is dropped.
    const std::weak_ptr<librarian::Database> weakDatabase = database;
    // The job gets the limits themselves and not the observer, which may be destroyed before the
    // job runs.
    const std::shared_ptr<PeerLimits> limits = m_peerLimits;
    auto* job = new LibrarianJob(m_librarian, [weakDatabase, info, kind, mayMake, limits,
                                               peer](librarian::Librarian& library, LibrarianJob&) {
        const std::shared_ptr<librarian::Database> database = weakDatabase.lock();
        const std::shared_ptr<librarian::List> list =
            database ? listOfPeerEvent(library, database, info, mayMake,
                                       [&](int count) { return limits->takeLists(peer, count); })
                     : nullptr;
        // Covers a vanished database, a list that is not here and one that may not be made: no
        // notification is raised.
        if (!list)
            return;
        const long long id = list->universalId();
        if (kind == ListAdded) {
            library.notifier()->notify(librarian::ListNotification::Added{list, true});
        } else if (kind == ListChanged) {
            librarian::ListNotification::TrackCountChanged changed;
            // byId and the designation go together: the designation holds a library-wide id here,
            // not a path.
            changed.byId = true;
            // This flag makes RemoteLibrarianNotifier::onTrackCountChanged() leave the change
            // alone instead of sending it back out.
            changed.flag = true;
            changed.designation = id;
            library.notifier()->notify(changed);
        } else if (kind == ListReordered) {
            library.notifier()->notify(librarian::ListNotification::TracksRearranged{id, true});
        }
    });
    jobs->enqueueJob(job, QStringLiteral("Notify Remote List Changed"), QString(), false, false);
}

// The listeners hold a bare pointer to this object, so they are removed while its members still
// exist. The controller is held weakly; if it is gone already, there is nothing to remove.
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
        // The clock restarts before the message is examined, so an ejection without a device name
        // or sender starts the guard period too. The lock keeps time and flag together for the
        // readers below.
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

// True for RemoteEjectionGuardMs after the last ejection heard. The age is filled in whatever the
// answer is; before any ejection it counts from the construction of the observer.
bool RemoteLibrarianObserver::isRemoteEjectionInProgress(qint64* age) const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    const qint64 elapsed = m_sinceDeviceEjected.elapsed();
    if (age)
        *age = elapsed;
    // The limit itself is outside the period: at exactly RemoteEjectionGuardMs the answer is
    // already false.
    return m_heardDeviceEjected && elapsed < RemoteEjectionGuardMs;
}

// Until an ejection is heard this is the time since construction, so the number alone does not
// prove that there was one.
qint64 RemoteLibrarianObserver::msecsSinceDeviceEjected() const
{
    std::lock_guard<std::mutex> lock(m_clockMutex);
    return m_sinceDeviceEjected.elapsed();
}
