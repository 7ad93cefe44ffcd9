#include "dsp/tests/ContentFixtures.h"

#include "dsp/content/X7ContentCache.h"
#include "dsp/patch/X7File.h"
#include "dsp/units/dj/DJSampler.h"
#include "dsp/units/dj/DJStretcher.h"

#include <dsp/framework/wzStreamInfo.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace ContentTest;

namespace {

constexpr int Block = 512;

// A stereo 16-bit ramp: the left channel climbs by 7 per frame, the right mirrors it.
int16_t leftAt(int f)
{
    return int16_t((f * 7) % 30000);
}

// The sampler as its patch builds it: sixteen pads under the grid, one stream, one cache.
struct SamplerRig : ::testing::Test
{
    QTemporaryDir dir;
    X7ContentCache cache{new DefaultX7PathHandler};
    wzStreamInfo stream;
    std::unique_ptr<DJSampler> sampler;
    std::vector<std::unique_ptr<DJStretcher>> pads;
    std::vector<std::vector<float>> out =
        std::vector<std::vector<float>>(DJSampler::Channels, std::vector<float>(Block));

    void SetUp() override
    {
        stream.setSampleRate(44100.0f);
        stream.setBlockSize(Block);
        sampler = std::make_unique<DJSampler>(nullptr, &stream);
        for (int i = 0; i < DJSampler::Pads; ++i) {
            pads.push_back(std::make_unique<DJStretcher>(nullptr, &stream));
            pads.back()->setContentCache(&cache);
            sampler->setPad(i, pads.back().get());
        }
        sampler->setStreamInfo(&stream);
    }
    void TearDown() override
    {
        sampler.reset();
        pads.clear();
    }

    std::string file(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    std::string stereoWav(const std::string& name, int frames, int rate = 44100)
    {
        Bytes pcm;
        for (int f = 0; f < frames; ++f) {
            putLe(pcm, uint16_t(leftAt(f)), 2);
            putLe(pcm, uint16_t(int16_t(-leftAt(f))), 2);
        }
        return file(name, wavFile(cat({chunk("fmt ", fmtBody(1, 2, rate, 16)), chunk("data", pcm)})));
    }
    bool load(int pad, const std::string& path)
    {
        return sampler->setChunk(DJSampler::LoadFresh + uint32_t(pad), path.c_str(), int(path.size()) + 1);
    }
    void render()
    {
        float* o[DJSampler::Channels];
        for (int c = 0; c < DJSampler::Channels; ++c)
            o[c] = out[size_t(c)].data();
        int flags = wzDSP::OutputSilent;
        sampler->process(nullptr, o, Block, &flags, 0);
    }
    std::string padPath(int pad)
    {
        int size = 0;
        const void* p = sampler->getChunk(DJSampler::PadPath + uint32_t(pad), size);
        return p ? std::string(static_cast<const char*>(p), size_t(size)) : std::string();
    }
    double peak(int channel, int from = 0) const
    {
        double m = 0;
        for (size_t i = size_t(from); i < out[size_t(channel)].size(); ++i)
            m = std::max(m, double(std::fabs(out[size_t(channel)][i])));
        return m;
    }
};

} // namespace

TEST_F(SamplerRig, PressedPadPlaysItsSampleAtPadLevelOnTheFxPair)
{
    const std::string loop = stereoWav("loop.wav", 4000);
    ASSERT_TRUE(load(0, loop));
    EXPECT_EQ(padPath(0), loop);
    EXPECT_FLOAT_EQ(sampler->getParameterValue(DJSampler::Level), DJSampler::DefaultLevel);
    EXPECT_NEAR(sampler->getParameterValue(DJSampler::Length) * 1000.0f, 4000 / 44100.0f, 1e-5);

    render();
    EXPECT_EQ(peak(0), 0.0) << "nothing plays before the pad is pressed";

    sampler->setParameterValue(DJSampler::Play, 1.0f);
    render();
    for (int f : {0, 1, 100, Block - 1}) {
        SCOPED_TRACE(f);
        EXPECT_NEAR(out[0][size_t(f)], leftAt(f) / 32768.0f * DJStretcher::levelGain(DJSampler::DefaultLevel),
                    1e-5);
        EXPECT_NEAR(out[1][size_t(f)],
                    -leftAt(f) / 32768.0f * DJStretcher::levelGain(DJSampler::DefaultLevel), 1e-5);
    }
    EXPECT_EQ(peak(2), 0.0);
    EXPECT_EQ(peak(4), 0.0);
    sampler->idle();
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Running), 1.0f);

    // Bus level scales the bus, gliding there over a few blocks so that a fader never clicks;
    // stopping the pad fades it out within the next block's first frames (a stop never clicks).
    sampler->setParameterValue(DJSampler::BusLevel, 0.5f);
    for (int b = 0; b < 40; ++b)
        render();
    ASSERT_TRUE(sampler->setChunk(DJSampler::StopPad, nullptr, 0));
    render();
    sampler->setParameterValue(DJSampler::Play, 1.0f);
    render();
    EXPECT_NEAR(out[0][10], leftAt(10) / 32768.0f * DJStretcher::levelGain(DJSampler::DefaultLevel) * 0.5f,
                1e-5);
    ASSERT_TRUE(sampler->setChunk(DJSampler::StopPad, nullptr, 0));
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Play), 0.0f);
    render();
    EXPECT_LT(std::fabs(out[0][DJStretcher::StopFadeFrames / 2]), std::fabs(out[0][0]) * 0.6 + 1e-6);
    EXPECT_EQ(peak(0, DJStretcher::StopFadeFrames), 0.0);

    // Releasing every voice stops whatever plays, and says false.
    sampler->setParameterValue(DJSampler::Play, 1.0f);
    render();
    ASSERT_GT(peak(0), 0.0);
    EXPECT_FALSE(sampler->setChunk(x7Tag("X7zz"), nullptr, 0));
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Play), 0.0f);
    render();
    EXPECT_EQ(peak(0, DJStretcher::StopFadeFrames), 0.0);
}

