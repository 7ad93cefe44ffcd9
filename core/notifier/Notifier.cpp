/*
 * Delivers typed notifications to subscribed handlers and retires the handlers of departed
 * observers in two stages. A delivery first tries to purge, then takes the dispatch lock for
 * reading, copies the matching handler pointers out of the tables and calls them with the table
 * lock released. An ending observer has its handlers invalidated under the shared dispatch lock
 * and its address queued; a later delivery erases them under the exclusive one. Where both locks
 * are held, the dispatch lock comes before the table lock. Deferred calls are kept apart, by key,
 * under their own mutex.
 */
#include "core/notifier/Notifier.h"

namespace vey {

Notifier::Observer::~Observer()
{
    unsubscribeAll();
}

void Notifier::Observer::unsubscribeAll()
{
    // A subscription made on another thread reached this one with the observer itself.
    if (!m_everSubscribed.load(std::memory_order_acquire))
        return;
    // Swapped out so that expireObserver runs without the subscriptions mutex: it may wait for a
    // running call, and that call may be subscribing, which takes the same mutex in
    // recordSubscription.
    std::map<const Notifier*, std::weak_ptr<Notifier>> subscriptions;
    {
        std::lock_guard<std::mutex> lock(m_subscriptionsMutex);
        subscriptions.swap(m_subscriptions);
    }
    for (auto& entry : subscriptions) {
        if (std::shared_ptr<Notifier> notifier = entry.second.lock())
            notifier->expireObserver(this);
    }
}

void Notifier::recordSubscription(Observer* observer)
{
    // Throws std::bad_weak_ptr unless a shared_ptr owns the notifier.
    std::shared_ptr<Notifier> self = shared_from_this();
    std::lock_guard<std::mutex> lock(observer->m_subscriptionsMutex);
    // Set while the mutex is held: a thread that sees the flag in unsubscribeAll then waits for
    // the mutex, and finds the entry added below.
    observer->m_everSubscribed.store(true, std::memory_order_release);
    observer->m_subscriptions.emplace(this, self);
}

// Matches by pointer because several handlers can share a route. The search uses the handler's
// current m_route, and the caller must hold the table lock for writing.
void Notifier::dropRoute(Routed& routed, HandlerBase* handler)
{
    auto entries = routed.byRoute.equal_range(handler->m_route);
    for (auto entry = entries.first; entry != entries.second; ++entry) {
        if (entry->second == handler) {
            routed.byRoute.erase(entry);
            return;
        }
    }
}

Notifier::~Notifier()
{
    // Deferred deliveries die undelivered; handlers go with the table.
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_deferred.clear();
}

void Notifier::expireObserver(Observer* observer)
{
    // The dispatch lock keeps the purge away while the handlers are invalidated. The
    // table lock is not held while waiting for a running call: that call may be
    // subscribing, which needs the table for writing.
    std::shared_lock<std::shared_mutex> dispatch(m_dispatchLock);
    std::vector<HandlerBase*> handlers;
    {
        std::shared_lock<std::shared_mutex> table(m_tableLock);
        for (auto& type : m_handlers) {
            auto range = type.second.equal_range(observer);
            for (auto it = range.first; it != range.second; ++it) {
                // Skips handlers already invalidated but not yet purged, left under the same
                // address by an earlier observer.
                if (it->second->observer() == observer)
                    handlers.push_back(it->second.get());
            }
        }
        for (auto& type : m_routed) {
            auto range = type.second.owners.equal_range(observer);
            for (auto it = range.first; it != range.second; ++it) {
                if (it->second->observer() == observer)
                    handlers.push_back(it->second.get());
            }
        }
    }
    for (HandlerBase* handler : handlers)
        handler->invalidate();
    dispatch.unlock();

    std::lock_guard<std::mutex> lock(m_expiredMutex);
    // Queued only after the invalidation, so a purge that picks up the address finds the handlers
    // ready to erase. The address serves as a lookup key and is never dereferenced there.
    m_expired.push_back(observer);
}

// The pointers returned stay valid only while the caller holds the dispatch lock, which keeps the
// purge from erasing their handlers.
std::vector<Notifier::HandlerBase*> Notifier::handlersFor(const TypeKey& type)
{
    std::vector<HandlerBase*> result;
    std::shared_lock<std::shared_mutex> table(m_tableLock);
    auto found = m_handlers.find(type);
    if (found != m_handlers.end()) {
        result.reserve(found->second.size());
        for (auto& entry : found->second)
            result.push_back(entry.second.get());
    }
    return result;
}

void Notifier::deliver(const TypeKey& type, const void* notification)
{
    // Must come before the shared lock below, as the purge needs the same lock exclusively.
    removeExpiredHandlers();
    std::shared_lock<std::shared_mutex> dispatch(m_dispatchLock);
    for (HandlerBase* handler : handlersFor(type))
        handler->invoke(notification);
}

void Notifier::deliver(const TypeKey& type, const void* notification, std::int64_t route)
{
    removeExpiredHandlers();
    std::shared_lock<std::shared_mutex> dispatch(m_dispatchLock);
    std::vector<HandlerBase*> handlers = handlersFor(type);
    {
        std::shared_lock<std::shared_mutex> table(m_tableLock);
        auto found = m_routed.find(type);
        if (found != m_routed.end()) {
            auto range = found->second.byRoute.equal_range(route);
            for (auto it = range.first; it != range.second; ++it)
                handlers.push_back(it->second);
        }
    }
    for (HandlerBase* handler : handlers)
        handler->invoke(notification);
}

void Notifier::rerouteHandlers(const TypeKey& type, Observer* observer,
                               const std::function<std::int64_t()>& current)
{
    std::unique_lock<std::shared_mutex> table(m_tableLock);
    auto found = m_routed.find(type);
    if (found == m_routed.end())
        return;
    Routed& routed = found->second;
    // Read under the table lock, so of two concurrent reroutes the later one reads the newer
    // route. The callback must not take the table lock itself.
    const std::int64_t route = current();
    auto owners = routed.owners.equal_range(observer);
    for (auto it = owners.first; it != owners.second; ++it) {
        HandlerBase* handler = it->second.get();
        if (handler->m_route == route)
            continue;
        // The old entry goes first, as dropRoute searches by m_route. For a move from 5 to 8,
        // setting m_route first would search under 8 and leave the entry under 5 behind.
        dropRoute(routed, handler);
        handler->m_route = route;
        routed.byRoute.emplace(route, handler);
    }
}

void Notifier::removeExpiredHandlers()
{
    std::vector<Observer*> expired;
    {
        std::lock_guard<std::mutex> lock(m_expiredMutex);
        expired.swap(m_expired);
    }
    if (expired.empty())
        return;

    // A handler that notifies again holds the dispatch lock for reading on this thread;
    // waiting for the write lock there would never return. The purge is lazy anyway, so
    // it is left to a later delivery.
    std::unique_lock<std::shared_mutex> dispatch(m_dispatchLock, std::try_to_lock);
    if (!dispatch.owns_lock()) {
        std::lock_guard<std::mutex> lock(m_expiredMutex);
        // Appended, not swapped back, since other threads may have queued observers meanwhile.
        m_expired.insert(m_expired.end(), expired.begin(), expired.end());
        return;
    }
    std::unique_lock<std::shared_mutex> table(m_tableLock);
    for (auto& type : m_handlers) {
        for (Observer* observer : expired) {
            auto range = type.second.equal_range(observer);
            for (auto it = range.first; it != range.second;) {
                // Only invalidated handlers go; a new observer at a reused address keeps its own.
                if (it->second->observer() == nullptr)
                    it = type.second.erase(it);
                else
                    ++it;
            }
        }
    }
    for (auto& type : m_routed) {
        Routed& routed = type.second;
        for (Observer* observer : expired) {
            auto range = routed.owners.equal_range(observer);
            for (auto it = range.first; it != range.second;) {
                HandlerBase* handler = it->second.get();
                if (handler->observer() != nullptr) {
                    ++it;
                    continue;
                }
                // byRoute holds bare pointers, so its entry must go before the erase from owners
                // can destroy the handler.
                dropRoute(routed, handler);
                it = routed.owners.erase(it);
            }
        }
    }
}

void Notifier::runDeferred(std::uint64_t key)
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::mutex> lock(m_deferredMutex);
        auto found = m_deferred.find(key);
        if (found == m_deferred.end())
            return;
        // Moved out and erased before running, so the calls run once, without the mutex, and may
        // themselves use the deferred table.
        calls = std::move(found->second);
        m_deferred.erase(found);
    }
    for (auto& call : calls)
        call();
}

// An unknown key is ignored; a batch that runDeferred has already taken still runs.
void Notifier::dropDeferred(std::uint64_t key)
{
    std::lock_guard<std::mutex> lock(m_deferredMutex);
    m_deferred.erase(key);
}

} // namespace vey
