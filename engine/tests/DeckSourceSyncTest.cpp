// The clip and drum decks in the decks' sync: what the deck plays takes the deck's place in the
// sync groups, leads the synced track decks when it is the master and follows a master track
// deck when it is synced.

#include "engine/tests/ClipDeckFixtures.h"

#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/controls/SpeedSliderControl.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/root/DeckControl.h>
#include <engine/sampler/BPCControl.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/sampler/X7TesselInstance.h>
#include <engine/sync/SyncControl.h>
#include <engine/sync/SyncGroup.h>
#include <engine/sync/SyncInfo.h>
#include <engine/sync/SyncUpdater.h>
#include <engine/sync/TrackDeckSyncControl.h>
#include <dsp/units/dj/DJSampler.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace deckprops;
using enginetest::writeWav;

namespace {

constexpr uint32_t Frames = 256;

// Two decks of the configuration that has clip and drum decks.
struct DeckSourceRig : enginetest::EngineRig
{
    DeckSourceRig()
        : EngineRig({2, QStringLiteral("VEYDJ"), {QStringLiteral(".flac")}, [](StateMap& map) {
                         map.findProperty("/Configuration/InternalMixerMode")
                             ->setState(StateValue::makeString("true"));
                     }})
    {
    }
    DeckControl& deckControl(int i) { return *engine->decks()[size_t(i)]; }
    DJSamplerControl& sampler(int i) { return *deckControl(i).sampler(); }
    BPCControl& drums(int i) { return *deckControl(i).drumDeck(); }
    TrackDeckSyncControl& deckSync(int i) { return *engine->syncControl()->deckSyncControls()[size_t(i)]; }
    Property* prop(int i, const char* name) { return at(deck(i, name)); }
    void useType(int i, int type)
    {
        setSelectedIndex(prop(i, "Type"), type);
        engine->idle();
    }
    void step(int n = 1)
    {
        for (int k = 0; k < n; ++k) {
            block(Frames);
            engine->idle();
        }
    }
    vey::refptr<vey::SyncGroup> group(int g) { return engine->syncUpdater().group(g); }
    bool leads(int g, const vey::refptr<vey::Syncable>& s)
    {
        return s && group(g)->hasMaster() && group(g)->writtenSlot().master == s;
    }
    bool memberOf(int g, const vey::refptr<vey::Syncable>& s)
    {
        const auto& members = group(g)->writtenSlot().members;
        return s && std::find(members.begin(), members.end(), s) != members.end();
    }
    vey::refptr<vey::Syncable> clipClock(int i)
    {
        return vey::refptr<vey::Syncable>(sampler(i).instance().get());
    }
    vey::refptr<vey::Syncable> drumClock(int i)
    {
        return vey::refptr<vey::Syncable>(drums(i).instance().get());
    }
    vey::refptr<vey::Syncable> trackClock(int i)
    {
        return vey::refptr<vey::Syncable>(deckControl(i).trackDeckControl()->trackDeck().get());
    }
    // The clip deck plays one looping pad.
    void playClip(int i)
    {
        const QString wav = writeWav(folder.filePath("loop.wav"), 44100 * 4, 8192);
        setText(at(QStringLiteral("/Engine/Deck%1/Sampler/Pad1/NewSamplePath").arg(i + 1)), wav);
        Property* prepare = at(QStringLiteral("/Engine/Deck%1/Sampler/Pad1/PreparePlay").arg(i + 1));
        setOn(prepare, true);
        setOn(prepare, false);
        Property* play = prop(i, "Sampler/GlobalPlay");
        setOn(play, true);
        setOn(play, false);
        qm25test::waitUntil([&] {
            step();
            return sampler(i).isPlaying();
        });
    }
    // Phase within the beat, in 0..1.
    static double phase(double beat) { return beat - std::floor(beat); }
    static double phaseDistance(double a, double b)
    {
        const double d = std::fabs(phase(a) - phase(b));
        return std::min(d, 1.0 - d);
    }
    double clipBeat(int i) { return sampler(i).instance()->connector()->syncInfo()->currentBeat; }
    // The pitch fader at a speed ratio, in the fader's third range.
    void setSpeed(int i, double ratio)
    {
        setSelectedIndex(prop(i, "SpeedRange"), 2);
        const double range = QString(entries(prop(i, "SpeedRange"))[2]).toDouble() / 100.0;
        setUnnormalized(prop(i, "Speed"), float(0.5 + (ratio - 1.0) / (2.0 * range)));
    }
};

} // namespace

