#include "StateTreeTestSupport.h"
#include "TestSupport.h"

#include <deck/controls/PropertyAccess.h>
#include <root/TesselEngine.h>
#include <root/TesselTimer.h>

#include "statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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
