#pragma once

#include "core/thread/SpinLock.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>
#include <typeinfo>
#include <vector>

// A record travelling over an EventManager. Its dynamic type is its identity.
struct Event
{
    virtual ~Event() = default;
    // Set by every delivery; the idle pass removes only events that carry it.
    bool dispatched = false;
};

template <class T> struct TemplateEvent : Event
{
    TemplateEvent() = default;
    explicit TemplateEvent(const T& v) : value(v) {}
    T value{};
};

// Requests that an audio-side receiver takes are marked, so that control-side handlers
// act only on what the audio side accepted. Handlers see events as const: the answer fields
// are mutable.
struct Acceptable
{
    virtual ~Acceptable() = default;
    mutable bool accepted = false;
};

struct AcceptableEvent : Event, Acceptable
{
};

template <class T> struct TemplateAspect
{
    TemplateAspect() = default;
    explicit TemplateAspect(const T& v) : value(v) {}
    virtual ~TemplateAspect() = default;
    mutable T value{};
};

// One subscribed handler: its receiver and member function, called through a function made for
// their two types. Held by value in its table, so a delivery follows no pointer to a handler.
struct EventHandler
{
    using Call = void (*)(const EventHandler&, const Event&);
    template <class R, class E> static EventHandler make(R* receiver, void (R::*function)(const E&))
    {
        static_assert(sizeof(function) <= sizeof(EventHandler::function), "member function pointer size");
        EventHandler h;
        h.call = &invoke<R, E>;
        h.receiver = receiver;
        std::memcpy(h.function, &function, sizeof(function));
        return h;
    }
    bool sameAs(const EventHandler& other) const
    {
        return receiver == other.receiver && std::memcmp(function, other.function, sizeof(function)) == 0;
    }

    Call call = nullptr;
    void* receiver = nullptr;
    alignas(void*) unsigned char function[2 * sizeof(void*)] = {};

private:
    template <class R, class E> static void invoke(const EventHandler& h, const Event& event)
    {
        void (R::*f)(const E&);
        std::memcpy(&f, h.function, sizeof(f));
        (static_cast<R*>(h.receiver)->*f)(static_cast<const E&>(event));
    }
};

// The typed bus between the control side of a DSP object and its audio side. Posted events
// are offered first to the audio-side handlers (tryDispatch, once per audio block), then to
// the control-side handlers on the idle pass (dispatch), which also deletes them. So the audio
// thread never allocates or frees an event, and control-side handlers see what the audio side
// decided.
class EventManager
{
public:
    static constexpr size_t Capacity = 4096;

    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Takes ownership of a heap event; waits while the queue is full. Never on the audio thread.
    void post(Event* event);
    // Audio thread, once per block: offers the new events to the audio-side handlers. Returns at
    // once when the bus is busy; the events wait for the next block.
    void tryDispatch();
    // Idle pass: control-side handlers of every event the audio side has seen, then deletion.
    void dispatch();
    // Synchronous delivery of a caller-owned event to one table; no lock, no queue.
    void send(Event& event);
    void sendAudioSide(Event& event);
    void handlersFor(Event& event) { sendAudioSide(event); }

