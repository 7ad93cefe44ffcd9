// Sample files come from drives and downloads: the reader must take any bytes without reading
// past them, and a sample it accepts must hold exactly the frames it reports.

#include "core/tests/fuzz/FuzzSupport.h"

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/SampleFile.h"
#include "dsp/content/X7ContentItem.h"

#include <memory>

namespace {

// Copies the bytes, so the result stays valid after a temporary argument such as wavFile(...) is
// gone.
QByteArray bytesOf(const ContentTest::Bytes& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), int(b.size()));
}

// Gives the fuzzer one small file or more per container (WAV, W64, AIFF, AIFC, CAF) with varied
// sample widths, so that mutation starts beyond the header checks of each format.
void writeSeeds(qm25fuzz::Seeds& seeds)
{
    using namespace ContentTest;
    seeds.add(bytesOf(wavFile(cat({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", pcm16(64)),
                                   chunk("smpl", smplBody(60, 0x80000000u, 1, 4, 20))}))));
    seeds.add(bytesOf(wavFile(cat({chunk("fmt ", fmtBody(3, 1, 48000, 32)), chunk("data", Bytes(16))}))));
    seeds.add(bytesOf(w64File(cat({w64Chunk("fmt ", fmtBody(1, 1, 96000, 24)), w64Chunk("data", pcm24(9))}))));
    seeds.add(bytesOf(aiffFile("AIFF", cat({chunk("COMM", commBody(1, 32, 16, 44100), true),
                                            ssndChunk(pcm16(32, true))}))));
    seeds.add(bytesOf(aiffFile("AIFC", cat({chunk("COMM", commBody(1, 4, 32, 22050, "fl32"), true),
                                            ssndChunk(Bytes(16))}))));
    seeds.add(bytesOf(cafFile(cat({cafDesc(44100.0, 2, 24), cafChunk("data", cat({Bytes(4), pcm24(12, true)}))}))));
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
    ContentTest::MemoryFile file(ContentTest::Bytes(data, data + size));
    Sample sample("fuzz.wav");
    SampleFile reader;
    // A refused file is a valid outcome; only a sample the reader accepts has to meet the checks.
    if (reader.load(&sample, &file, 0, 0.0f, true)) {
        // Widening frames first keeps the product in 64 bits. Samples of 16 bits take 2 bytes and
        // other depths count as 4: 64 stereo frames of 16 bits need 64 * 2 * 2 = 256 bytes.
        const int64_t bytes = int64_t(sample.frames) * sample.channels * (sample.bitDepth == 16 ? 2 : 4);
        qm25fuzz::check(bytes == sample.dataSize, "the data holds the frames reported");
        // The second test keeps the loop's start from falling below 0: an end of 20 with a length
        // of 16 starts at 4, while a length of 21 would start at -1.
        qm25fuzz::check(sample.loopEnd <= sample.frames && sample.loopLength <= sample.loopEnd,
                        "the loop lies inside the data");
    }
    return 0;
}
