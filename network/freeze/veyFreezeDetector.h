#pragma once

#include "core/thread/HandOver.h"

#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

class QThread;
class QThreadPool;

// The player's watchdog. Watched threads ping probes; a checker on the "Freeze Checker
// Thread" looks at them once per second and reports the probes whose count has not moved
// for longer than their timeout.
namespace veyFreezeDetector {

class Probe;
using ProbePtr = std::shared_ptr<Probe>;
using FreezeHandler = std::function<void(const std::list<ProbePtr>&)>;

class Probe : public QObject
{
    Q_OBJECT
public:
    explicit Probe(int timeoutMs);

    // The only call of the watched side; any thread.
    void ping() { pingCount.fetch_add(1); }

    // Checker time (ms) of the last seen progress, and the count seen then.
    int64_t lastProgressTime = 0;
    std::atomic<int32_t> pingCount{0};
    // -1 makes the first check record progress.
    int32_t lastSeenCount = -1;
    const int32_t timeout;
};

// Pinged by its own timer: moves as long as its thread's event loop runs.
class TimerProbe : public Probe
{
    Q_OBJECT
public:
    explicit TimerProbe(int timeoutMs);

private slots:
    void onTimer();

private:
    QTimer* m_timer;
};

// Keeps tasks going through a pool; any of them that runs pings the probe. At most as
// many tasks wait as the pool has threads, so a blocked pool does not pile them up.
class ThreadPoolProbe : public Probe, public std::enable_shared_from_this<ThreadPoolProbe>
{
    Q_OBJECT
public:
    ThreadPoolProbe(int timeoutMs, QThreadPool* pool);

    // Tasks started and not yet run.
    std::atomic<int> pendingTasks{0};

private slots:
    void onTriggerPing();

private:
    QTimer m_timer;
    QPointer<QThreadPool> m_pool;
};

// Holds its probe weakly: a task that runs after the probe has gone does nothing.
class ProbeTask : public QRunnable
{
public:
    explicit ProbeTask(std::weak_ptr<ThreadPoolProbe> probe) : m_probe(std::move(probe))
    {
        setAutoDelete(true);
        vey::handOverGiven(this);
    }
    void run() override
    {
        vey::handOverTaken(this);
        if (std::shared_ptr<ThreadPoolProbe> probe = m_probe.lock()) {
            probe->pendingTasks.fetch_sub(1);
            probe->ping();
        }
    }

private:
    std::weak_ptr<ThreadPoolProbe> m_probe;
};

class Controller;

class FreezeChecker : public QObject
{
    Q_OBJECT
public:
    explicit FreezeChecker(Controller* controller);

    Q_INVOKABLE void start();
    Q_INVOKABLE void addProbe(veyFreezeDetector::ProbePtr probe);
    // Probes leave the checks when their last owner lets them go.
    Q_INVOKABLE void removeProbe(veyFreezeDetector::ProbePtr probe);

public slots:
    void onCheckInterval();

private:
    Controller* m_controller;
    QTimer* m_checkTimer = nullptr;
    std::vector<std::weak_ptr<Probe>> m_probes;
    int64_t m_elapsed = 0;
};

class Controller : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, which must come from the main thread before other threads
    // use the detector; deleted with the application object.
    static Controller* instance();
    ~Controller() override;

    QThread* checkerThread() const { return m_checkerThread; }
    FreezeChecker* checker() const { return m_checker.data(); }

    // Replaced on the main thread before the checker thread starts; never empty.
    FreezeHandler freezeHandler;
    static void defaultFreezeHandler(const std::list<ProbePtr>& frozen);

private:
    Controller();

    QThread* m_checkerThread;
    QPointer<FreezeChecker> m_checker;
};

constexpr int ProbeTimeoutMs = 60000;

// A probe its owner pings itself (the "Main" and "Audio" probes).
ProbePtr createBasicProbe(Controller* controller, const QString& name);
// A probe pinged by its own timer on the calling thread.
ProbePtr createProbe(Controller* controller, const QString& name);
ProbePtr createThreadPoolProbe(Controller* controller, const QString& name, QThreadPool* pool);

inline ProbePtr createCounterProbe(Controller* controller, const QString& name)
{
    return createBasicProbe(controller, name);
}
inline ProbePtr createThreadProbe(const QString& name, Controller* controller)
{
    return createBasicProbe(controller, name);
}

} // namespace veyFreezeDetector

Q_DECLARE_METATYPE(veyFreezeDetector::ProbePtr)