// What the channel plays is the deck's clock in sync: the clip deck's or drum deck's instance
// takes the track deck's group role, and the track deck returns to it on the way back.
TEST(DeckSourceSyncTest, TheDecksSourceTakesItsPlaceInTheSyncGroups)
{
    DeckSourceRig rig;
    ASSERT_TRUE(rig.sampler(0).instance());
    ASSERT_TRUE(rig.drums(0).instance());
    EXPECT_TRUE(rig.leads(1, rig.trackClock(0)));

    rig.useType(0, DeckControl::ClipDeckType);
    EXPECT_EQ(rig.deckSync(0).syncable(), rig.clipClock(0));
    EXPECT_TRUE(rig.leads(1, rig.clipClock(0))) << "unsynced, the clip deck runs its own group";
    EXPECT_FALSE(rig.memberOf(1, rig.trackClock(0)));

    // Synced on the clip deck: the deck follows group 0. Switching to the drum deck takes the
    // clip deck out of every group and, as any switch, starts the new source unsynced.
    setOn(rig.prop(0, "Sync"), true);
    EXPECT_TRUE(rig.memberOf(0, rig.clipClock(0)));
    rig.useType(0, DeckControl::DrumDeckType);
    EXPECT_FALSE(rig.memberOf(0, rig.clipClock(0)));
    EXPECT_FALSE(rig.memberOf(1, rig.clipClock(0)));
    EXPECT_FALSE(rig.deckSync(0).isSynced());
    EXPECT_TRUE(rig.leads(1, rig.drumClock(0)));
    setOn(rig.prop(0, "Sync"), true);
    EXPECT_TRUE(rig.memberOf(0, rig.drumClock(0)));

    rig.useType(0, DeckControl::TrackDeckType);
    EXPECT_FALSE(rig.memberOf(0, rig.drumClock(0)));
    EXPECT_FALSE(rig.memberOf(1, rig.drumClock(0)));
    EXPECT_EQ(rig.deckSync(0).syncable(), rig.trackClock(0));
    EXPECT_FALSE(rig.deckSync(0).isSynced()) << "the track deck starts unsynced, as on any switch";
    EXPECT_TRUE(rig.leads(1, rig.trackClock(0)));
}

// A DJ syncs a clip deck and starts it: it becomes the master, the synced track deck takes its
// tempo and beat, and stopping hands the master on.
TEST(DeckSourceSyncTest, APlayingClipDeckLeadsASyncedTrackDeck)
{
    DeckSourceRig rig;
    ASSERT_TRUE(rig.load(1, 8));
    rig.useType(0, DeckControl::ClipDeckType);
    setOn(rig.prop(0, "Sync"), true);
    rig.playClip(0);
    // Set after the pad: a lone loaded pad gives the deck its own tempo (60 for this loop).
    setUnnormalized(rig.prop(0, "Sampler/BaseTempo"), 100.0f);
    setOn(rig.prop(1, "Sync"), true);
    EXPECT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::Deck1);
    EXPECT_TRUE(isOn(rig.prop(0, "DeckIsMaster")));
    EXPECT_TRUE(rig.leads(0, rig.clipClock(0)));
    EXPECT_FALSE(isOn(rig.prop(1, "DeckIsMaster")));

    setOn(rig.prop(1, "Play"), true);
    rig.step(100);
    const TrackDeck& track = *rig.deckControl(1).trackDeckControl()->trackDeck();
    EXPECT_NEAR(track.snapshot().tempo, 100.0, 0.05) << "the track deck plays at the clip deck's tempo";
    // Beat lined up within a block (256 frames at 100 BPM is about 0.0097 beats).
    const double blockBeats = Frames * 100.0 / (60.0 * 44100.0);
    EXPECT_LE(DeckSourceRig::phaseDistance(track.snapshot().position, rig.clipBeat(0)), blockBeats + 1e-9);

    // Stopped, the clip deck gives up the master.
    Property* play = rig.prop(0, "Sampler/GlobalPlay");
    setOn(play, true);
    setOn(play, false);
    rig.step(4);
    EXPECT_FALSE(rig.sampler(0).isPlaying());
    EXPECT_FALSE(isOn(rig.prop(0, "DeckIsMaster")));
}

