/*
 * Tests how a BeatAudioReader turns beats into sample positions through a BeatGrid and passes them
 * to its source. The fixture writes a FLAC of 88200 frames and waits until its start is buffered,
 * so the gain ramp, the interpolation and the jumps run on decoded audio. The gain moves one step
 * per read, so a test that needs full level has to read through the ramp first. The last two tests
 * leave the fixture out: one questions the shared dummy reader, the other records the 64-bit
 * positions that a reader hands on.
 */
#include "engine/tests/fixtures/AudioFixtures.h"
#include "core/tests/TestSupport.h"

#include <engine/audiofile/veyAudioFormatReader.h>
#include <engine/deck/track/BeatAudioReader.h>
#include <engine/deck/track/DirectAccessSource.h>
#include <engine/deck/track/ElastiqueFader.h>
#include <engine/deck/track/SampleProviders.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

class BeatAudioReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixtures::writeFlac(dir.path() + "/t.flac", 2, Frames));
        source.setSource(createAudioReader(formats, dir.path() + "/t.flac"));
        // Buffering goes on after setSource returns, so poll for it. A failed ASSERT in SetUp also
        // keeps the test body from running.
        ASSERT_TRUE(
            qm25test::waitUntil([&] { return source.isPreBufferedAt(0, 0); }, std::chrono::seconds(10)));
    }
    static constexpr int Frames = 2 * 44100;
    // Members are destroyed in reverse order, so the source is gone before the directory that
    // holds its file is removed.
    QTemporaryDir dir;
    veyFileFormats formats;
    DeckDirectAccessSource source;
};

} // namespace

TEST_F(BeatAudioReaderTest, MuteRampTakesTwentyMilliseconds)
{
    BeatAudioReader reader(&source, false, BeatGrid::makeDefault());
    EXPECT_TRUE(reader.isMuted());
    EXPECT_EQ(reader.gain(), 0.0f);
    reader.setSampleRate(44100.0);
    reader.setMuted(false);
    float out[2];
    int reads = 0;
    float previous = 0.0f;
    // The limit of 1000 ends the loop if the gain never reaches 1.
    while (reader.gain() < 1.0f && reads < 1000) {
        reader.readAtBeat(0.0, 2, out);
        ++reads;
        // The last step may be cut short at 1, so it is left out of the step check.
        if (reader.gain() < 1.0f) {
            EXPECT_NEAR(reader.gain() - previous, 1.0f / 882, 1e-6);
        }
        previous = reader.gain();
    }
    EXPECT_EQ(reader.gain(), 1.0f);
    // Adding 1/882 in floats can reach 1 a read early or late, hence one read of slack around
    // 44100 * 0.02 = 882.
    EXPECT_GE(reads, 881);
    EXPECT_LE(reads, 883);
    EXPECT_EQ(reader.muteFadeOutFrames(), 882u);
    reader.readAtBeat(0.0, 2, out);
    EXPECT_EQ(reader.gain(), 1.0f) << "stays at exactly 1";

    reader.setMuted(true);
    for (int i = 0; i < 441; ++i)
        reader.readAtBeat(0.0, 2, out);
    // The fade length follows the current gain: after half of the 882 steps down, about 441 frames
    // are left.
    EXPECT_NEAR(reader.muteFadeOutFrames(), 441u, 1);
}

TEST_F(BeatAudioReaderTest, ReadsAtBeatsThroughTheGrid)
{
    auto grid = BeatGrid::makeDefault(); // 22050 samples per beat, beat 0 at sample 0
    BeatAudioReader reader(&source, false, grid);
    reader.setSampleRate(44100.0);
    reader.setMuted(false);
    float out[2];
    // Halfway between frames 100 and 101, where an interpolation error shows most clearly.
    const double beat = 100.5 / 22050.0;
    // More reads than the 882 of the ramp, so the last output is at full gain.
    for (int i = 0; i < 900; ++i)
        reader.readAtBeat(beat, 2, out);
    auto y = [](int f) { return fixtures::expectedFloat(0, f); };
    // A four-point cubic at the midpoint weighs its neighbours -1, 9, 9, -1, over their sum of 16.
    EXPECT_NEAR(out[0], (-y(99) + 9 * y(100) + 9 * y(101) - y(102)) / 16, 1e-6);
    EXPECT_NEAR(reader.currentSamplePosition(), 100.5, 1e-9);

    EXPECT_DOUBLE_EQ(reader.computePlayableRange(), double(Frames) / 22050.0);
    // 600 beats of half a second: five minutes before the track.
    EXPECT_DOUBLE_EQ(reader.firstBeat(), -600.0);
    EXPECT_TRUE(reader.isWithinTrack(0.0));
    EXPECT_FALSE(reader.isWithinTrack(-601.0));
    EXPECT_TRUE(reader.isAtOrBeforeStart(0.0));
    EXPECT_FALSE(reader.isAtOrBeforeStart(0.5));
    EXPECT_TRUE(reader.isAtOrPastEnd(double(Frames) / 22050.0));
    // Takes no beat: it judges the reader's own position, still at frame 100.5.
    EXPECT_FALSE(reader.isPastEnd());

    // An invalid grid puts a jump at the start.
    reader.jumpTo(3.0);
    EXPECT_EQ(reader.currentSamplePosition(), 0.0);
    auto valid = BeatGrid::create(44100.0, Frames, 0.0, true, 0.0);
    reader.setBeatGrid(valid);
    reader.jumpTo(3.0);
    // 3 beats * 22050 samples, as the grid puts beat 0 at sample 0.
    EXPECT_DOUBLE_EQ(reader.currentSamplePosition(), 66150.0);
    EXPECT_EQ(reader.beatGrid(), valid);
    EXPECT_TRUE(qm25test::waitUntil([&] { return reader.canPlayAt(3.0); }, std::chrono::seconds(10)));
}

