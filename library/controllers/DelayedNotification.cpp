/*
 * Batches track ids and announces them from a pool thread after a fixed delay. The entry that
 * finds the list empty starts one worker; announceLater waits for the deadline or for the
 * destructor's wake-up, takes the whole list and calls the Librarian method given as the template
 * argument. One mutex guards the list, its count, the stop flag and the workers.
 */
#include "library/controllers/DelayedNotification.h"

#include "Librarian/library/Librarian.h"
#include "core/util/LoggingCategories.h"

#include <QDebug>
#include <QFuture>
#include <QList>
#include <QtConcurrent/QtConcurrentRun>

#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

DelayedNotification::~DelayedNotification() = default;

namespace {

using Announce = void (librarian::Librarian::*)(long long, bool);

template <Announce F> class DelayedNotificationImpl final : public DelayedNotification
{
public:
    explicit DelayedNotificationImpl(std::chrono::milliseconds delay) : m_delay(delay) {}

    // The workers read this object when they wake: it goes only after every one of them ended.
    // What is still pending is dropped unannounced.
    ~DelayedNotificationImpl() override
    {
        QList<QFuture<void>> workers;
        {
            // The futures are swapped out here and awaited after the lock is released, because a
            // waking worker needs the mutex to see m_stopping.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            workers.swap(m_workers);
        }
        m_wakeUp.notify_all();
        for (QFuture<void>& worker : workers)
            worker.waitForFinished();
    }

    void notify(std::shared_ptr<librarian::Librarian> librarian, long long trackId) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return;
        const bool first = m_pending.empty();
        m_pending.push_back({std::move(librarian), trackId});
        ++m_pendingCount;
        if (!first)
            return; // a worker already waits for this batch
        // Workers that announced their batch are let go here, so the list stays short.
        for (auto it = m_workers.begin(); it != m_workers.end();)
            it = it->isFinished() ? m_workers.erase(it) : it + 1;
        m_workers.push_back(QtConcurrent::run([this] { announceLater(); }));
    }

private:
    struct Entry
    {
        std::shared_ptr<librarian::Librarian> librarian;
        long long trackId = -1;
    };

    void announceLater()
    {
        std::list<Entry> batch;
        int count = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            const auto deadline = std::chrono::system_clock::now() + m_delay;
            // Waiting releases the mutex, so notify can go on adding. With a delay of 10 s,
            // entries at 0 s and 9 s are both announced at about 10 s.
            m_wakeUp.wait_until(lock, deadline, [this] { return m_stopping; });
            if (m_stopping)
                return;
            // Leaves m_pending empty, so the next notify counts as first and starts a new worker.
            batch.swap(m_pending);
            std::swap(count, m_pendingCount);
        }
        qCInfo(lcDatabase) << "notify remote change of" << count << "tracks at once";
        // Runs without the lock, so an announcement that leads back into notify cannot hang. The
        // entries' shared pointers keep each library alive until its turn.
        for (const Entry& entry : batch)
            if (entry.librarian)
                ((*entry.librarian).*F)(entry.trackId, true);
    }

    const std::chrono::milliseconds m_delay;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_stopping = false;
    std::list<Entry> m_pending;
    int m_pendingCount = 0;
    QList<QFuture<void>> m_workers;
};

} // namespace

std::unique_ptr<DelayedNotification> makeDelayedTrackChangeNotification(std::chrono::milliseconds delay)
{
    return std::make_unique<DelayedNotificationImpl<&librarian::Librarian::notifyTrackChanged>>(delay);
}

std::unique_ptr<DelayedNotification> makeDelayedPerformanceDataNotification(std::chrono::milliseconds delay)
{
    return std::make_unique<DelayedNotificationImpl<&librarian::Librarian::notifyPerformanceDataChanged>>(
        delay);
}