// Both decks synced while stopped, then the clip deck starts: it takes the lead at its own
// tempo and the master-tempo clock, led until then, must not push its old tempo back.
TEST(DeckSourceSyncTest, AClipDeckStartedAfterBothDecksSyncedLeadsAtItsTempo)
{
    DeckSourceRig rig;
    ASSERT_TRUE(rig.load(1, 8));
    rig.useType(0, DeckControl::ClipDeckType);
    setOn(rig.prop(0, "Sync"), true);
    setOn(rig.prop(1, "Sync"), true);
    ASSERT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::MasterTempo);
    rig.playClip(0);
    rig.step(4);
    EXPECT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::Deck1);
    // A lone loaded pad gives the deck its own tempo (60 for this loop).
    const double clipTempo = rig.sampler(0).instance()->currentTempo();
    EXPECT_NEAR(clipTempo, 60.0, 0.05);

    setOn(rig.prop(1, "Play"), true);
    rig.step(100);
    const TrackDeck& track = *rig.deckControl(1).trackDeckControl()->trackDeck();
    EXPECT_NEAR(rig.sampler(0).instance()->currentTempo(), clipTempo, 1e-3);
    EXPECT_NEAR(track.snapshot().tempo, clipTempo, 0.05);
    EXPECT_NEAR(unnormalized(rig.at(QStringLiteral("/Engine/Master/MasterTempo"))), clipTempo, 0.05);
}

// Synced beside a master track deck, the clip deck follows it: its clock takes the track's
// tempo and beat; "RequestMaster" leaves a playing synced master deck in the lead.
TEST(DeckSourceSyncTest, ASyncedClipDeckFollowsAMasterTrackDeck)
{
    DeckSourceRig rig;
    ASSERT_TRUE(rig.load(1, 8));
    // Playing when synced, the track deck takes the master.
    setOn(rig.prop(1, "Play"), true);
    rig.step(4);
    setOn(rig.prop(1, "Sync"), true);
    ASSERT_TRUE(isOn(rig.prop(1, "DeckIsMaster")));
    const double trackTempo = rig.trackClock(1)->tempo();

    rig.useType(0, DeckControl::ClipDeckType);
    setUnnormalized(rig.prop(0, "Sampler/BaseTempo"), 90.0f);
    setOn(rig.prop(0, "Sync"), true);
    rig.playClip(0);
    EXPECT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::Deck2);
    EXPECT_FALSE(isOn(rig.prop(0, "DeckIsMaster")));
    setOn(rig.prop(0, "Sampler/RequestMaster"), true);
    EXPECT_FALSE(isOn(rig.prop(0, "Sampler/RequestMaster")));
    EXPECT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::Deck2);

    rig.step(50);
    EXPECT_NEAR(rig.sampler(0).instance()->currentTempo(), trackTempo, 1e-3);
    const TrackDeck& track = *rig.deckControl(1).trackDeckControl()->trackDeck();
    const double blockBeats = Frames * trackTempo / (60.0 * 44100.0);
    EXPECT_LE(DeckSourceRig::phaseDistance(track.snapshot().position, rig.clipBeat(0)), blockBeats + 1e-9);
}

