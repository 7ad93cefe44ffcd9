// The clip deck's patch as the mixer channel renders it, against the real-time budget of one
// block (1024 frames at 44.1 kHz: 23.2 ms): the built-in sampler patch in its instance, with
// its sixteen pads empty and with four of them playing.

#include "benchmarks/common/AllocationCount.h"
#include "benchmarks/engine/BenchWav.h"

#include <dsp/framework/wzStreamInfo.h>
#include <dsp/patch/X7PartTable.h>
#include <dsp/patch/X7Patch.h>
#include <engine/sampler/DJSamplerControl.h>
#include <engine/sampler/X7TesselInstance.h>
#include <dsp/units/dj/DJSampler.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A host structure loads the built-in sampler patch into an instance, keeps the sampler unit found
// in its first part, and renders block by block into its own buffers. Both benchmarks check that
// unit before use, then count allocations around the timed loop. The playing case also writes a
// temporary wave file, loads it into four pads and starts them before its baseline is taken.
constexpr int Frames = 1024;

struct HostedSampler
{
    HostedSampler()
    {
        chain.setSampleRate(44100.0f);
        chain.setBlockSize(Frames);
        chain.setTempo(120.0);
        instance = vey::makeRefcounted<X7TesselInstance>();
        X7Patch* patch = instance->loadPatch(DJSamplerControl::PatchText, DJSamplerControl::PatchSize);
        instance->setPatchAt(0, patch);
        // Stays null when the patch fails to load or its first part holds another kind of unit;
        // the benchmarks then skip with an error.
        unit = patch ? dynamic_cast<DJSampler*>(patch->part(0)->unit) : nullptr;
        instance->setStreamInfo(&chain);
        left.assign(Frames, 0.0f);
        right.assign(Frames, 0.0f);
    }
    // A stereo 16-bit tone of two seconds.
    QString writeWav()
    {
        const QString path = dir.filePath("loop.wav");
        // 88200 frames are two seconds at 44100 Hz. Both channels are sawtooths from -10000 to
        // 9999, which fits 16 bits, with different slopes so that left and right differ.
        const bool written = writeStereo16Wav(path, 88200, [](int i, qint16& l, qint16& r) {
            l = qint16((i * 37) % 20000 - 10000);
            r = qint16((i * 41) % 20000 - 10000);
        });
        // An empty string reports a failed write, which the caller tests before loading any pad.
        return written ? path : QString();
    }
    void render()
    {
        float* out[2] = {left.data(), right.data()};
        int block = 0;
        instance->process(2, nullptr, 2, out, Frames, &block, nullptr);
    }

    QTemporaryDir dir;
    // Declared before the instance and so destroyed after it, because the instance is given a
    // pointer to it.
    wzStreamInfo chain;
    vey::refptr<X7TesselInstance> instance;
    DJSampler* unit = nullptr;
    std::vector<float> left, right;
};

void BM_HostedSamplerSixteenEmptyPads(benchmark::State& state)
{
    HostedSampler host;
    if (!host.unit) {
        state.SkipWithError("the sampler patch did not load");
        return;
    }
    // No block has been rendered yet, so anything the first one allocates is included in the
    // count.
    const long before = bench::allocations();
    for (auto _ : state) {
        host.render();
        benchmark::DoNotOptimize(host.left.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_HostedSamplerSixteenEmptyPads)->Unit(benchmark::kMicrosecond);

void BM_HostedSamplerFourPadsPlaying(benchmark::State& state)
{
    HostedSampler host;
    const QByteArray path = host.writeWav().toUtf8();
    if (!host.unit || path.isEmpty()) {
        state.SkipWithError("no sampler or no sample");
        return;
    }
    host.unit->setParameterValue(DJSampler::BusExclusive, 0.0f);
    for (int p : {0, 1, 6, 11}) {
        // The pad number is added to the base identifiers: pad 6 loads through LoadFresh + 6 and
        // starts through Play + 6. The size includes the path's terminating zero.
        host.unit->setChunk(DJSampler::LoadFresh + uint32_t(p), path.constData(), path.size() + 1);
        host.unit->setParameterValue(DJSampler::Play + p, 1.0f);
    }
    // One block goes by before the baseline, keeping allocations made in the first block after the
    // starts out of the count.
    host.render();
    const long before = bench::allocations();
    for (auto _ : state) {
        host.render();
        benchmark::DoNotOptimize(host.left.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_HostedSamplerFourPadsPlaying)->Unit(benchmark::kMicrosecond);

} // namespace
