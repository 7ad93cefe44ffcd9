// The tape echo driven as the patch drives it: heads and presets checked as the screen sets
// them, the echo found at the head's place on the tape, the stopped tape kept.

#include "dsp/units/effects/TapeDelay.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7MidiPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace effects;

namespace {

// Renders impulses, tone bursts and square waves through a TapeDelay unit and compares the output,
// and the targets the unit exposes, with values worked out by hand. Tests make the unit by name,
// set parameters through set(), then read targets directly or run a Render buffer that is
// processed in place. Echo positions come from peak(), which returns the index of the largest
// absolute sample in [from, to), the first one on a tie, so an inverted echo is found too. Tests
// that render give the unit its stream info before the first block.
int peak(const std::vector<float>& s, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::fabs(s[i]) > std::fabs(s[best]))
            best = i;
    return best;
}

} // namespace

TEST(TapeDelay, DefaultsSoundOnlyHeadFourAtTheMainDelay)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("TapeDelay", &stream.info);
    set(*unit, "Flutter", 0.0f);
    unit->setStreamInfo(&stream.info);
    auto* t = as<TapeDelay>(unit);
    EXPECT_EQ(unit->parameterCount(false), 33);
    // At 44100 Hz this is 0.2509375 s, or about 11066.34 samples. The main delay is expected 3
    // samples short of it and head four 2 samples short, near 11064.34.
    const double D = (0.001 + 3.999 * 0.0625) * 44100.0;
    EXPECT_NEAR(t->mainDelay(), D - 3.0, 1e-2);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t->headTarget(k).gain, 0.0f) << k;
    EXPECT_NEAR(t->headTarget(3).delay, D - 2.0, 1e-2);
    EXPECT_NEAR(t->headTarget(3).gain, 0.5f, 1e-5f); // wet 0.5 at Mix 0.5, centred
    EXPECT_NEAR(t->headTarget(3).feedback, 0.35f, 1e-6f);

    const int at = 8000;
    // The length leaves room for two passes: the second echo can land no later than about 8000 + 2
    // * 11072 = 30144, inside the 30200 samples rendered.
    Render r(at + 2 * 11100);
    r.left[at] = 0.5f;
    r.run(*unit, 64);
    // The search starts 100 samples after the impulse so that the dry signal, which is louder than
    // the echo, is not taken for it.
    const int echo = peak(r.left, at + 100, at + 11100 + 200);
    // The record and playback low-passes add a few samples of group delay behind the head.
    EXPECT_GE(echo - at, static_cast<int>(D - 2.0));
    EXPECT_LE(echo - at, static_cast<int>(D - 2.0) + 8);
    EXPECT_NEAR(r.left[echo], r.right[echo], 1e-6f); // centred
    // The second pass comes one main delay later, fed back.
    const int second = peak(r.left, echo + 200, static_cast<int>(r.left.size()));
    EXPECT_GE(second - echo, static_cast<int>(D - 2.0));
    EXPECT_LE(second - echo, static_cast<int>(D - 2.0) + 8);
    EXPECT_LT(std::fabs(r.left[second]), std::fabs(r.left[echo]));
}

TEST(TapeDelay, FeedbackIsSharedAndRestoredStatesAreCapped)
{
    Unit unit = make("TapeDelay");
    for (const char* f : {"Fbk1", "Fbk2", "Fbk3", "Fbk4"})
        set(*unit, f, 1.0f);
    set(*unit, "Feedback", 1.0f);
    auto* t = as<TapeDelay>(unit);
    // The expected values fit 0.7 * Feedback divided by the number of heads feeding back: 0.7 / 4
    // = 0.175 here. Below, a head at 0.5 feeds nothing back and one at 0 feeds back inverted, so
    // two heads share 0.7 * 0.5 and get 0.175 and -0.175.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(t->headTarget(k).feedback, 0.175f, 1e-6f) << k;
    set(*unit, "Fbk2", 0.0f);
    set(*unit, "Fbk3", 0.5f);
    set(*unit, "Fbk4", 0.5f);
    set(*unit, "Feedback", 0.5f);
    EXPECT_NEAR(t->headTarget(0).feedback, 0.175f, 1e-6f);
    EXPECT_NEAR(t->headTarget(1).feedback, -0.175f, 1e-6f);
    set(*unit, "Feedback", 1.0f);
    // Before this call the two active heads would stand at 0.35 and -0.35 by the same sharing. The
    // chunk call caps the positive one at 0.25, and it is accepted without any data.
    EXPECT_TRUE(unit->setChunk(x7Tag("X7zz"), nullptr, 0));
    EXPECT_NEAR(t->headTarget(0).feedback, 0.25f, 1e-6f);
    EXPECT_NEAR(t->headTarget(1).feedback, -0.35f, 1e-6f); // negative values stay
    EXPECT_FALSE(unit->setChunk(x7Tag("PTCC"), nullptr, 0));
}

