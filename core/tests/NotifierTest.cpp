/*
 * Exercises a notifier that hands a value to the member functions subscribed for its C++ type,
 * either at once or, when posted under a key, once that key is run. The first tests cover
 * delivery, routes and deferral on one thread; the later ones cover lifetimes, handlers that call
 * back into the notifier, and observers that leave while another thread is notifying. Observers
 * record what they hear, and handlersFor shows how many handlers the notifier still lists for a
 * type. Each observer type unsubscribes in its own destructor, before its members go.
 */
#include "core/notifier/Notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Notifications are plain structs without a common base: the type alone decides which handlers are
// called.
struct Changed
{
    int id;
};

struct Removed
{
    std::string name;
};

struct Recorder : vey::Notifier::Observer
{
    // Has to happen here and not in the base class: by the time a base destructor runs, the
    // vectors below are destroyed, and a handler still running on another thread would write into
    // them.
    ~Recorder() override { unsubscribeAll(); }

    void onChanged(const Changed& n) { changed.push_back(n.id); }
    void onRemoved(const Removed& n) { removed.push_back(n.name); }

    std::vector<int> changed;
    std::vector<std::string> removed;
};

TEST(Notifier, DeliversPerTypeAndOncePerSubscription)
{
    auto notifier = std::make_shared<vey::Notifier>();
    Recorder a;
    Recorder b;
    notifier->subscribe(&a, &Recorder::onChanged);
    notifier->subscribe(&a, &Recorder::onChanged); // harmless twice
    notifier->subscribe(&a, &Recorder::onRemoved);
    notifier->subscribe(&b, &Recorder::onRemoved);

    notifier->notify(Changed{7});
    notifier->notify(Removed{"crate"});
    notifier->notify(3.5); // a type nobody subscribed to

    EXPECT_EQ(a.changed, std::vector<int>{7});
    EXPECT_EQ(a.removed, std::vector<std::string>{"crate"});
    EXPECT_TRUE(b.changed.empty());
    EXPECT_EQ(b.removed, std::vector<std::string>{"crate"});
    // Observer a subscribed the same member function twice, yet one handler is listed, which is
    // why the single 7 above arrived once.
    EXPECT_EQ(notifier->handlersFor(typeid(Changed)).size(), 1u);
}

struct Row
{
    std::int64_t id;
};

} // namespace

// Gives Row a route, its id. The specialization must be declared before the first subscribe or
// notify with a Row, which would otherwise use the general template, and it cannot stand inside
// the unnamed namespace, which does not enclose vey; hence the break between the two namespace
// blocks.
template <> struct vey::NotificationRoute<Row>
{
    static constexpr bool routed = true;
    static std::int64_t of(const Row& row) { return row.id; }
};

