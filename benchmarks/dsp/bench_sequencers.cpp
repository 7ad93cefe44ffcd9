// The pattern sequencers' audio path at 180 BPM in 128-frame blocks, as a share of the block
// budget (2.9 ms), with the heap calls per block: a poly step sequencer with twelve active
// lanes of thirty-second steps, a slice sequencer with a full variation of 208 slices (also
// randomised and undone between blocks while it plays), a phrase player with 16 keys on a
// 200-event phrase, a drum player with all twelve pads, an
// arpeggiator on 1/32 notes over four held keys, a legato control fed a note every block, the
// drum deck's sequencer with every step of its eight lanes on, a mono step sequencer with every
// step of its eight lanes on (chords in the note lane), a loop automator with twelve gliding
// lanes and a piano roll playing a phrase of 64 gliding sixteenths.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/MidiFileWriter.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/midi/Arpeggiator.h"
#include "dsp/units/midi/LegatoIntervalControl.h"
#include "dsp/units/sequencers/BPCSequencer.h"
#include "dsp/units/sequencers/DrumPlayer.h"
#include "dsp/units/sequencers/LoopAutomator.h"
#include "dsp/units/sequencers/MonoPianoRoll.h"
#include "dsp/units/sequencers/MonoStepSequencer.h"
#include "dsp/units/sequencers/PhrasePlayer.h"
#include "dsp/units/sequencers/PolyStepSequencer.h"
#include "dsp/units/sequencers/SliceSequencer.h"

#include <dsp/framework/wzStreamInfo.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kBlockBudget = 128.0 / 44100.0;

