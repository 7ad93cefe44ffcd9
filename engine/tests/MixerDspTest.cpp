/*
 * Checks the mixer's gain curves, faders, limiter, meter, equaliser and cue mix against fixed
 * numbers. Static checks set a position or parameter and read the target straight away. Dynamic
 * checks first pass a stream info to the node, then push blocks through it in place and look at
 * the last samples or at its settled state. Glides and ramps advance only as blocks are processed,
 * so the number of blocks in a loop is the time a stage is given to come to rest. The final test
 * runs the same sound, silence and change sequence over several stages through their common base
 * class.
 */
#include <engine/mixer/ChannelEqualizer.h>
#include <engine/mixer/ChannelLimiter.h>
#include <engine/mixer/ChannelMeter.h>
#include <engine/mixer/CueMix.h>
#include <engine/mixer/Fader.h>
#include <engine/mixer/FaderCurves.h>

#include "dsp/framework/wzStreamInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Takes the logarithm in double precision. A gain of 0 gives minus infinity, so it is used only on
// table positions whose gain is above zero.
double db(float gain)
{
    return 20.0 * std::log10(double(gain));
}

// Owns the two sample buffers that a node reads and overwrites. The pointer array stays unset
// until channels() is called.
struct Stereo
{
    explicit Stereo(int frames, float value = 0.0f)
        : left(size_t(frames), value), right(size_t(frames), value)
    {
    }
    float** channels()
    {
        // Refreshed on every call, so the pointers follow the vectors' present storage. The
        // returned array is a member and is valid only as long as this object.
        pointers[0] = left.data();
        pointers[1] = right.data();
        return pointers;
    }
    std::vector<float> left, right;
    float* pointers[2];
};

// Runs a node in place over a block of a constant input.
void runDc(vey::Dsp& node, int frames, float value, Stereo& block)
{
    // Both buffers are refilled completely, so the output of the previous block does not feed into
    // the next one. The frame count passed in must not exceed the size of the block.
    std::fill(block.left.begin(), block.left.end(), value);
    std::fill(block.right.begin(), block.right.end(), value);
    node.process(2, block.channels(), 2, block.channels(), frames, nullptr, nullptr);
}

// The caller keeps ownership: nodes get the raw pointer, and each test holds the result in a local
// variable until it ends.
std::unique_ptr<wzStreamInfo> info(float rate, int block = 1024)
{
    auto i = std::make_unique<wzStreamInfo>();
    i->setSampleRate(rate);
    i->setBlockSize(block);
    return i;
}

} // namespace

TEST(FaderCurvesTest, CrossfaderCurvesKeepTheirShapeAndTellingValues)
{
    const auto& table = djfx::crossfaderCurves();
    struct Case
    {
        int curveByte, curve;
        float at64;
    } cases[] = {{0, 0, 0.5063f}, {64, 8, 1.0f}, {127, 16, 1.0f}, {3, 0, 0.5063f}};
    for (const Case& c : cases) {
        EXPECT_EQ(djfx::FaderCurveTable::curveForByte(c.curveByte), c.curve) << c.curveByte;
        EXPECT_NEAR(table.gain(c.curve, 64), c.at64, 1e-4) << c.curveByte;
    }
    // Byte 3 still selects curve 0, so this pins the first step between curves to byte 4.
    EXPECT_EQ(djfx::FaderCurveTable::curveForByte(4), 1);
    EXPECT_NEAR(table.gain(8, 16), 0.1168f, 1e-4);
    EXPECT_NEAR(table.gain(8, 32), 0.5448f, 1e-4);
    EXPECT_EQ(table.gain(8, 59) < 1.0f, true);
    EXPECT_EQ(table.gain(8, 60), 1.0f);
    EXPECT_EQ(table.gain(16, 3), 1.0f);
    EXPECT_LT(table.gain(0, 126), 1.0f);
    // Entry c is the first position at which curve c is fully open. Curve 8, for example, is below
    // 1 at 59 and exactly 1 at 60. The smallest entry is 3, so looking one position back stays
    // inside the table.
    const int fullFrom[] = {127, 117, 115, 113, 109, 102, 93, 73, 60, 58, 58, 56, 54, 51, 46, 37, 3};
    for (int c = 0; c < 17; ++c) {
        EXPECT_EQ(table.gain(c, fullFrom[c]), 1.0f) << c;
        EXPECT_LT(table.gain(c, fullFrom[c] - 1), 1.0f) << c;
        for (int p = 0; p < 128; ++p) {
            // Positions 0 to 2 are silent on every curve. Curve 16 therefore jumps from 0 at
            // position 2 to 1 at position 3.
            if (p <= 2) {
                EXPECT_EQ(table.gain(c, p), 0.0f);
            }
            if (p > 0) {
                EXPECT_GE(table.gain(c, p), table.gain(c, p - 1)) << c << " " << p;
            }
            // At the same position, a higher curve may not be quieter than the one before it.
            if (c > 0) {
                EXPECT_GE(table.gain(c, p), table.gain(c - 1, p)) << c << " " << p;
            }
        }
    }
}

