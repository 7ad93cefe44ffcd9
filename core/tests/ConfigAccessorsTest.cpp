#include "core/tests/StateTreeTestSupport.h"

#include "core/statetree/StateValue.h"
#include "core/util/ConfigAccessors.h"

#include <gtest/gtest.h>

namespace {

using BoolAccessor = bool (*)(ConfigMap);

const BoolAccessor kBoolAccessors[] = {
    hasConfigDefaultBufferSize,
    configInternalMixerMode,
    configHasMixer,
    configAutoSelectSingleSource,
    configCX700Support,
    configIndicatePlayed,
    configConsole,
    configPlayer,
    isPlayerOrConsole,
    configQuantizeIncludesOffState,
    configHideBrowserOnTrackLoad,
    configRampDownTimePerLayer,
    configRampDownTimePerDeck,
    configMotorizedPlatters,
    configHasDeckLayers,
    configPreview,
    configHasBattery,
    configLimiter,
    configMeter,
    configLockDeckType,
    configChannelVolumeControl,
    configZoneOut,
    configCueChannel,
    configDJFx,
    configRecorder,
    configSweepFx,
    configAutoAnalysisEnabled,
    isQN32,
    isQN31,
    isSolano,
    isQS41,
    isVeyDjConfiguration,
    isQM23,
};

void setConfig(StateMap* map, const char* key, const char* value)
{
    map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString(value));
}

} // namespace

TEST(ConfigAccessors, EverythingIsOffBeforeConfiguration)
{
    vey::refptr<StateMap> map = statetreetest::makeMap();
    // A path that exists without a value reads as absent too.
    map->findProperty("/Configuration/Player");
    for (const StateMap* m :
         {static_cast<const StateMap*>(map.get()), static_cast<const StateMap*>(nullptr)}) {
        for (BoolAccessor accessor : kBoolAccessors)
            EXPECT_FALSE(accessor(m));
        EXPECT_EQ(configNumberOfDecks(m), 0u);
        EXPECT_EQ(configDefaultBufferSize(m), 0u);
        EXPECT_EQ(configSkin(m), QString());
        EXPECT_EQ(configName(m), QString());
    }
    EXPECT_FALSE(map->hasProperty(QByteArray("/Configuration/NumberOfDecks")));
}

TEST(ConfigAccessors, TextsConvertLikeVariants)
{
    struct Case
    {
        const char* text;
        bool flag;
        unsigned number;
    } const cases[] = {
        {"", false, 0},    {"0", false, 0}, {"false", false, 0}, {"FALSE", false, 0},
        {"true", true, 0}, {"1", true, 1},  {"4", true, 4},      {"four", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vey::refptr<StateMap> map = statetreetest::makeMap();
        setConfig(map.get(), "Player", c.text);
        setConfig(map.get(), "NumberOfDecks", c.text);
        setConfig(map.get(), "DefaultBufferSize", c.text);
        EXPECT_EQ(configPlayer(map), c.flag);
        EXPECT_EQ(isPlayerOrConsole(map), c.flag);
        EXPECT_EQ(configNumberOfDecks(map), c.number);
        EXPECT_EQ(configDefaultBufferSize(map), c.number);
        EXPECT_TRUE(hasConfigDefaultBufferSize(map));
    }
}

TEST(ConfigAccessors, ModelTestsCachePerMap)
{
    vey::refptr<StateMap> early = statetreetest::makeMap();
    EXPECT_FALSE(isSolano(early));
    EXPECT_FALSE(isQN32(early));
    setConfig(early.get(), "Name", "Solano");
    EXPECT_FALSE(isSolano(early)); // the first answer stays for this map
    EXPECT_FALSE(isQM23(early));   // each test keeps its own first answer
    setConfig(early.get(), "Name", "QN32");
    EXPECT_TRUE(isQN32(early)); // read on every call

    vey::refptr<TesselStateMap> configured = statetreetest::makeMap();
    setConfig(configured.get(), "Name", "QM23");
    EXPECT_TRUE(isQM23(configured));
    EXPECT_FALSE(isSolano(configured));
    EXPECT_EQ(configName(configured), QStringLiteral("QM23"));

    // A new map never inherits a dead map's answers.
    early.reset();
    configured.reset();
    for (int i = 0; i < 3; ++i) {
        vey::refptr<StateMap> next = statetreetest::makeMap();
        setConfig(next.get(), "Name", "Solano");
        EXPECT_TRUE(isSolano(next));
        EXPECT_FALSE(isQM23(next));
    }
}
