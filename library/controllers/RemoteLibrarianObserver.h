#pragma once

#include "core/refcount/Refcounted.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class BroadcastController;
class DelayedNotification;
class JobController;
class LibrarianController;
class StateMap;
class QJsonObject;
namespace veyNetworkExchange {
class Host;
}
namespace librarian {
class Librarian;
}

// The library broadcasts of the other players, as the library controller hears them: a drive
// another player ejected ("engine.device.ejected") is let go of here, and local ejections wait
// a moment after it; their track, performance-data and list changes become the library's own
// notifications, marked as coming from another player. The texts come from unchecked peers:
// every id is read strictly and nothing of them reaches SQL but through bound values.
class RemoteLibrarianObserver : public QObject
{
    Q_OBJECT

public:
    RemoteLibrarianObserver(std::shared_ptr<librarian::Librarian> librarian,
                            LibrarianController* libraryController, const vey::refptr<StateMap>& stateMap,
                            const vey::refptr<BroadcastController>& broadcast, JobController* jobController);
    ~RemoteLibrarianObserver() override;

    // Milliseconds since another player announced an ejected drive, or since the observer was
    // made when none did. Any thread.
    qint64 msecsSinceDeviceEjected() const;
    // True while another player's ejection is recent enough that a local one must wait: the
    // peer's drive may still be read from here while it goes. The age lands in *age.
    bool isRemoteEjectionInProgress(qint64* age = nullptr) const;
    static constexpr qint64 RemoteEjectionGuardMs = 2000;

    // Where the other players' changes of tracks and of their performance data wait, to be
    // announced to this library in batches.
    DelayedNotification& trackChangedDelay() const { return *m_trackChangedDelay; }
    DelayedNotification& performanceDataDelay() const { return *m_performanceDataDelay; }
    // Announces a change of a track no deck shows, later and possibly batched with others.
    // The default waits for the batch of trackChangedDelay/performanceDataDelay.
    using DelayedNotifier = std::function<void(std::shared_ptr<librarian::Librarian>, long long trackId)>;
    void setDelayedNotifiers(DelayedNotifier trackChanged, DelayedNotifier performanceDataChanged);

    // The kinds of the list events, as the peers name them.
    enum ListEvent
    {
        ListAdded = 0,
        ListChanged = 1,
        ListRemoved = 2,
        ListReordered = 3
    };
    // On the thread that delivers the broadcast. A list event finds its list, and makes it,
    // on a job's thread; a peer makes lists only in the databases of its own drives.
    void onTrackChanged(const QJsonObject& data, bool performanceData);
    void onListEvent(const vey::refptr<veyNetworkExchange::Host>& sender, int kind, const QJsonObject& data);

    // What one peer's list events may cost: a burst of this many, then this many a second
    // (those beyond are dropped), and this many lists made here in all, each level of a path
    // counted.
    static constexpr int ListEventBurst = 64;
    static constexpr int ListEventsPerSecond = 16;
    static constexpr int MaxListsMadePerPeer = 256;

private:
    struct PeerLimits;

    void onDeviceEjected(const vey::refptr<veyNetworkExchange::Host>& sender, const QJsonObject& data);

    std::shared_ptr<librarian::Librarian> m_librarian;
    DelayedNotifier m_delayedTrackChanged;
    DelayedNotifier m_delayedPerformanceDataChanged;
    QPointer<LibrarianController> m_libraryController;
    std::unique_ptr<DelayedNotification> m_trackChangedDelay;
    std::unique_ptr<DelayedNotification> m_performanceDataDelay;
    vey::WeakRef<BroadcastController> m_broadcast;
    QPointer<JobController> m_jobController;
    std::vector<int> m_listenerIds;
    // Shared with the jobs of the list events, which may outlive the observer.
    std::shared_ptr<PeerLimits> m_peerLimits;
    mutable std::mutex m_clockMutex;
    QElapsedTimer m_sinceDeviceEjected;
    bool m_heardDeviceEjected = false;
};
