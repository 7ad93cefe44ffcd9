/*
 * Exercises the state map: how a path leads to its property, how defaults, stored texts and
 * removals act on it, and on which thread observers hear of a change. RecordingObserver notes each
 * notification with its thread, and kinds() joins them into a text, with 's' for a new value and
 * 't' for a new translator. In the deferred tests a worker stores the value, and the main thread
 * delivers the notification later, either from its event loop or by draining the queue itself.
 */
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include "core/statetree/StateValue.h"
#include "core/statetree/StringTranslator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <numeric>
#include <random>
#include <thread>

namespace {

using namespace statetreetest;
using qm25test::waitUntil;

QString text(const vey::refptr<Property>& p)
{
    return StateValue::stringText(p->currentValue());
}

TEST(StateMap, ConcurrentFindPropertyGivesOneObjectPerPath)
{
    auto map = makeMap();
    constexpr int Threads = 8;
    constexpr int Paths = 300;
    // Sized in full before the threads start. Each thread writes to its own row, so the rows need
    // no lock.
    std::vector<std::vector<Property*>> seen(Threads, std::vector<Property*>(Paths));
    // These references keep the objects alive until the raw pointers in seen are compared; a freed
    // object's address could be used again and look like a match.
    std::vector<vey::refptr<Property>> keep[Threads];
    std::mutex mutex;
    std::condition_variable start;
    int ready = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> order(Paths);
            std::iota(order.begin(), order.end(), 0);
            // Seeded with the thread number, so the order differs between threads but repeats from
            // run to run. The first request for a path then comes from varying threads.
            std::shuffle(order.begin(), order.end(), std::mt19937(unsigned(t)));
            {
                // A gate that lets the threads go together, to make them meet in findProperty.
                // Each one counts itself in under the mutex and waits; the eighth finds the
                // condition true, and its notify_all wakes the others.
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                start.notify_all();
                start.wait(lock, [&] { return ready == Threads; });
            }
            for (int i : order) {
                vey::refptr<Property> p = map->findProperty(QByteArray("/Race/") + QByteArray::number(i));
                seen[t][i] = p.get();
                keep[t].push_back(p);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < Paths; ++i) {
        ASSERT_NE(seen[0][i], nullptr);
        for (int t = 1; t < Threads; ++t)
            ASSERT_EQ(seen[t][i], seen[0][i]) << "path " << i;
        EXPECT_EQ(seen[0][i]->path(), QStringLiteral("/Race/%1").arg(i));
        // A lookup by QString must lead to the same object as the lookups by QByteArray in the
        // threads.
        EXPECT_EQ(map->findProperty(QStringLiteral("/Race/%1").arg(i)).get(), seen[0][i]);
    }
}

TEST(StateMap, CreatePropertyKeepsAValueOfTheSameType)
{
    auto map = makeMap();
    // The last argument says whether the default overwrites a value of the same type: with false
    // "Dark" survives the second call, with true "Default" comes back.
    auto p = map->createProperty(QStringLiteral("/Client/Skin"), StateValue::makeString("Default"), false);
    p->setState(StateValue::makeString("Dark"));
    EXPECT_EQ(map->createProperty(QStringLiteral("/Client/Skin"), StateValue::makeString("Default"), false),
              p);
    EXPECT_EQ(text(p), QStringLiteral("Dark"));
    map->createProperty(QStringLiteral("/Client/Skin"), StateValue::makeString("Default"), true);
    EXPECT_EQ(text(p), QStringLiteral("Default"));
    // Another type replaces it.
    map->createProperty(QStringLiteral("/Client/Skin"), StateValue::makeEmptyChildList(), false);
    EXPECT_EQ(p->type(), StateTag::ChildList);
}

// Stands in for the state file reader: it holds one stored text.
struct FakeRestorer : IStateRestorer
{
    FakeRestorer(StateMap* map, int* deleted) : map(map), deleted(deleted) {}
    // Counts the deletions through the test's own counter, which outlives the restorer and so
    // shows when the map lets go of it.
    ~FakeRestorer() override { ++*deleted; }
    bool restorePendingProperty(const QString& path, const State& defaultValue) override
    {
        // False tells the map that nothing is stored for this path, so /Client/Other gets its
        // default.
        if (path != QStringLiteral("/Client/Stored"))
            return false;
        auto p = map->findProperty(path);
        // A property without a translator has no type yet. The default gives it one first, and the
        // stored text then replaces the default's text.
        if (!p->translator())
            p->setValue(defaultValue, true);
        p->setState(StateValue::makeString("from file"));
        return true;
    }
    StateMap* map;
    int* deleted;
};

TEST(StateMap, PendingStateFileWinsOverDefaultsAndSilencesObservers)
{
    auto map = makeMap();
    State value = StateValue::makeString("unchanged");
    // With no restorer installed the call reports false and leaves the caller's value as it was.
    EXPECT_FALSE(map->restoreValue("/Client/Stored", value));
    EXPECT_EQ(StateValue::stringText(value), QStringLiteral("unchanged"));

    auto observer = vey::makeRefcounted<RecordingObserver>();
    auto stored = map->findProperty("/Client/Stored");
    stored->addObserver(observer.get());

    int deleted = 0;
    // The map takes ownership. Installing the second restorer deletes the first, and endRestore()
    // deletes the second, which brings the count to 2.
    map->installDeserializer(new FakeRestorer(map.get(), &deleted));
    map->installDeserializer(new FakeRestorer(map.get(), &deleted));
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(map->hasDeserializer());

    map->createProperty(QStringLiteral("/Client/Stored"), StateValue::makeString("default"), false);
    EXPECT_EQ(text(stored), QStringLiteral("from file"));
    auto other =
        map->createProperty(QStringLiteral("/Client/Other"), StateValue::makeString("default"), false);
    EXPECT_EQ(text(other), QStringLiteral("default"));
    // The same call as at the start now succeeds and overwrites "unchanged" with the stored text.
    EXPECT_TRUE(map->restoreValue("/Client/Stored", value));
    EXPECT_EQ(StateValue::stringText(value), QStringLiteral("from file"));
    // Only the translator was announced; no value notification while the file is applied.
    EXPECT_EQ(observer->kinds(), QStringLiteral("t"));

    map->endRestore();
    EXPECT_EQ(deleted, 2);
    EXPECT_FALSE(map->hasDeserializer());
    // Once the restore has ended, a store is announced again, which adds the 's' to the earlier
    // 't'.
    stored->setState(StateValue::makeString("later"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("ts"));
}

TEST(StateMap, PropertyVariantCreatesNothing)
{
    auto map = makeMap();
    EXPECT_TRUE(map->propertyVariant(QStringLiteral("/Configuration/Name")).isNull());
    EXPECT_FALSE(map->hasProperty(QStringLiteral("/Configuration/Name")));
    // The static form takes the map as an argument and answers a null map with a null variant.
    EXPECT_TRUE(StateMap::propertyVariant(nullptr, QStringLiteral("/Configuration/Name")).isNull());

    // findProperty() does create the property, but without a value it has no type, and its variant
    // is still null.
    map->findProperty("/Configuration/Untyped");
    EXPECT_TRUE(map->propertyVariant(QStringLiteral("/Configuration/Untyped")).isNull());

    map->findProperty("/Configuration/Name")->setState(StateValue::makeString("QM23"));
    const QVariant name = map->propertyVariant(QStringLiteral("/Configuration/Name"));
    EXPECT_EQ(name.type(), QVariant::String);
    EXPECT_EQ(name.toString(), QStringLiteral("QM23"));
    // The map holds a text here; QVariant's own conversion turns "true" into the boolean.
    map->findProperty("/Configuration/HasMixer")->setState(StateValue::makeString("true"));
    EXPECT_TRUE(StateMap::propertyVariant(map.get(), QStringLiteral("/Configuration/HasMixer")).toBool());
    EXPECT_EQ(stringPropertyText(map.get(), "/Configuration/Name"), QStringLiteral("QM23"));
}

TEST(StateMap, RemovedPathLeadsToANewProperty)
{
    auto map = makeMap();
    auto old = map->findProperty("/Removed");
    old->setState(StateValue::makeString("x"));
    auto observer = vey::makeRefcounted<RecordingObserver>();
    old->addObserver(observer.get());
    // Drops what the registration itself announced, so that the check below sees the later store
    // alone.
    observer->clear();
    map->removeProperty("/Removed");
    EXPECT_FALSE(map->hasProperty(QStringLiteral("/Removed")));
    // The reference in old keeps the removed object alive, so the new property cannot have the
    // same address.
    EXPECT_NE(map->findProperty("/Removed"), old);
    old->setState(StateValue::makeString("y")); // its holders still reach its observers
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));
}

