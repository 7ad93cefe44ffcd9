// The eight-tap filter delay driven as the patch drives it: a tap heard at its place, the
// linked feedback delay, the faded filter switch and the restored-state feedback limit.

#include "dsp/units/effects/FilterTapDelay.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7MidiPart.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

// Reduces the unit to tap 1, unfiltered, with no feedback and no dry signal, so that whatever a
// test hears comes from that tap.
Unit oneTap(Stream& stream)
{
    Unit unit = make("FilterTapDelay", &stream.info);
    set(*unit, "Sync", 0.0f);
    set(*unit, "Feedback", 0.0f);
    set(*unit, "Mix", 1.0f);
    for (int t = 2; t <= 8; ++t)
        set(*unit, ("Tap" + std::to_string(t)).c_str(), 0.0f);
    set(*unit, "Tap1Filter", 0.0f);
    set(*unit, "Tap1Level", 0.5f);
    // Given again after the settings so that they apply at once and the tests start from a settled
    // tap.
    unit->setStreamInfo(&stream.info);
    return unit;
}

} // namespace

TEST(FilterTapDelay, AnUnfilteredTapSoundsAtItsFractionOfTheDelay)
{
    Stream stream(44100.0f, 128);
    Unit unit = oneTap(stream);
    auto* f = as<FilterTapDelay>(unit);
    // The knob maps 0..1 exponentially to 0.05..4 s; 0.567 gives about 0.6 s, or some 26452
    // frames, and an eighth of that puts the tap near frame 3306.
    const float M = 44100.0f * 0.05f * std::pow(80.0f, 0.567f);
    EXPECT_NEAR(f->masterDelay(), M, 0.5f);
    const int d = static_cast<int>(0.125f * f->masterDelay());
    EXPECT_EQ(f->tapDelay(0), d);
    const int at = 20000;
    Render r(at + d + 100);
    // Render works in place: these arrays are the input now and hold the output after run().
    r.left[at] = 0.5f;
    r.right[at] = 0.5f;
    r.run(*unit, 128);
    EXPECT_NEAR(r.left[at], 0.0f, 1e-6f);        // Mix 1: no dry
    EXPECT_NEAR(r.left[at + d], 0.7071f, 3e-3f); // less the 20 Hz low cut's first step
    EXPECT_NEAR(r.right[at + d], 0.0f, 1e-6f);   // pan 0
    // The frame just before the echo must be silent, which catches a tap that is one frame early.
    EXPECT_NEAR(r.left[at + d - 1], 0.0f, 1e-3f);
}

TEST(FilterTapDelay, CallsLongerThanTheDeclaredBlockKeepTheLongestTaps)
{
    // Tap 1 at the whole master delay of 4 s, declared blocks of 128, one call of 4096.
    Stream stream(44100.0f, 128);
    Unit unit = oneTap(stream);
    set(*unit, "MasterDelay", 1.0f);
    set(*unit, "Tap1Delay", 1.0f);
    // The top of the range, 0.05 s times 80, is 4 s or 176400 frames.
    const int d = static_cast<int>(4.0f * 44100.0f);
    unit->setStreamInfo(&stream.info); // takes the new places at once
    ASSERT_EQ(as<FilterTapDelay>(unit)->tapDelay(0), d);
    // The echo lands at 196400 of 200976 frames, so more than one whole call of 4096 follows it.
    Render r(d + 24576);
    r.left[20000] = r.right[20000] = 0.5f;
    r.run(*unit, 4096);
    EXPECT_NEAR(r.left[20000 + d], 0.7071f, 3e-3f);
    // An echo that came too early would fall between the impulse and its due place, so the loudest
    // sample there must stay near zero.
    float stray = 0.0f;
    for (int i = 20001; i < 20000 + d; ++i)
        stray = std::max(stray, std::fabs(r.left[i]));
    EXPECT_LT(stray, 1e-3f);
}

