/*
 * Watches threads for stalls. The factory functions build a probe on the calling thread and queue
 * it to the checker, which holds it weakly; pings raise an atomic count that the checker compares
 * with the one it saw before. Probes that stand still too long go to the controller's
 * freezeHandler, which by default ends the process. The caller owns the returned probe, and
 * dropping it ends the watch. The user of the controller has to start the checker thread and
 * FreezeChecker::start; until then probes only wait in the queue.
 */
#include "network/freeze/veyFreezeDetector.h"

#include "core/util/LoggingCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>
#include <QThreadPool>

namespace veyFreezeDetector {

namespace {

Controller* g_controller = nullptr;

void destroyController()
{
    delete g_controller;
    g_controller = nullptr;
}

template <class P, class... Args>
ProbePtr makeProbe(Controller* controller, const char* what, const QString& name, Args&&... args)
{
    if (lcFreeze().isInfoEnabled())
        qCInfo(lcFreeze) << what << name << "(" << ProbeTimeoutMs << ")";
    ProbePtr probe = std::make_shared<P>(ProbeTimeoutMs, std::forward<Args>(args)...);
    probe->setObjectName(name + QStringLiteral("_probe"));
    // Queued, because the checker's probe list has no lock and is touched only on the checker's
    // thread. The waiting call holds a strong reference. The type name spelled here must be one
    // registered in Controller::instance.
    QMetaObject::invokeMethod(controller->checker(), "addProbe", Qt::QueuedConnection,
                              Q_ARG(veyFreezeDetector::ProbePtr, probe));
    return probe;
}

// A probe can outlive the thread it watches (a report still queued holds it); its timer,
// left running there, could not be stopped by whichever thread drops the probe last.
void stopWhenThreadEnds(QTimer* timer)
{
    // Direct, because finished is emitted by the ending thread itself, the one the timer belongs
    // to. A queued stop would find no event loop there to run it.
    QObject::connect(QThread::currentThread(), &QThread::finished, timer, &QTimer::stop,
                     Qt::DirectConnection);
}

} // namespace

Probe::Probe(int timeoutMs) : timeout(timeoutMs)
{
    moveToThread(QThread::currentThread());
}

TimerProbe::TimerProbe(int timeoutMs) : Probe(timeoutMs), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(false);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TimerProbe::onTimer);
    stopWhenThreadEnds(m_timer);
    m_timer->start();
}

void TimerProbe::onTimer()
{
    ping();
}

ThreadPoolProbe::ThreadPoolProbe(int timeoutMs, QThreadPool* pool) : Probe(timeoutMs), m_pool(pool)
{
    m_timer.setSingleShot(false);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, &ThreadPoolProbe::onTriggerPing);
    stopWhenThreadEnds(&m_timer);
    m_timer.start();
}

// Tops the waiting tasks up to the pool's thread count: with 4 threads and 1 task pending, i runs
// over 1, 2 and 3 and three tasks are added. With 4 pending nothing is added.
void ThreadPoolProbe::onTriggerPing()
{
    if (!m_pool)
        return;
    const int n = m_pool->maxThreadCount();
    for (int i = pendingTasks.load(); i < n; ++i) {
        // Counted before the start, since the task may run at once on another thread and lower the
        // count again.
        pendingTasks.fetch_add(1);
        // The priority of 1000 puts the task ahead of queued work of lower priority, so a long
        // queue alone does not look like a freeze. weak_from_this works here because the timer
        // fires only after make_shared has finished the probe.
        m_pool->start(new ProbeTask(weak_from_this()), 1000);
    }
}

FreezeChecker::FreezeChecker(Controller* controller) : m_controller(controller) {}

// Must run on the checker's own thread: the timer made here belongs to the thread that creates it,
// and its ticks are to arrive there.
void FreezeChecker::start()
{
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(false);
    m_checkTimer->setInterval(1000);
    connect(m_checkTimer, &QTimer::timeout, this, &FreezeChecker::onCheckInterval);
    m_checkTimer->start();
}

