/*
 * Checks the writer byte by byte by writing 24-bit WAV data into a MemoryFile and reading the
 * little-endian fields back. Samples either go out in one call after writeHeader, or are streamed
 * after beginData, with sizes patched in later by updateHeader, endData or close. One test uses a
 * real file on disk, because it is about who closes it.
 */
#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7WaveWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

using namespace ContentTest;

namespace {

// Leaves the data size at offset 40 to the callers, since it differs by test. The frame size is
// three bytes per channel, so stereo at 48000 gives 6 bytes a frame and 288000 a second.
void expectHeader(const Bytes& b, int channels, int rate)
{
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(tag(b, 0), "RIFF");
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);
    EXPECT_EQ(le16(b, 22), channels);
    EXPECT_EQ(le32(b, 24), uint32_t(rate));
    EXPECT_EQ(le32(b, 28), uint32_t(rate * channels * 3));
    EXPECT_EQ(le16(b, 32), channels * 3);
    EXPECT_EQ(le16(b, 34), 24);
    EXPECT_EQ(tag(b, 36), "data");
}

} // namespace

TEST(WaveWriter, OneShotMonoWritesPaddedChunkAndClampedSamples)
{
    MemoryFile file;
    X7WaveWriter writer(&file);
    ASSERT_TRUE(writer.writeHeader(1, 44100));
    const float samples[] = {1.0f, -1.5f, 0.5f};
    ASSERT_TRUE(writer.write(samples, 3));
    ASSERT_TRUE(writer.close());

    const Bytes& b = file.bytes;
    // Three samples take 9 bytes, and RIFF chunks are padded to even length. The pad byte counts
    // in the file size but not in the data size, which stays 9.
    ASSERT_EQ(b.size(), 44u + 9 + 1);
    expectHeader(b, 1, 44100);
    EXPECT_EQ(le32(b, 40), 9u);
    EXPECT_EQ(le24(b, 44), 0x7FFFFF);
    EXPECT_EQ(le24(b, 47), -8388608);
    EXPECT_NEAR(le24(b, 50), 4194304, 1);
    EXPECT_EQ(b[53], 0);
}

TEST(WaveWriter, FullScaleSamplesKeepTheirCodesWhateverTheDither)
{
    // Later samples carry minus the previous draw, so the clamp must hold below -1 too.
    MemoryFile file;
    X7WaveWriter writer(&file);
    // No header is written first, so the file starts with the 8 bytes of the data chunk's tag and
    // size.
    ASSERT_TRUE(writer.beginData());
    std::vector<float> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (i / 7) % 2 ? -1.0f : 1.0f;
    ASSERT_TRUE(writer.writeSamples24(samples.data(), int64_t(samples.size())));
    const Bytes& b = file.bytes;
    ASSERT_EQ(b.size(), 8 + samples.size() * 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint8_t* p = &b[8 + i * 3];
        const bool high = samples[i] > 0;
        EXPECT_EQ(p[0], high ? 0xFF : 0x00) << i;
        EXPECT_EQ(p[1], high ? 0xFF : 0x00) << i;
        EXPECT_EQ(p[2], high ? 0x7F : 0x80) << i;
    }
}