TEST(FilterTapDelay, LinkedFeedbackDelayFollowsAndSyncedBarsAreHalved)
{
    Stream stream(44100.0f, 128, 60.0);
    Unit unit = make("FilterTapDelay", &stream.info);
    set(*unit, "Sync", 0.0f);
    unit->setStreamInfo(&stream.info);
    auto* f = as<FilterTapDelay>(unit);
    EXPECT_EQ(f->feedbackDelayTarget(), static_cast<int>(f->masterDelay()));
    set(*unit, "MasterDelay", 0.2f);
    // No setStreamInfo call comes between, so the link must follow the parameter change itself;
    // 0.2 gives about 5297 frames.
    EXPECT_EQ(f->feedbackDelayTarget(), static_cast<int>(f->masterDelay()));
    EXPECT_NEAR(f->masterDelay(), 44100.0f * 0.05f * std::pow(80.0f, 0.2f), 0.5f);
    // 8/4 at 60 BPM is 8 s: halved to 4 s.
    set(*unit, "Sync", 1.0f);
    set(*unit, "MasterDelay", 1.0f);
    EXPECT_FLOAT_EQ(f->masterDelay(), 4.0f * 44100.0f);
    EXPECT_EQ(f->feedbackDelayTarget(), 4 * 44100); // "Linked"

    set(*unit, "Feedback", 1.0f);
    EXPECT_TRUE(unit->setChunk(x7Tag("X7zz"), nullptr, 0));
    // The chunk limits the feedback in use to 0.9 but leaves the stored parameter at 1.0.
    EXPECT_FLOAT_EQ(f->feedbackTarget(), 0.9f);
    EXPECT_FLOAT_EQ(unit->getParameterValue(2), 1.0f);
    EXPECT_FALSE(unit->setChunk(x7Tag("PTCC"), nullptr, 0));
}

TEST(FilterTapDelay, FilterSwitchFadesOutSwitchesAndFadesBackIn)
{
    Stream stream(44100.0f, 128);
    Unit unit = oneTap(stream);
    set(*unit, "Tap1Filter", entry(*unit, "Tap1Filter", 1));
    auto* f = as<FilterTapDelay>(unit);
    Render r(44100 * 2);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = 0.3f * std::sin(0.02 * i);
    // The first 100 blocks, 12800 frames, let the tap sound with filter 1 before the switch is
    // requested.
    r.run(*unit, 128, 0, 128 * 100);
    ASSERT_EQ(f->tapFilter(0), 1);
    const float sounding = std::fabs(f->tapGain(0));
    ASSERT_GT(sounding, 0.1f);
    set(*unit, "Tap1Filter", entry(*unit, "Tap1Filter", 3));
    float lowest = sounding;
    int block = 100;
    long allocations = 0;
    {
        alloccount::Scope scope;
        // Stops at the block where the filter changes, or after 200 blocks, so a switch that never
        // happens fails the check below instead of looping on.
        for (; block < 300 && f->tapFilter(0) != 3; ++block) {
            // Read before each block, so the minimum covers gains up to the start of the switching
            // block: the fade must be nearly complete before the filter changes. The absolute
            // value allows for a gain of either sign.
            lowest = std::min(lowest, std::fabs(f->tapGain(0)));
            r.run(*unit, 128, 128 * block, 128);
        }
        // Read while the scope is still open; it covers the fade and the switch, but not the
        // parameter change before it.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(f->tapFilter(0), 3);
    EXPECT_LT(lowest, 0.01f);
    // Goes on at the block where the loop stopped, since rendering a range twice would feed its
    // output back in as input.
    r.run(*unit, 128, 128 * block, 128 * 100);
    EXPECT_GT(std::fabs(f->tapGain(0)), 0.1f);
}

TEST(FilterTapDelay, ParameterExtremesStayFiniteAndBounded)
{
    for (float v : {0.0f, 1.0f})
        for (int mode = 0; mode < 6; ++mode) {
            Stream stream(48000.0f, 512, 0.0);
            Unit unit = make("FilterTapDelay", &stream.info);
            unit->setStreamInfo(&stream.info);
            // Every parameter goes to the extreme first; ModMode and Feedback are set afterwards
            // so that this loop can't overwrite them.
            for (int i = 0; i < unit->parameterCount(true); ++i)
                unit->setParameterValue(i, v);
            set(*unit, "ModMode", entry(*unit, "ModMode", mode));
            set(*unit, "Feedback", 1.0f);
            Render r(48000);
            // A full-scale square wave with a period of 64 frames, 750 Hz at this rate.
            for (std::size_t i = 0; i < r.left.size(); ++i)
                r.left[i] = r.right[i] = (i % 64) < 32 ? 1.0f : -1.0f;
            r.run(*unit, 512);
            for (std::size_t i = 0; i < r.left.size(); ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << v << " " << mode;
                // A loose limit against an input sum of 2: it catches runaway feedback, not level
                // errors.
                ASSERT_LT(std::fabs(r.left[i]) + std::fabs(r.right[i]), 1000.0f) << v << " " << mode;
            }
        }
}
