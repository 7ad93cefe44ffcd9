#pragma once

#include "core/thread/SpinLock.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <tuple>
#include <typeinfo>
#include <unordered_map>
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

class HandlerFunctionBase
{
public:
    virtual ~HandlerFunctionBase() = default;
    virtual void handle(const Event& event) = 0;
};

template <class R, class E> class MemberFunctionHandler : public HandlerFunctionBase
{
public:
    using Function = void (R::*)(const E&);
    MemberFunctionHandler(R* receiver, Function function) : m_receiver(receiver), m_function(function) {}
    void handle(const Event& event) override { (m_receiver->*m_function)(static_cast<const E&>(event)); }
    bool matches(R* receiver, Function function) const
    {
        return m_receiver == receiver && m_function == function;
    }

private:
    R* m_receiver;
    Function m_function;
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
    // Keyed by the type's own type_info object: the engine is linked statically into each
    // program, so a type has one, and a block's many deliveries cost a pointer hash each rather
    // than comparisons of mangled names.
    using Table = std::unordered_map<const std::type_info*, std::vector<HandlerFunctionBase*>>;

    // Callers hold the table's lock.
    template <class R, class E> void add(Table& table, R* receiver, void (R::*function)(const E&))
    {
        auto& handlers = table[&typeid(E)];
        for (HandlerFunctionBase* h : handlers) {
            auto* m = dynamic_cast<MemberFunctionHandler<R, E>*>(h);
            if (m && m->matches(receiver, function))
                return;
        }
        handlers.push_back(new MemberFunctionHandler<R, E>(receiver, function));
    }
    template <class R, class E> void remove(Table& table, R* receiver, void (R::*function)(const E&))
    {
        auto it = table.find(&typeid(E));
        if (it == table.end())
            return;
        auto& handlers = it->second;
        for (auto h = handlers.begin(); h != handlers.end(); ++h) {
            auto* m = dynamic_cast<MemberFunctionHandler<R, E>*>(*h);
            if (m && m->matches(receiver, function)) {
                handlers.erase(h);
                delete m;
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
    mutable std::mutex m_mutex;
    // Guards the audio-side table against changes while a synchronous audio-side delivery runs
    // without the queue's lock; recursive, as such a delivery may send another.
    vey::SpinLock m_audioTableLock;
    // Held by control-side deliveries and changes: recursive, as handlers may post, subscribe and
    // unsubscribe while their list runs. Never taken on the audio thread.
    std::recursive_mutex m_controlMutex;
};
