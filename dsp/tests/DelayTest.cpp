// The general delay and its enveloped variant driven as the patch drives them: created by
// name, parameters by name, blocks rendered and the echoes found in the audio.

#include "dsp/units/effects/Delay.h"
#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/TableDump.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/effects/DynamicDelay.h"

#include <dsp/types/UnitParameterTypes.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

// Scans forward from `from` and returns the index of the first sample whose magnitude exceeds the
// threshold, or -1 when there is none. The comparison is strict, and a NaN sample never satisfies
// it, so tests that care about NaN check for it separately.
int firstAbove(const std::vector<float>& s, int from, float threshold)
{
    for (int i = from; i < static_cast<int>(s.size()); ++i)
        if (std::fabs(s[i]) > threshold)
            return i;
    return -1;
}

// Past the fade-in of the written signal.
constexpr int kSettled = 8192;

} // namespace

TEST(Delay, DefaultsAt120EchoAQuarterLaterOnBothChannels)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit unit = make("Delay", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* d = as<Delay>(unit);
    EXPECT_EQ(d->routing(), Delay::Routing::Mono);
    // Offsets count interleaved values, two per frame, so half a second at 120 BPM is 22050 frames
    // and 44100 values. The right tap sits one value nearer, at 44099, because the two channels
    // occupy neighbouring slots. The buffer of 2 * 176400 values is four seconds of stereo at
    // 44100 Hz.
    EXPECT_EQ(d->targetOffsetL(), 2 * 22050);
    EXPECT_EQ(d->targetOffsetR(), 2 * 22050 - 1);
    EXPECT_EQ(d->bufferLength(), 2 * 176400);
    EXPECT_EQ(d->tailLength(), 2 * 176400);
    EXPECT_NEAR(d->feedbackLeft(), 0.475f, 1e-6f);
    EXPECT_EQ(tabledump::textWithUnit(*unit->parameterInfo(2)->type, unit->getParameterValue(2)), "4");

    // The length reaches ten frames past the second echo, which falls 2 * 22050 frames after the
    // impulse. A shorter render would put the last check outside the vector.
    Render r(kSettled + 22050 * 2 + 10);
    r.left[kSettled] = 1.0f;
    r.run(*unit, 64);
    EXPECT_NEAR(r.left[kSettled], 0.75f, 1e-5f);
    // The impulse enters on the left alone, so the dry part shows at 0.75 there and not at all on
    // the right. In Mono routing the echo then has to arrive on both sides at the same frame and
    // strength.
    EXPECT_NEAR(r.right[kSettled], 0.0f, 1e-5f);
    EXPECT_EQ(firstAbove(r.left, kSettled + 1, 1e-3f), kSettled + 22050);
    EXPECT_EQ(firstAbove(r.right, kSettled + 1, 1e-3f), kSettled + 22050);
    EXPECT_NEAR(r.left[kSettled + 22050], 0.374f, 2e-3f);
    EXPECT_NEAR(r.right[kSettled + 22050], 0.374f, 2e-3f);
    // The second echo is fed back from the longer tap at 0.475.
    EXPECT_NEAR(r.left[kSettled + 2 * 22050] / r.left[kSettled + 22050], 0.475f, 5e-3f);
}

