// The slice player against the real-time budget of 1024 frames at 44.1 kHz (23.2 ms): sixteen
// slices sounding per block through the filter, notes started every block, and the slice
// list of 1000 slices parsed and written (goal: under 5 ms), with the allocations per
// iteration of the audio paths (goal 0).

#include "benchmarks/common/AllocationCount.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/dj/SlicePlayer.h"
#include "dsp/units/voices/NoteEvent.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times a slice player on material made here: a WAV of noise bursts goes into a temporary folder,
// and a text list cuts it into equal slices. Every benchmark builds its own Rig, which hands the
// file and a 16-slice list to the unit before timing starts. The audio benchmarks then send notes
// and render into the Rig's two buffers, while the list benchmarks switch to 1000 slices and time
// one direction of the text conversion.
void put(std::vector<uint8_t>& b, uint32_t v, int bytes)
{
    // Low byte first, as WAV needs: 44100 (0xAC44) in four bytes goes out as 44 AC 00 00.
    for (int i = 0; i < bytes; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

// Four seconds of stereo 16-bit noise bursts as a WAV file.
std::string loopFile(const QTemporaryDir& dir)
{
    const int frames = 4 * 44100;
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: 36 header bytes plus 176400 frames of 4
    // bytes gives 705636.
    put(b, uint32_t(36 + frames * 4), 4);
    for (char c : std::string("WAVEfmt "))
        b.push_back(uint8_t(c));
    put(b, 16, 4), put(b, 1, 2), put(b, 2, 2), put(b, 44100, 4), put(b, 44100 * 4, 4), put(b, 4, 2),
        put(b, 16, 2);
    for (char c : std::string("data"))
        b.push_back(uint8_t(c));
    put(b, uint32_t(frames * 4), 4);
    uint32_t seed = 1;
    for (int f = 0; f < frames; ++f) {
        // The fixed seed and wrapping unsigned arithmetic give the same noise on every run, so
        // timings compare like with like.
        seed = seed * 1664525u + 1013904223u;
        // The envelope restarts every 11025 frames, giving 16 bursts in 176400 frames, one for
        // each slice of the 16-slice list.
        const float env = std::exp(-float(f % 11025) / 2000.0f);
        const auto v = int16_t(env * float(int32_t(seed >> 16) - 32768) * 0.5f);
        put(b, uint16_t(v), 2), put(b, uint16_t(v), 2);
    }
    const std::string path = dir.filePath("loop.wav").toStdString();
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::WriteOnly);
    f.write(reinterpret_cast<const char*>(b.data()), qint64(b.size()));
    return path;
}

std::string sliceList(int count, int frames)
{
    std::string t = "v30 " + std::to_string(count) + " slices " + std::to_string(count * 250000) +
                    " uBeats: uBeat cue start end rev tail tag lev mute path";
    // Whole-number division: 16 slices get 11025 frames each, while 1000 get 176 and leave the
    // last 400 frames outside the list.
    const int each = frames / count;
    char line[128];
    for (int k = 0; k < count; ++k) {
        // Each row brings its own line break in front, so the text ends without one. With 16
        // slices, row 1 reads 250000 11025 11025 22050 22050 300 1 500 0. The longest row of the
        // 1000-slice list is about 60 characters, well inside the buffer.
        std::snprintf(line, sizeof line, "\r\n%8d %6d %6d %6d %6d %d %d %d %d\tloop.wav", k * 250000,
                      k * each, k * each, (k + 1) * each, (k + 1) * each, 300, k % 3, 500, 0);
        t += line;
    }
    return t;
}

// Member order matters: destruction runs backwards, so the unit goes before the stream, patch,
// voice manager and cache it was given pointers to, and the folder with the WAV goes last.
struct Rig
{
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    std::unique_ptr<X7VoiceManager> manager = std::make_unique<X7VoiceManager>();
    X7PatchVoices patch;
    wzStreamInfo stream;
    std::unique_ptr<SlicePlayer> unit;
    std::vector<float> l = std::vector<float>(1024), r = std::vector<float>(1024);

    Rig()
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(1024);
        patch.pool = manager.get();
        unit = std::make_unique<SlicePlayer>(nullptr, &stream);
        unit->attachToPatch(&patch);
        unit->setContentCache(&cache);
        const std::string path = loopFile(dir);
        // The extra 1 counts the terminating null, here and for the list.
        unit->setChunk(SlicePlayer::Content, path.c_str(), int(path.size()) + 1);
        const std::string list = sliceList(16, 4 * 44100);
        unit->setChunk(SlicePlayer::SliceInfo, list.c_str(), int(list.size()) + 1);
        unit->setParameterValue(SlicePlayer::Polyphony, 1.0f);
    }
    void note(uint8_t n)
    {
        X7MidiEvent e{};
        NoteEvent::make(e.bytes, 0x90, n, 100);
        unit->midiEvent(&e, 0);
    }
    void block()
    {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        float* o[2] = {l.data(), r.data()};
        // Set afresh for each block, because process gets a pointer to it and could change it.
        int flags = wzDSP::OutputSilent;
        unit->process(nullptr, o, 1024, &flags, 0);
        benchmark::DoNotOptimize(l.data());
    }
};

} // namespace

