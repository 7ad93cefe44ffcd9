// A pad taking a 10 s stereo loop again after a restart: the WAV read and the analyses taken
// from the cache file, against the same load with the analyses run (no cache file), in the
// same run.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

using namespace ContentTest;

namespace {

// Redirects paths under one prefix into a folder and passes others through, so the WAV opens in
// both modes. Disabled, it refuses every write and sends metadata reads to a path that is not
// there, which forces the analyses to run.
class MetadataHandler : public X7PathHandler
{
public:
    MetadataHandler(std::string folder, bool enabled) : m_folder(std::move(folder)), m_enabled(enabled) {}
    X7File* openRead(const char* path) override { return x7OpenFile(map(path).c_str(), 0); }
    X7File* openWrite(const char* path) override
    {
        return m_enabled ? x7OpenFile(map(path).c_str(), 1) : nullptr;
    }

private:
    std::string map(const char* path) const
    {
        // With folder "/tmp/m", "$SampleMetaData/a" becomes "/tmp/m/a". A path shorter than the
        // prefix compares unequal and comes back unchanged.
        static const std::string prefix = "$SampleMetaData/";
        const std::string p = path;
        if (p.compare(0, prefix.size(), prefix) != 0)
            return p;
        return m_enabled ? m_folder + "/" + p.substr(prefix.size()) : std::string("/nonexistent");
    }
    std::string m_folder;
    bool m_enabled;
};

struct Files
{
    QTemporaryDir dir;
    std::string wav;
    Files()
    {
        Bytes pcm;
        for (int f = 0; f < 10 * 44100; ++f) {
            // A loud burst of 500 frames (about 11 ms) opens every half second, 20 in all, over a
            // quiet tone. The peak of 0.8 scales to 26213, within int16_t.
            const double v = (f % 22050) < 500 ? 0.8 * std::sin(f * 0.2) : 0.05 * std::sin(f * 0.01);
            putLe(pcm, uint16_t(int16_t(v * 32767)), 2);
            putLe(pcm, uint16_t(int16_t(-v * 32767)), 2);
        }
        const Bytes image = wavFile(cat({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", pcm)}));
        wav = dir.filePath("loop.wav").toStdString();
        QFile f(QString::fromStdString(wav));
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(image.data()), qint64(image.size()));
        QDir().mkpath(dir.filePath("meta"));
    }
};

Files& files()
{
    // Built on the first call and shared by both benchmarks, so generating the WAV stays out of
    // the timed loops.
    static Files f;
    return f;
}

void reload(benchmark::State& state, bool cached)
{
    Files& f = files();
    const std::string meta = f.dir.filePath("meta").toStdString();
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(1024);
    // Runs before the timed loop, in its own scope, so this cache and pad are gone when timing
    // starts and only the file remains.
    if (cached) { // the first load writes the file
        X7ContentCache cache(new MetadataHandler(meta, true));
        DJStretcher pad(nullptr, &stream);
        pad.setContentCache(&cache);
        // The extra byte counts the terminating zero of the path.
        pad.setChunk(DJStretcher::FreshContent, f.wav.c_str(), int(f.wav.size()) + 1);
    }
    for (auto _ : state) {
        // A fresh cache each time: nothing of the last load is kept in memory.
        X7ContentCache cache(new MetadataHandler(meta, cached));
        // Declared after the cache it points to, so it is destroyed first.
        DJStretcher pad(nullptr, &stream);
        pad.setContentCache(&cache);
        benchmark::DoNotOptimize(pad.setChunk(DJStretcher::FreshContent, f.wav.c_str(), int(f.wav.size()) + 1));
        // A load from the file must run no analysis, and one without it exactly two; otherwise the
        // timing would measure the wrong path.
        if (pad.analysisRuns() != (cached ? 0 : 2))
            state.SkipWithError("the cache file was not used as expected");
    }
}

void BM_PadReload10sCached(benchmark::State& state)
{
    reload(state, true);
}
BENCHMARK(BM_PadReload10sCached)->Unit(benchmark::kMillisecond);

void BM_PadLoad10sAnalysed(benchmark::State& state)
{
    // Metadata left by the cached benchmark cannot leak in, since the disabled handler never looks
    // in that folder.
    reload(state, false);
}
BENCHMARK(BM_PadLoad10sAnalysed)->Unit(benchmark::kMillisecond);

} // namespace
