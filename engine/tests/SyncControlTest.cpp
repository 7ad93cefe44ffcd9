#include "engine/tests/AllocationCounter.h"
#include "engine/tests/fixtures/AudioFixtures.h"
#include "engine/tests/CollectorWait.h"
#include "engine/tests/EngineRig.h"
#include "core/tests/StateTreeTestSupport.h"
#include "core/tests/TestSupport.h"
#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/controls/PropertyAccess.h>
#include <engine/deck/track/TrackDeck.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/root/DeckControl.h>
#include <engine/root/EngineControls.h>
#include <engine/root/SyncStep.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>
#include <engine/sync/GlobalSyncControl.h>
#include <engine/sync/SyncControl.h>
#include <engine/sync/SyncGroup.h>
#include <engine/sync/SyncUpdater.h>
#include <engine/sync/TrackDeckSyncControl.h>

#include "core/statetree/StateValue.h"
#include "translators/MappingTranslators.h"

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

using namespace deckprops;
namespace M = PlayPauseCueStutterMachine;
using Candidate = SyncControl::Candidate;

TEST(SyncControlTest, MasterChoiceTable)
{
    struct Case
    {
        const char* name;
        std::vector<Candidate> decks;
        int winner;
    };
    const Case cases[] = {
        {"nobody eligible", {{false, 10.0, true}, {false, 20.0, false}}, -1},
        {"no audible time never wins", {{true, 0.0, true}}, -1},
        {"4 s beat sync beats 1000 s tempo sync", {{true, 1000.0, false}, {true, 4.0, true}}, 1},
        {"4 s tempo sync beats 2 s beat sync", {{true, 2.0, true}, {true, 4.0, false}}, 1},
        {"equal scores keep the earlier deck", {{true, 2.0, false}, {true, 2.0, false}}, 0},
        {"two saturated scores: the later deck", {{true, 5.0, true}, {true, 6.0, true}}, 1},
        {"ineligible decks are skipped", {{true, 1.0, false}, {false, 50.0, true}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SyncControl::bestCandidate(c.decks), c.winner) << c.name;

    // A seventh deck names no sync source.
    EXPECT_EQ(SyncControlDefinitions::fromInt(5), SyncControlDefinitions::External);
    try {
        SyncControlDefinitions::fromInt(6);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "tried to convert invalid int to SyncSource");
    }
}

TEST(SyncControlTest, GlobalClockLeadFollowAndPhase)
{
    auto clock = vey::makeRefcounted<GlobalSyncable>();
    vey::SyncInfo group;
    clock->setSampleRate(48000.0);
    clock->setTempo(120.0);
    clock->lead(group, 480);
    EXPECT_DOUBLE_EQ(clock->info().currentBeat, 120.0 * 480 / (60.0 * 48000.0));
    EXPECT_DOUBLE_EQ(group.currentBeat, clock->info().currentBeat);
    EXPECT_DOUBLE_EQ(group.tempo, 120.0);

    // No sample rate: the clock stands still.
    clock->setSampleRate(0.0);
    const double before = clock->info().currentBeat;
    clock->lead(group, 480);
    EXPECT_DOUBLE_EQ(clock->info().currentBeat, before);

    // A request of 3.5 against phase 0.5 is a jump of -1 beat.
    clock->info().setCurrentBeat(0.5);
    clock->requestPhase(3.5);
    clock->lead(group, 0);
    EXPECT_DOUBLE_EQ(clock->lastPhaseDelta(), -1.0);
    EXPECT_DOUBLE_EQ(clock->info().currentBeat, 3.5);
    EXPECT_DOUBLE_EQ(group.currentBeat, 3.5);

    // Following a deck: its tempo and beat, nothing sent anywhere.
    vey::SyncInfo deck;
    deck.tempo = 126.0;
    deck.setCurrentBeat(17.25);
    clock->follow(deck, 256);
    EXPECT_DOUBLE_EQ(clock->tempo(), 126.0);
    EXPECT_DOUBLE_EQ(clock->info().currentBeat, 17.25);
}

namespace {

struct SyncRig : enginetest::EngineRig
{
    explicit SyncRig(int decks = 2)
        : EngineRig({decks, "QM25", {".flac"}, [](StateMap& map) {
                         map.findProperty("/Client/Preferences/Profile/Application/SyncMode")
                             ->setState(
                                 StateValue::fromQStringListWithIndex(1, 1, {"Bar", "Beat", "Tempo"}, false));
                     }})
    {
    }
    SyncControl& sync() { return *engine->syncControl(); }
    TrackDeckSyncControl& deckSync(int i) { return *sync().deckSyncControls()[size_t(i)]; }
    // Playing as far as the transport and the activity test are concerned.
    void play(int i)
    {
        track(i).playCueControl().processEventOnStateMachine(M::PlayPause{});
        track(i).playCueControl().setPlaying(true);
    }
    bool inGlobalGroup(int i)
    {
        const auto& members = engine->syncUpdater().group(0)->writtenSlot().members;
        return std::find(members.begin(), members.end(), deckSync(i).syncable()) != members.end();
    }
};

} // namespace

TEST(SyncControlTest, StartsOnTheMasterTempoAndBuildsItsNodes)
{
    SyncRig rig;
    EXPECT_EQ(rig.sync().masterSource(), SyncControlDefinitions::MasterTempo);
    EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Sync/SyncAll")));
    EXPECT_TRUE(rig.map->hasProperty(QByteArray("/Engine/Sync/UnSyncAll")));
    EXPECT_FALSE(rig.sync().chooseMaster());
    EXPECT_EQ(rig.sync().masterSource(), SyncControlDefinitions::MasterTempo);
    // An unsynced deck runs in its own group.
    EXPECT_FALSE(rig.inGlobalGroup(0));
    // Without a track the pitch fader's tempo is not editable, unless the device allows it.
    rig.sync().updateSpeedEditable();
    EXPECT_FALSE(editable(rig.at(rig.deck(0, "CurrentBPM"))));
    rig.at("/Configuration/SpeedEditableWhenNoTrackLoaded")
        ->setState(StateValue::makeTwoStateValueOn("No", "Yes"));
    rig.sync().updateSpeedEditable();
    EXPECT_TRUE(editable(rig.at(rig.deck(0, "CurrentBPM"))));
    EXPECT_EQ(rig.engine->syncUpdater().group(1)->writtenSlot().master, rig.deckSync(0).syncable());
}

TEST(SyncControlTest, SyncPressMasterChoiceLockAndJogTouch)
{
    SyncRig rig;
    ASSERT_TRUE(rig.load(0));
    ASSERT_TRUE(rig.load(1));

    // A press on a stopped deck: beat sync, light on, group 0, its tempo becomes the master's.
    setOn(rig.at(rig.deck(0, "Sync")), true);
    EXPECT_EQ(displayText(rig.at(rig.deck(0, "SyncMode"))), QStringLiteral("BeatOrBarSync"));
    EXPECT_TRUE(isOn(rig.at(rig.deck(0, "SyncLEDState"))));
    EXPECT_TRUE(rig.inGlobalGroup(0));
    EXPECT_NEAR(unnormalized(rig.at("/Engine/Master/MasterTempo")), rig.deckSync(0).syncable()->tempo(),
                1e-3);
    EXPECT_EQ(rig.sync().masterSource(), SyncControlDefinitions::MasterTempo);

    // A playing deck that syncs becomes master; the current master is never re-chosen.
    rig.play(1);
    setOn(rig.at(rig.deck(1, "Sync")), true);
    EXPECT_EQ(rig.sync().masterSource(), SyncControlDefinitions::Deck2);
    EXPECT_TRUE(isOn(rig.at(rig.deck(1, "DeckIsMaster"))));
    EXPECT_TRUE(rig.deckSync(1).isMaster());

    // Slip mode keeps the master through a jog touch.
    setOn(rig.at(rig.deck(1, "Track/SlipMode")), true);
    rig.at(rig.deck(1, "Track/ExternalScratchWheelTouch"))
        ->setState(StateValue::makeTwoStateValueOn("Off", "On"));
    EXPECT_EQ(rig.sync().masterSource(), SyncControlDefinitions::Deck2);
    setOn(rig.at(rig.deck(1, "Track/ExternalScratchWheelTouch")), false);
    setOn(rig.at(rig.deck(1, "Track/SlipMode")), false);

    // Without slip, touching the jog of the playing master hands master on, tempo sync stays.
    setOn(rig.at(rig.deck(1, "Track/ExternalScratchWheelTouch")), true);
    EXPECT_FALSE(rig.deckSync(1).isMaster());
    EXPECT_NE(rig.sync().masterSource(), SyncControlDefinitions::Deck2);
    EXPECT_EQ(displayText(rig.at(rig.deck(1, "SyncMode"))), QStringLiteral("TempoSync"));
    EXPECT_TRUE(isOn(rig.at(rig.deck(1, "SyncLEDState"))));

    // The tempo lock takes the master to the master tempo.
    setOn(rig.at("/Engine/Master/MasterTempoLock"), true);
    EXPECT_EQ(rig.sync().masterSource(), SyncControlDefinitions::MasterTempo);
    EXPECT_TRUE(rig.sync().globalSyncControl()->globalTempoLock());

    // UnSyncAll turns every deck off.
    setOn(rig.at("/Engine/Sync/UnSyncAll"), true);
    EXPECT_FALSE(isOn(rig.at("/Engine/Sync/UnSyncAll")));
    EXPECT_EQ(displayText(rig.at(rig.deck(0, "SyncMode"))), QStringLiteral("Off"));
    EXPECT_FALSE(rig.deckSync(1).isSynced());
}

TEST(SyncControlTest, ReversePlaySyncsTempoOnly)
{
    SyncRig rig(1);
    ASSERT_TRUE(rig.load(0));
    rig.deckSync(0).setDirection(true);
    EXPECT_FALSE(rig.deckSync(0).canBeMaster());
    setOn(rig.at(rig.deck(0, "Sync")), true);
    EXPECT_EQ(displayText(rig.at(rig.deck(0, "SyncMode"))), QStringLiteral("TempoSync"));
}

TEST(SyncControlTest, IdleStepHandlesTheAudioSideRequests)
{
    SyncRig rig(1);
    ASSERT_TRUE(rig.load(0));
    setOn(rig.at(rig.deck(0, "Sync")), true);
    ASSERT_EQ(rig.deckSync(0).syncState(), 2);

    // Under the master tempo a tempo-sync request is carried out.
    rig.deckSync(0).requestTempoSync();
    rig.sync().idle();
    EXPECT_FALSE(rig.deckSync(0).tempoSyncRequested().load());
    EXPECT_EQ(rig.deckSync(0).syncState(), 1);

    // With ForceGlobalMaster and nothing else holding the beat, the request is discarded.
    rig.at("/Configuration/ForceGlobalMaster")->setState(StateValue::makeTwoStateValueOn("false", "true"));
    setOn(rig.at(rig.deck(0, "Sync")), true);
    ASSERT_EQ(rig.deckSync(0).syncState(), 2);
    rig.deckSync(0).requestTempoSync();
    rig.deckSync(0).requestMasterRelease(false);
    rig.sync().idle();
    EXPECT_FALSE(rig.deckSync(0).tempoSyncRequested().load());
    EXPECT_FALSE(rig.deckSync(0).releaseLateRequested().load());
    EXPECT_EQ(rig.deckSync(0).syncState(), 2);
}

// The audio thread runs the master clock while the idle step shows its phase, as in the player:
// the readout follows the clock without either waiting for the other (ThreadSanitizer checks the
// hand-over).
TEST(SyncControlTest, TheIdleStepShowsThePhaseOfTheClockTheAudioThreadRuns)
{
    SyncRig rig(1);
    const vey::refptr<GlobalSyncable>& clock = rig.sync().globalSyncControl()->syncable();
    Property* phase = rig.at("/Engine/Master/MasterPhase");
    std::atomic<bool> done{false};
    std::thread audio([&] {
        // About 23 beats at 120 BPM.
        for (int i = 0; i < 2000; ++i)
            rig.block(256);
        done.store(true);
    });
    std::set<int> seen;
    while (!done.load()) {
        rig.sync().idle();
        seen.insert(selectedIndex(phase));
    }
    audio.join();
    EXPECT_GT(clock->info().currentBeat, 20.0);
    rig.sync().idle();
    EXPECT_EQ(selectedIndex(phase), int(clock->info().beatPhase) + 1);
    for (int shown : seen)
        EXPECT_TRUE(shown >= 0 && shown <= 4) << shown;
}

TEST(SyncControlTest, MasterTempoStepsAndProxy)
{
    SyncRig rig(1);
    Property* tempo = rig.at("/Engine/Master/MasterTempo");
    Property* proxy = rig.at("/Engine/Master/MasterTempoProxy");
    Property* increment = rig.at("/Engine/Master/IncrementMasterTempo");
    Property* decrement = rig.at("/Engine/Master/DecrementMasterTempo");
    EXPECT_TRUE(editable(tempo));
    EXPECT_TRUE(editable(increment));

    setUnnormalized(tempo, 249.6f);
    EXPECT_NEAR(unnormalized(proxy), 249.6, 1e-3);
    setOn(increment, true);
    setOn(increment, false);
    EXPECT_NEAR(unnormalized(tempo), 251.0, 1e-3);
    setOn(increment, true);
    setOn(increment, false);
    EXPECT_NEAR(unnormalized(tempo), 251.0, 1e-3);

    setUnnormalized(tempo, 30.4f);
    setOn(decrement, true);
    setOn(decrement, false);
    EXPECT_NEAR(unnormalized(tempo), 29.0, 1e-3);
    setOn(decrement, true);
    setOn(decrement, false);
    EXPECT_NEAR(unnormalized(tempo), 29.0, 1e-3);

    // A proxy within 1e-5 relative leaves the master tempo alone; a real change moves it.
    setUnnormalized(proxy, 29.0001f);
    EXPECT_NEAR(unnormalized(tempo), 29.0, 1e-5);
    setUnnormalized(proxy, 128.0f);
    EXPECT_NEAR(unnormalized(tempo), 128.0, 1e-4);

    // Under the tempo lock the global clock takes the master tempo.
    setOn(rig.at("/Engine/Master/MasterTempoLock"), true);
    setUnnormalized(tempo, 131.0f);
    EXPECT_NEAR(rig.sync().globalSyncControl()->syncable()->tempo(), 131.0, 1e-4);
}

TEST(SyncControlTest, AfterQuitEveryChangeIsIgnored)
{
    SyncRig rig(1);
    ASSERT_TRUE(rig.load(0));
    setOn(rig.at(rig.deck(0, "Sync")), true);
    rig.at("/Client/Quit")->setState(StateValue::makeTwoStateValueOn("false", "true"));
    setOn(rig.at("/Engine/Sync/UnSyncAll"), true);
    EXPECT_TRUE(isOn(rig.at("/Engine/Sync/UnSyncAll")));
    EXPECT_TRUE(rig.deckSync(0).isSynced());
    setOn(rig.at("/Engine/Master/MasterTempoLock"), true);
    EXPECT_FALSE(rig.sync().tempoLocked());
}

TEST(SyncControlTest, TheBlockSyncWorkNeitherAllocatesNorFrees)
{
    SyncRig rig(4);
    vey::SyncUpdater& updater = rig.engine->syncUpdater();
    runSyncStep(updater, 128, 44100.0);
    runSyncPostMix(updater, 128);
    const double start = rig.sync().globalSyncControl()->syncable()->info().currentBeat;
    alloccount::Scope scope;
    for (int block = 0; block < 100; ++block) {
        EXPECT_EQ(runSyncStep(updater, 128, 44100.0), 0);
        EXPECT_EQ(runSyncPostMix(updater, 128), 0);
    }
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(scope.frees(), 0);
    // The master tempo leads group 0: its clock ran.
    EXPECT_GT(rig.sync().globalSyncControl()->syncable()->info().currentBeat, start);
}

TEST(SyncControlTest, DeckStateDecidesItsSyncGroup)
{
    SyncRig rig(2);
    ASSERT_TRUE(rig.load(0));
    ASSERT_TRUE(rig.load(1));
    vey::SyncUpdater& updater = rig.engine->syncUpdater();
    const auto memberOf = [&](int group, int deck) {
        const auto& members = updater.group(group)->writtenSlot().members;
        return std::find(members.begin(), members.end(), rig.deckSync(deck).syncable()) != members.end();
    };
    const auto leads = [&](int group, int deck) {
        return updater.group(group)->hasMaster() &&
               updater.group(group)->writtenSlot().master == rig.deckSync(deck).syncable();
    };

    // Off: leads its own group.
    EXPECT_TRUE(leads(1, 0));
    EXPECT_FALSE(memberOf(0, 0));
    // Synced, not master: follows group 0.
    setOn(rig.at(rig.deck(0, "Sync")), true);
    EXPECT_TRUE(memberOf(0, 0));
    EXPECT_FALSE(leads(0, 0));
    EXPECT_FALSE(isOn(rig.at(rig.deck(0, "DeckIsMaster"))));
    // Synced master: leads group 0.
    rig.play(1);
    setOn(rig.at(rig.deck(1, "Sync")), true);
    EXPECT_TRUE(leads(0, 1));
    EXPECT_TRUE(memberOf(0, 1));
    EXPECT_TRUE(isOn(rig.at(rig.deck(1, "DeckIsMaster"))));
    // The channel plays something else: no group at all; back on the deck, the group returns.
    rig.deckSync(1).onMixerChannelSourceChanged(2);
    EXPECT_FALSE(memberOf(0, 1));
    EXPECT_FALSE(memberOf(2, 1));
    EXPECT_FALSE(leads(0, 1));
    rig.deckSync(1).onMixerChannelSourceChanged(0);
    EXPECT_TRUE(leads(0, 1));
    // UnSync of a follower: back to its own group.
    setOn(rig.at(rig.deck(0, "UnSync")), true);
    EXPECT_FALSE(isOn(rig.at(rig.deck(0, "UnSync"))));
    EXPECT_FALSE(memberOf(0, 0));
    EXPECT_TRUE(leads(1, 0));
}
