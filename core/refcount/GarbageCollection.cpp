#include "core/refcount/GarbageCollection.h"

#include "core/refcount/Destruction.h"

#include <QThread>
#include <QtGlobal>

#include <boost/thread/exceptions.hpp>
#include <boost/thread/thread.hpp>

#include <chrono>

namespace vey {

namespace {

std::atomic<GarbageCollection*> s_instance{nullptr};

int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// The entry owns one counted reference to the object; it is held raw because the collector drops it with its
// own decrement and final destruction, never with a refptr release.
struct GarbageCollection::Entry
{
    Irefcounted* object;
    int64_t handedOverNs;
    Entry* next;
};

GarbageCollection::GarbageCollection()
{
    if (s_instance.exchange(this) != nullptr)
        qWarning("GarbageCollection: a second collector replaces the first");
}

GarbageCollection::~GarbageCollection()
{
    shutdown();
    GarbageCollection* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
    // Hand-overs that raced the shut-down.
    for (Entry* e = takeAllOldestFirst(_pending); e;) {
        Entry* next = e->next;
        if (e->object->decrementRef() == 1)
            detail::finalDestroy(e->object, detail::DeleteRule::Immediate);
        delete e;
        e = next;
    }
}

GarbageCollection* GarbageCollection::instance()
{
    return s_instance.load();
}

void GarbageCollection::collect(refptr<Irefcounted>& ref)
{
    Irefcounted* object = ref.get();
    if (!object)
        return;
    if (_noDefer.load()) {
        detail::destroyNow(ref);
        return;
    }
    object->incrementRef();
    Entry* e = new Entry{object, steadyNowNs(), nullptr};
    Entry* head = _pending.load();
    do {
        e->next = head;
    } while (!_pending.compare_exchange_weak(head, e));

    if (_pendingCount.fetch_add(1) > BoostThreshold && _boosted.exchange(1) == 0)
        applyLevel(BoostedLevel);
}

GarbageCollection::Entry* GarbageCollection::takeAllOldestFirst(std::atomic<Entry*>& head)
{
    Entry* newestFirst = head.exchange(nullptr);
    Entry* oldestFirst = nullptr;
    while (newestFirst) {
        Entry* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    return oldestFirst;
}

bool GarbageCollection::processPending(bool wait)
{
    const detail::DeleteRule rule = wait ? detail::DeleteRule::Pass : detail::DeleteRule::Shutdown;
    int32_t taken = 0;
    for (Entry* e = takeAllOldestFirst(_pending); e;) {
        if (wait) {
            const double age = double(steadyNowNs() - e->handedOverNs) / 1e9;
            const double remaining = 1.0 - age;
            if (remaining > 0 && !isStopRequested()) {
                // A tenth of what is left to an age of one second: at least
                // 100 ms after the hand-over in all. The wait ends early on stop.
                const auto ms = std::chrono::milliseconds(int64_t(_period * remaining));
                if (ms.count() > 0 && waitForStop(ms))
                    wait = false;
                if (interruptionRequested()) {
                    requestStop();
                    wait = false;
                }
            }
        }
        // A pass that a shut-down interrupts ends by the shut-down's rule: a deferred delete
        // posted to the main thread then would never run, and the object (and what it still
        // holds) would outlive the program.
        const detail::DeleteRule entryRule =
            rule == detail::DeleteRule::Pass && isStopRequested() ? detail::DeleteRule::Shutdown : rule;
        if (e->object->decrementRef() == 1)
            detail::finalDestroy(e->object, entryRule);
        // else: taken up again; only the collector's reference is dropped
        Entry* next = e->next;
        delete e;
        e = next;
        ++taken;
    }
    if (_boosted.exchange(0) == 1)
        applyLevel(0);
    _pendingCount.fetch_sub(taken);
    return taken > 0;
}

void GarbageCollection::applyLevel(int level)
{
    // Re-scheduling the calling thread when the collector has no thread (handle 0)
    // would hit whoever released last, possibly the audio thread
    // (it would drop to SCHED_BATCH), or main during the shut-down drain. Without a
    // thread only the stored level changes; _run applies it when the thread starts.
    if (const pthread_t handle = nativeHandle())
        setPriority(handle, level);
    storePriority(level);
}

bool GarbageCollection::isStopping() const
{
    return isStopRequested() || (isCurrentThread() && interruptionRequested());
}

void GarbageCollection::run()
{
    QThread::currentThread()->setObjectName(QStringLiteral("Garbage"));
    pthread_setname_np(pthread_self(), "Garbage"); // for ps, top and debuggers
    for (;;) {
        try {
            if (isStopRequested() || interruptionRequested())
                break;
            const bool processed = processPending(true);
            if (isStopRequested() || interruptionRequested())
                break;
            if (processed || isStopping())
                continue;
            waitForStop(std::chrono::seconds(_period / 1000) +
                        std::chrono::nanoseconds(int64_t(_period % 1000) * 1000000));
            if (interruptionRequested())
                requestStop();
        } catch (const boost::thread_interrupted&) {
            requestStop();
        }
    }
}

void GarbageCollection::shutdown()
{
    _noDefer.store(true);
    if (hasThreadObject()) {
        requestStop();
        if (isCurrentThread())
            BOOST_THROW_EXCEPTION(boost::thread_resource_error(
                static_cast<int>(boost::system::errc::resource_deadlock_would_occur),
                "boost thread: trying joining itself"));
        joinThreadObject();
    }
    Thread::stop();
    processPending(false);
}

} // namespace vey