TEST_F(SamplerRig, ColumnsFeedTheirBusesFxOffAndCueRouting)
{
    const std::string s = stereoWav("shot.wav", 4000);
    for (int p : {0, 1})
        ASSERT_TRUE(load(p, s));
    sampler->setParameterValue(DJSampler::BusFXOn + 1, 0.0f); // bus 2 dry: channels 3-4
    sampler->setParameterValue(DJSampler::BusCue, 1.0f);      // bus 1 to the cue
    sampler->setParameterValue(DJSampler::BusLevel, 0.0f);    // ... with its fader down
    sampler->setStreamInfo(&stream);                          // (taken at once, no glide)
    sampler->setParameterValue(DJSampler::Play + 0, 1.0f);
    sampler->setParameterValue(DJSampler::Play + 1, 1.0f);
    render();
    const float pad = leftAt(10) / 32768.0f * DJStretcher::levelGain(DJSampler::DefaultLevel);
    EXPECT_EQ(peak(0), 0.0);
    EXPECT_NEAR(out[2][10], pad, 1e-5);
    EXPECT_NEAR(out[4][10], 0.5f * pad, 1e-5);
    EXPECT_NEAR(out[5][10], -0.5f * pad, 1e-5);
}

TEST_F(SamplerRig, OneShotEndsAndLoopWrapsPitchRaisesTheStep)
{
    const std::string shot = stereoWav("short.wav", 300);
    // Just over 0.3 s: long enough to loop; its last frame plays at frame 499 of the 26th block.
    constexpr int loopFrames = 25 * Block + 500;
    const std::string loop = stereoWav("loop.wav", loopFrames);
    ASSERT_TRUE(load(0, shot));
    ASSERT_TRUE(load(4, loop));
    sampler->setParameterValue(DJSampler::BusExclusive, 0.0f); // both pads of column 1 play
    sampler->setParameterValue(DJSampler::Loop + 0, 0.0f);
    sampler->setParameterValue(DJSampler::Play + 0, 1.0f);
    sampler->setParameterValue(DJSampler::Play + 4, 1.0f); // pad 5: looped, same bus
    sampler->setParameterValue(DJSampler::Level + 4, 0.0f);
    render();
    EXPECT_NEAR(out[0][299], leftAt(299) / 32768.0f * DJStretcher::levelGain(DJSampler::DefaultLevel), 1e-5);
    EXPECT_EQ(out[0][300], 0.0f);
    EXPECT_EQ(out[0][Block - 1], 0.0f);
    sampler->idle();
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Running), 0.0f);
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Play), 0.0f);
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Running + 4), 1.0f);

    // Looped at unity gain: after the last frame it goes on from the first one. A press on a
    // playing pad changes nothing, so the pad is stopped first.
    sampler->setChunk(DJSampler::StopPad + 4, nullptr, 0);
    render();
    sampler->setParameterValue(DJSampler::Level + 4, 0.5f);
    sampler->setParameterValue(DJSampler::Tempo + 4, 0.12f); // the deck's tempo: read as it is
    sampler->setParameterValue(DJSampler::Play + 4, 1.0f);
    for (int b = 0; b < 26; ++b)
        render();
    EXPECT_NEAR(out[0][498], leftAt(loopFrames - 2) / 32768.0f, 1e-5);
    EXPECT_NEAR(out[0][499], leftAt(loopFrames - 1) / 32768.0f, 1e-5);
    EXPECT_NEAR(out[0][500], leftAt(0) / 32768.0f, 1e-5);
    EXPECT_NEAR(out[0][501], leftAt(1) / 32768.0f, 1e-5);

    // Repitch at +12 semitones reads every second frame (synced, it would follow the deck).
    pads[4]->setParameterValue(DJStretcher::UserMode, 0.0f);
    pads[4]->setParameterValue(DJStretcher::TempoSync, 0.0f);
    sampler->setParameterValue(DJSampler::Pitch + 4, 0.5f + 0.5f * std::sqrt(0.5f));
    sampler->setChunk(DJSampler::StopPad + 4, nullptr, 0);
    render();
    sampler->setParameterValue(DJSampler::Play + 4, 1.0f);
    render();
    EXPECT_NEAR(out[0][50], leftAt(100) / 32768.0f, 1e-4);
}

