// A sample's audio comes from drives and downloads, and its stored analysis records ('B3ta'
// slices, 'PitA' pitch track) come back from sample and cache files: the beat and pitch
// analyses, the loop-end search and the restore of the records must take any audio and any
// record, and what an analysis writes must restore to the same slices.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentItem.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The input: a header byte, then either the audio (int16 or float frames) or a record.
// Header bits: 0-1 what (0, 1: audio, 2: a slice record, 3: a pitch track), 2 two channels,
// 3 float frames, 4-5 the sample rate, 6 the tempo the file states, 7 big-endian records.
constexpr float Rates[4] = {44100.0f, 48000.0f, 11025.0f, 96000.0f};
// Four seconds at the lowest rate: enough for the tempo search, quick enough per input.
constexpr size_t MaxBytes = 44100 * 4;

std::unique_ptr<Sample> sampleOf(const uint8_t* bytes, size_t size, uint8_t header)
{
    auto sample = std::make_unique<Sample>("fuzz.wav");
    sample->sampleRate = Rates[(header >> 4) & 3];
    sample->channels = header & 4 ? 2 : 1;
    sample->bitDepth = header & 8 ? 32 : 16;
    sample->tempo = header & 0x40 ? 120.0f : 0.0f;
    const size_t frameBytes = size_t(sample->channels) * (sample->bitDepth == 16 ? 2 : 4);
    sample->frames = int32_t(size / frameBytes);
    const size_t used = size_t(sample->frames) * frameBytes;
    if (used > 0) {
        auto* data = new uint8_t[used];
        std::memcpy(data, bytes, used);
        sample->setData(data, int32_t(used));
    }
    return sample;
}

void analyse(const uint8_t* bytes, size_t size, uint8_t header)
{
    std::unique_ptr<Sample> sample = sampleOf(bytes, size, header);
    const std::vector<float> mono =
        mixToMono(sample->data, sample->bitDepth, sample->channels, sample->frames);
    qm25fuzz::check(mono.size() == size_t(sample->frames), "one mono frame per frame");

    BeatAnalysis beats(mono.data(), *sample, nullptr, header & 0x40);
    qm25fuzz::check(beats.sliceCount >= 0 && beats.sliceCount + 1 == int(beats.slices.size()),
                    "the slice table ends in its final entry");
    for (int i = 0; i < beats.sliceCount; ++i)
        qm25fuzz::check(beats.slices[size_t(i)].start >= 0 && beats.slices[size_t(i)].start <= sample->frames,
                        "a slice starts inside the sample");
    PitchAnalysis pitch(mono.data(), sample->frames, nullptr, sample->sampleRate);
    qm25fuzz::check(pitch.trackCount() == sample->frames / PitchAnalysis::Hop + 1, "one pitch entry per hop");
    // Integer audio is always finite, so its periods must be numbers.
    if (sample->bitDepth == 16)
        for (double at : {0.0, double(sample->frames) / 2, double(sample->frames)})
            qm25fuzz::check(!std::isnan(pitch.periodAt(at)), "a period of integer audio is a number");

    int32_t end = sample->frames;
    const float fade = findLoopEnd(nullptr, *sample, 0, end, sample->sampleRate, 64);
    qm25fuzz::check(fade >= 0.0f && fade <= 1.0f && end >= 0 && end <= sample->frames,
                    "the loop end stays inside the sample");

    // What the analyses write restores on a sample of the same length.
    Sample restored("copy.wav");
    restored.frames = sample->frames;
    uint32_t tag = 0;
    int32_t recordSize = 0;
    const uint8_t* record = beats.getRecord(tag, recordSize);
    restored.addMetadata(tag, recordSize, record, false);
    if (auto* back = dynamic_cast<BeatAnalysis*>(restored.findMetadata(x7Tag("B3ta"))))
        qm25fuzz::check(back->sliceCount == beats.sliceCount, "the slice record restores its slices");
    record = pitch.getRecord(tag, recordSize);
    restored.addMetadata(tag, recordSize, record, false);
    qm25fuzz::check(restored.findMetadata(x7Tag("PitA")) != nullptr, "the pitch track restores");
}

