// The stretching players against the real-time budget of 1024 frames at 44.1 kHz (23.2 ms):
// eight Stretcher voices in Polyphonic mode (one per unit: a Stretcher plays one voice in
// every mode but Varispeed) and one sampler pad on the Rubber Band kit path, with the heap
// calls of the render loop counted.

#include "benchmarks/common/AllocationCount.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/DJStretcher.h"
#include "dsp/units/dj/Stretcher.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <rubberband/RubberBandStretcher.h>

#include <chrono>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 4 s 16-bit stereo WAV of a decaying 110 Hz tone with a click every beat at 120 bpm, so
// that the analyses find slices and a pitch.
std::string writeLoop(const QTemporaryDir& dir)
{
    const int rate = 44100, frames = 4 * rate;
    // Interleaved left and right, so frame f sits at 2f and 2f + 1, both holding the same value.
    std::vector<int16_t> pcm(size_t(2 * frames));
    for (int f = 0; f < frames; ++f) {
        // Seconds since the last beat, from 0 to just under 0.5. Frame 33075 is 11025 frames into
        // its beat, so beat is 0.25 and the envelope is exp(-1.5), about 0.22. The tone makes 440
        // whole cycles in 4 s, so its phase also meets at the loop point.
        const double beat = std::fmod(f, rate / 2.0) / rate;
        const double v = 0.5 * std::exp(-6.0 * beat) * std::sin(2.0 * M_PI * 110.0 * f / rate);
        // The peak of 0.5 keeps the product within about 16383, so the conversion to 16 bits
        // cannot overflow.
        pcm[size_t(2 * f)] = pcm[size_t(2 * f + 1)] = int16_t(v * 32767.0);
    }
    auto le = [](std::string& s, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            s.push_back(char(v >> (8 * i)));
    };
    std::string b = "RIFF";
    le(b, uint32_t(36 + pcm.size() * 2), 4);
    b += "WAVEfmt ";
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, 2, 2);
    le(b, uint32_t(rate), 4);
    le(b, uint32_t(rate * 4), 4);
    le(b, 4, 2);
    le(b, 16, 2);
    b += "data";
    le(b, uint32_t(pcm.size() * 2), 4);
    // The samples are copied in the machine's own byte order, which matches the WAV format on a
    // little-endian host.
    b.append(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    const std::string path = dir.filePath("loop.wav").toStdString();
    // The file object closes when the function returns, so the data is written out before the
    // caller hands the path to a unit.
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::WriteOnly);
    file.write(b.data(), qint64(b.size()));
    return path;
}

// Seconds per 1024 output frames of bare Rubber Band in the pad's set-up (real time, stereo),
// fed a 110 Hz tone and drained block by block.
double bareRubberBandBlockSeconds(double ratio)
{
    using RubberBand::RubberBandStretcher;
    RubberBandStretcher rb(44100, 2,
                           RubberBandStretcher::OptionProcessRealTime |
                               RubberBandStretcher::OptionPitchHighSpeed |
                               RubberBandStretcher::OptionEngineFaster);
    rb.setTimeRatio(ratio);
    std::vector<float> in(8192), outL(1024), outR(1024);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(float(2.0 * M_PI * 110.0 * double(i) / 44100.0));
    const float* input[2] = {in.data(), in.data()};
    float* output[2] = {outL.data(), outR.data()};
    const int blocks = 400;
    // The clock starts after construction, but the input needed to fill the stretcher before its
    // first output is included, spread over the 400 blocks.
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b) {
        // Feeds until a whole block is ready. The added 1 keeps input moving even when the
        // stretcher asks for none, and the cap stops it reading past the 8192 samples. Each call
        // starts again at the head of the buffer, so the tone jumps in phase, which is harmless as
        // the output is not checked.
        while (rb.available() < 1024)
            rb.process(input, std::min<size_t>(rb.getSamplesRequired() + 1, in.size()), false);
        rb.retrieve(output, 1024);
        benchmark::DoNotOptimize(outL.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / blocks;
}

} // namespace