TEST_F(BeatAudioReaderTest, TimeStretchingBuildsAFader)
{
    BeatAudioReader plain(&source, false, BeatGrid::makeDefault());
    EXPECT_FALSE(plain.timeStretchSource());
    BeatAudioReader stretched(&source, true, BeatGrid::makeDefault());
    ASSERT_TRUE(stretched.timeStretchSource());
    stretched.setSampleRate(44100.0);
    EXPECT_EQ(stretched.timeStretchSource()->provider(), static_cast<ElastiqueSampleProvider*>(&source));
    float out[2];
    stretched.readAtBeat(0.0, 2, out);
    EXPECT_EQ(out[0], 0.0f) << "muted at first";
}

TEST(DummyBeatAudioReader, StandsInForAnEmptyDeck)
{
    const auto& dummy = dummyBeatAudioReader();
    ASSERT_TRUE(dummy);
    EXPECT_EQ(dummy, dummyBeatAudioReader());
    EXPECT_FALSE(dummy->canPlayAt(0.0));
    EXPECT_TRUE(dummy->isPreBufferedAt(0, 0.0));
    EXPECT_EQ(dummy->beatCount(), 0.2 / 44100);
    EXPECT_EQ(dummy->lengthInFrames(), 0.1);
    EXPECT_TRUE(dummy->isPastEnd());
    EXPECT_FALSE(dummy->beatGrid());
}

namespace {

// Notes the positions of the pre-buffer and playability calls in call order and claims to be ready
// for them. Reads give silence and leave no entry.
class PositionRecorder : public BeatAudioReaderSampleProvider
{
public:
    void createPreBufferAt(int64_t position, int) override { positions.push_back(position); }
    bool isPreBufferedAt(int64_t position, int) override
    {
        positions.push_back(position);
        return true;
    }
    bool canPlayAt(int64_t position) override
    {
        positions.push_back(position);
        return true;
    }
    void readInterpolated(int valueCount, float* output, double) override
    {
        std::fill(output, output + valueCount, 0.0f);
    }
    // Beyond the 3e9 frames the test works at, so its positions lie inside the track.
    double lengthInFrames() override { return 4e9; }
    double sampleRate() override { return 44100.0; }
    int numChannels() override { return 2; }
    std::vector<int64_t> positions;
};

} // namespace

TEST(BeatAudioReaderPositions, FramesPastTheIntRangeReachTheSource)
{
    // 120 BPM with beat 0 at 3e9 frames (19 hours at 44.1 kHz), the start offset there too.
    QFile file(QStringLiteral(QM25_TEST_DATA_DIR "/fuzz/beatgrid/positions-3e9-frames"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto grid = BeatGrid::deserialize(file.readAll());
    ASSERT_TRUE(grid);
    PositionRecorder source;
    BeatAudioReader reader(&source, false, grid);
    reader.createPreBufferAt(0, 2.0);
    reader.isPreBufferedAt(0, 1.0);
    reader.canPlayAt(-1.0); // before the start offset: played from there
    // Beat 2 is 3e9 + 44100 and beat 1 is 3e9 + 22050. Beat -1 would be 3e9 - 22050 but is raised
    // to the start offset.
    EXPECT_EQ(source.positions, (std::vector<int64_t>{3000044100, 3000022050, 3000000000}));
    EXPECT_DOUBLE_EQ(reader.beatCount(), 4.0);
}