TEST(FaderCurvesTest, ChannelFaderRowsFollowTheirCurveBytesAndMeasuredValues)
{
    // The pairs sit on both sides of several steps, such as 5 to row 0 and 6 to row 1. Byte 64
    // gives row 10 here but curve 8 on the crossfader, so the two byte mappings are not
    // interchangeable.
    for (auto [curveByte, row] : std::vector<std::pair<int, int>>{
             {0, 0}, {5, 0}, {6, 1}, {64, 10}, {66, 11}, {75, 11}, {76, 12}, {116, 16}, {127, 16}})
        EXPECT_EQ(djfx::FaderCurveMap::curveForByte(curveByte), row) << curveByte;

    const auto& table = djfx::channelFaderCurves();
    const int positions[] = {1, 16, 32, 64, 96, 120, 126};
    // Compared in decibels because the low end is tiny: -107.7 dB is a gain of about 0.000004,
    // which a linear tolerance of 1e-4 could not tell from silence.
    const double row10[] = {-107.7, -56.9, -33.2, -14.4, -4.7, -0.9, -0.1};
    const double row15[] = {-72.9, -5.7, -1.1, 0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(db(table.gain(10, positions[i])), row10[i], 0.05) << positions[i];
        EXPECT_NEAR(db(table.gain(15, positions[i])), row15[i], 0.05) << positions[i];
    }
    EXPECT_NEAR(table.gain(8, 64), 0.0440639f, 1e-4);
    // Row 0 is the cut, row 16 opens at 3; every row silent at 0 and open at 127.
    EXPECT_EQ(table.gain(0, 124), 0.0f);
    EXPECT_EQ(table.gain(0, 125), 1.0f);
    EXPECT_EQ(table.gain(16, 2), 0.0f);
    EXPECT_EQ(table.gain(16, 3), 1.0f);
    for (int c = 0; c < 17; ++c) {
        EXPECT_EQ(table.gain(c, 0), 0.0f);
        EXPECT_EQ(table.gain(c, 127), 1.0f);
        for (int p = 1; p < 128; ++p)
            EXPECT_GE(table.gain(c, p), table.gain(c, p - 1));
    }
    // The order between rows is checked only for rows 1 to 15 at positions 3 to 124. The two cut
    // rows break it elsewhere: row 16 is silent at position 1, where row 15 is already at -72.9
    // dB, and row 0 is fully open at 126, where row 10 is still 0.1 dB down.
    for (int c = 2; c < 16; ++c)
        for (int p = 3; p < 125; ++p)
            EXPECT_GE(table.gain(c, p), table.gain(c - 1, p)) << c << " " << p;
}

