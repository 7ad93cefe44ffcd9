#pragma once

#include "core/refcount/Refcounted.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <mutex>

// Library change notices between players travel as broadcasts: JSON objects whose first key is
// the event name and whose value there is the payload. Least form: the registry of the
// listeners that receive them, by event name.
class BroadcastController : public vey::refcounted
{
public:
    using Callback = std::function<void(const QJsonObject& payload)>;

    // Ids are consecutive and never given twice.
    int addListener(const QString& eventName, Callback callback);
    void removeListener(int listenerId);
    // Calls the listeners of the event, in the order they were added. They run under the
    // registry's lock: a listener must not add or remove listeners.
    void deliver(const QString& eventName, const QJsonObject& payload);

private:
    struct Listener
    {
        int id;
        Callback callback;
    };

    std::mutex m_mutex;
    int m_nextListenerId = 0;
    QMap<QString, QList<Listener>> m_listeners;
};

// The event name (the first key in key order) and its payload (an empty object when the value
// is no object). False, with nothing written, for an object without keys or an empty first key.
bool splitBroadcastMessage(const QJsonObject& message, QString& eventName, QJsonObject& payload);
