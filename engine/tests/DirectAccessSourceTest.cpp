#include "AudioFixtures.h"
#include "TestSupport.h"

#include <audiofile/veyAudioFormatReader.h>
#include <deck/track/DirectAccessSource.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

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
