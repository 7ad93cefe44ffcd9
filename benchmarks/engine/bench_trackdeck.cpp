// The deck's audio step: one playing track deck rendering a 512-frame block (stack step,
// reader, DC filter and position records), four of them, and the audio pass of the event bus.
// budget_pct is the time of one block in per cent of its real-time length (11.6 ms).
#include "engine/tests/DeckTestSupport.h"

#include <engine/deck/events/DeckEvents.h>
#include <engine/deck/modifiers/PositionModifierStack.h>
#include <engine/deck/modifiers/ScratchModifier.h>
#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/SampleProviders.h>
#include <engine/deck/track/TrackDeck.h>
#include <dsp/framework/wzStreamInfo.h>
#include <engine/root/TesselTimer.h>

#include "core/statetree/LockFreeRingBuffer.h"
#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/TranslatorFactory.h"
#include "translators/MappingTranslators.h"

#include "benchmarks/engine/BenchApplication.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int Block = 512;
constexpr double BlockSeconds = Block / 44100.0;

// Decks as the engine holds them: rings on their position properties, a live timer, a track
// loaded and playing.
struct Decks
{
    // With loopBeats, every deck plays inside a loop of that length from the track start.
    explicit Decks(int count, double loopBeats = 0.0)
    {
        benchApplication();
        registerMappingTranslators();
        map = vey::makeRefcounted<TesselStateMap>(vey::makeRefcounted<TesselTranslatorFactory>());
        timer = vey::makeRefcounted<TesselTimer>(map);
        info.setSampleRate(44100.0f);
        for (int i = 0; i < count; ++i) {
            const QByteArray n = QByteArray::number(i + 1);
            for (const char* name : {"/SamplePosition", "/MidiSamplePosition"}) {
                rings.push_back(vey::makeRefcounted<LockFreeRingBuffer>());
                map->findProperty("/Private/Deck" + n + name)
                    ->setState(StateValue::makeRingBuffer(rings.back()));
            }
            auto deck = vey::makeRefcounted<TrackDeck>(i, nullptr, map, timer.get(), count);
            deck->setStreamInfo(&info);
            auto reader = std::make_shared<BeatAudioReader>(&provider, false, BeatGrid::makeDefault());
            reader->setSampleRate(44100.0);
            auto* load = new TrackDeckEvents::Load;
            load->reader = reader;
            load->beatGrid = BeatGrid::create(44100.0, 44100.0 * 600, 0.0, true, 0.0);
            deck->events().post(load);
            deck->events().post(new PlaybackEvents::Play);
            if (loopBeats > 0.0) {
                auto* loop = new LoopEvents::CreateLoopAt;
                loop->loop.set(0.0, loopBeats);
                deck->events().post(loop);
            }
            decks.push_back(deck);
        }
        for (auto& c : output)
            c.resize(Block);
        step();
        for (auto& deck : decks)
            deck->processEvents();
    }
    void step()
    {
        float* outs[2] = {output[0].data(), output[1].data()};
        for (auto& deck : decks) {
            deck->events().tryDispatch();
            deck->process(0, nullptr, 2, outs, Block, nullptr, nullptr);
        }
    }
    // The GUI's side: empties the rings now and then so they never fill.
    void drain()
    {
        char buffer[72];
        for (size_t i = 0; i < rings.size(); ++i) {
            const int32_t record = i % 2 == 0 ? 72 : 48; // SamplePosition, then MidiSamplePosition
            while (rings[i]->read(buffer, record)) {
            }
        }
    }
    vey::refptr<TesselStateMap> map;
    vey::refptr<TesselTimer> timer;
    wzStreamInfo info;
    decktest::SineProvider provider;
    std::vector<vey::refptr<LockFreeRingBuffer>> rings;
    std::vector<vey::refptr<TrackDeck>> decks;
    std::vector<float> output[2];
};