TEST(FaderTest, TrimChannelFaderAndCrossfaderTargets)
{
    djfx::TrimFader trim;
    for (auto [knob, gain] :
         std::vector<std::pair<int, float>>{{0, 0.0f}, {64, 0.200966f}, {127, 1.88365f}}) {
        // The middle of the trim knob is not unity: 64 gives about -13.9 dB, and 127 gives about
        // +5.5 dB.
        trim.setPosition(knob);
        EXPECT_NEAR(trim.targetGain(), gain, 1e-5) << knob;
    }

    // Levels 0 and 1 both silence a channel; 127 is 0 dB.
    djfx::ChannelFader fader;
    // Byte 64 maps to row 10 of the channel fader table, which holds about -107.7 dB at position
    // 1, not silence. The exact 0 expected below at level 1 is thus stricter than that table
    // entry.
    fader.setCurveByte(64);
    fader.setPosition(0);
    EXPECT_EQ(fader.targetGain(), 0.0f);
    fader.setPosition(1);
    EXPECT_EQ(fader.targetGain(), 0.0f);
    fader.setPosition(127);
    EXPECT_EQ(fader.targetGain(), 1.0f);

    // A reversed crossfader at 0 takes the gain of 127 and remembers 127.
    ChannelCrossfader x;
    x.reverse = 1;
    x.setPosition(0);
    EXPECT_EQ(x.lastPosition, 127);
    EXPECT_EQ(x.targetGain(), 1.0f);
    // The remembered position goes from 127 back to 0 and the target gain follows, without another
    // setPosition() call.
    x.flipSide(false);
    EXPECT_EQ(x.lastPosition, 0);
    EXPECT_EQ(x.targetGain(), 0.0f);
}

TEST(FaderTest, ProcessingGlidesToTheTargetAndCopiesWithoutTheGainStage)
{
    auto stream = info(44100.0f, 512);
    djfx::ChannelFader fader;
    fader.setStreamInfo(stream.get());
    fader.setPosition(127);
    Stereo block(512);
    // 20 blocks of 512 frames are 10240 frames, about 232 ms at 44.1 kHz, and the glide has to
    // finish within that time.
    for (int i = 0; i < 20; ++i)
        runDc(fader, 512, 0.5f, block);
    EXPECT_NEAR(block.left[511], 0.5f, 1e-6);
    EXPECT_TRUE(fader.smoother().isSettled());

    ChannelCrossfader x;
    x.setStreamInfo(stream.get());
    x.setPosition(0); // closed, but not on the gain stage yet
    runDc(x, 512, 0.25f, block);
    // The closed position would give silence if the gain were applied, so an exact 0.25 shows a
    // plain copy.
    EXPECT_EQ(block.right[100], 0.25f);
}

TEST(ChannelLimiterTest, TablesLookupsAndTiming)
{
    ChannelLimiter limiter;
    const auto& decibels = limiter.decibelTable();
    ASSERT_EQ(decibels.size(), 32768u);
    EXPECT_NEAR(decibels.front(), -61.0f, 0.01f);
    EXPECT_NEAR(decibels[32766], 21.0f, 0.01f);
    // The gain table runs upwards in level: entry 0 is 1e-5, or -100 dB, and entry 511 is 0 dB.
    EXPECT_NEAR(limiter.gainTable()[511], 1.0f, 1e-3f);
    EXPECT_NEAR(limiter.gainTable()[0], 1e-5f, 1e-9f);
    EXPECT_NEAR(limiter.gainOfDecibels(-6.0f), 0.501187f, 1e-3f);
    // Beyond the table ends the lookups stay in range (and finite).
    for (float amplitude : {0.0f, -1.0f, 1e-9f, 1000.0f}) {
        // Zero and negative amplitudes have no logarithm, 1e-9 is -180 dB and 1000 is +60 dB. All
        // four must come back within the table's range of -61 to 21 dB, give or take 0.01.
        const float d = limiter.decibelsOf(amplitude);
        EXPECT_TRUE(std::isfinite(d)) << amplitude;
        EXPECT_GE(d, -61.01f);
        EXPECT_LE(d, 21.01f);
    }
    EXPECT_TRUE(std::isfinite(limiter.gainOfDecibels(300.0f)));
    // A NaN would fail this comparison too.
    EXPECT_GT(limiter.gainOfDecibels(-300.0f), -1.0f);

    auto stream = info(48000.0f);
    limiter.setStreamInfo(stream.get());
    // 67 frames at 48 kHz are about 1.4 ms.
    EXPECT_EQ(limiter.lookaheadLength(), 67);
    ChannelMeter meter;
    meter.setStreamInfo(stream.get());
    // The window and hold lengths are static, so they are shared by all meters and follow the rate
    // last set. They are read right after setStreamInfo() for that reason. At 48 kHz, 768 frames
    // are 16 ms and 48000 are one second.
    EXPECT_EQ(djfx::StereoMeter::windowLength.load(), 768);
    EXPECT_EQ(djfx::StereoMeter::holdLength.load(), 48000);
}