namespace {

struct RowWatcher : vey::Notifier::Observer
{
    ~RowWatcher() override { unsubscribeAll(); }
    void on(const Row& row) { seen.push_back(row.id); }
    std::vector<std::int64_t> seen;
};

// A routed handler hears its own route only and follows it when it moves; plain handlers of the
// type hear every route; a destroyed observer's routed handler is freed like any other.
TEST(Notifier, RoutedHandlersHearTheirRouteAndFollowItWhenItMoves)
{
    auto notifier = std::make_shared<vey::Notifier>();
    RowWatcher all, five, six;
    notifier->subscribe(&all, &RowWatcher::on);
    notifier->subscribe(&five, &RowWatcher::on, 5);
    notifier->subscribe(&five, &RowWatcher::on, 5); // harmless twice
    auto gone = std::make_unique<RowWatcher>();
    notifier->subscribe(gone.get(), &RowWatcher::on, 6);
    notifier->subscribe(&six, &RowWatcher::on, 6);

    notifier->notify(Row{5});
    notifier->notify(Row{6});
    notifier->notify(Row{7});
    EXPECT_EQ(all.seen, (std::vector<std::int64_t>{5, 6, 7}));
    EXPECT_EQ(five.seen, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(six.seen, (std::vector<std::int64_t>{6}));
    EXPECT_EQ(gone->seen, (std::vector<std::int64_t>{6}));

    // The new route comes from a callable. Once five has moved from 5 to 7, Row 5 reaches just the
    // plain handler, Row 7 reaches five, and Row 6 reaches six but no longer the destroyed
    // observer.
    std::int64_t route = 7;
    notifier->reroute<Row>(&five, [&] { return route; });
    gone.reset();
    notifier->notify(Row{5});
    notifier->notify(Row{7});
    notifier->notify(Row{6});
    EXPECT_EQ(five.seen, (std::vector<std::int64_t>{5, 7}));
    EXPECT_EQ(six.seen, (std::vector<std::int64_t>{6, 6}));
    EXPECT_EQ(notifier->handlersFor(typeid(Row)).size(), 1u) << "the plain handler only";
}

TEST(Notifier, PostDefersByKey)
{
    auto notifier = std::make_shared<vey::Notifier>();
    Recorder r;
    notifier->subscribe(&r, &Recorder::onChanged);

    notifier->post(Changed{1}, 0);
    EXPECT_EQ(r.changed, std::vector<int>{1}) << "key 0 is delivered at once";

    notifier->post(Changed{2}, 10);
    notifier->post(Changed{3}, 20);
    notifier->post(Changed{4}, 10);
    EXPECT_EQ(r.changed, std::vector<int>{1});

    // Key 10 holds 2 and 4, key 20 holds 3. Dropping 20 discards the 3 undelivered, and running 10
    // delivers 2 and then 4.
    notifier->dropDeferred(20);
    notifier->runDeferred(10);
    EXPECT_EQ(r.changed, (std::vector<int>{1, 2, 4})) << "posting order, other keys untouched";

    // Running a key empties it, so a second run delivers nothing; neither does a key that was
    // dropped or, like 99, never used.
    notifier->runDeferred(10);
    notifier->runDeferred(20);
    notifier->runDeferred(99);
    EXPECT_EQ(r.changed, (std::vector<int>{1, 2, 4})) << "nothing is left behind for a run or dropped key";
}

TEST(Notifier, DestroyedObserverIsSkippedAndItsHandlersFreed)
{
    auto notifier = std::make_shared<vey::Notifier>();
    Recorder kept;
    auto gone = std::make_unique<Recorder>();
    notifier->subscribe(&kept, &Recorder::onChanged);
    notifier->subscribe(gone.get(), &Recorder::onChanged);
    notifier->notify(Changed{1});
    EXPECT_EQ(gone->changed, std::vector<int>{1});

    // Destroying the observer leaves its handler listed, so two are still counted. The next
    // notification of that type skips the dead handler and removes it, which brings the count to
    // one.
    gone.reset();
    EXPECT_EQ(notifier->handlersFor(typeid(Changed)).size(), 2u) << "removal is lazy";
    notifier->notify(Changed{2}); // would touch freed memory if the dead handler ran
    EXPECT_EQ(kept.changed, (std::vector<int>{1, 2}));
    EXPECT_EQ(notifier->handlersFor(typeid(Changed)).size(), 1u);
}

TEST(Notifier, ObserverOutlivingItsNotifier)
{
    Recorder r;
    {
        auto notifier = std::make_shared<vey::Notifier>();
        notifier->subscribe(&r, &Recorder::onChanged);
        notifier->post(Changed{1}, 5); // dropped with the notifier
    }
    // Runs when the notifier is already destroyed, and the destructor of r calls it once more.
    // Neither call may depend on the notifier or on an earlier call not having been made.
    r.unsubscribeAll();
    EXPECT_TRUE(r.changed.empty());
}

// A handler may subscribe, destroy other observers and notify again on the same
// notifier; none of it may deadlock or reach the new subscriber in the same round.
TEST(Notifier, HandlersMayReenterTheNotifier)
{
    auto notifier = std::make_shared<vey::Notifier>();

    // One handler does all three things within a single round: it adds a subscriber for the type
    // being delivered, destroys an observer subscribed to that type, and starts a nested round of
    // another type.
    struct Reentrant : vey::Notifier::Observer
    {
        ~Reentrant() override { unsubscribeAll(); }
        std::shared_ptr<vey::Notifier> notifier;
        std::unique_ptr<Recorder> victim;
        Recorder late;
        void onChanged(const Changed&)
        {
            notifier->subscribe(&late, &Recorder::onChanged);
            victim.reset();
            notifier->notify(Removed{"nested"});
        }
    } reentrant;
    reentrant.notifier = notifier;
    reentrant.victim = std::make_unique<Recorder>();
    Recorder watcher;
    notifier->subscribe(&reentrant, &Reentrant::onChanged);
    notifier->subscribe(reentrant.victim.get(), &Recorder::onChanged);
    notifier->subscribe(&watcher, &Recorder::onRemoved);

    notifier->notify(Changed{1});
    EXPECT_TRUE(reentrant.late.changed.empty());
    EXPECT_EQ(watcher.removed, std::vector<std::string>{"nested"});

    // The second round reaches late, which subscribed during the first. The handler subscribes it
    // again here, but that adds no second entry: the two handlers left are those of reentrant and
    // late.
    notifier->notify(Changed{2});
    EXPECT_EQ(reentrant.late.changed, std::vector<int>{2});
    EXPECT_EQ(notifier->handlersFor(typeid(Changed)).size(), 2u) << "the destroyed victim was purged";
    reentrant.unsubscribeAll();
}

// A handler subscribes while another thread unsubscribes that handler's observer; the
// unsubscription waits for the call, and the call must still get the table.
TEST(Notifier, SubscribeInHandlerWhileItsObserverIsUnsubscribed)
{
    auto notifier = std::make_shared<vey::Notifier>();
    Recorder late;
    std::atomic<bool> inHandler{false};

    struct Subscriber : vey::Notifier::Observer
    {
        ~Subscriber() override { unsubscribeAll(); }
        std::shared_ptr<vey::Notifier> notifier;
        Recorder* late = nullptr;
        std::atomic<bool>* inHandler = nullptr;
        void onChanged(const Changed&)
        {
            // Tells the test that the call is running. The loop below then holds the handler until
            // its observer pointer reads null, so the subscription is certain to fall inside the
            // other thread's unsubscribeAll.
            inHandler->store(true);
            // Wait until the other thread is invalidating this very handler.
            while (notifier->handlersFor(typeid(Changed)).front()->observer() != nullptr)
                std::this_thread::yield();
            notifier->subscribe(late, &Recorder::onRemoved);
        }
    } subscriber;
    subscriber.notifier = notifier;
    subscriber.late = &late;
    subscriber.inHandler = &inHandler;
    notifier->subscribe(&subscriber, &Subscriber::onChanged);

    auto notifying = std::async(std::launch::async, [&] { notifier->notify(Changed{1}); });
    // Unsubscribing must not start before the handler runs: it could finish first, and the handler
    // would then never be called.
    while (!inHandler.load())
        std::this_thread::yield();
    auto unsubscribing = std::async(std::launch::async, [&] { subscriber.unsubscribeAll(); });
    // A future from std::async waits for its task when destroyed, so a failed expectation would
    // hang here for good on a deadlock. Aborting ends the run with a message instead.
    if (unsubscribing.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "deadlock between unsubscribe and a subscribing handler\n");
        std::abort();
    }
    // Waits for the notification to return, after which the subscription made inside the handler
    // is complete and can be tried.
    notifying.get();
    notifier->notify(Removed{"after"});
    EXPECT_EQ(late.removed, std::vector<std::string>{"after"});
}

// Observers come and go on one thread while another notifies: a handler never runs on
// a destroyed observer (the sanitizer build catches any use after free).
TEST(Notifier, ObserversDestroyedWhileAnotherThreadNotifies)
{
    auto notifier = std::make_shared<vey::Notifier>();
    std::atomic<bool> stop{false};
    std::atomic<int> deliveries{0};

    // The vector is not guarded by a lock. It relies on unsubscribeAll in the destructor waiting
    // for a call in progress, so that the notifying thread never appends to a vector being freed.
    struct Counter : vey::Notifier::Observer
    {
        ~Counter() override { unsubscribeAll(); }
        std::atomic<int>* total = nullptr;
        std::vector<int> seen;
        void onChanged(const Changed& n)
        {
            seen.push_back(n.id);
            total->fetch_add(1);
        }
    };

    std::thread notifying([&] {
        int id = 0;
        while (!stop.load())
            notifier->notify(Changed{++id});
    });
    // Each observer lives for one iteration while the other thread keeps notifying. Yielding in
    // every second iteration varies how far a delivery has got when the observer is destroyed.
    for (int i = 0; i < 2000; ++i) {
        auto counter = std::make_unique<Counter>();
        // Set before subscribing, because the other thread may call the handler as soon as the
        // subscription is made.
        counter->total = &deliveries;
        notifier->subscribe(counter.get(), &Counter::onChanged);
        if (i % 2 == 0)
            std::this_thread::yield();
    }
    // Keep the last few until at least one delivery has reached a live observer.
    Counter last;
    last.total = &deliveries;
    notifier->subscribe(&last, &Counter::onChanged);
    while (deliveries.load() == 0)
        std::this_thread::yield();
    last.unsubscribeAll();
    stop.store(true);
    notifying.join();
    EXPECT_GT(deliveries.load(), 0);
}

} // namespace