// "RequestMaster" alone: the clip deck starts its bars from the top and takes the master.
TEST(DeckSourceSyncTest, RequestMasterAloneRestartsTheClockAndTakesTheLead)
{
    DeckSourceRig rig;
    rig.useType(0, DeckControl::ClipDeckType);
    setOn(rig.prop(0, "Sync"), true);
    rig.playClip(0);
    rig.step(20);
    setOn(rig.prop(0, "Sampler/RequestMaster"), true);
    rig.step();
    EXPECT_LT(rig.clipBeat(0), 2.0 * Frames * 120.0 / (60.0 * 44100.0));
    EXPECT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::Deck1);
    EXPECT_TRUE(rig.leads(0, rig.clipClock(0)));
}

// The drum deck leads like a deck: synced and started, it is the master; stopped, it is not.
TEST(DeckSourceSyncTest, APlayingSyncedDrumDeckLeadsAndHandsTheLeadOnWhenStopped)
{
    DeckSourceRig rig;
    rig.useType(0, DeckControl::DrumDeckType);
    setOn(rig.prop(0, "Sync"), true);
    EXPECT_TRUE(rig.memberOf(0, rig.drumClock(0)));
    setOn(rig.prop(0, "BPC/Play"), true);
    qm25test::waitUntil([&] {
        rig.step();
        return isOn(rig.prop(0, "BPC/PlayState"));
    });
    ASSERT_TRUE(isOn(rig.prop(0, "BPC/PlayState")));
    EXPECT_EQ(rig.engine->syncControl()->masterSource(), SyncControlDefinitions::Deck1);
    EXPECT_TRUE(rig.leads(0, rig.drumClock(0)));
    EXPECT_FALSE(rig.drumClock(0)->isTransportStopped());

    setOn(rig.prop(0, "BPC/Play"), true);
    qm25test::waitUntil([&] {
        rig.step();
        return !isOn(rig.prop(0, "BPC/PlayState"));
    });
    EXPECT_FALSE(isOn(rig.prop(0, "DeckIsMaster")));
    EXPECT_TRUE(rig.drumClock(0)->isTransportStopped());
}

// The pitch fader drives what the deck plays: a playing clip or drum deck runs its bars at the
// fader's tempo, and back on the track deck the fader is the track's again.
TEST(DeckSourceSyncTest, ThePitchFaderDrivesTheClipAndDrumDecksClocks)
{
    struct Case
    {
        int type;
        const char* name;
    };
    for (const Case& c : {Case{DeckControl::ClipDeckType, "clip"}, Case{DeckControl::DrumDeckType, "drum"}}) {
        SCOPED_TRACE(c.name);
        DeckSourceRig rig;
        ASSERT_TRUE(rig.load(0, 8));
        rig.step(4);
        const TrackDeck& track = *rig.deckControl(0).trackDeckControl()->trackDeck();
        const double trackTempo = track.snapshot().tempo;
        rig.useType(0, c.type);
        X7TesselInstance* instance = nullptr;
        if (c.type == DeckControl::ClipDeckType) {
            rig.playClip(0);
            instance = rig.sampler(0).instance().get();
        } else {
            setOn(rig.prop(0, "BPC/Play"), true);
            qm25test::waitUntil([&] {
                rig.step();
                return isOn(rig.prop(0, "BPC/PlayState"));
            });
            instance = rig.drums(0).instance().get();
        }
        const double base = unnormalized(
            rig.prop(0, c.type == DeckControl::ClipDeckType ? "Sampler/BaseTempo" : "BPC/BaseTempo"));
        rig.setSpeed(0, 1.08);
        rig.step(2);
        const double tempo = base * 1.08;
        EXPECT_NEAR(instance->currentTempo(), tempo, 0.05);
        // Rendered, the bars advance at that tempo.
        const double from = instance->connector()->syncInfo()->currentBeat;
        rig.step(40);
        const double beats = instance->connector()->syncInfo()->currentBeat - from;
        EXPECT_NEAR(beats, tempo * 40 * Frames / (60.0 * 44100.0), 0.01);

        rig.useType(0, DeckControl::TrackDeckType);
        rig.setSpeed(0, 0.95);
        rig.step(2);
        EXPECT_NEAR(instance->instanceTempo(), tempo, 0.05) << "the idle source keeps its tempo";
        EXPECT_NEAR(track.snapshot().tempo, 0.95 * trackTempo, 0.05);
    }
}