TEST(ChannelLimiterTest, LoudInputIsHeldUnderTheThresholdAfterTheLookahead)
{
    ChannelLimiter limiter;
    auto stream = info(44100.0f, 256);
    limiter.setStreamInfo(stream.get());
    limiter.setThreshold(-6.0f);
    limiter.markParametersChanged();
    Stereo block(256);
    for (int i = 0; i < 40; ++i)
        runDc(limiter, 256, 1.0f, block);
    // -6 dB is a gain of about 0.501. The two bounds bracket it, so both a missed reduction and an
    // excessive one fail.
    EXPECT_LT(block.left[255], 0.52f);
    EXPECT_GT(block.left[255], 0.45f);
    EXPECT_LT(limiter.currentGain(), 0.52f);

    // Switched off, the delay stays and the gain returns to 1.
    limiter.setActive(false);
    limiter.markParametersChanged();
    // 200 blocks of 256 frames give the gain about 1.16 seconds to recover.
    for (int i = 0; i < 200; ++i)
        runDc(limiter, 256, 0.25f, block);
    EXPECT_NEAR(block.left[255], 0.25f, 1e-4);
}

TEST(ChannelEqualizerTest, TypeSwitchCrossfadesSettlesAndReverses)
{
    auto stream = info(44100.0f, 512);
    ChannelEqualizer eq;
    eq.setStreamInfo(stream.get());
    for (int b = 0; b < 4; ++b)
        eq.iso().setBandGain(b, 1.0f);
    Stereo block(512);
    EXPECT_EQ(eq.selector(), ChannelEqualizer::IsoOnly);

    eq.selectNorm(true);
    runDc(eq, 512, 0.1f, block);
    // One block of 512 frames, about 11.6 ms, is too short for the ramp to finish, so both
    // equaliser types are still in play. The smoother's value runs from 0 for iso to 1 for norm.
    EXPECT_EQ(eq.selector(), ChannelEqualizer::Crossfade);
    const float halfway = eq.typeSmoother().value();
    EXPECT_GT(halfway, 0.0f);
    EXPECT_LT(halfway, 1.0f);

    // Back before it settled: the ramp turns from where it is.
    eq.selectNorm(false);
    runDc(eq, 512, 0.1f, block);
    EXPECT_LT(eq.typeSmoother().value(), halfway);
    // The limit of 40 blocks, about 0.46 seconds, keeps a ramp that does not settle from looping
    // forever. The check after the loop then reports it.
    for (int i = 0; i < 40 && eq.selector() == ChannelEqualizer::Crossfade; ++i)
        runDc(eq, 512, 0.1f, block);
    EXPECT_EQ(eq.selector(), ChannelEqualizer::IsoOnly);

    eq.selectNorm(true);
    for (int i = 0; i < 40 && eq.selector() == ChannelEqualizer::Crossfade; ++i)
        runDc(eq, 512, 0.1f, block);
    EXPECT_EQ(eq.selector(), ChannelEqualizer::NormOnly);
    EXPECT_EQ(eq.typeSmoother().value(), 1.0f);
    // The shelving set at 0 dB passes DC unchanged.
    runDc(eq, 512, 0.1f, block);
    EXPECT_NEAR(block.left[511], 0.1f, 1e-4);
}

