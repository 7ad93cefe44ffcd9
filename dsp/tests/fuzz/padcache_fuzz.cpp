// A pad's analysis cache file ("$SampleMetaData/<key>.bin") as storage may hand it back after
// a crash or a bad write: whatever it holds, the pad loads its sample, ends up with both
// analyses and writes a well-formed file whenever it had to run them.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/content/X7ContentItem.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace ContentTest;

namespace {

Bytes g_wav;
Bytes g_cacheFile;
Bytes g_written;
// loadOnce() clears this flag but not g_written, so g_written belongs to the latest load only
// while the flag is true.
bool g_wroteSomething = false;

// Hands what was written to the check once the pad closes it.
class WrittenFile : public MemoryFile
{
public:
    ~WrittenFile() override
    {
        // The bytes are taken on destruction, so they hold the finished file; the base's buffer
        // still exists while this body runs.
        g_written = bytes;
        g_wroteSomething = true;
    }
};

class InputHandler : public X7PathHandler
{
public:
    X7File* openRead(const char* path) override
    {
        // 16 is the length of the prefix, so any key after it gets the fuzzed cache file, and any
        // other path gets the sample.
        return new MemoryFile(std::strncmp(path, "$SampleMetaData/", 16) == 0 ? g_cacheFile : g_wav);
    }
    X7File* openWrite(const char* path) override
    {
        return std::strncmp(path, "$SampleMetaData/", 16) == 0 ? new WrittenFile : nullptr;
    }
};

// Half a second of mono 16-bit clicks at 120 bpm.
Bytes clicks()
{
    Bytes pcm;
    for (int f = 0; f < 22050; ++f) {
        const int inBeat = f % 11025;
        const double v = inBeat < 300 ? 0.8 * std::sin(f * 0.3) : 0.0;
        // Going through int16_t keeps the sign bits for putLe: -1 is stored as 0xFFFF. The peak of
        // 0.8 stays inside the 16-bit range.
        putLe(pcm, uint16_t(int16_t(v * 32767)), 2);
    }
    return wavFile(cat({chunk("fmt ", fmtBody(1, 1, 44100, 16)), chunk("data", pcm)}));
}

int loadOnce()
{
    // Reads g_wav and g_cacheFile, so both must be set first. The pad is declared after the cache
    // and is therefore destroyed before it.
    wzStreamInfo stream;
    stream.setSampleRate(44100.0f);
    stream.setBlockSize(512);
    X7ContentCache cache(new InputHandler);
    DJStretcher pad(nullptr, &stream);
    pad.setContentCache(&cache);
    g_wroteSomething = false;
    const char path[] = "/drive/loop.wav";
    qm25fuzz::check(pad.setChunk(DJStretcher::FreshContent, path, int(sizeof path)), "the sample loads");
    return pad.analysisRuns();
}

int32_t wordAt(const Bytes& b, size_t at)
{
    // Copied because a record may start at an unaligned offset; the caller makes sure that four
    // bytes remain at that position.
    int32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

bool wellFormed(const Bytes& b)
{
    if (b.size() < 24 || std::memcmp(b.data(), "tmls", 4) != 0 || wordAt(b, 4) != 1)
        return false;
    // After the 8-byte header come two records, each a non-zero word, a positive length and that
    // many bytes. Lengths 4 and 8 move the position from 8 to 20 to 36, so the file must be
    // exactly 36 bytes. A length that overshoots fails the next bounds test or the final
    // comparison.
    size_t at = 8;
    for (int record = 0; record < 2; ++record) {
        if (at + 8 > b.size() || wordAt(b, at) == 0 || wordAt(b, at + 4) <= 0)
            return false;
        at += 8 + size_t(wordAt(b, at + 4));
    }
    return at == b.size();
}

void writeSeeds(qm25fuzz::Seeds& seeds)
{
    // The sample is needed here already, since seeds are written before LLVMFuzzerInitialize
    // builds it. The empty cache file makes the pad analyse and leave its output in g_written.
    g_wav = clicks();
    g_cacheFile.clear();
    loadOnce();
    const QByteArray good(reinterpret_cast<const char*>(g_written.data()), int(g_written.size()));
    seeds.add(good);
    seeds.add(good.left(good.size() / 2));
    QByteArray version = good;
    version[4] = 2;
    seeds.add(version);
    QByteArray zero = good;
    std::memset(zero.data() + 8, 0, 4);
    seeds.add(zero);
    seeds.add(QByteArray("tmls\1\0\0\0", 8));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qm25fuzz::writeSeedsIfAsked(writeSeeds);
    qm25fuzz::silenceMessages();
    g_wav = clicks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    g_cacheFile.assign(data, data + size);
    const int runs = loadOnce();
    qm25fuzz::check(runs >= 0 && runs <= 2, "at most the two analyses run");
    // Checked both ways: a load that ran no analysis must not rewrite the file.
    qm25fuzz::check((runs > 0) == g_wroteSomething, "the file is written exactly when analyses ran");
    if (g_wroteSomething)
        qm25fuzz::check(wellFormed(g_written), "a written cache file is well formed");
    return 0;
}