void restore(const uint8_t* bytes, size_t size, uint8_t header)
{
    // The sample the record is stored with states its length first.
    if (size < 4)
        return;
    int32_t frames = 0;
    std::memcpy(&frames, bytes, 4);
    Sample sample("stored.wav");
    sample.frames = frames & 0x00ffffff;
    const uint32_t tag = (header & 3) == 2 ? x7Tag("B3ta") : x7Tag("PitA");
    sample.addMetadata(tag, int32_t(size - 4), bytes + 4, header & 0x80);
    if (auto* beats = dynamic_cast<BeatAnalysis*>(sample.findMetadata(x7Tag("B3ta")))) {
        uint32_t back = 0;
        int32_t backSize = 0;
        beats->getRecord(back, backSize);
        qm25fuzz::check(backSize == int32_t(size - 4), "a restored slice record writes back whole");
    }
    if (auto* pitch = dynamic_cast<PitchAnalysis*>(sample.findMetadata(x7Tag("PitA")))) {
        for (int i = 0; i <= pitch->trackCount(); ++i) {
            pitch->period(i);
            pitch->confidence(i);
        }
        for (double at : {-1.0, 0.0, double(sample.frames), 1e12})
            pitch->periodAt(at);
    }
}

// Clicks at 120 bpm with a low thump on each bar, and a sine glide: material on which the
// analyses find slices, a tempo and a pitch.
std::vector<float> material(int frames, float rate)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> out(size_t(frames), 0.0f);
    const int beat = int(rate / 2);
    for (int f = 0; f < frames; ++f) {
        const int inBeat = f % beat;
        const bool bar = (f / beat) % 4 == 0;
        const float decay = std::exp(-float(inBeat) / (bar ? 2000.0f : 400.0f));
        out[size_t(f)] = 0.6f * decay * (bar ? std::sin(float(inBeat) * 0.02f) : noise(random)) +
                         0.1f * std::sin(float(f) * (0.03f + 0.00000002f * float(f)));
    }
    return out;
}

QByteArray audioSeed(uint8_t header, const std::vector<float>& mono)
{
    QByteArray seed(1, char(header));
    const bool stereo = header & 4, floats = header & 8;
    for (float v : mono)
        for (int c = 0; c < (stereo ? 2 : 1); ++c) {
            if (floats) {
                seed.append(reinterpret_cast<const char*>(&v), 4);
            } else {
                const int16_t s = int16_t(std::lround(v * 32767.0f));
                seed.append(reinterpret_cast<const char*>(&s), 2);
            }
        }
    return seed;
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    const std::vector<float> short44 = material(44100, 44100.0f);
    const std::vector<float> short11 = material(11025 * 4, 11025.0f);
    seeds.add(audioSeed(0x00, short44));
    seeds.add(audioSeed(0x0c | 0x40, std::vector<float>(short44.begin(), short44.begin() + 30000)));
    seeds.add(audioSeed(0x20 | 0x08, short11));
    seeds.add(audioSeed(0x04, std::vector<float>(3000, 0.25f)));

    // The records the analyses write, as sample files store them.
    auto sample = std::make_unique<Sample>("seed.wav");
    sample->sampleRate = 44100.0f;
    sample->frames = int32_t(short44.size());
    BeatAnalysis beats(short44.data(), *sample, nullptr, false);
    PitchAnalysis pitch(short44.data(), sample->frames, nullptr, 44100.0f);
    for (Sample::Metadata* analysis :
         {static_cast<Sample::Metadata*>(&beats), static_cast<Sample::Metadata*>(&pitch)}) {
        uint32_t tag = 0;
        int32_t size = 0;
        const uint8_t* record = analysis->getRecord(tag, size);
        QByteArray seed(1, char(tag == x7Tag("B3ta") ? 2 : 3));
        seed.append(reinterpret_cast<const char*>(&sample->frames), 4);
        seed.append(reinterpret_cast<const char*>(record), size);
        seeds.add(seed);
    }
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
    if (size < 1 || size > MaxBytes + 1)
        return 0;
    const uint8_t header = data[0];
    if ((header & 3) < 2)
        analyse(data + 1, size - 1, header);
    else
        restore(data + 1, size - 1, header);
    return 0;
}
