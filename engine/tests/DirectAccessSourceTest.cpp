#include "engine/tests/fixtures/AudioFixtures.h"
#include "core/tests/TestSupport.h"

#include <engine/audiofile/veyAudioFormatReader.h>
#include <engine/deck/track/DirectAccessSource.h>
#include <engine/host/AudioGaps.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int Frames = 3 * 44100;

class DirectAccessSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtures::writeFlac(dir.path() + "/t.flac", 2, Frames));
        source.setSource(createAudioReader(formats, dir.path() + "/t.flac"));
        ASSERT_TRUE(source.hasSource());
        // Track start is pre-buffered at load.
        ASSERT_TRUE(
            qm25test::waitUntil([&] { return source.isPreBufferedAt(0, 0); }, std::chrono::seconds(10)));
    }
    float left(int64_t frame) const { return fixtures::expectedFloat(0, frame); }

    QTemporaryDir dir;
    veyFileFormats formats;
    DeckDirectAccessSource source;
};

} // namespace

TEST(DirectAccessSource, WithoutASourceEverythingIsSilent)
{
    DeckDirectAccessSource source;
    EXPECT_FALSE(source.hasSource());
    EXPECT_EQ(source.sampleRate(), 44100.0);
    EXPECT_EQ(source.numChannels(), 2);
    float out[2] = {3, 3};
    source.readInterpolated(2, out, 10.5);
    EXPECT_EQ(out[0], 0.0f);
    out[0] = 3;
    source.readFrameAt(10, 2, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_FALSE(source.canPlayAt(0));
    EXPECT_FALSE(source.isPreBufferedAt(0, 0));
}

TEST_F(DirectAccessSourceTest, InterpolatesWithCatmullRom)
{
    EXPECT_EQ(source.lengthInFrames(), double(Frames));
    float out[2];
    source.readInterpolated(2, out, 10.0);
    EXPECT_EQ(out[0], left(10));
    source.readInterpolated(2, out, 10.5);
    EXPECT_NEAR(out[0], (-left(9) + 9 * left(10) + 9 * left(11) - left(12)) / 16, 1e-6);
    // Before the start, silence.
    source.readInterpolated(2, out, -3.5);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(DirectAccessSourceTest, MirroredReadsPlayBackwards)
{
    source.setDirection(1, 1000.0);
    EXPECT_TRUE(source.reversed());
    float out[2];
    ASSERT_EQ(source.readFrameAt(400, 2, out), 1);
    EXPECT_EQ(out[0], left(1600));
    EXPECT_EQ(source.forwardPosition(400.0), 1600.0);
    source.setDirection(0, 0.0);
    source.readFrameAt(400, 2, out);
    EXPECT_EQ(out[0], left(400));
}

TEST_F(DirectAccessSourceTest, AvailabilityTests)
{
    EXPECT_TRUE(source.isPreBufferedAt(Frames + 10, 3)) << "nothing to wait for past the end";
    EXPECT_FALSE(source.canPlayAt(Frames + 10));
    EXPECT_FALSE(source.canPlayAt(-5));
    // A block that nobody asked for is requested and then becomes playable.
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return source.canPlayAt(2 * 44100 + 7); }, std::chrono::seconds(10)));
    ASSERT_TRUE(
        qm25test::waitUntil([&] { return source.isPreBufferedAt(44100 + 3, 2); }, std::chrono::seconds(10)));
    float out[2];
    ASSERT_EQ(source.readFrameAt(2 * 44100 + 7, 2, out), 1);
    EXPECT_EQ(out[0], left(2 * 44100 + 7));

    std::vector<float> l(4), r(4);
    float* channels[] = {l.data(), r.data()};
    source.readFrames(channels, 2, 44100 + 1, 4);
    EXPECT_EQ(l[3], left(44100 + 4));
    EXPECT_EQ(r[0], fixtures::expectedFloat(1, 44100 + 1));
}

TEST_F(DirectAccessSourceTest, RemovingTheTrackSilencesIt)
{
    source.setSource(nullptr);
    EXPECT_FALSE(source.hasSource());
    EXPECT_EQ(source.sampleRate(), 44100.0);
    float out[2] = {1, 1};
    source.readInterpolated(2, out, 20.0);
    EXPECT_EQ(out[0], 0.0f);
}