TEST(Delay, TapOffsetsFollowRatioSyncAndHalving)
{
    const int D = 22050;
    // Ratio shortens one tap and leaves the other at the full time. Below the dead zone the left
    // factor is ratio * 1.010101 + 0.5: for 0.25 that is 0.7525, or 16593 of 22050 frames. At
    // 0.494 it is 0.99899, or 22027 frames, so the tap moves as soon as the zone is left. Both
    // ends of the range give half, 11025 frames.
    struct Case
    {
        const char* what;
        float ratio;
        int left, right; // frames
    } cases[] = {
        {"centre", 0.5f, D, D},
        {"dead zone low edge", 0.495f, D, D},
        {"dead zone high side", 0.504f, D, D},
        {"just below", 0.494f, static_cast<int>(std::floor((0.494 * 1.010101 + 0.5) * D)), D},
        {"quarter", 0.25f, static_cast<int>(std::floor(0.75253 * D)), D},
        {"left full", 0.0f, D / 2, D},
        {"right half", 1.0f, D, D / 2},
    };
    Stream stream(44100.0f, 64, 120.0);
    for (const Case& c : cases) {
        Unit unit = make("Delay", &stream.info);
        unit->setStreamInfo(&stream.info);
        set(*unit, "Ratio", c.ratio);
        auto* d = as<Delay>(unit);
        EXPECT_EQ(d->targetOffsetL(), 2 * c.left) << c.what;
        EXPECT_EQ(d->targetOffsetR(), 2 * c.right - 1) << c.what;
    }

    // "8/4" at 60 BPM: 8 s do not fit the 4-second ring, halved once to 4 s, twice to 2 s.
    Stream slow(44100.0f, 64, 60.0);
    Unit unit = make("Delay", &slow.info);
    unit->setStreamInfo(&slow.info);
    set(*unit, "Time", 1.0f);
    // This offset equals the whole ring, so a delay that exactly fills the buffer is accepted and
    // not halved a second time.
    EXPECT_EQ(as<Delay>(unit)->targetOffsetL(), 2 * 176400);
    // Free time: 1 + 3999 x^2 ms.
    set(*unit, "Sync", 0.0f);
    set(*unit, "Time", 0.3532f);
    // Worked through: 0.3532 squared is 0.12475, which gives 499.88 ms and, at 44.1 frames per
    // millisecond, 22044 whole frames. The display rounds the same value to 500 ms.
    EXPECT_EQ(as<Delay>(unit)->targetOffsetL(),
              2 * static_cast<int>(std::floor((1.0 + 3999.0 * 0.3532f * 0.3532f) * 44.1)));
    EXPECT_EQ(tabledump::textWithUnit(*unit->parameterInfo(2)->type, unit->getParameterValue(2)), "500 ms");
}

TEST(Delay, StereoFeedbackEvensOutTheDecayOfTheShorterTap)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit unit = make("Delay", &stream.info);
    unit->setStreamInfo(&stream.info);
    set(*unit, "Mode", entry(*unit, "Mode", 1));
    set(*unit, "Ratio", 0.25f);
    auto* d = as<Delay>(unit);
    EXPECT_EQ(d->routing(), Delay::Routing::Stereo);
    // The shorter tap passes through its feedback more often in the same time, so it must lose
    // less on each pass. With 0.475 on the longer tap the shorter one gets 0.475^0.75, about
    // 0.572. Four passes of that equal three passes of 0.475, both about 0.107.
    EXPECT_NEAR(d->feedbackLeft(), std::pow(0.475f, 0.75f), 1e-5f);
    EXPECT_NEAR(d->feedbackRight(), 0.475f, 1e-6f);
    set(*unit, "Ratio", 0.75f);
    EXPECT_NEAR(d->feedbackLeft(), 0.475f, 1e-6f);
    EXPECT_NEAR(d->feedbackRight(), std::pow(0.475f, 0.75f), 1e-5f);
}