TEST(ChannelEqualizerTest, BlocksLongerThanTheScratchArraysMatchTwoShortBlocks)
{
    auto stream = info(44100.0f, 1024);
    ChannelEqualizer one, two;
    for (ChannelEqualizer* eq : {&one, &two}) {
        eq->setStreamInfo(stream.get());
        for (int b = 0; b < 4; ++b)
            eq->iso().setBandGain(b, 0.8f);
        // Starting the type switch makes the comparison cover a crossfade under way, whose ramp
        // must carry on across the split at frame 512.
        eq->selectNorm(true);
    }
    Stereo a(1024), b(1024);
    // A sine differs from frame to frame, so a part processed at the wrong offset shows up, which
    // a constant input could hide.
    for (int i = 0; i < 1024; ++i) {
        a.left[size_t(i)] = a.right[size_t(i)] = b.left[size_t(i)] = b.right[size_t(i)] =
            std::sin(0.05f * float(i));
    }
    one.process(2, a.channels(), 2, a.channels(), 1024, nullptr, nullptr);
    float* first[2] = {b.left.data(), b.right.data()};
    float* second[2] = {b.left.data() + 512, b.right.data() + 512};
    two.process(2, first, 2, first, 512, nullptr, nullptr);
    two.process(2, second, 2, second, 512, nullptr, nullptr);
    // Frames 511 and 512 lie on either side of the split.
    for (int i : {0, 511, 512, 700, 1023})
        EXPECT_NEAR(a.left[size_t(i)], b.left[size_t(i)], 1e-6) << i;
}

TEST(CueMixTest, GainLawForBlendSplitAndInvert)
{
    // Without split the two gains are x and 1 - x. With split, each side reaches full level at the
    // middle: x = 0.5 gives 1 for both, while x = 0.25 gives the main mix 0.5 and leaves the cue
    // at 1. Invert swaps the ears.
    struct Case
    {
        float x;
        bool split, invert;
        float mainLeft, mainRight, cueLeft, cueRight;
    } cases[] = {
        // x = 0 is the cue alone, x = 1 the main mix alone; split puts the cue on the left ear
        // (the right one inverted) and the main mix on the other.
        {0.0f, false, false, 0.0f, 0.0f, 1.0f, 1.0f},      {1.0f, false, false, 1.0f, 1.0f, 0.0f, 0.0f},
        {0.25f, false, false, 0.25f, 0.25f, 0.75f, 0.75f}, {0.5f, true, false, 0.0f, 1.0f, 1.0f, 0.0f},
        {0.25f, true, false, 0.0f, 0.5f, 1.0f, 0.0f},      {0.25f, true, true, 0.5f, 0.0f, 0.0f, 1.0f},
    };
    CueMix mix(4);
    for (const Case& c : cases) {
        mix.setBlend(c.x);
        mix.setSplit(c.split);
        mix.setInvert(c.invert);
        // Recomputes the targets from the three settings. No block is processed here, so the
        // checks read where the gains are heading.
        mix.updateGains();
        EXPECT_FLOAT_EQ(mix.target(CueMix::MainLeft), c.mainLeft) << c.x << c.split << c.invert;
        EXPECT_FLOAT_EQ(mix.target(CueMix::MainRight), c.mainRight) << c.x << c.split << c.invert;
        EXPECT_FLOAT_EQ(mix.target(CueMix::CueLeft), c.cueLeft) << c.x << c.split << c.invert;
        EXPECT_FLOAT_EQ(mix.target(CueMix::CueRight), c.cueRight) << c.x << c.split << c.invert;
        EXPECT_EQ(mix.target(CueMix::CueLevel), 1.0f);
    }
}