    // Control-side changes wait for a control-side delivery running on another thread, so a
    // receiver that unsubscribes in its destructor (on the collector) is never called after.
    template <class R, class E> void subscribe(R* receiver, void (R::*function)(const E&))
    {
        std::lock_guard<std::recursive_mutex> lock(m_controlMutex);
        add(m_controlSide, receiver, function);
    }
    template <class R, class E> void unsubscribe(R* receiver, void (R::*function)(const E&))
    {
        std::lock_guard<std::recursive_mutex> lock(m_controlMutex);
        remove(m_controlSide, receiver, function);
    }
    // Audio-side changes also hold the audio-side table's spin lock, which sendAudioSide takes:
    // another deck's bus is followed and left while that deck plays.
    template <class R, class E> void subscribeAudioSide(R* receiver, void (R::*function)(const E&))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        vey::SpinLocker table(m_audioTableLock);
        add(m_audioSide, receiver, function);
    }
    template <class R, class E> void unsubscribeAudioSide(R* receiver, void (R::*function)(const E&))
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        vey::SpinLocker table(m_audioTableLock);
        remove(m_audioSide, receiver, function);
    }

    // A receiver names its handlers once, as a tuple of member functions, for its constructor and
    // its destructor alike.
    template <class R, class... F> void subscribe(R* receiver, const std::tuple<F...>& functions)
    {
        std::apply([&](auto... f) { (subscribe(receiver, f), ...); }, functions);
    }
    template <class R, class... F> void unsubscribe(R* receiver, const std::tuple<F...>& functions)
    {
        std::apply([&](auto... f) { (unsubscribe(receiver, f), ...); }, functions);
    }
    template <class R, class... F> void subscribeAudioSide(R* receiver, const std::tuple<F...>& functions)
    {
        std::apply([&](auto... f) { (subscribeAudioSide(receiver, f), ...); }, functions);
    }
    template <class R, class... F> void unsubscribeAudioSide(R* receiver, const std::tuple<F...>& functions)
    {
        std::apply([&](auto... f) { (unsubscribeAudioSide(receiver, f), ...); }, functions);
    }

    // Events queued and not yet deleted.
    size_t queued() const;

private:
    // Handler lists keyed by the event type's own type_info object (the engine is linked
    // statically into each program, so a type has one), in an open-addressed array: a block's
    // many deliveries cost a multiply and, as a rule, one probe each.
    class Table
    {
    public:
        struct Slot
        {
            const std::type_info* type = nullptr;
            std::vector<EventHandler> handlers;
        };
        Table();
        const Slot* find(const std::type_info* type) const;
        Slot* find(const std::type_info* type)
        {
            return const_cast<Slot*>(static_cast<const Table*>(this)->find(type));
        }
        // Adds the type's slot when it has none; may move every slot.
        Slot& slot(const std::type_info* type);
        void clear();
        // Changes whenever slots may have moved.
        unsigned generation() const { return m_generation; }

    private:
        size_t indexOf(const std::type_info* type) const;
        std::vector<Slot> m_slots;
        size_t m_used = 0;
        unsigned m_generation = 0;
    };

    // Callers hold the table's lock.
    template <class R, class E> void add(Table& table, R* receiver, void (R::*function)(const E&))
    {
        const EventHandler handler = EventHandler::make(receiver, function);
        auto& handlers = table.slot(&typeid(E)).handlers;
        for (const EventHandler& h : handlers)
            if (h.sameAs(handler))
                return;
        handlers.push_back(handler);
    }
    template <class R, class E> void remove(Table& table, R* receiver, void (R::*function)(const E&))
    {
        Table::Slot* found = table.find(&typeid(E));
        if (!found)
            return;
        const EventHandler handler = EventHandler::make(receiver, function);
        auto& handlers = found->handlers;
        for (auto h = handlers.begin(); h != handlers.end(); ++h) {
            if (h->sameAs(handler)) {
                handlers.erase(h);
                return;
            }
        }
    }
    static void deliver(const Table& table, Event& event);
    Event*& slot(size_t offset) { return m_ring[(m_head + offset) % Capacity]; }

    Table m_audioSide;
    Table m_controlSide;
    std::unique_ptr<Event*[]> m_ring;
    size_t m_head = 0;
    size_t m_count = 0;
    // Events from the front already offered to the audio side; the rest lie behind the cursor.
    size_t m_offered = 0;
    // Counts every post, so that the audio side sees a block with nothing new without the lock.
    std::atomic<size_t> m_posts{0};
    size_t m_postsOffered = 0;
    mutable std::mutex m_mutex;
    // Guards the audio-side table against changes while a synchronous audio-side delivery runs
    // without the queue's lock; recursive, as such a delivery may send another.
    vey::SpinLock m_audioTableLock;
    // Held by control-side deliveries and changes: recursive, as handlers may post, subscribe and
    // unsubscribe while their list runs. Never taken on the audio thread.
    std::recursive_mutex m_controlMutex;
};
