// Sample content as patches load it: reading a long 24-bit WAV into floats (against copying its
// bytes), writing 1 s of stereo as dithered 24-bit, a look-up among 1,000 cached items, and the
// beat and pitch analyses of a 10 s loop.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/SampleFile.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/content/X7WaveWriter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

const Bytes& sixtySecondsStereo24()
{
    // Built on the first call and then shared, so the image is not part of the timed loops. The
    // count is 60 * 44100 * 2 = 5 292 000 samples over both channels, which at three bytes each
    // makes 15 876 000 bytes of audio.
    static const Bytes image = wavFile(
        cat({chunk("fmt ", fmtBody(1, 2, 44100, 24)), chunk("data", pcm24(int64_t(60) * 44100 * 2))}));
    return image;
}

void BM_ReadWav60sStereo24(benchmark::State& state)
{
    const Bytes& image = sixtySecondsStereo24();
    for (auto _ : state) {
        // File, sample and reader are new in each iteration, so every load starts from the
        // beginning with nothing read yet. The copy baseline builds its MemoryFile inside the loop
        // too, so that cost is in both times.
        MemoryFile file(image);
        Sample sample("long.wav");
        SampleFile reader;
        benchmark::DoNotOptimize(reader.load(&sample, &file, 0, 0.0f, false));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_ReadWav60sStereo24)->Unit(benchmark::kMillisecond);

// The baseline: the bytes copied once, as any reader must.
void BM_CopyWav60sStereo24(benchmark::State& state)
{
    const Bytes& image = sixtySecondsStereo24();
    for (auto _ : state) {
        MemoryFile file(image);
        std::vector<uint8_t> copy(image.size());
        file.read(copy.data(), int64_t(copy.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_CopyWav60sStereo24)->Unit(benchmark::kMillisecond);

void BM_Write1sStereo24(benchmark::State& state)
{
    std::vector<float> samples(44100 * 2);
    // A ramp that repeats every 200 values, from -1.0 at i = 0 to 0.99 at i = 199, so it stays
    // within full scale.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 200) / 100.0f - 1.0f;
    MemoryFile file;
    // Room for a 44-byte header, 88 200 samples of three bytes and one byte more, 264 645 in all.
    // Reserving it ahead keeps growth of the buffer out of the timing.
    file.bytes.reserve(44 + samples.size() * 3 + 1);
    for (auto _ : state) {
        // Goes back to the start so that each iteration writes the same second again instead of
        // extending the file.
        file.seek(0);
        X7WaveWriter writer(&file);
        writer.writeHeader(2, 44100);
        benchmark::DoNotOptimize(writer.write(samples.data(), int64_t(samples.size())));
        writer.close();
    }
    // Against the 2 ms goal for one second of audio.
    state.counters["goal_ms"] = 2.0;
}
BENCHMARK(BM_Write1sStereo24)->Unit(benchmark::kMillisecond);

void BM_CacheLookup1000(benchmark::State& state)
{
    X7ContentCache cache(new DefaultX7PathHandler);
    std::vector<X7ContentItem*> items;
    for (int i = 0; i < 1000; ++i) {
        const std::string path = "/media/content/Samples/Drums/Kit " + std::to_string(i) + ".wav";
        items.push_back(cache.registerItem(new X7ContentItem(path.c_str()), true, true));
    }
    // The first registered is the last in the list: the longest walk.
    const std::string oldest = items.front()->path();
    for (auto _ : state) {
        X7ContentItem* hit = cache.find(oldest.c_str(), true);
        benchmark::DoNotOptimize(hit);
        // Lowers the count by one per look-up so that references do not pile up over the
        // iterations. The path was registered above, so a hit is expected and is used without a
        // null check.
        --hit->refCount;
    }
    // A fixed number printed beside the measured time for comparison; nothing here fails when it
    // is exceeded.
    state.counters["goal_us"] = 50.0;
}
BENCHMARK(BM_CacheLookup1000)->Unit(benchmark::kMicrosecond);

// 10 s of stereo 44.1 kHz: a hit every quarter second over a quiet bed, as a drum loop.
const std::vector<float>& drumLoopStereo()
{
    static const std::vector<float> stereo = [] {
        const int frames = 441000;
        std::vector<float> out(size_t(frames) * 2);
        uint32_t noise = 1;
        for (int f = 0; f < frames; ++f) {
            // The unsigned arithmetic wraps at 32 bits by definition, and the seed is fixed, so
            // every run analyses the same noise.
            noise = noise * 1664525u + 1013904223u;
            // Read as signed, the noise spans -2^31 to 2^31 - 1; the factor brings it to about
            // ±0.01.
            const float bed = float(int32_t(noise)) * (0.01f / 2147483648.0f);
            // 11 025 frames are a quarter of a second at 44.1 kHz, which gives 40 hits in the 10
            // s.
            const int sinceHit = f % 11025;
            // The hit is cut after 3000 frames (68 ms), where the envelope has fallen to exp(-5),
            // about 0.007, so the cut is small. The sine advances 0.01 radians per frame, about 70
            // Hz, and runs on f, so its phase differs between hits.
            const float hit =
                sinceHit < 3000 ? std::exp(-float(sinceHit) / 600.0f) * std::sin(float(f) * 0.01f) : 0.0f;
            out[size_t(f) * 2] = out[size_t(f) * 2 + 1] = bed + 0.7f * hit;
        }
        return out;
    }();
    return stereo;
}

void BM_BeatAnalysis10sStereo(benchmark::State& state)
{
    const std::vector<float>& stereo = drumLoopStereo();
    const int frames = int(stereo.size() / 2);
    // No file is loaded here, so the fields the analysis may consult are filled in by hand to
    // match the generated loop.
    Sample sample("loop.wav");
    sample.sampleRate = 44100.0f;
    sample.channels = 2;
    sample.frames = frames;
    sample.bitDepth = 32;
    for (auto _ : state) {
        // The mix to mono is timed as well, so the goal covers both the mix and the analysis.
        const std::vector<float> mono = mixToMono(stereo.data(), 32, 2, frames);
        BeatAnalysis analysis(mono.data(), sample, nullptr, false);
        benchmark::DoNotOptimize(analysis.tempo);
    }
    state.counters["goal_ms"] = 100.0;
}
BENCHMARK(BM_BeatAnalysis10sStereo)->Unit(benchmark::kMillisecond);

void BM_PitchAnalysis10sStereo(benchmark::State& state)
{
    const std::vector<float>& stereo = drumLoopStereo();
    const int frames = int(stereo.size() / 2);
    for (auto _ : state) {
        const std::vector<float> mono = mixToMono(stereo.data(), 32, 2, frames);
        PitchAnalysis analysis(mono.data(), frames, nullptr, 44100.0f);
        // Reading one period uses the result, so the compiler cannot drop the analysis.
        benchmark::DoNotOptimize(analysis.period(0));
    }
    state.counters["goal_ms"] = 100.0;
}
BENCHMARK(BM_PitchAnalysis10sStereo)->Unit(benchmark::kMillisecond);

} // namespace