TEST(TapeDelay, PresetChunksAndMixSteps)
{
    Unit unit = make("TapeDelay");
    int size = -1;
    const float* single = static_cast<const float*>(unit->getChunk(33, size));
    ASSERT_EQ(size, 80);
    const float expected[20] = {0, 0.25f, 1, 0.5f, 0.5f, 0, 0.5f, 1, 0.5f, 0.5f,
                                0, 0.75f, 1, 0.5f, 0.5f, 1, 1,    1, 0.5f, 1};
    // A bytewise comparison works because 0, 0.25, 0.5, 0.75 and 1 are exact in a float. The chaos
    // values 0.37 and 0.1 are not, so those are compared with a tolerance.
    EXPECT_EQ(std::memcmp(single, expected, 80), 0);
    // The record is the table's defaults of rows 13..32.
    for (int i = 0; i < 20; ++i)
        EXPECT_FLOAT_EQ(single[i], unit->getParameterValue(13 + i)) << i;
    set(*unit, "Preset", entry(*unit, "Preset", 3));
    // The chunk is fetched again after the preset change instead of reading through the earlier
    // pointer.
    const float* chaos = static_cast<const float*>(unit->getChunk(33, size));
    EXPECT_FLOAT_EQ(chaos[1], 0.37f);
    EXPECT_FLOAT_EQ(chaos[18], 0.1f);
    EXPECT_EQ(unit->getChunk(32, size), nullptr);
    // The size still held 80 from the call before, so this shows that a refused request writes
    // zero.
    EXPECT_EQ(size, 0);

    auto* t = as<TapeDelay>(unit);
    set(*unit, "Mix", 0.49f);
    // Below the middle the wet gain is the square of Mix, 0.49 * 0.49 = 0.2401. At 0.5 it is 0.5
    // and not 0.25, so the curve steps there while the dry gain stays at 1.
    EXPECT_NEAR(t->wetGain(), 0.2401f, 1e-6f);
    EXPECT_EQ(t->dryTarget(), 1.0f);
    set(*unit, "Mix", 0.5f);
    EXPECT_NEAR(t->wetGain(), 0.5f, 1e-6f);
    EXPECT_EQ(t->dryTarget(), 1.0f);
}

TEST(TapeDelay, HighRatesRunTheTapeAtHalfRate)
{
    for (auto [rate, tape] : {std::pair{96000.0f, 48000.0f}, {48000.0f, 48000.0f}, {44100.0f, 44100.0f}}) {
        Stream stream(rate, 128);
        Unit unit = make("TapeDelay", &stream.info);
        unit->setStreamInfo(&stream.info);
        auto* t = as<TapeDelay>(unit);
        EXPECT_EQ(t->tapeRate(), tape) << rate;
        EXPECT_EQ(t->tapeLength(), static_cast<int>(4 * tape)) << rate;
        // The speed is in tape samples per output sample: 48000 / 96000 = 0.5 at the high rate and
        // 1 at the other two.
        EXPECT_FLOAT_EQ(t->speedTarget(), tape / rate) << rate;
    }
}

TEST(TapeDelay, StoppedTapeFallsSilentKeepsItsTailAndPlaysOn)
{
    Stream stream(44100.0f, 128);
    Unit unit = make("TapeDelay", &stream.info);
    set(*unit, "Flutter", 0.0f);
    set(*unit, "Feedback", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(44100 * 6);
    for (int i = 1000; i < 3000; ++i)
        r.left[i] = 0.5f * std::sin(0.05 * i);
    // Only the first 4000 samples run at normal speed. The burst is on the tape by then, but its
    // echo is not due before about sample 12064, so it is still unheard when the tape stops.
    r.run(*unit, 128, 0, 4000);
    long allocations = 0;
    {
        // The scope covers both the parameter change and the rendering. The count is copied out
        // before the scope ends and checked afterwards, which keeps the test's own checks out of
        // it.
        alloccount::Scope scope;
        set(*unit, "Speed", 0.0f);
        r.run(*unit, 128, 4000, 44100 * 3, wzDSP::InputSilent);
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(as<TapeDelay>(unit)->speed(), 0.0f);
    EXPECT_GT(unit->parameterCount(true), 0);
    // A positive countdown while the tape stands still means the unit still has a tail to play,
    // even with silent input and silent output.
    EXPECT_GT(as<TapeDelay>(unit)->tailCountdown(), 0);
    float stopped = 0.0f;
    // Only the last 4000 samples of the stopped stretch are measured, so the tape has had almost
    // three seconds to slow down.
    for (int i = 44100 * 3; i < 4000 + 44100 * 3; ++i)
        stopped = std::max(stopped, std::fabs(r.left[i]));
    EXPECT_LT(stopped, 1e-3f);
    // Started again: the sound recorded before the stop comes back.
    set(*unit, "Speed", 1.0f);
    r.run(*unit, 128, 4000 + 44100 * 3, -1, wzDSP::InputSilent);
    float resumed = 0.0f;
    for (int i = 4000 + 44100 * 3; i < 44100 * 6; ++i)
        resumed = std::max(resumed, std::fabs(r.left[i]));
    EXPECT_GT(resumed, 0.01f);
}

TEST(TapeDelay, ParameterExtremesStayFiniteAndBounded)
{
    for (float rate : {22050.0f, 96000.0f})
        for (float v : {0.0f, 1.0f}) {
            Stream stream(rate, 1024, 0.0);
            Unit unit = make("TapeDelay", &stream.info);
            unit->setStreamInfo(&stream.info);
            // parameterCount(true) takes in the rows that the public count leaves out, so those go
            // to their extremes as well.
            for (int i = 0; i < unit->parameterCount(true); ++i)
                unit->setParameterValue(i, v);
            Render r(static_cast<int>(rate));
            // A full-scale square wave with a period of 64 samples, the same on both channels,
            // keeps driving the feedback paths for the whole second.
            for (std::size_t i = 0; i < r.left.size(); ++i)
                r.left[i] = r.right[i] = (i % 64) < 32 ? 1.0f : -1.0f;
            r.run(*unit, 1024);
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << rate << v;
                ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 100.0f) << rate << v;
            }
        }
}