TEST(StateMap, PathOperations)
{
    auto map = makeMap();
    map->setValue("/Path/A", StateValue::makeString("a"));
    State out;
    map->value("/Path/A", out);
    EXPECT_EQ(StateValue::stringText(out), QStringLiteral("a"));
    // Setting the value by path, reading it and this lookup leave a count of one between them, so
    // they do not each count as a request.
    EXPECT_EQ(map->findProperty("/Path/A")->requestCount(), 1);
    map->updateValue("/Path/B", StateValue::makeString("b"));
    EXPECT_EQ(map->findProperty("/Path/B")->requestCount(), 1);
    map->reportSet("/Path/C", StateValue::makeString("c")); // a reported set acts on this map
    EXPECT_EQ(stringPropertyText(map.get(), "/Path/C"), QStringLiteral("c"));
}

// Sets QM25_SYSROOT for the length of a scope and puts the former state back in the destructor,
// which also runs when a failed ASSERT leaves the test early. Whether the variable was set is kept
// beside its value, because an unset and an empty variable read the same.
class EnvRoot
{
public:
    // Both members are read in the initializer list, before the body overwrites the variable.
    explicit EnvRoot(const QString& root)
        : m_saved(qgetenv("QM25_SYSROOT")), m_had(qEnvironmentVariableIsSet("QM25_SYSROOT"))
    {
        qputenv("QM25_SYSROOT", root.toLocal8Bit());
    }
    ~EnvRoot()
    {
        if (m_had)
            qputenv("QM25_SYSROOT", m_saved);
        else
            qunsetenv("QM25_SYSROOT");
    }

private:
    QByteArray m_saved;
    bool m_had;
};