TEST(Delay, CrossModePingPongsAndStereoKeepsSides)
{
    Stream stream(44100.0f, 64, 120.0);
    // Entry 1 of Mode keeps each side to itself and entry 2 feeds each side into the other. The
    // same left-only impulse tells them apart by where its first echo appears.
    for (int mode : {1, 2}) {
        Unit unit = make("Delay", &stream.info);
        unit->setStreamInfo(&stream.info);
        set(*unit, "Mode", entry(*unit, "Mode", mode));
        set(*unit, "Sync", 0.0f);
        set(*unit, "Time", 0.1f); // 40.99 ms: 1807 frames
        const int D = static_cast<int>(std::floor((1.0 + 3999.0 * 0.1f * 0.1f) * 44.1));
        Render r(kSettled + 4 * D);
        r.left[kSettled] = 1.0f;
        r.run(*unit, 64);
        if (mode == 2) {
            // In cross mode the first echo comes out on the opposite side after one delay and
            // returns to its own side after two. The searches start one frame past the impulse so
            // that the dry signal is not taken for an echo.
            EXPECT_EQ(firstAbove(r.right, kSettled + 1, 1e-3f), kSettled + D);
            EXPECT_EQ(firstAbove(r.left, kSettled + 1, 1e-3f), kSettled + 2 * D);
        } else {
            EXPECT_EQ(firstAbove(r.left, kSettled + 1, 1e-3f), kSettled + D);
            // The threshold is a thousand times lower here, because the claim is that nothing
            // leaks to the right, not that an echo is weak.
            EXPECT_EQ(firstAbove(r.right, kSettled + 1, 1e-6f), -1);
        }
    }
}

TEST(Delay, TempoChangeCrossfadesOverAThirtySecondOfASecond)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit unit = make("Delay", &stream.info);
    unit->setStreamInfo(&stream.info);
    Render r(44100);
    for (float& s : r.left)
        s = 0.1f;
    // The last two arguments are the start frame and the number of frames. These 100 blocks bring
    // the unit to a steady state before the tempo changes, and the later calls continue from where
    // the previous one stopped.
    r.run(*unit, 64, 0, 64 * 100);
    stream.info.setTempo(100.0);
    unit->tempoChanged(0);
    // A quarter at 100 BPM lasts 0.6 s, which is 26460 frames. The target takes the new value at
    // once; the crossfade is how the sound gets there.
    EXPECT_EQ(as<Delay>(unit)->targetOffsetL(), 2 * 26460);
    // The crossfade moves 32/fs per frame: 1378 frames, 22 blocks of 64; it leaves the tail
    // counter alone meanwhile, and then the unit is steady again.
    long allocations = 0;
    {
        alloccount::Scope scope;
        r.run(*unit, 64, 64 * 100, 64 * 21);
        // The count is copied out inside the scope, so the assertion below does its own work
        // outside the measured stretch.
        allocations = scope.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(as<Delay>(unit)->crossfading()); // 1344 frames in
    r.run(*unit, 64, 64 * 121, 64);
    EXPECT_FALSE(as<Delay>(unit)->crossfading()); // 1408: past fs/32
    // Blocks longer than fs/32 finish the whole crossfade in one.
    set(*unit, "Time", 0.5f);
    r.run(*unit, 2048, 64 * 122, 2048);
    EXPECT_FALSE(as<Delay>(unit)->crossfading());
    for (float s : r.left)
        ASSERT_TRUE(std::isfinite(s));
}

TEST(Delay, TempoZeroKeepsTheTapsAndSilenceRunsTheWholeRing)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit unit = make("Delay", &stream.info);
    unit->setStreamInfo(&stream.info);
    stream.info.setTempo(0.0);
    unit->tempoChanged(0);
    // No delay time can be worked out from a tempo of zero, so the offset from 120 BPM has to
    // remain.
    EXPECT_EQ(as<Delay>(unit)->targetOffsetL(), 2 * 22050);

    // An impulse, then silence flagged as such: the unit keeps rendering while it rings and
    // stops only after a whole ring of inaudible output.
    Render r(64 * 200);
    r.left[kSettled] = 1.0f;
    r.run(*unit, 64, 0, kSettled + 64);
    r.run(*unit, 64, kSettled + 64, -1, wzDSP::InputSilent);
    // Rendering stops at frame 12800, while the echo is not due until 8192 + 22050 = 30242. The
    // output is quiet at this point, yet it must not be flagged silent, because the impulse is
    // still waiting in the ring.
    EXPECT_FALSE(r.flags & wzDSP::OutputSilent);
    EXPECT_GT(as<Delay>(unit)->tailCountdown(), 0);
}

