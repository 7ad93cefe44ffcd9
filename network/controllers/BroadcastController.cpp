#include "network/controllers/BroadcastController.h"

int BroadcastController::addListener(const QString& eventName, Callback callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int id = m_nextListenerId++;
    m_listeners[eventName].append(Listener{id, std::move(callback)});
    return id;
}

void BroadcastController::removeListener(int listenerId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto list = m_listeners.begin(); list != m_listeners.end(); ++list) {
        for (int i = 0; i < list->size(); ++i) {
            if (list->at(i).id == listenerId) {
                list->removeAt(i);
                return;
            }
        }
    }
}

void BroadcastController::deliver(const QString& eventName, const QJsonObject& payload)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_listeners.constFind(eventName);
    if (found == m_listeners.constEnd())
        return;
    for (const Listener& listener : *found) {
        if (listener.callback)
            listener.callback(payload);
    }
}

bool splitBroadcastMessage(const QJsonObject& message, QString& eventName, QJsonObject& payload)
{
    if (message.isEmpty())
        return false;
    // QJsonObject keeps its keys sorted: the first is the smallest.
    const QString first = message.constBegin().key();
    if (first.isEmpty())
        return false;
    eventName = first;
    payload = message.constBegin().value().toObject();
    return true;
}
