#include "engine/deck/events/EventManager.h"

#include <sched.h>

#include <cstdint>
#include <cstdio>

EventManager::EventManager() : m_ring(new Event*[Capacity]()) {}

EventManager::~EventManager()
{
    {
        std::lock_guard<std::recursive_mutex> control(m_controlMutex);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioSide.clear();
        m_controlSide.clear();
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
    m_posts.fetch_add(1, std::memory_order_release);
}

void EventManager::tryDispatch()
{
    const size_t posts = m_posts.load(std::memory_order_acquire);
    if (posts == m_postsOffered)
        return;
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    // Under the lock every post counted so far lies in the ring.
    m_postsOffered = m_posts.load(std::memory_order_relaxed);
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
    const std::type_info* type = &typeid(event);
    const Table::Slot* found = table.find(type);
    if (!found)
        return;
    // By index, and looked up again when the slots moved: a control-side handler may subscribe
    // while the list runs.
    unsigned generation = table.generation();
    for (size_t i = 0;; ++i) {
        if (table.generation() != generation) {
            generation = table.generation();
            found = table.find(type);
        }
        if (i >= found->handlers.size())
            break;
        const EventHandler handler = found->handlers[i];
        handler.call(handler, event);
    }
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr size_t FirstTableSize = 64;
} // namespace

EventManager::Table::Table() : m_slots(FirstTableSize) {}

size_t EventManager::Table::indexOf(const std::type_info* type) const
{
    // Fibonacci hashing of the address; the table's size is a power of two.
    const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(type)) >> 3) * 0x9E3779B97F4A7C15ull;
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t(h >> 32) & mask;
    while (m_slots[i].type && m_slots[i].type != type)
        i = (i + 1) & mask;
    return i;
}

const EventManager::Table::Slot* EventManager::Table::find(const std::type_info* type) const
{
    const Slot& s = m_slots[indexOf(type)];
    return s.type ? &s : nullptr;
}

EventManager::Table::Slot& EventManager::Table::slot(const std::type_info* type)
{
    size_t i = indexOf(type);
    if (m_slots[i].type)
        return m_slots[i];
    if (2 * (m_used + 1) > m_slots.size()) {
        // At most half full, so that probes stay short and always end.
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        for (Slot& s : old)
            if (s.type)
                m_slots[indexOf(s.type)] = std::move(s);
        ++m_generation;
        i = indexOf(type);
    }
    ++m_used;
    m_slots[i].type = type;
    return m_slots[i];
}

void EventManager::Table::clear()
{
    for (Slot& s : m_slots)
        s = Slot();
    m_used = 0;
    ++m_generation;
}