TEST(StateMap, DumpStatisticsListsPropertiesWithoutTranslator)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    EnvRoot env(root.path());
    // The report goes to the application's directory below the root. That path is absolute and
    // starts with a slash, so the two are simply joined.
    const QString dir = root.path() + QCoreApplication::applicationDirPath();
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString file = dir + QStringLiteral("/StateMapStatistics.txt");
    auto readBack = [&] {
        QFile f(file);
        // The marker tells a file that was never written from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    };

    auto map = makeMap();
    map->findProperty("/Typed")->setState(StateValue::makeString("x"));
    map->dumpStatistics();
    EXPECT_EQ(readBack(), QByteArray("Properties without a translor:\n\nProperties without a translor END"));

    // Created in the order B, A but listed as A, B: the report is sorted by path. The second dump
    // replaces the first, since the whole file is compared.
    map->findProperty("/B/Untyped");
    map->findProperty("/A/Untyped");
    map->dumpStatistics();
    EXPECT_EQ(readBack(), QByteArray("Properties without a translor:\n\n\t/A/Untyped\n\t/B/Untyped\n"
                                     "Properties without a translor END"));
}

// Deferred properties stored on another thread notify on the idle (main) thread only.
class DeferredTest : public ::testing::Test
{
protected:
    // The first value is stored before deferral is switched on and before the observer is added,
    // and clear() drops what the registration announced. Each test so begins with an empty record
    // and an empty queue.
    void SetUp() override
    {
        property = map->findProperty("/Engine/Deck1/Position");
        property->setState(StateValue::makeString("0"));
        property->setDeferredNotification(true);
        property->addObserver(observer.get());
        observer->clear();
    }

