#include "engine/deck/events/EventManager.h"

#include <sched.h>

#include <cstdio>

EventManager::EventManager() : m_ring(new Event*[Capacity]()) {}

EventManager::~EventManager()
{
    {
        std::lock_guard<std::recursive_mutex> control(m_controlMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Table* table : {&m_audioSide, &m_controlSide}) {
            for (auto& entry : *table)
                for (HandlerFunctionBase* h : entry.second)
                    delete h;
            table->clear();
        }
    }
    // The bus dies off the audio thread (the collector), so undelivered events are freed here.
    for (size_t i = 0; i < m_count; ++i)
        delete slot(i);
}

void EventManager::post(Event* event)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_count == Capacity) {
        lock.unlock();
        std::fputs("EventManager queue is full\n", stderr);
        std::fflush(stderr);
        sched_yield();
        lock.lock();
    }
    slot(m_count) = event;
    ++m_count;
}

void EventManager::tryDispatch()
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    while (m_offered < m_count) {
        Event* event = slot(m_offered);
        ++m_offered;
        // Marked first: an event whose handler throws still leaves the queue on the idle pass.
        event->dispatched = true;
        deliver(m_audioSide, *event);
    }
}

void EventManager::dispatch()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_offered > 0 && slot(0)->dispatched) {
        Event* event = slot(0);
        slot(0) = nullptr;
        m_head = (m_head + 1) % Capacity;
        --m_count;
        --m_offered;
        lock.unlock();
        // Handlers run without the queue's lock: they may post, subscribe and unsubscribe. What
        // they post lies behind the cursor and waits for the next block.
        {
            std::lock_guard<std::recursive_mutex> control(m_controlMutex);
            deliver(m_controlSide, *event);
        }
        event->dispatched = true;
        delete event;
        lock.lock();
    }
}

void EventManager::send(Event& event)
{
    {
        std::lock_guard<std::recursive_mutex> control(m_controlMutex);
        deliver(m_controlSide, event);
    }
    event.dispatched = true;
}

void EventManager::sendAudioSide(Event& event)
{
    {
        vey::SpinLocker table(m_audioTableLock);
        deliver(m_audioSide, event);
    }
    event.dispatched = true;
}

size_t EventManager::queued() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

void EventManager::deliver(const Table& table, Event& event)
{
    auto it = table.find(&typeid(event));
    if (it == table.end())
        return;
    // By index: a control-side handler may subscribe to the same type while the list runs.
    const auto& handlers = it->second;
    for (size_t i = 0; i < handlers.size(); ++i)
        handlers[i]->handle(event);
}