// Steps the decks block by block, the reader's buffers refilled untimed every 32 blocks;
// before runs ahead of each block. Reports the share of the block's real-time budget.
template <class Before = void (*)()>
void runBlocks(
    benchmark::State& state, Decks& decks, Before before = [] {})
{
    int blocks = 0;
    for (auto _ : state) {
        before();
        decks.step();
        benchmark::DoNotOptimize(decks.output[0][Block - 1]);
        if (++blocks % 32 == 0) {
            state.PauseTiming();
            decks.drain();
            state.ResumeTiming();
        }
    }
    state.counters["budget_pct"] =
        benchmark::Counter(double(state.iterations()) * BlockSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TrackDeckBlock(benchmark::State& state)
{
    Decks decks(int(state.range(0)));
    runBlocks(state, decks);
}
BENCHMARK(BM_TrackDeckBlock)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// One deck inside a loop of 1/32 beat, the shortest: a wrap every 690 frames.
void BM_TrackDeckBlockLooping(benchmark::State& state)
{
    Decks decks(1, 1.0 / 32);
    runBlocks(state, decks);
}
BENCHMARK(BM_TrackDeckBlockLooping)->Unit(benchmark::kMicrosecond);

// One deck in a performance action that the slip position runs under, so every frame is
// stepped on its own: a held roll of 1/8 beat (arg 0) or a held slice of the slicer (arg 1).
void BM_TrackDeckBlockPerforming(benchmark::State& state)
{
    Decks decks(1);
    EventManager& bus = decks.decks[0]->events();
    if (state.range(0) == 0) {
        bus.post(new LoopRollEvents::DividerChange(32));
    } else {
        bus.post(new SlicerEvents::Activate);
        bus.post(new SlicerEvents::PlaySlice(2));
    }
    decks.step();
    decks.decks[0]->processEvents();
    runBlocks(state, decks);
}
BENCHMARK(BM_TrackDeckBlockPerforming)->ArgName("slice")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One deck braking after a stop (a ramp so long that it brakes all through), frame by frame.
void BM_TrackDeckBlockBraking(benchmark::State& state)
{
    Decks decks(1);
    TrackDeck& deck = *decks.decks[0];
    RampDownEvents::ChangeRampTime ramp(1e6);
    deck.events().send(ramp);
    decks.step();
    deck.events().post(new PlaybackEvents::Stop);
    decks.step();
    deck.processEvents();
    runBlocks(state, decks);
}
BENCHMARK(BM_TrackDeckBlockBraking)->Unit(benchmark::kMicrosecond);

// One deck scratched: a table of platter increments consumed frame by frame every block.
void BM_TrackDeckBlockScratching(benchmark::State& state)
{
    Decks decks(1);
    TrackDeck& deck = *decks.decks[0];
    std::vector<double> table(Block);
    for (int f = 0; f < Block; ++f)
        table[size_t(f)] = 0.05 * std::sin(f * 0.01);
    ScratchEvents::Start start;
    deck.events().sendAudioSide(start);
    runBlocks(state, decks, [&] { deck.stack().scratchModifier().setScratchTable(table.data(), Block); });
}
BENCHMARK(BM_TrackDeckBlockScratching)->Unit(benchmark::kMicrosecond);

// The audio pass over 64 queued tempo changes, heard by the playback and beat-grid side of a
// stack; posting and the idle pass are not timed.
void BM_TryDispatch64(benchmark::State& state)
{
    auto stack = vey::makeRefcounted<PositionModifierStack>(0, 2);
    EventManager& bus = stack->events();
    for (auto _ : state) {
        for (int i = 0; i < 64; ++i)
            bus.post(new PlaybackEvents::PlaybackTempoChange(120.0 + i, 120.0));
        const auto begin = std::chrono::steady_clock::now();
        bus.tryDispatch();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        bus.dispatch();
    }
}
BENCHMARK(BM_TryDispatch64)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
