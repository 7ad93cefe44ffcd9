#pragma once

#include "core/refcount/Refcounted.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>
#include <mutex>
#include <vector>

class BroadcastController;
class JobController;
class LibrarianController;
class StateMap;
namespace librarian {
class Librarian;
}

// The library broadcasts of the other players, as the library controller hears them. Least
// form: when another player last announced an ejected drive ("engine.device.ejected"); the
// other players' list and track changes are not applied here yet.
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

private:
    std::shared_ptr<librarian::Librarian> m_librarian;
    QPointer<LibrarianController> m_libraryController;
    vey::WeakRef<BroadcastController> m_broadcast;
    QPointer<JobController> m_jobController;
    std::vector<int> m_listenerIds;
    mutable std::mutex m_clockMutex;
    QElapsedTimer m_sinceDeviceEjected;
};
