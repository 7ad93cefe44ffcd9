#include "network/remotestate/AdapterClock.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace {

class QtTimer : public AdapterClock::Timer
{
public:
    QtTimer(QThread* thread, std::function<void()> timeout)
        : m_timer(new QTimer), m_active(std::make_shared<std::atomic<bool>>(false))
    {
        m_timer->setSingleShot(true);
        // Holds nothing of this object: the timeout may run on the timer's thread while the
        // owner goes away on another.
        QObject::connect(m_timer, &QTimer::timeout, [active = m_active, timeout = std::move(timeout)] {
            active->store(false);
            timeout();
        });
        if (thread && thread != m_timer->thread())
            m_timer->moveToThread(thread);
    }
    ~QtTimer() override
    {
        stop();
        // Stopped and deleted on its own thread; the timeout may no longer reach this object.
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timer->deleteLater();
    }

    // Qt timers are started and stopped only on their own thread.
    void start(int milliseconds) override
    {
        m_active->store(true);
        if (onTimerThread())
            m_timer->start(milliseconds);
        else
            QMetaObject::invokeMethod(m_timer, "start", Qt::QueuedConnection, Q_ARG(int, milliseconds));
    }
    void stop() override
    {
        m_active->store(false);
        if (onTimerThread())
            m_timer->stop();
        else
            QMetaObject::invokeMethod(m_timer, "stop", Qt::QueuedConnection);
    }
    bool isActive() const override { return m_active->load(); }

private:
    bool onTimerThread() const { return m_timer->thread() == QThread::currentThread(); }

    QTimer* m_timer;
    const std::shared_ptr<std::atomic<bool>> m_active;
};

class SystemClock : public AdapterClock
{
public:
    SystemClock() { m_elapsed.start(); }
    qint64 now() const override { return m_elapsed.elapsed(); }
    std::unique_ptr<Timer> createTimer(QThread* thread, std::function<void()> timeout) override
    {
        return std::make_unique<QtTimer>(thread, std::move(timeout));
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

vey::refptr<AdapterClock> AdapterClock::system()
{
    static const vey::refptr<AdapterClock> clock = vey::makeRefcounted<SystemClock>();
    return clock;
}