TEST_F(DirectAccessSourceTest, RunsReadWhatSingleReadsRead)
{
    for (int64_t frame : {int64_t(10), int64_t(44100 + 10), int64_t(2 * 44100 + 10)})
        ASSERT_TRUE(qm25test::waitUntil([&] { return source.canPlayAt(frame); }, std::chrono::seconds(10)));
    struct Run
    {
        const char* what;
        double first;
        double step;
        int mirror; // 0 forward, else the mirror position of a reversed read
    };
    const Run runs[] = {
        {"across a block edge, between frames", 44100.0 - 200.3, 1.06, 0},
        {"on frames", 44100.0 - 100.0, 1.0, 0},
        {"from before the start", -20.5, 0.75, 0},
        {"past the end", Frames - 100.25, 1.5, 0},
        {"reversed across a block edge", 1000.5, 1.06, 45000},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        source.setDirection(run.mirror ? 1 : 0, double(run.mirror));
        std::vector<double> positions(300);
        for (size_t i = 0; i < positions.size(); ++i)
            positions[i] = run.first + run.step * double(i);
        std::vector<float> left(positions.size()), right(positions.size());
        source.readInterpolatedRun(positions.data(), int(positions.size()), left.data(), right.data());
        for (size_t i = 0; i < positions.size(); ++i) {
            float single[2];
            source.readInterpolated(2, single, positions[i]);
            ASSERT_EQ(left[i], single[0]) << "at " << positions[i];
            ASSERT_EQ(right[i], single[1]) << "at " << positions[i];
        }
    }
    source.setDirection(0, 0.0);

    // Whole frames, as the stretcher takes its input: copied from the block under the play head
    // where they lie in it.
    for (int64_t first : {int64_t(44100 - 150), int64_t(Frames - 40), int64_t(-30)}) {
        SCOPED_TRACE(first);
        std::vector<float> l(300), r(300), extra(300, 7.0f);
        float* channels[] = {l.data(), r.data(), extra.data()};
        source.readFrames(channels, 3, first, 300);
        for (int i = 0; i < 300; ++i) {
            float single[2];
            source.readFrameAt(first + i, 2, single);
            ASSERT_EQ(l[size_t(i)], single[0]) << i;
            ASSERT_EQ(r[size_t(i)], single[1]) << i;
            ASSERT_EQ(extra[size_t(i)], 0.0f) << i;
        }
    }
}

// A deck that plays where nothing is decoded yet plays silence: the blocks it read dry are one
// gap, recorded when the audio arrives, of the length of those blocks, and logged. A deck that
// stands still there makes no gap.
TEST(DirectAccessSource, AReaderThatRanDryIsOneGapOfItsLength)
{
    QTemporaryDir dir;
    constexpr int Seconds = 10;
    ASSERT_TRUE(fixtures::writeFlac(dir.path() + "/long.flac", 2, Seconds * 44100));
    veyFileFormats formats;
    constexpr int Block = 256;
    std::vector<double> positions(Block);
    for (int i = 0; i < Block; ++i)
        positions[size_t(i)] = 8.0 * 44100.0 + i;
    std::vector<float> left(Block), right(Block);
    for (const bool moving : {true, false}) {
        SCOPED_TRACE(moving ? "moving" : "standing still");
        AudioGaps& gaps = audioGaps();
        gaps.takeNew(nullptr);
        const AudioGaps::Total before = gaps.total(AudioGaps::ReaderDry);
        // Read far from the start at once. The first read wakes the decoder for that block,
        // and a reader pre-empted right after it can find the block decoded when it looks
        // (seen under the sanitizer): a source whose first read was not dry is set aside and
        // the case begins again with a new one, as no gap was made.
        int dryBlocks = 0;
        for (int attempt = 0; attempt < 10 && dryBlocks == 0; ++attempt) {
            DeckDirectAccessSource source;
            source.setSource(createAudioReader(formats, dir.path() + "/long.flac"));
            ASSERT_TRUE(source.hasSource()) << "the track opens";
            const bool decoded = qm25test::waitUntil(
                [&] {
                    float first[2];
                    const bool missed = source.readFrameAt(int64_t(positions[0]), 2, first) == 0;
                    source.readInterpolatedRun(positions.data(), Block, left.data(), right.data());
                    source.endBlock(Block, 44100.0, moving);
                    dryBlocks += missed ? 1 : 0;
                    return !missed;
                },
                std::chrono::seconds(60));
            ASSERT_TRUE(decoded) << dryBlocks << " dry blocks";
        }
        ASSERT_GE(dryBlocks, 1);
        const AudioGaps::Total after = gaps.total(AudioGaps::ReaderDry);
        qm25test::MessageCapture log;
        gaps.logNew();
        if (moving) {
            // A busy machine can keep the reader dry past a second; each full second is a gap
            // of its own, so the log shows a long stall while it lasts.
            const int blocksPerReport = (44100 + Block - 1) / Block;
            const int reports = dryBlocks / blocksPerReport + (dryBlocks % blocksPerReport ? 1 : 0);
            EXPECT_EQ(after.count, before.count + reports) << dryBlocks << " dry blocks";
            // The totals keep whole microseconds: each report may lose up to one.
            EXPECT_NEAR(after.milliseconds - before.milliseconds, 1000.0 * dryBlocks * Block / 44100.0,
                        0.001 * (reports + 1));
            EXPECT_EQ(log.count("Audio gap: track reader ran dry, "), reports)
                << testing::PrintToString(log.messages());
        } else {
            EXPECT_EQ(after.count, before.count);
            EXPECT_EQ(log.count("Audio gap: track reader ran dry"), 0);
        }
    }
}
