/*
 * Gives the state tree tests a ready-made map and an observer that logs property notifications.
 * Notifications may arrive on other threads, so the log is guarded by a mutex and handed out as
 * copies.
 */
#pragma once

// Shared fixtures of the state tree tests.

#include "core/statetree/Property.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/Translator.h"
#include "core/statetree/TranslatorFactory.h"

#include <QString>
#include <QThread>

#include <mutex>
#include <vector>

namespace statetreetest {

// Map and translator factory are new on each call, so tests share no properties.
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
        // The property's type when the notification ran, not when the log is read.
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
    // Gives "ts" for a translator change followed by a state change. It must not hold the lock
    // itself: events() takes it, and std::mutex is not recursive.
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

} // namespace statetreetest