TEST_F(SamplerRig, BadFilesAreRefusedKeepTheOldSampleAndPlayNothing)
{
    const std::string good = stereoWav("good.wav", 4000);
    const std::string text = file("notes.wav", Bytes{'h', 'e', 'l', 'l', 'o'});
    const std::string missing = dir.filePath("gone.wav").toStdString();

    // An empty pad stays empty and its Play is refused.
    EXPECT_FALSE(load(2, missing));
    EXPECT_TRUE(pads[2]->missingContent());
    sampler->setParameterValue(DJSampler::Play + 2, 1.0f);
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Play + 2), 0.0f);
    render();
    EXPECT_EQ(peak(2), 0.0);
    EXPECT_EQ(peak(0), 0.0);

    ASSERT_TRUE(load(0, good));
    for (const std::string& bad : {text, missing}) {
        SCOPED_TRACE(bad);
        pads[0]->forwardToObserver(); // the patch's maintenance pass takes up each load
        EXPECT_FALSE(load(0, bad));
        EXPECT_EQ(padPath(0), good);
        int size = 0;
        const void* given = sampler->getChunk(DJSampler::PadPathGiven, size);
        EXPECT_EQ(std::string(static_cast<const char*>(given), size_t(size)), bad);
    }
    // A path too short to be one changes nothing; absent pads answer without acting.
    EXPECT_TRUE(sampler->setChunk(DJSampler::LoadFresh, "ab", 2));
    EXPECT_EQ(padPath(0), good);
    int size = 7;
    EXPECT_EQ(sampler->getChunk(DJSampler::PadPath + 16, size), nullptr);

    // After a good load the pad plays again.
    pads[0]->forwardToObserver();
    ASSERT_TRUE(load(0, good));
    sampler->setParameterValue(DJSampler::Play, 1.0f);
    render();
    EXPECT_GT(peak(0), 0.0);
}

