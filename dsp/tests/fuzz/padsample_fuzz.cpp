// A sampler pad loads whatever sample file a drive holds: reading it, analysing it, building
// its stretch kit and playing it must take any bytes. A pad that took the sample says so and
// plays it; one that did not says the content is missing and plays nothing.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/content/X7WaveWriter.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace ContentTest;

namespace {

Bytes g_sample;

// The sample path opens the fuzzer's bytes; no analysis cache file exists and none is kept.
class InputHandler : public X7PathHandler
{
public:
    X7File* openRead(const char* path) override
    {
        return std::strncmp(path, "$SampleMetaData/", 16) == 0 ? nullptr : new MemoryFile(g_sample);
    }
    X7File* openWrite(const char*) override { return nullptr; }
};

// A loop of clicks at 120 bpm as our own writer stores it.
Bytes written(int channels, int rate, double seconds)
{
    MemoryFile file;
    X7WaveWriter::writeHeader(&file, channels, rate);
    X7WaveWriter writer(&file);
    std::vector<float> samples;
    const int frames = int(seconds * rate);
    for (int f = 0; f < frames; ++f) {
        const int inBeat = f % (rate / 2);
        const float v =
            inBeat < 400 ? 0.8f * std::sin(float(f) * 0.3f) * (1.0f - float(inBeat) / 400.0f) : 0.0f;
        for (int c = 0; c < channels; ++c)
            samples.push_back(v);
    }
    writer.write(samples.data(), int64_t(samples.size()));
    writer.close();
    return file.bytes;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    auto add = [&](const Bytes& b) {
        seeds.add(QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size())));
    };
    add(written(1, 44100, 1.0));
    add(written(2, 48000, 0.2));
    add(written(2, 22050, 2.0));
    // The other formats the pad reads, as the reader's own tests build them.
    add(wavFile(cat({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", pcm16(8000)),
                     chunk("smpl", smplBody(60, 0, 1, 100, 3000))})));
    add(aiffFile("AIFF",
                 cat({chunk("COMM", commBody(1, 6000, 16, 44100), true), ssndChunk(pcm16(6000, true))})));
}

// Loads the sample into a fresh pad, starts it and renders a few blocks in each play path.
void loadAndPlay(bool stretched)
{
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(512);
    stream.setTempo(stretched ? 97.0 : 120.0);
    X7ContentCache cache(new InputHandler);
    DJStretcher pad(nullptr, &stream);
    pad.setContentCache(&cache);
    const char path[] = "/drive/pad.wav";
    const bool loaded = pad.setChunk(DJStretcher::FreshContent, path, int(sizeof path));
    pad.idle();
    int size = 0;
    const void* has = pad.getChunk(DJStretcher::HasSample, size);
    const bool hasSample = has && size == 1 && *static_cast<const uint8_t*>(has) != 0;
    qm25fuzz::check(!loaded || hasSample, "a pad that took its sample has it");
    qm25fuzz::check(hasSample != pad.missingContent(),
                    "a pad without its sample says the content is missing");
    if (!hasSample)
        return;
    pad.setParameterValue(DJStretcher::UserMode, stretched ? float(DJStretcher::ElastiquePro) : 0.0f);
    pad.setParameterValue(DJStretcher::TempoSync, stretched ? 1.0f : 0.0f);
    pad.setParameterValue(DJStretcher::LoopMode, 1.0f);
    pad.idle();
    pad.setChunk(DJStretcher::Trigger, nullptr, 0);
    std::vector<float> left(512), right(512);
    float* outputs[2] = {left.data(), right.data()};
    for (int block = 0; block < 12; ++block) {
        int flags = 0;
        pad.process(nullptr, outputs, 512, &flags, 0);
        stream.advance(512);
        if (block % 4 == 3)
            pad.idle();
    }
    pad.setChunk(DJStretcher::Stop, nullptr, 0);
    int flags = 0;
    pad.process(nullptr, outputs, 512, &flags, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    g_sample.assign(data, data + size);
    // The play path follows from the bytes, so both are fuzzed.
    loadAndPlay(size > 0 && (data[size - 1] & 1));
    return 0;
}