TEST(WaveWriter, StreamingPlanarInterleavesAndPatchesSizes)
{
    MemoryFile file;
    X7WaveWriter writer(&file);
    ASSERT_TRUE(writer.writeHeader(2, 48000));
    EXPECT_FALSE(writer.updateHeader()) << "not streaming yet";
    // The 12 bytes of RIFF start plus the 24 of the fmt chunk; the refused update must not add to
    // them.
    EXPECT_EQ(file.bytes.size(), 36u);

    ASSERT_TRUE(writer.beginData());
    // 700 frames span blocks of 512 frames; left ramps up, right is its negation.
    const int frames = 700;
    // Planar means all 700 left values first, then all 700 right ones. The length passed on counts
    // values over both channels, 1400, not frames.
    std::vector<float> planar(2 * frames);
    for (int f = 0; f < frames; ++f) {
        planar[f] = float(f) / 1024.0f;
        planar[frames + f] = -float(f) / 1024.0f;
    }
    ASSERT_TRUE(writer.writePlanar(planar.data(), int64_t(planar.size()), 2));
    ASSERT_TRUE(writer.updateHeader());
    ASSERT_TRUE(writer.close());

    const Bytes& b = file.bytes;
    ASSERT_EQ(b.size(), 44u + frames * 6);
    expectHeader(b, 2, 48000);
    EXPECT_EQ(le32(b, 40), uint32_t(frames * 6));
    for (int f : {0, 1, 511, 512, 699}) {
        // A step of 1/1024 is 8192 in 24-bit codes, so frame 512 holds 0.5, or 4194304. Frames 511
        // and 512 lie on either side of the block boundary.
        EXPECT_NEAR(le24(b, 44 + f * 6), f * 8192, 1) << f;
        EXPECT_NEAR(le24(b, 44 + f * 6 + 3), -f * 8192, 1) << f;
    }
}

TEST(WaveWriter, StreamingWithoutSamplesKeepsOpenSizeUnlessUpdated)
{
    for (bool update : {false, true}) {
        MemoryFile file;
        X7WaveWriter writer(&file);
        ASSERT_TRUE(writer.writeHeader(2, 44100));
        ASSERT_TRUE(writer.beginData());
        if (update) {
            ASSERT_TRUE(writer.updateHeader());
        }
        ASSERT_TRUE(writer.close());
        ASSERT_EQ(file.bytes.size(), 44u);
        // Until an update, the size field holds the all-ones placeholder, and close leaves it
        // there when no sample came. The RIFF size is 44 - 8 = 36 either way.
        EXPECT_EQ(le32(file.bytes, 40), update ? 0u : 0xFFFFFFFFu);
        EXPECT_EQ(le32(file.bytes, 4), 36u);
    }
}

TEST(WaveWriter, FailedWritesAreReportedAndCloseStillSizesTheFile)
{
    X7WaveWriter noFile(nullptr);
    const float one = 0.25f;
    EXPECT_FALSE(noFile.write(&one, 1));
    EXPECT_FALSE(noFile.close());

    // Room for the header and 100 samples only.
    MemoryFile file({}, 44 + 300);
    X7WaveWriter writer(&file);
    ASSERT_TRUE(writer.writeHeader(1, 44100));
    ASSERT_TRUE(writer.beginData());
    std::vector<float> samples(100, 0.0f);
    EXPECT_TRUE(writer.write(samples.data(), 100));
    EXPECT_FALSE(writer.write(samples.data(), 100));
    // Ending still succeeds on a full file because the sizes are patched over bytes that already
    // exist. Only the 300 bytes that fitted are counted.
    EXPECT_TRUE(writer.endData());
    EXPECT_TRUE(writer.close());
    EXPECT_EQ(le32(file.bytes, 40), 300u);
    EXPECT_EQ(le32(file.bytes, 4), 336u);
}

TEST(WaveWriter, OwnedFileIsClosedOnceAndLaterWritesFail)
{
    // The process id keeps parallel test runs from sharing a file.
    const std::string path = ::testing::TempDir() + "writer-" + std::to_string(::getpid()) + ".wav";
    X7WaveWriter writer(x7OpenFile(path.c_str(), 1), true);
    ASSERT_TRUE(writer.writeHeader(1, 22050));
    const float samples[] = {0.0f, 0.0f};
    ASSERT_TRUE(writer.write(samples, 2));
    ASSERT_TRUE(writer.close());
    EXPECT_FALSE(writer.write(samples, 2));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    // 44 header bytes plus two samples of 3 bytes; 6 is even, so no padding.
    EXPECT_EQ(std::ftell(f), 50);
    std::fclose(f);
    std::remove(path.c_str());
}
