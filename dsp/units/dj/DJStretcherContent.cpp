// The pad's analysis cache: the beat and pitch analyses of a sample are run once and kept in
// "$SampleMetaData/<key>.bin", so that loading the sample again (after a restart, on another
// pad) costs a file read instead of an analysis.

#include "dsp/units/dj/DJStretcher.h"

#include "dsp/content/SampleAnalysis.h"
#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/patch/X7File.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr char kMagic[4] = {'t', 'm', 'l', 's'};
constexpr int32_t kVersion = 1;
// Two records of analyses of a 45 s sample stay far below this; a larger file is damage.
constexpr int64_t kMaxCacheBytes = 64 * 1024 * 1024;

const uint32_t kBeatTag = x7Tag("B3ta");
const uint32_t kPitchTag = x7Tag("PitA");

void append(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

int32_t wordAt(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

std::string DJStretcher::sampleCacheKey(const Sample& sample)
{
    // A 64-bit mix over the format and the audio, eight bytes at a time: fast enough for a
    // reload of a long sample, and a changed byte anywhere gives another key.
    uint64_t h = 0x84222325CBF29CE4ull;
    auto mix = [&h](uint64_t word) {
        h ^= word;
        h *= 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    const int bytesPerFrame = sample.channels * (sample.bitDepth / 8);
    const int64_t bytes = std::min<int64_t>(int64_t(sample.frames) * bytesPerFrame, sample.dataSize);
    uint32_t rate;
    std::memcpy(&rate, &sample.sampleRate, 4);
    mix(uint64_t(uint32_t(sample.channels)) << 32 | uint32_t(sample.frames));
    mix(uint64_t(rate) << 32 | uint32_t(uint8_t(sample.bitDepth)));
    const uint8_t* data = sample.data;
    int64_t i = 0;
    if (data) {
        for (; i + 8 <= bytes; i += 8) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            mix(word);
        }
        uint64_t tail = 0;
        std::memcpy(&tail, data + i, size_t(bytes - i));
        mix(tail ^ uint64_t(bytes));
    }
    char text[40];
    std::snprintf(text, sizeof text, "%016llx-%d", static_cast<unsigned long long>(h), int(sample.frames));
    return text;
}

void DJStretcher::attachAnalyses(Sample& sample)
{
    if (sample.findMetadata(kBeatTag) && sample.findMetadata(kPitchTag))
        return;
    const std::string file = "$SampleMetaData/" + sampleCacheKey(sample) + ".bin";
    if (readAnalysisCache(sample, file) && sample.findMetadata(kBeatTag) && sample.findMetadata(kPitchTag))
        return;
    const std::vector<float> mono = mixToMono(sample.data, sample.bitDepth, sample.channels, sample.frames);
    if (!sample.findMetadata(kBeatTag)) {
        sample.metadata = new BeatAnalysis(mono.data(), sample, sample.metadata, true);
        ++m_analysisRuns;
    }
    if (!sample.findMetadata(kPitchTag)) {
        sample.metadata = new PitchAnalysis(mono.data(), sample.frames, sample.metadata, sample.sampleRate);
        ++m_analysisRuns;
    }
    writeAnalysisCache(sample, file);
}

bool DJStretcher::readAnalysisCache(Sample& sample, const std::string& file) const
{
    X7PathHandler* handler = m_cache ? m_cache->pathHandler() : nullptr;
    if (!handler)
        return false;
    std::unique_ptr<X7File> in(handler->openRead(file.c_str()));
    if (!in || in->size() < 24 || in->size() > kMaxCacheBytes)
        return false;
    int64_t size = 0;
    std::unique_ptr<uint8_t[]> bytes(x7ReadWholeFile(in.get(), size, 0));
    if (!bytes || size < 24 || std::memcmp(bytes.get(), kMagic, 4) != 0 ||
        wordAt(bytes.get() + 4) != kVersion)
        return false;
    struct Record
    {
        uint32_t tag;
        int32_t size;
        const uint8_t* data;
    } records[2];
    int64_t at = 8;
    for (Record& r : records) {
        if (at + 8 > size)
            return false;
        r.tag = uint32_t(wordAt(bytes.get() + at));
        r.size = wordAt(bytes.get() + at + 4);
        at += 8;
        // A record that claims more than the file holds, or nothing at all, spoils the file.
        if (r.tag == 0 || r.size <= 0 || r.size > size - at)
            return false;
        r.data = bytes.get() + at;
        at += r.size;
    }
    for (const Record& r : records)
        sample.addMetadata(r.tag, r.size, r.data, false);
    return true;
}

void DJStretcher::writeAnalysisCache(const Sample& sample, const std::string& file) const
{
    X7PathHandler* handler = m_cache ? m_cache->pathHandler() : nullptr;
    const Sample::Metadata* pitch = sample.findMetadata(kPitchTag);
    const Sample::Metadata* beat = sample.findMetadata(kBeatTag);
    if (!handler || !pitch || !beat)
        return;
    std::vector<uint8_t> out;
    append(out, kMagic, 4);
    append(out, &kVersion, 4);
    for (const Sample::Metadata* record : {pitch, beat}) {
        uint32_t tag = 0;
        int32_t size = 0;
        const uint8_t* data = record->getRecord(tag, size);
        if (!data || size <= 0 || tag == 0)
            return; // a record without content would make the file refused anyway
        append(out, &tag, 4);
        append(out, &size, 4);
        append(out, data, size_t(size));
    }
    std::unique_ptr<X7File> target(handler->openWrite(file.c_str()));
    // A short write leaves a file whose sizes do not add up: it is ignored and written anew.
    if (target)
        target->write(out.data(), int64_t(out.size()));
}
