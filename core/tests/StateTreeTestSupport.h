#pragma once

// Shared fixtures of the state tree tests.

#include "statetree/Property.h"
#include "statetree/StateMap.h"
#include "statetree/Translator.h"
#include "statetree/TranslatorFactory.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <mutex>
#include <vector>

namespace statetreetest {

// Collects every log message while it lives; messages may come from any thread.
class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().clear();
        previous() = qInstallMessageHandler(&handler);
    }
    ~LogCapture() { qInstallMessageHandler(previous()); }

    int count(const QString& text) const
    {
        std::lock_guard<std::mutex> lock(mutex());
        int n = 0;
        for (const QString& m : messages())
            n += m.contains(text) ? 1 : 0;
        return n;
    }
    bool contains(const QString& text) const { return count(text) > 0; }
    QStringList all() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return messages();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        messages().append(message);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
};

inline vey::refptr<TesselStateMap> makeMap()
{
    return vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
}

// Records the order of its notifications and the threads they ran on.
struct RecordingObserver : Property::Observer, vey::refcounted
{
    struct Event
    {
        char kind; // 't' translator changed, 's' state changed
        int32_t type;
        Qt::HANDLE thread;
    };

    void translatorChanged(Property* p, Translator*) override { record('t', p); }
    void stateChanged(Property* p) override { record('s', p); }

    std::vector<Event> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    QString kinds() const
    {
        QString s;
        for (const Event& e : events())
            s += QLatin1Char(e.kind);
        return s;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }

private:
    void record(char kind, Property* p)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back({kind, p->type(), QThread::currentThreadId()});
    }
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

// Runs the main thread's event loop until the condition holds or five seconds pass.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::yieldCurrentThread();
    }
    return true;
}

} // namespace statetreetest