void budgetShare(benchmark::State& state)
{
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlockBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Every step of every lane on: the densest pattern the unit can hold.
std::vector<uint8_t> denseImage()
{
    std::vector<uint8_t> out(50, 0);
    const float length = 8.0f;
    std::memcpy(out.data(), &length, 4);
    for (int l = 0; l < PolyStepSequencer::NumLanes; ++l) {
        const float stepLength = 0.125f;
        const int32_t header[5] = {64, 0, 64, 1, 1};
        const std::size_t at = out.size();
        out.resize(at + 24);
        std::memcpy(out.data() + at, &stepLength, 4);
        std::memcpy(out.data() + at + 4, header, 20);
        for (int g = 0; g < 16; ++g) {
            out.push_back(0xFF);
            for (int k = 0; k < 8; ++k) {
                PolyStepSequencer::PolyStep s = PolyStepSequencer::DefaultStep;
                s.flags = 1;
                s.velocity = 100;
                const std::size_t p = out.size();
                out.resize(p + 32);
                std::memcpy(out.data() + p, &s, 32);
            }
        }
    }
    return out;
}

// A patch holding one unit of the type, returned with the unit.
template <typename Unit> Unit* single(std::unique_ptr<X7Patch>& patch, wzStreamInfo& stream, const char* type)
{
    stream.setSampleRate(44100.0f);
    stream.setTempo(180.0);
    patch = std::make_unique<X7Patch>(nullptr, &stream);
    const std::string document = std::string("<X7Patch><X7Part Type=\"") + type + "\" Name=\"U\"/></X7Patch>";
    patch->setChunk(x7Tag("chnk"), document.data(), static_cast<int>(document.size()));
    patch->setStreamInfo(&stream);
    patch->commitPendingParts();
    X7PartRecord* record = patch->newestTable()->elements[0].record;
    return record ? dynamic_cast<Unit*>(record->unit) : nullptr;
}

void runBlocks(benchmark::State& state, X7Patch& patch, wzStreamInfo& stream)
{
    std::vector<float> left(128), right(128);
    float* outputs[2] = {left.data(), right.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        patch.process(nullptr, outputs, 128, nullptr, 0);
        stream.advance(128);
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}

// Blocks with the control side's edits between them: edit(block) runs before each block and
// may allocate; only the block itself, with what audio(block) sends into it first (keys
// arrive on the audio side), is counted for the heap.
template <class Edit, class Audio>
void runEditedBlocks(benchmark::State& state, X7Patch& patch, wzStreamInfo& stream, Edit edit, Audio audio)
{
    std::vector<float> left(128), right(128);
    float* outputs[2] = {left.data(), right.data()};
    long blockAllocations = 0;
    long blocks = 0;
    for (auto _ : state) {
        edit(blocks);
        const long before = bench::allocations();
        audio(blocks);
        patch.process(nullptr, outputs, 128, nullptr, 0);
        blockAllocations += bench::allocations() - before;
        stream.advance(128);
        ++blocks;
    }
    state.counters["allocs/iter"] =
        benchmark::Counter(double(blockAllocations) / double(blocks ? blocks : 1));
    budgetShare(state);
}

void BM_PolyStepSequencerDense(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<PolyStepSequencer>(patch, stream, "PolyStepSequencer");
    const auto image = denseImage();
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    seq->setChunk(83, image.data(), static_cast<int>(image.size()));
    const uint8_t pad[3] = {0x90, 36, 100};
    patch->midiEvent(pad);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_PolyStepSequencerDense);

// Recording with the Delete Tool while all twelve pads are held: every passing step is wiped
// on the audio thread, and every 64th block the control side loads the dense pattern again so
// there is always something to wipe. Only the blocks are counted for the heap.
void BM_PolyStepSequencerErasingWhilePlaying(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<PolyStepSequencer>(patch, stream, "PolyStepSequencer");
    const auto image = denseImage();
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    seq->setChunk(83, image.data(), static_cast<int>(image.size()));
    seq->setParameterValue(1, 1.0f); // latched
    seq->setParameterValue(3, 1.0f); // full simplify: every hit is scored
    const uint8_t start[3] = {0x90, 36, 100};
    patch->midiEvent(start);
    const uint8_t on = 1;
    seq->setChunk(x7Tag("reco"), &on, 1);
    seq->setParameterValue(82, 1.0f); // "Delete Tool"
    for (int pad = 0; pad < PolyStepSequencer::NumLanes; ++pad) {
        const uint8_t hold[3] = {0x90, static_cast<uint8_t>(36 + pad), 100};
        patch->midiEvent(hold);
    }
    runEditedBlocks(
        state, *patch, stream,
        [&](long block) {
            if (block % 64 == 63)
                seq->setChunk(83, image.data(), static_cast<int>(image.size()));
        },
        [](long) {});
}
BENCHMARK(BM_PolyStepSequencerErasingWhilePlaying);

// Reading and writing the densest pattern chunk (about 49 KB), as a patch load and save do it
// off the audio thread; the goal is well under 1 ms for both.
void BM_PolyPatternChunkReadWrite(benchmark::State& state)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setTempo(120.0);
    PolyStepSequencer seq(nullptr, &stream);
    const auto image = denseImage();
    for (auto _ : state) {
        seq.setChunk(83, image.data(), static_cast<int>(image.size()));
        int size = 0;
        benchmark::DoNotOptimize(seq.getChunk(83, size));
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(image.size()) *
                            2);
}
BENCHMARK(BM_PolyPatternChunkReadWrite)->Unit(benchmark::kMicrosecond);

// A variation image of every slice the sequencer holds, spread evenly over end beats.
std::vector<uint8_t> fullVariation(float end, int slices, bool alternateReversed)
{
    std::vector<uint8_t> image(8 + SliceSequencer::MaxSlices * 48 + 4, 0);
    const int32_t count = SliceSequencer::MaxSlices;
    std::memcpy(image.data(), &count, 4);
    std::memcpy(image.data() + 4, &end, 4);
    for (int i = 0; i < count; ++i) {
        SliceSequencer::Slice s = {};
        s.position = end * i / count;
        s.slice = i % slices;
        s.level = 1.0f;
        if (alternateReversed)
            s.flags = i % 2 ? SliceSequencer::Reversed : 0;
        std::memcpy(image.data() + 8 + i * 48, &s, 48);
    }
    return image;
}

void BM_SliceSequencerFullVariation(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<SliceSequencer>(patch, stream, "SliceSequencer");
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    const std::vector<uint8_t> image = fullVariation(4.0f, 64, false);
    seq->setChunk(29, image.data(), static_cast<int>(image.size()));
    seq->setParameterValue(6, 2.0f / 7.0f); // swung, so each trigger computes its offset
    const uint8_t key[3] = {0x90, 60, 100};
    patch->midiEvent(key);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_SliceSequencerFullVariation);

// The same full variation while the DJ edits it between blocks: every 16th block a randomised
// take, every 16th an undo of it, each realigning the running loop. Only the blocks are
// counted for the heap; the edits are the control side's and may allocate.
void BM_SliceSequencerEditedWhilePlaying(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<SliceSequencer>(patch, stream, "SliceSequencer");
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    // Reversed slices time their end.
    const std::vector<uint8_t> image = fullVariation(16.0f, 80, true);
    seq->setChunk(29, image.data(), static_cast<int>(image.size()));
    seq->setParameterValue(20, 1.0f);
    for (int p = 22; p <= 27; ++p)
        seq->setParameterValue(p, 1.0f);
    const uint8_t key[3] = {0x90, 60, 100};
    patch->midiEvent(key);
    const int32_t settingEdit[5] = {3, 0, 0x3F000000, 0, 1 | 2};
    runEditedBlocks(
        state, *patch, stream,
        [&](long block) {
            if (block % 16 == 0)
                seq->setChunk(block % 32 == 0 ? 69 : 70, nullptr, 0);
            else if (block % 16 == 8)
                seq->setChunk(79, settingEdit, sizeof settingEdit); // the editor's level knob
        },
        [](long) {});
}
BENCHMARK(BM_SliceSequencerEditedWhilePlaying);

// Recording from keys while the loop plays and the editor follows it: a key every 8th block
// adds its slice (up to the full variation), and the erase key is held every other 256 blocks.
// The keys arrive on the audio side, so they are counted with the blocks.
void BM_SliceSequencerRecordingKeys(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<SliceSequencer>(patch, stream, "SliceSequencer");
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    seq->setParameterValue(13, 1.0f); // full zoom: the view scrolls often
    const uint8_t reco = 1;
    seq->setChunk(x7Tag("reco"), &reco, 1);
    runEditedBlocks(
        state, *patch, stream,
        [&](long block) {
            if (block > 0 && block % 64 == 0)
                seq->forwardToObserver();
        },
        [&](long block) {
            if (block % 8 == 0) {
                const uint8_t note = uint8_t(48 + (block / 8) % 80);
                const uint8_t on[3] = {0x90, note, 100}, off[3] = {0x80, note, 0};
                patch->midiEvent(on);
                patch->midiEvent(off);
            }
            if (block % 256 == 0) {
                const uint8_t erase[3] = {uint8_t(block % 512 == 0 ? 0x90 : 0x80), 47, 100};
                patch->midiEvent(erase);
            }
        });
}
BENCHMARK(BM_SliceSequencerRecordingKeys);

std::vector<uint8_t> denseFile(int notes, int note)
{
    MidiFileWriter writer;
    writer.begin("bench");
    for (int i = 0; i < notes / 2; ++i) {
        writer.noteOn(note, 100);
        writer.advance(0.0625);
        writer.noteOff(note);
        writer.advance(0.0625);
    }
    int size = 0;
    const uint8_t* data = writer.finish(size);
    return std::vector<uint8_t>(data, data + size);
}

void BM_PhrasePlayerSixteenKeys(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* player = single<PhrasePlayer>(patch, stream, "PhrasePlayer");
    if (!player) {
        state.SkipWithError("no player");
        return;
    }
    const auto file = denseFile(200, 36);
    player->setChunk(5, file.data(), static_cast<int>(file.size()));
    for (int k = 0; k < 16; ++k) {
        const uint8_t key[3] = {0x90, static_cast<uint8_t>(40 + k), 100};
        patch->midiEvent(key);
    }
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_PhrasePlayerSixteenKeys);

void BM_DrumPlayerTwelvePads(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* player = single<DrumPlayer>(patch, stream, "DrumPlayer");
    if (!player) {
        state.SkipWithError("no player");
        return;
    }
    for (int k = 0; k < DrumPlayer::NumPads; ++k) {
        const auto file = denseFile(64, 36 + k);
        player->setChunk(static_cast<uint32_t>(4 + k), file.data(), static_cast<int>(file.size()));
        const uint8_t key[3] = {0x90, static_cast<uint8_t>(36 + k), 100};
        patch->midiEvent(key);
    }
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_DrumPlayerTwelvePads);

void BM_ArpeggiatorThirtySeconds(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* arp = single<Arpeggiator>(patch, stream, "Arpeggiator");
    if (!arp) {
        state.SkipWithError("no arpeggiator");
        return;
    }
    arp->setParameterValue(1, 1.0f); // 1/32 note
    arp->setParameterValue(5, 1.0f); // 4 octaves
    for (int n : {60, 64, 67, 71}) {
        const uint8_t key[3] = {0x90, static_cast<uint8_t>(n), 100};
        patch->midiEvent(key);
    }
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_ArpeggiatorThirtySeconds);

void BM_LegatoNoteEveryBlock(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* legato = single<LegatoIntervalControl>(patch, stream, "LegatoIntervalControl");
    if (!legato) {
        state.SkipWithError("no legato control");
        return;
    }
    legato->setParameterValue(0, 0.01f); // 10 ms wait: note-offs pending across blocks
    std::vector<float> left(128), right(128);
    float* outputs[2] = {left.data(), right.data()};
    int note = 60;
    const long before = bench::allocations();
    for (auto _ : state) {
        const uint8_t on[3] = {0x90, static_cast<uint8_t>(note), 100};
        const uint8_t off[3] = {0x80, static_cast<uint8_t>(note), 0};
        patch->midiEvent(on);
        patch->process(nullptr, outputs, 128, nullptr, 0);
        patch->midiEvent(off);
        stream.advance(128);
        note = note == 72 ? 60 : note + 1;
    }
    bench::allocationsPerIteration(state, before);
    budgetShare(state);
}
BENCHMARK(BM_LegatoNoteEveryBlock);

void BM_DrumDeckSequencerAllSteps(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<BPCSequencer>(patch, stream, "BPCSequencer");
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    BPCSequencer::Cell cells[BPCSequencer::MaxSteps];
    for (auto& c : cells)
        c = {1, 100};
    for (int l = 0; l < BPCSequencer::NumLanes; ++l)
        seq->setChunk(static_cast<uint32_t>(79 + l), cells, sizeof cells);
    seq->setParameterValue(8, 1.0f); // swung
    const uint8_t key[3] = {0x90, BPCSequencer::PatternBase, 100};
    patch->midiEvent(key);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_DrumDeckSequencerAllSteps);

void BM_MonoStepSequencerDense(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* seq = single<MonoStepSequencer>(patch, stream, "MonoStepSequencer");
    if (!seq) {
        state.SkipWithError("no sequencer");
        return;
    }
    MonoStepSequencer::MonoPattern p = seq->pattern(0);
    for (int n = 0; n < MonoStepSequencer::NumLanes; ++n) {
        auto& lane = p.lanes[n];
        lane.hasSteps = 1;
        lane.rate = 0; // 1/32
        lane.loopEnd = 64;
        for (auto& s : lane.steps) {
            s.flags = 1;
            s.chord = n == 0 ? 1 : 0;
            s.value = 0.5f;
        }
    }
    seq->setChunk(26, &p, sizeof p);
    const uint8_t pad[3] = {0x90, 36, 100};
    patch->midiEvent(pad);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_MonoStepSequencerDense);

void BM_LoopAutomatorGliding(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* automator = single<LoopAutomator>(patch, stream, "LoopAutomator");
    if (!automator) {
        state.SkipWithError("no automator");
        return;
    }
    LoopAutomator::Pattern p = automator->pattern();
    for (auto& lane : p.lanes) {
        lane.hasPoints = 1;
        lane.rate = 0;
        lane.glide = 1;
        lane.loopEnd = 32;
        for (int k = 0; k < LoopAutomator::NumPoints; k += 2)
            lane.points[k] = {1, k % 4 ? 100.0f : -100.0f};
    }
    automator->setChunk(40, &p, sizeof p);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_LoopAutomatorGliding);

void BM_MonoPianoRollFullPhrase(benchmark::State& state)
{
    wzStreamInfo stream;
    std::unique_ptr<X7Patch> patch;
    auto* roll = single<MonoPianoRoll>(patch, stream, "MonoPianoRoll");
    if (!roll) {
        state.SkipWithError("no piano roll");
        return;
    }
    MonoPianoRoll::Phrase p = {};
    p.loopEnd = 16.0f;
    p.noteCount = MonoPianoRoll::MaxNotes;
    for (int k = 0; k < MonoPianoRoll::MaxNotes; ++k)
        p.notes[k] = {0.25f * k, 0.25f, 12 + k % 12, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, k % 2 ? 2 : 0};
    roll->setChunk(27, &p, sizeof p);
    roll->setParameterValue(1, 1.0f); // latched: it plays on after the key
    const uint8_t key[3] = {0x90, 36, 100};
    patch->midiEvent(key);
    runBlocks(state, *patch, stream);
}
BENCHMARK(BM_MonoPianoRollFullPhrase);

} // namespace