static void BM_SlicePlayer16Voices1024(benchmark::State& state)
{
    Rig rig;
    rig.unit->setParameterValue(SlicePlayer::FiltMode, 1.0f / 3.0f);
    rig.unit->setParameterValue(SlicePlayer::Cutoff, 0.6f);
    for (int n = 0; n < 16; ++n)
        rig.note(uint8_t(48 + n));
    // One block is rendered before the baseline, so first-block work stays out of the allocation
    // count.
    rig.block();
    const long before = bench::allocations();
    for (auto _ : state) {
        rig.block();
        // Slices are finite, so voices can end during a long run. Once fewer than 16 remain, all
        // 16 notes are sent again with the clock stopped; the allocation baseline stays as it was.
        if (!rig.unit->voices || rig.unit->voiceCount < 16) {
            state.PauseTiming();
            for (int n = 0; n < 16; ++n)
                rig.note(uint8_t(48 + n));
            state.ResumeTiming();
        }
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SlicePlayer16Voices1024)->Unit(benchmark::kMicrosecond);

// Notes and the preview every block: the MIDI path and voice start take nothing from the heap.
static void BM_SlicePlayerNotesAndPreview1024(benchmark::State& state)
{
    Rig rig;
    // Note 46 lies outside the 48 to 63 that the loop cycles through, so it is sent just this
    // once.
    rig.note(46);
    const long before = bench::allocations();
    int n = 0;
    for (auto _ : state) {
        rig.note(uint8_t(48 + n));
        n = (n + 1) % 16;
        rig.block();
    }
    bench::allocationsPerIteration(state, before);
}
BENCHMARK(BM_SlicePlayerNotesAndPreview1024)->Unit(benchmark::kMicrosecond);

static void BM_SliceList1000Parse(benchmark::State& state)
{
    Rig rig;
    // Built before the loop, so formatting the text is not part of the parse time.
    const std::string list = sliceList(1000, 4 * 44100);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            rig.unit->setChunk(SlicePlayer::SliceInfo, list.c_str(), int(list.size()) + 1));
}
BENCHMARK(BM_SliceList1000Parse)->Unit(benchmark::kMillisecond);

static void BM_SliceList1000Write(benchmark::State& state)
{
    Rig rig;
    const std::string list = sliceList(1000, 4 * 44100);
    // Loaded once up front, which leaves getChunk as the timed work.
    rig.unit->setChunk(SlicePlayer::SliceInfo, list.c_str(), int(list.size()) + 1);
    for (auto _ : state) {
        int size = 0;
        benchmark::DoNotOptimize(rig.unit->getChunk(SlicePlayer::SliceInfo, size));
    }
}
BENCHMARK(BM_SliceList1000Write)->Unit(benchmark::kMillisecond);
