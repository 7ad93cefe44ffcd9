// When a DJ sampler pad starts and stops: on the deck's beat grid, early enough to land on
// it, and within the block at the frame it falls due.

#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

constexpr int Block = 8192;
constexpr int FramesPerBeat = 22050; // 120 bpm at 44.1 kHz

// One pad over a 120 bpm stream, with a constant-level stereo sample: whatever frame of it
// plays, the output says whether the pad sounds.
struct PadTimingRig : ::testing::Test
{
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    wzStreamInfo stream;
    std::unique_ptr<DJStretcher> pad;
    std::vector<float> left = std::vector<float>(Block), right = std::vector<float>(Block);

    void SetUp() override
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(Block);
        stream.setTempo(120.0);
        pad = std::make_unique<DJStretcher>(nullptr, &stream);
        pad->setContentCache(&cache);
    }
    void load(double seconds)
    {
        Bytes pcm;
        for (int f = 0; f < int(seconds * 44100); ++f) {
            putLe(pcm, uint16_t(8000), 2);
            putLe(pcm, uint16_t(8000), 2);
        }
        const QString path = dir.filePath("level.wav");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const Bytes wav = wavFile(cat({chunk("fmt ", fmtBody(1, 2, 44100, 16)), chunk("data", pcm)}));
        f.write(reinterpret_cast<const char*>(wav.data()), qint64(wav.size()));
        f.close();
        const std::string p = path.toStdString();
        ASSERT_TRUE(pad->setChunk(DJStretcher::FreshContent, p.c_str(), int(p.size()) + 1));
        pad->idle(); // the maintenance pass takes the load up, so the next one may come
        // A level reads as any tempo; the timing tables count beats at the pad's 120 bpm.
        set(DJStretcher::Tempo, 0.12f);
    }
    void set(int parameter, float value) { pad->setParameterValue(parameter, value); }
    void press() { set(DJStretcher::Play, 1.0f); }
    void release() { set(DJStretcher::Play, 0.0f); }
    void render(int frames = Block)
    {
        float* out[2] = {left.data(), right.data()};
        int flags = wzDSP::OutputSilent;
        pad->process(nullptr, out, frames, &flags, 0);
    }
    int startOffset()
    {
        int size = 0;
        const void* data = pad->getChunk(DJStretcher::StartOffset, size);
        int32_t v = -2;
        if (data && size == 4)
            std::memcpy(&v, data, 4);
        return v;
    }
    // The first frame that sounds, -1 for none.
    int firstSound() const
    {
        for (int f = 0; f < Block; ++f)
            if (left[size_t(f)] != 0.0f)
                return f;
        return -1;
    }
    // The first frame from which the pad is silent to the end of the block.
    int silentFrom() const
    {
        int f = Block;
        while (f > 0 && left[size_t(f - 1)] == 0.0f)
            --f;
        return f;
    }
};

} // namespace

TEST_F(PadTimingRig, TheStartOffsetFollowsTheGridTheStartModeAndTempoSync)
{
    load(4.0);
    // List values: BeatAlign 1/16 0.25, 1/4 0.667, Bar 1.0; OneshotQuant 1/4 0.8.
    struct Case
    {
        float tempoSync, beatAlign, oneShotQuant, startMode;
        double beat;
        int offset;
    } cases[] = {
        {1, 0.667f, 0, 1, 1.5, FramesPerBeat / 2}, // the next beat
        {1, 1.0f, 0, 1, 1.5, int(2.5 * FramesPerBeat)},
        {1, 0.25f, 0, 1, 1.6, 3307},    // 0.15 beat to the next sixteenth
        {1, 0.667f, 0, 0, 1.5, 0},      // Jump In starts in the coming block, in phase
        {0, 0.667f, 0, 1, 1.5, 0},      // no tempo sync, no quantise: at once
        {0, 0.667f, 0.8f, 1, 2.005, 0}, // just after a grid line counts as on it
        {0, 0.667f, 0.8f, 1, 2.5, FramesPerBeat / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tempoSync << " " << c.beatAlign << " " << c.oneShotQuant << " "
                                        << c.startMode << " " << c.beat);
        set(DJStretcher::TempoSync, c.tempoSync);
        set(DJStretcher::BeatAlign, c.beatAlign);
        set(DJStretcher::OneShotQuant, c.oneShotQuant);
        set(DJStretcher::StartMode, c.startMode);
        stream.setBeatPosition(c.beat);
        EXPECT_EQ(startOffset(), -1);
        press();
        EXPECT_EQ(startOffset(), c.offset);
        release(); // not yet playing: the pending start goes
        EXPECT_EQ(startOffset(), -1);
    }
}