    void storeFromWorker(int times)
    {
        std::thread worker([&] {
            for (int i = 1; i <= times; ++i)
                property->setState(StateValue::makeString(QString::number(i)));
        });
        // After the join the stores are complete and visible to the main thread, so the checks
        // need no lock or wait.
        worker.join();
    }

    bool allOnMainThread() const
    {
        const auto events = observer->events();
        // An empty record would pass as well, so the callers first make sure that something was
        // recorded.
        return std::all_of(events.begin(), events.end(),
                           [&](const RecordingObserver::Event& e) { return e.thread == mainThread; });
    }

    vey::refptr<TesselStateMap> map = makeMap();
    vey::refptr<Property> property;
    vey::refptr<RecordingObserver> observer = vey::makeRefcounted<RecordingObserver>();
    // Taken when the fixture is built, which happens on the thread that runs the tests.
    const Qt::HANDLE mainThread = QThread::currentThreadId();
};

TEST_F(DeferredTest, WorkerStoreIsDeliveredByTheEventLoop)
{
    storeFromWorker(3);
    EXPECT_EQ(observer->kinds(), QString());
    // Only the notification waits; the value itself can be read at once. Three stores give one
    // queued entry, and the single delivery finds the last value, "3".
    EXPECT_EQ(text(property), QStringLiteral("3"));
    EXPECT_EQ(map->pendingNotificationCount(), 1); // later stores ride on the queued one

    ASSERT_TRUE(waitUntil([&] { return !observer->events().empty(); }));
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));
    EXPECT_TRUE(allOnMainThread());
    EXPECT_EQ(map->pendingNotificationCount(), 0);

    // A drained property has to be able to queue itself again, or later worker stores would go
    // unheard.
    storeFromWorker(1); // queued again after the drain
    ASSERT_TRUE(waitUntil([&] { return observer->events().size() == 2; }));
    EXPECT_TRUE(allOnMainThread());
}

TEST_F(DeferredTest, IdleStepDrainsAndOtherThreadsCannot)
{
    storeFromWorker(1);
    // Starts at -1 so that the 0 checked below can come only from the call.
    int drainedElsewhere = -1;
    std::thread other([&] { drainedElsewhere = map->processPendingNotifications(); });
    other.join();
    EXPECT_EQ(drainedElsewhere, 0);
    EXPECT_EQ(observer->kinds(), QString());

    // On the main thread the same call returns the number of notifications it delivered.
    EXPECT_EQ(map->processPendingNotifications(), 1);
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));
    EXPECT_TRUE(allOnMainThread());
    // The queued call finds nothing left.
    QCoreApplication::processEvents();
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));
}

TEST_F(DeferredTest, IdleThreadAndPlainPropertiesNotifyAtOnce)
{
    // The property is deferred, but a store on the main thread has no other thread to wait for and
    // is announced at once.
    property->setState(StateValue::makeString("main"));
    EXPECT_EQ(observer->kinds(), QStringLiteral("s"));

    auto plain = map->findProperty("/Engine/Deck1/Plain");
    plain->setState(StateValue::makeString("0"));
    auto plainObserver = vey::makeRefcounted<RecordingObserver>();
    plain->addObserver(plainObserver.get());
    plainObserver->clear();
    Qt::HANDLE worker = nullptr;
    std::thread t([&] {
        worker = QThread::currentThreadId();
        plain->setState(StateValue::makeString("1"));
    });
    t.join();
    ASSERT_EQ(plainObserver->events().size(), 1u);
    // Without deferral the observer is called on the storing thread, so it must cope with being
    // called from there.
    EXPECT_EQ(plainObserver->events()[0].thread, worker);
}

TEST_F(DeferredTest, AQueuedDrainOutlivingItsMapDoesNothing)
{
    storeFromWorker(1);
    // The drain is already posted to the event loop when the map and the property are released. It
    // then has to notice that the map is gone; the fixture still holds the observer, so its record
    // can be read.
    map.reset();
    property.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(observer->kinds(), QString());
}

} // namespace
