#pragma once

#include "core/notifier/NotificationRoute.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace vey {

// Typed publish-subscribe hub. Deliveries may be deferred under a key (a database
// transaction) and then run or dropped as a batch. Unsubscription is lazy: an
// observer's handlers are disabled at once and freed by the next delivery.
//
// A notifier must be owned by a std::shared_ptr (std::make_shared<vey::Notifier>()),
// since observers keep weak references to it.
class Notifier : public std::enable_shared_from_this<Notifier>
{
public:
    class Observer;

    class HandlerBase
    {
    public:
        virtual ~HandlerBase() = default;
        virtual void invoke(const void* notification) = 0;
        virtual Observer* observer() const = 0;
        // After this returns no call of the handler is running and none will start.
        virtual void invalidate() = 0;

        void expire() { invalidate(); }
        void disconnect() { invalidate(); }

    private:
        friend class Notifier;
        // The route of a routed handler; written under the table lock.
        std::int64_t m_route = 0;
    };

    template <class O, class N> class Handler final : public HandlerBase
    {
    public:
        using Method = void (O::*)(const N&);

        Handler(O* target, Method method) : m_target(target), m_method(method) {}

        void invoke(const void* notification) override
        {
            std::shared_lock<std::shared_mutex> guard(m_lock);
            if (O* target = m_target.load(std::memory_order_acquire))
                (target->*m_method)(*static_cast<const N*>(notification));
        }

        Observer* observer() const override
        {
            O* target = m_target.load(std::memory_order_acquire);
            return target ? static_cast<Observer*>(target) : nullptr;
        }

        void invalidate() override
        {
            m_target.store(nullptr, std::memory_order_release);
            std::unique_lock<std::shared_mutex> wait(m_lock);
        }

        bool isFor(const O* target, Method method) const
        {
            return m_target.load(std::memory_order_acquire) == target && m_method == method;
        }

    private:
        mutable std::shared_mutex m_lock;
        std::atomic<O*> m_target;
        Method m_method;
    };

    // Base of every observer. A derived class calls unsubscribeAll() first thing in its
    // destructor, so that no handler runs on a half-destroyed object; the base destructor
    // calls it again as a safety net.
    class Observer
    {
    public:
        Observer() = default;
        Observer(const Observer&) = delete;
        Observer& operator=(const Observer&) = delete;
        virtual ~Observer();

        void unsubscribeAll();

    private:
        friend class Notifier;
        std::mutex m_subscriptionsMutex;
        std::map<const Notifier*, std::weak_ptr<Notifier>> m_subscriptions;
        // Set with the first subscription: most observers (rows read by the thousand) never
        // subscribe, and their destruction then takes no lock.
        std::atomic<bool> m_everSubscribed{false};
    };

    using TypeKey = std::type_index;

    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    ~Notifier();

    template <class N, class O, class C> void subscribe(O* observer, void (C::*method)(const N&))
    {
        addHandler(
            observer, method, [this]() -> HandlerTable& { return m_handlers[TypeKey(typeid(N))]; },
            [](HandlerBase*) {});
    }

    // A handler reached only by the deliveries of its route (NotificationRoute<N>). The route
    // follows the observer's own through reroute.
    template <class N, class O, class C>
    void subscribe(O* observer, void (C::*method)(const N&), std::int64_t route)
    {
        static_assert(NotificationRoute<N>::routed, "a routed subscription needs a routed notification");
        Routed* routed = nullptr;
        addHandler(
            observer, method,
            [&]() -> HandlerTable& {
                routed = &m_routed[TypeKey(typeid(N))];
                return routed->owners;
            },
            [&](HandlerBase* handler) {
                handler->m_route = route;
                routed->byRoute.emplace(route, handler);
            });
    }

    // Moves the observer's routed handlers of N to the route that current() gives, read under
    // the table lock: of two changes racing, the later read wins.
    template <class N> void reroute(Observer* observer, const std::function<std::int64_t()>& current)
    {
        rerouteHandlers(TypeKey(typeid(N)), observer, current);
    }

    template <class N> void notify(const N& notification)
    {
        if constexpr (NotificationRoute<N>::routed)
            deliver(TypeKey(typeid(N)), &notification, NotificationRoute<N>::of(notification));
        else
            deliver(TypeKey(typeid(N)), &notification);
    }

    template <class N> void post(const N& notification, std::uint64_t key)
    {
        if (key == 0) {
            notify(notification);
            return;
        }
        std::lock_guard<std::mutex> lock(m_deferredMutex);
        m_deferred[key].emplace_back([this, copy = notification]() { notify(copy); });
    }

    void runDeferred(std::uint64_t key);
    void dropDeferred(std::uint64_t key);

    std::vector<HandlerBase*> handlersFor(const TypeKey& type);

private:
    using HandlerTable = std::unordered_multimap<Observer*, std::unique_ptr<HandlerBase>>;
    struct Routed
    {
        HandlerTable owners;
        std::unordered_multimap<std::int64_t, HandlerBase*> byRoute;
    };

    // Whether the observer already has a handler of this method in the table.
    template <class H, class O>
    static bool holds(const HandlerTable& handlers, Observer* identity, const O* observer,
                      typename H::Method method)
    {
        auto range = handlers.equal_range(identity);
        for (auto it = range.first; it != range.second; ++it) {
            if (auto* existing = dynamic_cast<H*>(it->second.get());
                existing && existing->isFor(observer, method))
                return true;
        }
        return false;
    }
    // Records the subscription, then under the table lock adds the handler to the table that
    // tableOf gives unless the observer has it there, and hands the new one to added.
    template <class N, class O, class C, class TableOf, class Added>
    void addHandler(O* observer, void (C::*method)(const N&), TableOf&& tableOf, Added&& added)
    {
        static_assert(std::is_base_of<Observer, O>::value, "observers derive from vey::Notifier::Observer");
        static_assert(std::is_base_of<C, O>::value, "the method must belong to the observer");
        using H = Handler<O, N>;
        const typename H::Method own = method;
        Observer* identity = observer;

        recordSubscription(identity);

        std::unique_lock<std::shared_mutex> table(m_tableLock);
        HandlerTable& handlers = tableOf();
        if (holds<H>(handlers, identity, observer, own))
            return;
        added(handlers.emplace(identity, std::make_unique<H>(observer, own))->second.get());
    }
    void recordSubscription(Observer* observer);
    static void dropRoute(Routed& routed, HandlerBase* handler);

    void deliver(const TypeKey& type, const void* notification);
    void deliver(const TypeKey& type, const void* notification, std::int64_t route);
    void rerouteHandlers(const TypeKey& type, Observer* observer,
                         const std::function<std::int64_t()>& current);
    void removeExpiredHandlers();
    void expireObserver(Observer* observer);

    std::map<TypeKey, HandlerTable> m_handlers;
    std::map<TypeKey, Routed> m_routed;
    std::shared_mutex m_tableLock;
    std::shared_mutex m_dispatchLock;
    std::vector<Observer*> m_expired;
    std::mutex m_expiredMutex;
    std::map<std::uint64_t, std::vector<std::function<void()>>> m_deferred;
    std::mutex m_deferredMutex;
};

} // namespace vey