TEST(CueMixTest, ProcessingMixesHalfMainWithTheCueSumAndSnapsSmallSteps)
{
    auto stream = info(44100.0f, 256);
    CueMix mix(2);
    mix.setBlend(0.5f);
    mix.setStreamInfo(stream.get()); // the gains without a ramp
    EXPECT_FALSE(mix.ramping());
    Stereo block(256);
    for (int c = 0; c < 2; ++c) {
        std::fill(mix.input(0).channel(c), mix.input(0).channel(c) + 256, 0.2f);
        std::fill(mix.input(1).channel(c), mix.input(1).channel(c) + 256, 0.4f);
    }
    // The main mix travels through the processed block itself, while the cue channels come from
    // the side inputs filled above. The expected sum is 0.2 + 0.3 = 0.5.
    runDc(mix, 256, 0.8f, block);
    // Main 0.8 × 0.5 (gain) × 0.5 (half level) + cue (0.2 + 0.4) × 0.5.
    EXPECT_FLOAT_EQ(block.left[10], 0.8f * 0.5f * 0.5f + 0.6f * 0.5f);
    EXPECT_FLOAT_EQ(block.right[255], 0.8f * 0.5f * 0.5f + 0.6f * 0.5f);
    // The side-chain inputs are ready for the next block.
    EXPECT_EQ(mix.input(1).channel(0)[0], 0.0f);

    // A change below the snap threshold lands at once.
    mix.setBlend(0.5f + 1e-6f);
    mix.updateGains();
    runDc(mix, 256, 0.0f, block);
    EXPECT_FALSE(mix.ramping());
    // Exact equality shows the gain landed on its target instead of approaching it.
    EXPECT_EQ(mix.current(CueMix::CueLeft), mix.target(CueMix::CueLeft));
    // A large change ramps over several blocks (to the cue alone).
    mix.setBlend(0.0f);
    mix.updateGains();
    runDc(mix, 256, 0.0f, block);
    EXPECT_TRUE(mix.ramping());
    // The cue gain started near 0.5 and is heading for 1. After a single block of 256 frames it
    // must lie strictly between them.
    EXPECT_GT(mix.current(CueMix::CueLeft), 0.5f);
    EXPECT_LT(mix.current(CueMix::CueLeft), 1.0f);
}

// Every mixer stage with a settled rule: sound or a change under way keeps it running; a few
// seconds of silence settle it (delay line empty, states and levels at zero, gains at rest);
// and a new setting wakes it again before the next block.
TEST(MixerStageTest, StagesSettleInSilenceAndWakeOnSoundOrAChange)
{
    auto stream = info(44100.0f, 512);
    djfx::ChannelFader fader;
    ChannelLimiter limiter;
    ChannelMeter meter;
    ChannelEqualizer eq;
    struct Stage
    {
        const char* name;
        // A reference, so the stage's identity can be compared by address in the loop below.
        vey::Dsp& node;
        // Makes one setting change on the node. It is empty for the meter, which skips the wake-up
        // check.
        std::function<void()> change;
    };
    const Stage stages[] = {
        {"fader", fader, [&] { fader.setPosition(40); }},
        {"limiter", limiter,
         [&] {
             limiter.setThreshold(-3.0f);
             limiter.markParametersChanged();
         }},
        {"meter", meter, nullptr},
        {"equaliser", eq, [&] { eq.iso().setBandGain(0, 0.5f); }},
    };
    for (const Stage& stage : stages) {
        SCOPED_TRACE(stage.name);
        stage.node.setStreamInfo(stream.get());
        Stereo block(512);
        // A tone through the stage.
        for (int b = 0; b < 20; ++b) {
            // The phase runs on from block to block through b * 512 + f, so the tone has no jump
            // at block borders.
            for (int f = 0; f < 512; ++f)
                block.left[size_t(f)] = block.right[size_t(f)] = 0.5f * std::sin(0.05f * float(b * 512 + f));
            stage.node.process(2, block.channels(), 2, block.channels(), 512, nullptr, nullptr);
        }
        // The fader is exempt because its gain can come to rest while sound is still passing
        // through, as the glide test shows.
        if (&stage.node != &fader)
            EXPECT_FALSE(stage.node.isSettled()) << "with sound in it";
        int silentBlocks = 0;
        // The limit works out at 430 blocks, or about five seconds of silence.
        while (!stage.node.isSettled() && silentBlocks < 5 * 44100 / 512) {
            runDc(stage.node, 512, 0.0f, block);
            ++silentBlocks;
        }
        EXPECT_TRUE(stage.node.isSettled()) << "after " << silentBlocks << " blocks of silence";
        // Settled means silence stays silence.
        runDc(stage.node, 512, 0.0f, block);
        EXPECT_EQ(*std::max_element(block.left.begin(), block.left.end()), 0.0f);
        if (stage.change) {
            // No block runs between the change and the check, so isSettled() has to react to the
            // setter alone.
            stage.change();
            EXPECT_FALSE(stage.node.isSettled()) << "after a change";
        }
    }
}