void FreezeChecker::addProbe(ProbePtr probe)
{
    m_probes.push_back(probe);
}

void FreezeChecker::removeProbe(ProbePtr) {}

void FreezeChecker::onCheckInterval()
{
    // The checker's time is the sum of its ticks, not a clock: a held-up checker
    // stretches the timeouts instead of reporting false freezes.
    m_elapsed += m_checkTimer ? m_checkTimer->interval() : 1000;
    std::list<ProbePtr> frozen;
    for (auto it = m_probes.begin(); it != m_probes.end();) {
        // The strong reference keeps the probe alive through this round and, in the frozen list,
        // through the handler. Probes whose owners have gone are erased on the way.
        ProbePtr probe = it->lock();
        if (!probe) {
            it = m_probes.erase(it);
            continue;
        }
        const int32_t count = probe->pingCount.load();
        // Any change counts as progress, so a wrapped counter does no harm. With a timeout of
        // 60000 and the last progress at 5000, the tick at 65000 gives 60000 and passes; the one
        // at 66000 gives 61000 and reports. If the handler returns, the probe is reported again on
        // each tick until it moves.
        if (count != probe->lastSeenCount) {
            probe->lastSeenCount = count;
            probe->lastProgressTime = m_elapsed;
        } else if (m_elapsed - probe->lastProgressTime > int64_t(probe->timeout)) {
            frozen.push_back(probe);
        }
        ++it;
    }
    if (!frozen.empty()) {
        const FreezeHandler handler = m_controller->freezeHandler;
        handler(frozen);
    }
}

Controller::Controller() : freezeHandler(&Controller::defaultFreezeHandler), m_checkerThread(new QThread)
{
    m_checkerThread->setObjectName(QStringLiteral("Freeze Checker Thread"));
    // Made without a parent, because Qt refuses to move an object that has one to another thread.
    FreezeChecker* checker = new FreezeChecker(this);
    checker->moveToThread(m_checkerThread);
    m_checker = checker;
    // The deferred delete runs as the thread ends. The QPointer m_checker is then null and the
    // delete in the destructor does nothing.
    connect(m_checkerThread, &QThread::finished, checker, &QObject::deleteLater);
}

Controller::~Controller()
{
    // The checker uses a plain pointer to this controller, so its thread must have ended before
    // the members go.
    m_checkerThread->quit();
    m_checkerThread->wait();
    // A thread that never ran leaves its checker behind.
    delete m_checker.data();
    delete m_checkerThread;
}

Controller* Controller::instance()
{
    if (!g_controller) {
        // Registered under the full and the short name, because queued calls look an argument type
        // up by its spelling.
        qRegisterMetaType<ProbePtr>();
        qRegisterMetaType<ProbePtr>("ProbePtr");
        g_controller = new Controller;
        qAddPostRoutine(&destroyController);
    }
    return g_controller;
}

void Controller::defaultFreezeHandler(const std::list<ProbePtr>& frozen)
{
    qCritical() << frozen.size() << "probes have frozen:";
    for (const ProbePtr& probe : frozen)
        qCritical() << "*" << probe->objectName();
    // Does not return, so the names have to be logged before it.
    qFatal("Terminating application");
}

ProbePtr createBasicProbe(Controller* controller, const QString& name)
{
    return makeProbe<Probe>(controller, "Creating probe:", name);
}

ProbePtr createProbe(Controller* controller, const QString& name)
{
    return makeProbe<TimerProbe>(controller, "Creating timer probe:", name);
}

ProbePtr createThreadPoolProbe(Controller* controller, const QString& name, QThreadPool* pool)
{
    return makeProbe<ThreadPoolProbe>(controller, "Creating threadpool probe:", name, pool);
}

} // namespace veyFreezeDetector