TEST_F(PadTimingRig, StartsFallDueAtTheirFrameJumpInAFewMillisecondsEarly)
{
    load(4.0);
    set(DJStretcher::StartMode, 1.0f); // From Start
    stream.setBeatPosition(0.875);     // 2756 frames before the next beat
    press();
    render();
    EXPECT_EQ(firstSound(), 2756);
    EXPECT_EQ(stream.beatPosition(), 0.875); // the block's beat is put back

    pad->setChunk(DJStretcher::Unload, nullptr, 0);
    render();
    load(4.0);
    press();
    set(DJStretcher::StartMode, 0.0f); // the waiting start becomes a Jump In: 5 ms early
    render();
    EXPECT_EQ(firstSound(), 2756 - 220);
}

TEST_F(PadTimingRig, StopsFallDueEarlyOnTheGridOrWhenTheSampleRunsOut)
{
    load(4.0); // 8 beats at the pad's 120 bpm
    EXPECT_DOUBLE_EQ(pad->beatsInSample(), 8.0);
    // The display reads them as chunks: beats as a double, sixteenths as a float.
    int size = 0;
    const void* beats = pad->getChunk(DJStretcher::BeatsInSample, size);
    ASSERT_EQ(size, 8);
    EXPECT_DOUBLE_EQ(*static_cast<const double*>(beats), 8.0);
    const void* sixteenths = pad->getChunk(DJStretcher::SixteenthsInSample, size);
    ASSERT_EQ(size, 4);
    EXPECT_FLOAT_EQ(*static_cast<const float*>(sixteenths), 32.0f);
    press();
    render(441);
    EXPECT_EQ(pad->getParameterValue(DJStretcher::Running), 1.0f);

    // Quantised: the stop begins 10 ms before the beat so that it has ended on it; from there
    // the voice fades out over the shortest stop fade.
    set(DJStretcher::StopMode, 0.5f);
    stream.setBeatPosition(0.75); // 5512 frames before the next beat
    release();
    render();
    EXPECT_EQ(silentFrom(), 5512 - 441 + DJStretcher::StopFadeFrames);
    EXPECT_EQ(pad->getParameterValue(DJStretcher::Running), 0.0f);
    EXPECT_EQ(pad->getParameterValue(DJStretcher::Play), 0.0f);

    // Play To End at the middle of the sample: the other half of its beats.
    stream.setBeatPosition(0.0);
    press();
    for (int i = 0; i < 200; ++i)
        render(441);
    set(DJStretcher::StopMode, 1.0f);
    EXPECT_EQ(pad->framesToEvent(true), 4 * FramesPerBeat);
    set(DJStretcher::StopMode, 0.0f);
    EXPECT_EQ(pad->framesToEvent(true), 0);

    // Stop Immediately: faded out at the start of the next block.
    release();
    render();
    EXPECT_EQ(silentFrom(), DJStretcher::StopFadeFrames);
}

TEST_F(PadTimingRig, ChokeAndCancelDropWhatWaits)
{
    load(4.0);
    set(DJStretcher::StartMode, 1.0f);
    stream.setBeatPosition(0.5);
    press();
    uint8_t pending = 0;
    int size = 0;
    const void* data = pad->getChunk(DJStretcher::PendingState, size);
    ASSERT_EQ(size, 1);
    std::memcpy(&pending, data, 1);
    EXPECT_EQ(pending, 1);
    // A choke on a pad that only waits takes its start away.
    const int32_t at = 100;
    pad->setChunk(DJStretcher::Choke, &at, 4);
    EXPECT_EQ(startOffset(), -1);
    render();
    EXPECT_EQ(firstSound(), -1);

    press();
    pad->setChunk(DJStretcher::CancelStart, nullptr, 0);
    render();
    EXPECT_EQ(firstSound(), -1);

    // A playing pad stops at the choke frame (10 ms early), then fades out.
    set(DJStretcher::StartMode, 0.0f);
    press();
    render(441);
    const int32_t frame = 2000;
    pad->setChunk(DJStretcher::Choke, &frame, 4);
    render();
    EXPECT_EQ(silentFrom(), 2000 - 441 + DJStretcher::StopFadeFrames);
}