TEST_F(SamplerRig, ExclusiveColumnsChokeAtTheFirstStartOfTheBlock)
{
    const std::string s = stereoWav("loop.wav", 4000);
    for (int p : {0, 4, 8})
        ASSERT_TRUE(load(p, s));
    auto running = [&](int p) {
        sampler->idle();
        return sampler->getParameterValue(DJSampler::Running + p) > 0.5f;
    };
    // Non-Exclusive: pads of one column play together.
    sampler->setParameterValue(DJSampler::BusExclusive, 0.0f);
    sampler->setParameterValue(DJSampler::Play + 8, 1.0f);
    render();
    sampler->setParameterValue(DJSampler::Play + 0, 1.0f);
    render();
    EXPECT_TRUE(running(0) && running(8));
    for (int p : {0, 8})
        sampler->setChunk(DJSampler::StopPad + uint32_t(p), nullptr, 0);
    render();

    // X-Fade and Exclusive alike: Pad 9 plays, Pads 1 and 5 start in one block. Pad 1, the
    // top one, starts and chokes the column at its start frame: Pad 9 stops, Pad 5 never starts.
    for (float mode : {0.5f, 1.0f}) {
        SCOPED_TRACE(mode);
        sampler->setParameterValue(DJSampler::BusExclusive, mode);
        sampler->setParameterValue(DJSampler::Play + 8, 1.0f);
        render();
        ASSERT_TRUE(running(8));
        sampler->setParameterValue(DJSampler::Play + 0, 1.0f);
        sampler->setParameterValue(DJSampler::Play + 4, 1.0f);
        render();
        EXPECT_TRUE(running(0));
        EXPECT_FALSE(running(4));
        EXPECT_FALSE(running(8));
        EXPECT_EQ(sampler->getParameterValue(DJSampler::Play + 4), 0.0f);
        sampler->setChunk(DJSampler::StopPad, nullptr, 0);
        render();
    }
}

TEST_F(SamplerRig, RowsPositionPendingStartsAndBusMeters)
{
    const std::string s = stereoWav("loop.wav", 4000);
    for (int p : {0, 1})
        ASSERT_TRUE(load(p, s));
    auto byte = [&](uint32_t id) {
        int size = 0;
        const void* d = sampler->getChunk(id, size);
        return size == 1 && d ? int(*static_cast<const uint8_t*>(d)) : -1;
    };
    auto number = [&](uint32_t id) {
        int size = 0;
        const void* d = sampler->getChunk(id, size);
        float v = -99.0f;
        if (size == 4 && d)
            std::memcpy(&v, d, 4);
        return v;
    };
    EXPECT_EQ(number(x7Tag("crPs")), -1.0f);
    EXPECT_EQ(byte(x7Tag("pdpl")), 0);

    // Row 1 starts at the next block; until then its pads read as playing.
    EXPECT_TRUE(sampler->setChunk(DJSampler::RowStart, nullptr, 0));
    EXPECT_EQ(byte(x7Tag("pdpl")), 1);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(sampler->getParameterValue(DJSampler::Play + p), 1.0f) << p;
    stream.setBeatPosition(6.5);
    render();
    EXPECT_EQ(byte(x7Tag("pdpl")), 0);
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Play + 0), 1.0f);
    EXPECT_EQ(sampler->getParameterValue(DJSampler::Play + 2), 0.0f); // an empty pad does not start
    EXPECT_GT(number(DJSampler::BusPeak), 0.0f);
    EXPECT_GT(number(DJSampler::BusPeak + 1), 0.0f);
    EXPECT_LT(number(DJSampler::BusPeak + 2), 1e-30f);

    // GlobalPlay follows the running pads one block after the idle pass saw them; the position
    // counts from the whole beat of the bar the sampler started on (beat 2 of 6.5).
    sampler->idle();
    render();
    EXPECT_EQ(sampler->getParameterValue(DJSampler::GlobalPlay), 1.0f);
    EXPECT_FLOAT_EQ(number(x7Tag("crPs")), 4.5f);
    EXPECT_FALSE(sampler->setChunk(x7Tag("X7zz"), nullptr, 0));
    render();
    sampler->idle();
    render();
    EXPECT_EQ(sampler->getParameterValue(DJSampler::GlobalPlay), 0.0f);
    EXPECT_EQ(number(x7Tag("crPs")), -1.0f);
}
