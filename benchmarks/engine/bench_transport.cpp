// The transport's per-block queries while a deck is stopped (goal: under 1 us each, no
// allocation) and the sync work of a 128-frame block (goal: under 1 % of its 2.9 ms).

#include "engine/tests/TestTrackData.h"

#include <engine/deck/controls/PlayCueControl.h>
#include <engine/deck/track/CueData.h>
#include <engine/deck/track/TrackDeckControl.h>
#include <engine/root/DeckControl.h>
#include <engine/root/EngineControls.h>
#include <engine/root/SyncStep.h>
#include <engine/root/TesselEngine.h>
#include <engine/root/TesselTimer.h>
#include <engine/sync/SyncUpdater.h>

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include "benchmarks/engine/BenchApplication.h"

#include <benchmark/benchmark.h>

namespace {

// A whole engine with the given number of decks. Only the first deck gets a track, and nothing
// here starts it playing.
struct TransportRig
{
    explicit TransportRig(int decks)
    {
        benchApplication();
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        // Deck count, file types and mixer mode are stored before the engine and its controls are
        // created, so these find them set.
        map->findProperty("/Configuration/NumberOfDecks")
            ->setState(StateValue::makeIntegerWithDefault(decks, 0, 8));
        map->findProperty("/Client/SupportedFileTypes")->setState(StateValue::fromQStringList({".flac"}));
        map->findProperty("/Configuration/InternalMixerMode")->setState(StateValue::makeString("true"));
        timer = vey::makeRefcounted<TesselTimer>(map);
        engine = vey::makeRefcounted<TesselEngine>(map, timer);
        EngineControls::create(*engine, vey::makeRefcounted<decktest::TestTrackDataFactory>());
        // A track with a two-anchor grid and a cue at beat 32.
        const double samplesPerBeat = 22050.0;
        // 22050 samples per beat at 44100 Hz is half a second, or 120 BPM. The second anchor puts
        // beat 1000 at sample 1000 * 22050 = 22050000, the length the grid is given below.
        BeatAnchorCollection::Anchors anchors{{0.0, 0, 1000, 0}, {1000 * samplesPerBeat, 1000, 0, 0}};
        track = vey::makeRefcounted<decktest::TestTrackData>(QStringLiteral("/bench.flac"), nullptr);
        track->setBeatGrid(vey::makeRefcounted<BeatGrid>(anchors, 44100.0, 1000 * samplesPerBeat), false);
        // 32 * 22050 = sample 705600, 16 seconds into the track.
        cues.mainCuePosition = 32 * samplesPerBeat;
        track->cues = &cues;
        // Connected last, when the grid and the cues are already on the track.
        transport().reconnectTrackData(track.get());
    }
    // Goes through the first deck, so the rig needs at least one. The reference is good only while
    // the rig lives.
    PlayCueControl& transport() const { return engine->decks()[0]->trackDeckControl()->playCueControl(); }

    vey::refptr<TesselStateMap> map;
    vey::refptr<TesselTimer> timer;
    vey::refptr<TesselEngine> engine;
    // The track holds a pointer to this, so it is declared before track and outlives the rig's
    // handle on it.
    CueData cues;
    vey::refptr<decktest::TestTrackData> track;
};

// Asks for the beat of a cue that is known as a sample position. The rig is built outside the
// loop, and the label only states the goal: nothing compares the result with it.
void BM_MainCueBeat(benchmark::State& state)
{
    TransportRig rig(1);
    PlayCueControl& transport = rig.transport();
    for (auto _ : state)
        benchmark::DoNotOptimize(transport.mainCueBeat());
    state.SetLabel("goal 1 us");
}
BENCHMARK(BM_MainCueBeat);

// The machine is looked up once beforehand, so the loop times the state query alone and not the
// way through engine and deck.
void BM_PlayStateQuery(benchmark::State& state)
{
    TransportRig rig(1);
    const PlayPauseCueStutterMachine::Machine& machine = rig.transport().machine();
    for (auto _ : state)
        benchmark::DoNotOptimize(machine.activeState());
    state.SetLabel("goal 1 us");
}
BENCHMARK(BM_PlayStateQuery);

// The master tempo leading group 0 and four decks in groups of their own: both sync passes of
// a block.
void BM_SyncStepFourDecks(benchmark::State& state)
{
    TransportRig rig(4);
    vey::SyncUpdater& updater = rig.engine->syncUpdater();
    for (auto _ : state) {
        benchmark::DoNotOptimize(runSyncStep(updater, 128, 44100.0));
        benchmark::DoNotOptimize(runSyncPostMix(updater, 128));
    }
    // 128 / 44100 s = 2902 us, and one per cent of that is 29 us. Both passes together have to fit
    // in it.
    state.SetLabel("budget 128 frames = 2902 us, goal 29 us");
}
BENCHMARK(BM_SyncStepFourDecks)->Unit(benchmark::kMicrosecond);

} // namespace