TEST(Delay, ParameterExtremesStayFiniteAndBounded)
{
    const char* types[] = {"Delay", "DynamicDelay"};
    Stream stream(44100.0f, 512, 300.0);
    for (const char* type : types) {
        for (float v : {0.0f, 1.0f}) {
            Unit unit = make(type, &stream.info);
            unit->setStreamInfo(&stream.info);
            for (int i = 0; i < unit->parameterCount(true); ++i)
                unit->setParameterValue(i, v);
            // Written after the loop so that the round with every row at 0 also runs with full
            // feedback.
            unit->setParameterValue(3, 1.0f); // full feedback
            Render r(44100);
            for (int i = 0; i < 44100; ++i)
                r.left[i] = r.right[i] = (i % 100) < 50 ? 1.0f : -1.0f;
            r.run(*unit, 512);
            for (int i = 0; i < 44100; ++i) {
                ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << type << " " << v;
                ASSERT_LT(std::fabs(r.left[i]), 40.0f) << type << " " << v;
            }
        }
    }
}

TEST(DynamicDelay, NeutralEnvelopeMatchesDelayAndDucksAtDefaults)
{
    Stream stream(44100.0f, 64, 120.0);
    Unit plain = make("Delay", &stream.info);
    Unit dynamic = make("DynamicDelay", &stream.info);
    plain->setStreamInfo(&stream.info);
    dynamic->setStreamInfo(&stream.info);
    EXPECT_EQ(dynamic->parameterCount(false), 12);
    set(*dynamic, "EnvFbk", 0.5f);
    set(*dynamic, "EnvMix", 0.5f);
    Render a(kSettled + 50000), b(kSettled + 50000);
    a.left[kSettled] = b.left[kSettled] = 1.0f;
    // The right impulse differs in time, size and sign from the left one, so swapped or mixed
    // channels would show up in the comparison.
    a.right[kSettled + 100] = b.right[kSettled + 100] = -0.5f;
    a.run(*plain, 64);
    b.run(*dynamic, 64);
    for (std::size_t i = 0; i < a.left.size(); ++i) {
        ASSERT_NEAR(a.left[i], b.left[i], 1e-6f) << i;
        ASSERT_NEAR(a.right[i], b.right[i], 1e-6f) << i;
    }

    // At the defaults a steady sine of 0.2 closes the wet path entirely.
    Unit ducking = make("DynamicDelay", &stream.info);
    ducking->setStreamInfo(&stream.info);
    Render s(44100 * 2);
    for (int i = 0; i < 44100 * 2; ++i)
        s.left[i] = s.right[i] = 0.2f * std::sin(2.0 * M_PI * 1000.0 * i / 44100.0);
    // The render works in place and overwrites its input, so the dry signal has to be copied
    // first.
    const std::vector<float> dry = s.left;
    s.run(*ducking, 64);
    EXPECT_NEAR(as<DynamicDelay>(ducking)->envelope(), 0.2f, 0.01f);
    // The first second is left out to give the envelope time to settle. After that, the output
    // must be the dry signal at 0.75 and nothing else.
    for (int i = 44100; i < 44100 * 2; ++i)
        ASSERT_NEAR(s.left[i], 0.75f * dry[i], 1e-5f) << i;
}

TEST(DynamicDelay, PtccTurnsSyncOffAndOtherTagsAreRefused)
{
    Unit unit = make("DynamicDelay");
    EXPECT_FALSE(unit->setChunk(x7Tag("X7zz"), nullptr, 0));
    // Row 1 is Sync. The refused tag must leave it at 1, which makes the change to 0 below
    // attributable to 'PTCC' alone.
    EXPECT_EQ(unit->getParameterValue(1), 1.0f);
    EXPECT_TRUE(unit->setChunk(x7Tag("PTCC"), nullptr, 0));
    EXPECT_EQ(unit->getParameterValue(1), 0.0f);
    EXPECT_EQ(tabledump::textWithUnit(*unit->parameterInfo(2)->type, unit->getParameterValue(2)), "500 ms");
}
