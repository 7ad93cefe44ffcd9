#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/host/veyDeviceManager.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <thread>

#include <gtest/gtest.h>

using namespace deckprops;

namespace {

// One start of the player: a fresh state map with the client's locations and configuration,
// the timer and the engine node.
struct EngineStart
{
    EngineStart(const QString& stateFolder, const QString& configurationName)
    {
        registerMappingTranslators();
        map->findProperty("/Client/Locations/StatePath")->setState(StateValue::makeString(stateFolder));
        map->findProperty("/Configuration/Name")->setState(StateValue::makeString(configurationName));
        map->findProperty("/Client/Quit")->setState(StateValue::makeTwoStateValue("Off", "On", false));
        timer = vey::makeRefcounted<TesselTimer>(map);
        engine = vey::makeRefcounted<TesselEngine>(map, timer);
        // What the tree builder would create: a kept deck value and one never stored.
        type = engine->createProperty("Deck1Type", StateValue::makeInteger(0, 3), StateNode::Keep);
        engine->finishRestore();
    }
    ~EngineStart() { engine->detach(true); }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<TesselTimer> timer;
    vey::refptr<TesselEngine> engine;
    vey::refptr<Property> type;
};

} // namespace

TEST(TesselEngineTest, SaveStateWritesTheEngineSubtreeAndARestartRestoresIt)
{
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("TesselEngineState.json");
    {
        EngineStart first(dir.path(), "QM25");
        EXPECT_EQ(text(first.map->findProperty("/Engine/Configuration").get()), "QM25");
        setInteger(first.type.get(), 2);
        setOn(first.map->findProperty("/Client/Quit").get(), true);
        EXPECT_FALSE(QFile::exists(file)); // quitting writes nothing
        setOn(first.map->findProperty("/Engine/SaveState").get(), true);
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_FALSE(isOn(first.map->findProperty("/Engine/SaveState").get()));
        QFile json(file);
        ASSERT_TRUE(json.open(QIODevice::ReadOnly));
        const QByteArray bytes = json.readAll();
        EXPECT_TRUE(bytes.contains("Deck1Type"));
        EXPECT_FALSE(bytes.contains("/Client"));
    }
    {
        EngineStart again(dir.path(), "QM25");
        EXPECT_EQ(integer(again.type.get()), 2);
    }
    {
        // Written under another configuration: nothing is restored.
        EngineStart other(dir.path(), "QM26");
        EXPECT_EQ(integer(other.type.get()), 0);
        EXPECT_EQ(text(other.map->findProperty("/Engine/Configuration").get()), "QM26");
    }
    {
        // A broken file restores nothing either, and says nothing.
        qm25test::MessageCapture log;
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{ not json");
        broken.close();
        EngineStart afterBreak(dir.path(), "QM25");
        EXPECT_EQ(integer(afterBreak.type.get()), 0);
        EXPECT_FALSE(log.contains("TesselEngineState"));
    }
}

TEST(TesselEngineTest, MidiPanicFollowsTheSmoothedDispatchInterval)
{
    QTemporaryDir dir;
    EngineStart start(dir.path(), "QM25");
    Property* panic = start.map->findProperty("/Engine/MidiPanic").get();
    start.engine->setReady(true);
    struct Case
    {
        double delta;
        bool panic;
    };
    // s = 0.6 s + 0.4 delta: 4.0, 6.4, 7.84, then 4.704 below 5.0 again.
    const Case cases[] = {{10.0, false}, {10.0, true}, {10.0, true}, {0.0, false}};
    for (const Case& c : cases) {
        start.timer->advance(c.delta);
        start.engine->idle();
        EXPECT_EQ(isOn(panic), c.panic) << start.engine->smoothedInterval();
    }
}

TEST(TesselEngineTest, DeferredNotificationsFromWorkersArriveInTheNextIdleStepInOrder)
{
    QTemporaryDir dir;
    EngineStart start(dir.path(), "QM25");
    start.engine->setReady(true);
    vey::refptr<Property> a =
        start.engine->createProperty("A", StateValue::makeInteger(0, 100), StateNode::Deferred);
    vey::refptr<Property> b =
        start.engine->createProperty("B", StateValue::makeInteger(0, 100), StateNode::Deferred);
    struct Order : Property::Observer, vey::refcounted
    {
        std::vector<std::string> seen;
        std::vector<Qt::HANDLE> threads;
        void stateChanged(Property* p) override
        {
            seen.push_back(p->path().toStdString());
            threads.push_back(QThread::currentThreadId());
        }
    };
    auto order = vey::makeRefcounted<Order>();
    a->addObserver(order.get());
    b->addObserver(order.get());
    order->seen.clear(); // a new observer is told the current values at once
    order->threads.clear();

    std::thread worker([&] {
        b->setState(StateValue::makeIntegerWithDefault(1, 0, 100));
        a->setState(StateValue::makeIntegerWithDefault(2, 0, 100));
    });
    worker.join();
    EXPECT_TRUE(order->seen.empty());
    start.engine->idle();
    ASSERT_EQ(order->seen.size(), 2u);
    EXPECT_EQ(order->seen[0], "/Engine/B");
    EXPECT_EQ(order->seen[1], "/Engine/A");
    EXPECT_EQ(order->threads[0], QThread::currentThreadId());

    a->setState(StateValue::makeIntegerWithDefault(3, 0, 100)); // on the main thread: at once
    EXPECT_EQ(order->seen.size(), 3u);
    a->removeObserver(order.get());
    b->removeObserver(order.get());
}

TEST(TesselEngineTest, AMidiDeviceListChangeIsTakenUpOnThePoolAndOnlyWhileTheEngineLives)
{
    QTemporaryDir dir;
    auto manager = vey::makeRefcounted<veyDeviceManager>();
    {
        EngineStart start(dir.path(), "QM25");
        start.engine->setDeviceManager(manager);
        // Only the MIDI list's change concerns the engine.
        manager->notifyObservers(AudioDeviceListChanged);
        EXPECT_FALSE(start.engine->deviceChangePending());
        for (int i = 0; i < 3; ++i)
            manager->notifyObservers(MidiDeviceListChanged);
        EXPECT_TRUE(qm25test::waitUntil([&] { return !start.engine->deviceChangePending(); }));
        manager->notifyObservers(MidiDeviceListChanged);
    }
    // The engine left the list with its end; its last pool task outlives it safely.
    manager->notifyObservers(MidiDeviceListChanged);
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
}