static void BM_StretcherEightPolyphonicVoices1024(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = writeLoop(dir);
    X7ContentCache cache(new DefaultX7PathHandler);
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(1024);
    auto pool = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    patch.pool = pool.get();
    // Declared after the folder, cache, stream, pool and patch, so the units are destroyed before
    // the objects they point to. All eight share that one patch and its pool.
    std::vector<std::unique_ptr<Stretcher>> units;
    for (int i = 0; i < 8; ++i) {
        units.push_back(std::make_unique<Stretcher>(nullptr, &stream));
        Stretcher& u = *units.back();
        u.attachToPatch(&patch);
        u.setContentCache(&cache);
        u.setChunk(Stretcher::Content, path.c_str(), int(path.size()) + 1);
        u.setParameterValue(Stretcher::LoopMode, 1.0f);
        u.setParameterValue(Stretcher::TempoSync, 0.0f);
        // Runs from 0.40 for the first unit to 0.54 for the last, so no two units work at the same
        // setting.
        u.setParameterValue(Stretcher::Speed, 0.4f + 0.02f * float(i));
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x10, uint8_t(55 + i), 100);
        u.midiEvent(&e, 0);
        // Without this check a missing voice, or one in another mode, would give a timing for the
        // wrong work. The null test comes first because the mode is read through the voice.
        if (!u.voices || u.voices->unitData<Stretcher::Voice>()->mode != Stretcher::Polyphonic) {
            state.SkipWithError("the voice did not start in Polyphonic mode");
            return;
        }
    }
    std::vector<float> l(1024), r(1024);
    float* o[2] = {l.data(), r.data()};
    const long before = bench::allocations();
    for (auto _ : state) {
        // One iteration covers all eight units, so the reported time is their sum. They share one
        // pair of buffers, whose contents are not used as a mix.
        for (auto& u : units) {
            int flags = 0;
            u->process(nullptr, o, 1024, &flags, 0);
        }
        benchmark::DoNotOptimize(l.data());
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_StretcherEightPolyphonicVoices1024)->Unit(benchmark::kMicrosecond);

static void BM_DJStretcherRubberBandPad1024(benchmark::State& state)
{
    QTemporaryDir dir;
    const std::string path = writeLoop(dir);
    X7ContentCache cache(new DefaultX7PathHandler);
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(1024);
    DJStretcher pad(nullptr, &stream);
    pad.setContentCache(&cache);
    pad.setChunk(DJStretcher::ContentPath, path.c_str(), int(path.size()) + 1);
    pad.setParameterValue(DJStretcher::TempoSync, 0.0f);
    pad.setParameterValue(DJStretcher::Speed, 0.55f);
    pad.setParameterValue(DJStretcher::UserMode, 1.0f / 3.0f);
    // Called once the content and mode are set and before Play, so whatever it does falls outside
    // the measurement.
    pad.idle();
    pad.setParameterValue(DJStretcher::Play, 1.0f);
    std::vector<float> l(1024), r(1024);
    float* o[2] = {l.data(), r.data()};
    // Eight blocks are 8192 frames, about 186 ms of audio, rendered before the allocation baseline
    // and the clock start.
    for (int i = 0; i < 8; ++i) {
        int flags = 0;
        pad.process(nullptr, o, 1024, &flags, 0); // past the first cycle
    }
    const long before = bench::allocations();
    // A second clock beside the benchmark's own, since the ratio below needs the time per block as
    // a number within this function.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        int flags = 0;
        pad.process(nullptr, o, 1024, &flags, 0);
        benchmark::DoNotOptimize(l.data());
    }
    const double padSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    // Has to come before the bare run below, whose stretcher and buffers would otherwise add their
    // heap calls to the pad's count.
    bench::allocationsPerIteration(state, before);
    // Pad time over bare library time for the same 1024 output frames: 2.0 would mean the pad
    // costs twice as much. The time ratio of 1/1.1, about 0.91, makes the output shorter than the
    // input, so each block uses up roughly 1126 input frames.
    state.counters["xBareRubberBand"] = padSeconds / bareRubberBandBlockSeconds(1.0 / 1.1);
}
BENCHMARK(BM_DJStretcherRubberBandPad1024)->Unit(benchmark::kMicrosecond);
