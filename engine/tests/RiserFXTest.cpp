#include "CollectorWait.h"
#include "StateTreeTestSupport.h"

#include <deck/controls/PropertyAccess.h>
#include <mixer/Mixer.h>
#include <mixer/MixerControl.h>
#include <mixer/RiserFXControl.h>

#include "patch/X7Patch.h"
#include "refcount/WeakHandle.h"
#include "statetree/StateValue.h"
#include "sync/SyncGroup.h"
#include "translators/MappingTranslators.h"
#include "units/dj/DJRiser.h"
#include "units/dj/RiserSynth.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace deckprops;

namespace {

// A mixer with the two risers on its main channel and nothing playing on the decks.
struct RiserRig
{
    explicit RiserRig(const QString& presetFolder = {})
    {
        registerMappingTranslators();
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(1, 0, 8));
        for (const char* key : {"Riser", "InternalMixerMode"})
            map->findProperty(QByteArray("/Configuration/") + key)->setState(StateValue::makeString("true"));
        map->findProperty("/Client/Preferences/CueSolo")
            ->setState(StateValue::makeTwoState(false, false, "Off", "On", false));
        if (!presetFolder.isEmpty())
            map->findProperty("/Client/Locations/RiserPresetPath")
                ->setState(StateValue::makeString(presetFolder));
        engine = vey::makeRefcounted<StateNode>(nullptr, "Engine", map);
        mixer = vey::makeRefcounted<MixerControl>(engine.get(), map);
        mixer->mixer()->setSampleRate(44100.0, 512);
        mixer->finishSetUp({});
        at("/Engine/Mixer/InternalMixerMode")->notifyStateObservers();
    }
    ~RiserRig()
    {
        std::vector<vey::WeakHandle<MixerControl>> gone(1);
        vey::makeWeakRef(gone[0], mixer.get());
        mixer = nullptr;
        decktest::waitUntilCollected(gone);
    }
    Property* at(const QByteArray& path) { return map->findProperty(path).get(); }
    Property* pad(const char* name) { return at(QByteArray("/Engine/Mixer/Main/RiserFX1/") + name); }
    DJRiser* part() { return mixer->risers().at(0)->riserPart(); }
    // The peak of the main mix over blocks.
    float render(int blocks)
    {
        std::vector<float> left(512), right(512);
        const ChannelPair none{nullptr, nullptr};
        float peak = 0.0f;
        for (int b = 0; b < blocks; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            mixer->mixer()->render({left.data(), right.data()}, nullptr, none, none, none, none, 512);
            for (float v : left) {
                EXPECT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::fabs(v));
            }
        }
        return peak;
    }
    std::vector<bool> padStates()
    {
        return {isOn(pad("PadState1")), isOn(pad("PadState2")), isOn(pad("PadState3"))};
    }

    vey::refptr<TesselStateMap> map = statetreetest::makeMap();
    vey::refptr<StateNode> engine;
    vey::refptr<MixerControl> mixer;
};

} // namespace

TEST(RiserFXTest, TwoRisersOnTheMainChannelWithTheRiserPatchLoaded)
{
    RiserRig rig;
    ASSERT_EQ(rig.mixer->risers().size(), 2u);
    for (const char* node : {"RiserFX1", "RiserFX2"})
        for (const char* name : {"Active", "Direction", "Toggle1", "Hold3", "PadState2", "PresetList",
                                 "RiserActive", "Position"})
            EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Mixer/Main/") + node + "/" + name))
                << node << "/" << name;
    for (const auto& riser : rig.mixer->risers()) {
        ASSERT_TRUE(riser->patch());
        ASSERT_TRUE(riser->riserPart());
    }
    EXPECT_NE(rig.mixer->risers()[0]->riserPart(), rig.mixer->risers()[1]->riserPart());
    // No preset folder: an empty list.
    EXPECT_TRUE(entries(rig.pad("PresetList")).isEmpty());
}

TEST(RiserFXTest, PadSequencesKeepOnePadSounding)
{
    struct Step
    {
        const char* pad;
        bool on;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<bool> states;
        RiserSynth::State riser;
    };
    const Case cases[] = {
        {"toggle 2 over toggle 1",
         {{"Toggle1", true}, {"Toggle2", true}},
         {false, true, false},
         RiserSynth::Rising},
        {"toggle 1 twice",
         {{"Toggle1", true}, {"Toggle1", true}},
         {false, false, false},
         RiserSynth::Dropping},
        {"hold 3 over toggle 1",
         {{"Toggle1", true}, {"Hold3", true}},
         {false, false, true},
         RiserSynth::Rising},
        {"hold 3 released",
         {{"Toggle1", true}, {"Hold3", true}, {"Hold3", false}},
         {false, false, false},
         RiserSynth::Dropping},
        {"active off", {{"Toggle2", true}, {"Active", false}}, {false, false, false}, RiserSynth::Idle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RiserRig rig;
        setOn(rig.pad("Active"), true);
        for (const Step& s : c.steps) {
            setOn(rig.pad(s.pad), s.on);
            rig.render(2);
        }
        EXPECT_EQ(rig.padStates(), c.states);
        EXPECT_FALSE(isOn(rig.pad("Toggle1")));
        // A released pad lets the riser finish within a quarter beat (11 blocks), then it drops.
        rig.render(30);
        const int state = rig.part()->riser(0)->state();
        if (c.riser == RiserSynth::Dropping)
            EXPECT_NE(state, RiserSynth::Rising);
        else
            EXPECT_EQ(state, c.riser);
    }
}

TEST(RiserFXTest, TheRiserRisesInTheMasterAndIsPublished)
{
    RiserRig rig;
    setOn(rig.pad("Active"), true);
    EXPECT_LT(rig.render(10), 1e-6f);
    setOn(rig.pad("Toggle1"), true);
    float early = rig.render(20);
    rig.mixer->idle();
    EXPECT_TRUE(isOn(rig.pad("RiserActive")));
    const float first = normalized(rig.pad("Position"));
    EXPECT_GT(first, 0.0f);
    float late = 0.0f;
    for (int i = 0; i < 10; ++i)
        late = std::max(late, rig.render(40));
    rig.mixer->idle();
    EXPECT_GT(early, 0.0f);
    EXPECT_GT(late, early);
    EXPECT_GT(normalized(rig.pad("Position")), first);

    // Off: the pads let go and the riser is reset and muted.
    setOn(rig.pad("Active"), false);
    rig.render(200);
    EXPECT_LT(rig.render(10), 1e-4f);
    rig.mixer->idle();
    EXPECT_FALSE(isOn(rig.pad("RiserActive")));
}

TEST(RiserFXTest, PresetNamesLoseTheirExtension)
{
    QTemporaryDir dir;
    for (const char* name : {"Big Rise.tfx", "a.tfx.tfx", "Sweep.tfx"})
        QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir("folder.tfx");
    RiserRig rig(dir.path());
    EXPECT_EQ(entries(rig.pad("PresetList")), (QStringList{"a", "Big Rise", "Sweep"}));
}
