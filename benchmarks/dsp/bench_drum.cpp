// The drum module with sixteen two-layer hits sounding at once, each pad through three insert
// effects (Comp, Phaser, Filter on even pads; EQ, Tube, Autopan on odd ones), in 1024-frame
// blocks, as a share
// of the block budget (23.2 ms), with the heap calls per block. The goal is under 1.2 ms, about
// 5% of the budget. Every 32nd block re-hits all pads, so voices are taken and given back.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/patch/X7PartTable.h"
#include "dsp/patch/X7Patch.h"
#include "dsp/units/instruments/DrumModule.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 1024;
constexpr double kDrumBudget = kBlock / 44100.0;

void put(std::vector<char>& b, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b.push_back(char(v >> (8 * i)));
}

// Two seconds of a decaying 16-bit stereo tone.
std::string writeTone(const QString& folder)
{
    const int frames = 88200;
    std::vector<char> wav;
    auto tagged = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tagged("RIFF");
    put(wav, uint32_t(36 + frames * 4), 4);
    tagged("WAVE");
    tagged("fmt ");
    put(wav, 16, 4);
    put(wav, 1, 2);
    put(wav, 2, 2);
    put(wav, 44100, 4);
    put(wav, 44100 * 4, 4);
    put(wav, 4, 2);
    put(wav, 16, 2);
    tagged("data");
    put(wav, uint32_t(frames * 4), 4);
    for (int i = 0; i < frames; ++i) {
        const auto v = uint16_t(int16_t(std::sin(i * 0.05) * std::exp(-i / 30000.0) * 16000.0));
        put(wav, v, 2);
        put(wav, v, 2);
    }
    const QString path = folder + "/tone.wav";
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(wav.data(), qint64(wav.size()));
    return path.toStdString();
}

void BM_DrumModuleSixteenHits(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string tone = writeTone(dir.path());
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(kBlock);
    stream.setOutputChannels(2);
    // The pool and the cache outlive the patch, whose drum module gives voices and samples back.
    X7VoiceManager pool;
    X7ContentCache cache(new DefaultX7PathHandler);
    auto patch = std::make_unique<X7Patch>(nullptr, &stream);
    const std::string document = "<X7Patch><X7Part Type=\"DrumModule\" Name=\"D\"/></X7Patch>";
    patch->setChunk(x7Tag("chnk"), document.data(), static_cast<int>(document.size()));
    patch->setStreamInfo(&stream);
    patch->commitPendingParts();
    X7PartRecord* record = patch->newestTable()->elements[0].record;
    auto* drum = record ? dynamic_cast<DrumModule*>(record->unit) : nullptr;
    if (!drum) {
        state.SkipWithError("no drum module");
        return;
    }
    patch->voices().pool = &pool;
    drum->attachToPatch(&patch->voices());
    drum->setContentCache(&cache);
    int loaded = 0;
    for (int p = 0; p < DrumModule::Pads; ++p)
        for (int l = 0; l < DrumModule::Layers; ++l)
            loaded += drum->setChunk(uint32_t(DrumModule::textChunk(p, l, DrumModule::Wave)), tone.c_str(),
                                     int(tone.size() + 1));
    if (loaded != 2 * DrumModule::Pads) {
        state.SkipWithError("the tone did not load");
        return;
    }
    // Argument 0: the pads without effects, the baseline of the same run.
    for (int p = 0; p < DrumModule::Pads && state.range(0) != 0; ++p) {
        static const int kinds[2][3] = {{5, 8, 3}, {1, 10, 7}};
        for (int slot = 0; slot < DrumModule::Slots; ++slot)
            drum->setParameterValue(DrumModule::slotTypeRow(p, slot), float(kinds[p % 2][slot]) / 12.0f);
    }
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    uint8_t notes[DrumModule::Pads][NoteEvent::Bytes];
    for (int p = 0; p < DrumModule::Pads; ++p)
        NoteEvent::make(notes[p], 0x10, uint8_t(48 + p), 110);
    int block = 0;
    const long before = bench::allocations();
    for (auto _ : state) {
        if (block++ % 32 == 0)
            for (auto& n : notes)
                drum->processMidi(x7Event(n), 0);
        int flags = wzDSP::OutputSilent | wzDSP::ClearOutputs;
        drum->process(nullptr, outputs, kBlock, &flags, 0);
    }
    bench::allocationsPerIteration(state, before);
    state.counters["voices"] = drum->activeVoices();
    state.counters["of_budget"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDrumBudget,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DrumModuleSixteenHits)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
