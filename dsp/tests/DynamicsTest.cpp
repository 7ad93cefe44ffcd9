// The compressors, gate, de-esser and limiters driven as a patch drives them: created by name,
// parameters set by name, blocks rendered and the gains read from the audio.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/effects/Compressor.h"
#include "dsp/units/effects/Dyn3Compressor.h"
#include "dsp/units/effects/Gate.h"
#include "dsp/units/effects/Maximizer.h"
#include "dsp/units/effects/SafetyLimiter.h"

#include <dsp/framework/wzParameterType.h>

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace effects;

namespace {

constexpr float kPi = 3.14159265f;

// Overwrites both channels with the same tone. The phase comes from the absolute index i, not from
// first, so back-to-back calls at one frequency join without a phase jump. A negative frames count
// fills up to the end of the buffer.
void sine(Render& r, float hz, float amplitude, float rate, int first = 0, int frames = -1)
{
    const int end = frames < 0 ? static_cast<int>(r.left.size()) : first + frames;
    for (int i = first; i < end; ++i)
        r.left[i] = r.right[i] = amplitude * std::sin(2.0f * kPi * hz * static_cast<float>(i) / rate);
}

// Largest magnitude in the half-open range first to last - 1; an empty range gives 0, which would
// satisfy an upper bound without testing anything.
float peak(const std::vector<float>& s, int first, int last)
{
    float m = 0.0f;
    for (int i = first; i < last; ++i)
        m = std::max(m, std::fabs(s[i]));
    return m;
}

// Size starts at -1 so that a getChunk that leaves it alone fails the check. Some meters start
// afresh when they are read, so the number and order of calls to this helper are part of a test.
float readFloat(wzDSP& unit, uint32_t tag)
{
    int size = -1;
    const void* data = unit.getChunk(tag, size);
    EXPECT_EQ(size, 4);
    float v = 0.0f;
    if (data)
        std::memcpy(&v, data, 4);
    return v;
}

// The parameter name must exist, since the result of parameterInfo is dereferenced without a
// check.
std::string text(wzDSP& unit, const char* parameter, float x)
{
    char buffer[64] = {};
    unit.parameterInfo(unit.findParameter(parameter, 0))->type->toText(buffer, x);
    return buffer;
}

} // namespace

TEST(Compressor, ChunksTextsAndModePresets)
{
    Stream stream;
    Unit unit = make("Compressor", &stream.info);
    int size = 0;
    EXPECT_NE(unit->getChunk(x7Tag("KNEE"), size), nullptr);
    // 68 bytes is the size of 17 four-byte floats, the number of points buildCurve writes.
    EXPECT_EQ(size, 68);
    unit->getChunk(13, size);
    EXPECT_EQ(size, 68);
    // Size still holds 68 from the lookup before, so the 0 below shows that a failed lookup writes
    // it too.
    EXPECT_EQ(unit->getChunk(x7Tag("nope"), size), nullptr);
    EXPECT_EQ(size, 0);

    // Both texts agree with a ratio of 1 / (1 - 0.99 x): x = 0.505 gives 1 / 0.50005, shown as
    // 2.0, and x = 1 gives 1 / 0.01 = 100.
    EXPECT_EQ(text(*unit, "Ratio", 0.505f), "2.0:1");
    EXPECT_EQ(text(*unit, "Ratio", 1.0f), "100:1");

    set(*unit, "Mode", entry(*unit, "Mode", 1)); // RMS
    // Choosing a mode overwrites parameters 9 and 10 with that mode's values. Index 9 is Punch, as
    // the check after the stream set-up shows, so a patch has to store Mode before Punch or lose
    // its own value.
    EXPECT_FLOAT_EQ(unit->getParameterValue(9), 0.4f);
    EXPECT_FLOAT_EQ(unit->getParameterValue(10), 0.0f);
    set(*unit, "Mode", entry(*unit, "Mode", 2)); // Opto
    EXPECT_FLOAT_EQ(unit->getParameterValue(9), 0.1f);
    EXPECT_FLOAT_EQ(unit->getParameterValue(10), 0.25f);
    // Stream set-up keeps the values the patch stored after the mode.
    set(*unit, "Punch", 0.8f);
    // Applying the Opto values again at this point would put Punch back to 0.1.
    unit->setStreamInfo(&stream.info);
    EXPECT_FLOAT_EQ(unit->getParameterValue(9), 0.8f);
}

TEST(Compressor, CurveFollowsKneeAndRatio)
{
    // The curve holds output levels in dB for inputs 3 dB apart, from -18 at point 0 to +30 at
    // point 16. The gains table is longer: its entries beyond 16 have no curve point and are
    // extrapolated.
    float curve[17], gains[32];
    // Ratio 0: identity, all gains 1.
    Compressor::buildCurve(0.3f, 0.0f, curve, gains);
    for (int k = 0; k < 17; ++k)
        EXPECT_NEAR(curve[k], -18.0f + 3.0f * k, 1e-5f) << k;
    for (int k = 0; k < 32; ++k)
        EXPECT_NEAR(gains[k], 1.0f, 1e-5f) << k;
    // Knee +100 %: 0.999 of the last row; the gains go on along the slope of the last two.
    Compressor::buildCurve(1.0f, 1.0f, curve, gains);
    EXPECT_NEAR(curve[16], 0.001f * 0.0f + 0.999f * 15.0f, 1e-3f);
    EXPECT_NEAR(curve[7], 0.001f * 2.2f + 0.999f * 1.8f, 1e-4f);
    // A gain is the distance from output to input level at 6 dB per doubling. Here the output is
    // 14.985 dB for an input of 30 dB, so the gain is 2^(-15.015 / 6), about 0.176.
    EXPECT_NEAR(gains[16], std::pow(2.0f, (curve[16] - 30.0f) / 6.0f), 1e-5f);
    // A straight line in dB is a constant factor between neighbouring gains, so entry 20 lies four
    // factors of q beyond entry 16.
    const float q = gains[16] / gains[15];
    EXPECT_NEAR(gains[20], gains[16] * std::pow(q, 4.0f), 1e-6f);
    // Knee 0 %, Ratio 1: a hard knee at the threshold.
    Compressor::buildCurve(0.5f, 1.0f, curve, gains);
    EXPECT_NEAR(curve[6], 0.0005f * -2.7f, 1e-5f); // 0.9995 of row 2
    // Point 10 is an input of 12 dB, yet the output stays at about 0: at full ratio nothing rises
    // above the threshold.
    EXPECT_NEAR(curve[10], 0.0f, 1e-2f);
}

TEST(Compressor, LoudSignalIsReducedQuietPassesAndTheMeterHolds)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Compressor");
    set(*unit, "Ratio", 1.0f);
    set(*unit, "Attack", 0.0f); // instant
    unit->setStreamInfo(&stream.info);

    Render quiet(4800);
    sine(quiet, 1000.0f, 0.001f, 48000.0f);
    // Render works in place, so the input has to be copied before the run to have something to
    // compare with.
    const std::vector<float> in = quiet.left;
    quiet.run(*unit, 128);
    // Equality is exact, not near: below the knee the gain must be precisely 1, with no rounding
    // left over from the detector.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ(quiet.left[i], in[i]) << i;

    Render loud(48000);
    sine(loud, 1000.0f, 0.9f, 48000.0f);
    {
        // The counter lives only in this block, so it sees the rendering and not the set-up or the
        // checks. Rendering must not allocate.
        alloccount::Scope scope;
        loud.run(*unit, 128);
        EXPECT_EQ(scope.allocations(), 0);
    }
    // Only the last 8000 samples count, after more than 0.8 s of settling; the bound asks for at
    // least 6 dB of reduction.
    EXPECT_LT(peak(loud.left, 40000, 48000), 0.9f * 0.5f);
    const float first = readFloat(*unit, x7Tag("metr"));
    EXPECT_LT(first, 0.5f);
    // Reading this meter does not reset it, unlike the one of Dyn3Compressor.
    EXPECT_EQ(readFloat(*unit, x7Tag("metr")), first);
}

TEST(Dyn3Compressor, SteadyGainAboveAHardKneeAndTheMeterRearms)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Dyn3Compressor");
    set(*unit, "Threshold", 0.5f); // -30 dB
    set(*unit, "Ratio", 0.75f);
    set(*unit, "Knee", 0.0f);
    unit->setStreamInfo(&stream.info);
    auto* dyn = as<Dyn3Compressor>(unit);
    // Levels here are base-2 logarithms of amplitude. The slope above the threshold is c = 1 -
    // 0.7425 = 0.2575 and the threshold t is -4.983. An input of 0.5 is -1, so it lies 3.983 above
    // t and its gain is -0.7425 * 3.983 = -2.957.
    const double c = 1.0 - 0.99 * 0.75;
    const double t = -30.0 / 6.0206;
    EXPECT_NEAR(dyn->staticGain(-1.0f), (c - 1.0) * (-1.0 - t), 1e-5);
    EXPECT_NEAR(dyn->staticGain(t - 0.5f), 0.0f, 1e-6f);

    Render r(9600);
    std::fill(r.left.begin(), r.left.end(), 0.5f);
    std::fill(r.right.begin(), r.right.end(), -0.25f);
    r.run(*unit, 128);
    const double makeup = 3.5 + 0.4 * std::log2(0.25 + 0.00233);
    const double gain = std::pow(2.0, (c - 1.0) * (-1.0 - t) + makeup);
    // Both channels get the same gain, worked out from the louder left one. Reduction -2.957 plus
    // make-up 2.705 gives 2^-0.252, about 0.84; the right channel's own level of -2 would have
    // given a different figure.
    EXPECT_NEAR(r.left.back() / 0.5, gain, 2e-3);
    EXPECT_NEAR(r.right.back() / -0.25, gain, 2e-3);

    const float v = 1.0f + 0.15f * static_cast<float>((c - 1.0) * (-1.0 - t));
    EXPECT_NEAR(readFloat(*unit, x7Tag("metr")), v * -0.15f, 1e-3f);
    // The first read rearmed the meter to no reduction, v = 1, so with no audio in between it
    // returns -0.15.
    EXPECT_NEAR(readFloat(*unit, x7Tag("metr")), -0.15f, 1e-6f); // nothing since
    // The reduction since the last read is reported again, not a stuck zero.
    std::fill(r.left.begin(), r.left.end(), 0.5f);
    // Left is refilled because the first run replaced it with its output. Right still holds about
    // -0.21, which stays below the left level, so the same reduction is expected.
    r.run(*unit, 128, 0, 1280);
    EXPECT_NEAR(readFloat(*unit, x7Tag("metr")), v * -0.15f, 1e-3f);
}

TEST(Gate, RangeZeroPassesMinusHundredDucksAndHoldEndsInSilence)
{
    Stream stream(48000.0f, 128);
    // A loud burst, then a quiet tail below the -30 dB threshold.
    auto burst = [](Render& r) {
        // The two calls form one continuous 500 Hz tone that drops from 0.5 (-6 dB) to 0.001 (-60
        // dB) at sample 4800, on either side of the threshold.
        sine(r, 500.0f, 0.5f, 48000.0f, 0, 4800);
        sine(r, 500.0f, 0.001f, 48000.0f, 4800, 43200);
    };
    {
        Unit unit = make("Gate");
        set(*unit, "Range", 0.5f); // 0 %
        unit->setStreamInfo(&stream.info);
        Render r(48000);
        burst(r);
        const std::vector<float> in = r.left;
        r.run(*unit, 128);
        for (int i = 0; i < 48000; ++i)
            ASSERT_NEAR(r.left[i], in[i], 1e-7f) << i;
    }
    {
        Unit unit = make("Gate");
        set(*unit, "Range", 0.0f); // -100 %: a ducker
        set(*unit, "Hold", 0.0f);
        unit->setStreamInfo(&stream.info);
        Render r(48000);
        burst(r);
        r.run(*unit, 128);
        // Skipping the first 480 samples gives the gain 10 ms to come down. Ducking turns the gate
        // round: the loud burst vanishes and the quiet tail returns at almost full level.
        EXPECT_LT(peak(r.left, 480, 4800), 1e-4f);
        EXPECT_GT(peak(r.left, 40000, 48000), 0.00099f);
    }
    {
        Unit unit = make("Gate"); // +100 %, hold 0.1 s, release 10 ms
        unit->setStreamInfo(&stream.info);
        Render r(48000);
        burst(r);
        // 4736 is 37 blocks of 128, the last block boundary before the burst ends at 4800, so the
        // state is read while the gate is open. It reads 2 here and 1 once the gate has closed.
        r.run(*unit, 128, 0, 4736);
        EXPECT_NEAR(peak(r.left, 1000, 4736), 0.5f, 1e-3f);
        int size = 0;
        const void* state = unit->getChunk(9, size);
        ASSERT_EQ(size, 4);
        EXPECT_EQ(*static_cast<const int*>(state), 2);
        // The hold of 0.1 s is 4800 samples and runs until about 9600, so this stretch, ending at
        // 7296, lies wholly inside it.
        r.run(*unit, 128, 4736, 4736 + 2560);
        EXPECT_GT(peak(r.left, 4800, 4800 + 2400), 0.0009f); // held
        r.run(*unit, 128, 4736 + 2560);
        // By sample 20000 the hold and the 10 ms release, 480 samples, are long over.
        EXPECT_LT(peak(r.left, 20000, 48000), 1e-6f); // released
        EXPECT_EQ(*static_cast<const int*>(unit->getChunk(9, size)), 1);
    }
    {
        // Silent blocks after a long hold: the hold runs out and the gain closes without audio.
        Unit unit = make("Gate");
        set(*unit, "Hold", 1.0f); // 10 s
        unit->setStreamInfo(&stream.info);
        Render r(1280);
        sine(r, 500.0f, 0.5f, 48000.0f);
        r.run(*unit, 128);
        auto* gate = as<Gate>(unit);
        EXPECT_GT(gate->gain(), 0.9f);
        // 512000 frames are 10.7 s, just longer than the 10 s hold of 480000 frames.
        Render silent(128 * 4000);
        silent.run(*unit, 128, 0, -1, wzDSP::InputSilent);
        EXPECT_EQ(gate->holdCounter(), 0);
        EXPECT_LE(gate->gain(), 1e-8f);
    }
}

TEST(Gate, ListenOutputsTheKeyWhileClosedAndAShorterHoldCutsTheRunningOne)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Gate");
    set(*unit, "Hold", 1.0f); // 10 s
    unit->setStreamInfo(&stream.info);
    auto* gate = as<Gate>(unit);
    Render r(2560);
    sine(r, 500.0f, 0.5f, 48000.0f, 0, 1280);
    r.run(*unit, 128);
    // Only 1280 samples have passed since the tone ended, so most of the 480000-sample hold is
    // still to run.
    EXPECT_GT(gate->holdCounter(), 40000);
    set(*unit, "Hold", 0.0f); // 1 ms
    r.run(*unit, 128, 0, 128);
    // 1 ms is 48 samples at 48 kHz. The running counter has to be cut to the new hold and not left
    // to count down from its old value.
    EXPECT_LE(gate->holdCounter(), 48);

    // Key filter heard: a quiet low tone below the threshold is closed out of the audio, but
    // Listen outputs its high band all the same.
    Unit listen = make("Gate");
    set(*listen, "KeyFilter", 1.0f); // "Listen"
    set(*listen, "Highpass", 0.5f);  // ~632 Hz
    listen->setStreamInfo(&stream.info);
    Render quiet(9600);
    sine(quiet, 5000.0f, 0.01f, 48000.0f);
    quiet.run(*listen, 128);
    // The tone of 0.01 is -40 dB, below the threshold. With a gain under 1e-3 the gated audio
    // could reach only 1e-5, so the peak above 0.005 can come from the key path alone.
    EXPECT_LT(as<Gate>(listen)->gain(), 1e-3f);
    EXPECT_GT(peak(quiet.left, 4800, 9600), 0.005f);
}

TEST(DeEsser, BelowThresholdPassesTheAllpassSumAboveItHoldsTheHighBand)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("DeEsser");
    unit->setStreamInfo(&stream.info);
    Render low(9600);
    sine(low, 1000.0f, 0.01f, 48000.0f);
    low.run(*unit, 128);
    EXPECT_NEAR(peak(low.left, 4800, 9600), 0.01f, 2e-4f);

    Render hiss(9600);
    sine(hiss, 10000.0f, 0.5f, 48000.0f);
    hiss.run(*unit, 128);
    // The high band is held at the -30 dB threshold.
    EXPECT_NEAR(peak(hiss.left, 4800, 9600), 0.0316f, 0.01f);
    int size = 0;
    const float reading = *static_cast<const float*>(unit->getChunk(5, size));
    EXPECT_EQ(size, 4);
    EXPECT_LT(reading, 0.1f);
    // A second read returns the same value, so reading does not clear this meter.
    EXPECT_EQ(*static_cast<const float*>(unit->getChunk(5, size)), reading);

    set(*unit, "Mode", 1.0f); // listen: the key band alone
    Render listen(9600);
    sine(listen, 1000.0f, 0.5f, 48000.0f);
    listen.run(*unit, 128);
    // The 1 kHz tone went in at 0.5, so the key band has to take at least 20 dB off it.
    EXPECT_LT(peak(listen.left, 4800, 9600), 0.05f);
}

TEST(Maximizer, LatencyIsTheLookAheadAndTheOutputStaysBelowTheCeiling)
{
    Stream stream(48000.0f, 128);
    struct Case
    {
        // The latencies fit 960 * x * x with a floor of 8 samples: 0.5 gives 240 samples, 5 ms at
        // 48 kHz, and 1 gives 960, 20 ms.
        float lookAhead;
        int latency;
    } cases[] = {{0.0f, 8}, {0.5f, 240}, {1.0f, 960}};
    for (const Case& c : cases) {
        Unit unit = make("Maximizer");
        set(*unit, "Threshold", 1.0f); // drive 1
        set(*unit, "Ceiling", 1.0f);
        set(*unit, "LookAhead", c.lookAhead);
        unit->setStreamInfo(&stream.info);
        EXPECT_EQ(as<Maximizer>(unit)->latency(), c.latency);
        Render r(4096);
        r.left[100] = r.right[100] = 0.1f;
        r.run(*unit, 128);
        // Finds the first sample above the input's own height of 0.1. The delayed impulse comes
        // out at 0.1 * 2 * 0.99 = 0.198, so an undelayed copy at its original level would not be
        // mistaken for it.
        int at = -1;
        for (int i = 0; i < 4096; ++i)
            if (std::fabs(r.left[i]) > 0.1f)
                at = at < 0 ? i : at;
        EXPECT_EQ(at - 100, c.latency) << c.lookAhead;
        // Both buffers hold twice the driven input; below full scale nothing is reduced.
        EXPECT_NEAR(r.left[100 + c.latency], 0.198f, 1e-4f);
    }
    for (float lookAhead : {0.0f, 1.0f}) {
        Unit unit = make("Maximizer"); // threshold -20 dB, ceiling -5 dB FS
        set(*unit, "LookAhead", lookAhead);
        unit->setStreamInfo(&stream.info);
        Render r(48000);
        sine(r, 200.0f, 0.8f, 48000.0f);
        r.run(*unit, 128);
        // 0.99 * 0.5623 is about 0.557. The lower bound of 80 % makes sure the output is driven up
        // to the ceiling and not merely kept quiet.
        const float ceiling = 0.99f * std::pow(10.0f, -5.0f / 20.0f);
        EXPECT_LE(peak(r.left, 0, 48000), ceiling * 1.01f) << lookAhead;
        EXPECT_GT(peak(r.left, 24000, 48000), ceiling * 0.8f) << lookAhead;
        EXPECT_LT(readFloat(*unit, x7Tag("met2")), 1.0f);
        // The read above has rearmed this meter, so it now reports no reduction. The "metr" value
        // below is the input peak, 0.8, taken before any limiting.
        EXPECT_NEAR(readFloat(*unit, x7Tag("met2")), 1.0f, 1e-6f);
        EXPECT_NEAR(readFloat(*unit, x7Tag("metr")), 0.8f, 1e-3f);
    }
}

TEST(Maximizer, LookAheadChangeGlidesTheTapsOver1000Samples)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Maximizer");
    set(*unit, "Threshold", 1.0f);
    set(*unit, "Ceiling", 1.0f);
    unit->setStreamInfo(&stream.info);
    Render r(8192);
    std::fill(r.left.begin(), r.left.end(), 0.1f);
    std::fill(r.right.begin(), r.right.end(), 0.1f);
    r.run(*unit, 128, 0, 1024);
    set(*unit, "LookAhead", 1.0f);
    // Between an impulse-free steady input and the new taps no sample may step.
    r.run(*unit, 128, 1024);
    // With the same value all along the delay line the output does not depend on where the taps
    // stand, so a step could only come from tap weights that fail to add up during the glide.
    for (int i = 1100; i < 8192; ++i)
        ASSERT_NEAR(r.left[i], r.left[i - 1], 1e-3f) << i;
    EXPECT_EQ(as<Maximizer>(unit)->latency(), 960);
    // Once the taps have glided over, the input ends 960 samples later and an impulse comes
    // out 960 samples after it went in.
    Render after(4096);
    after.left[1100] = after.right[1100] = 0.1f;
    after.run(*unit, 128);
    // The delay line still holds the old 0.1 input, which fills outputs 0 to 959 at 0.198. The new
    // buffer starts with silence, heard from output 960 on.
    EXPECT_NEAR(after.left[959], 0.198f, 1e-4f);
    EXPECT_NEAR(after.left[961], 0.0f, 1e-6f);
    EXPECT_NEAR(after.left[1100 + 960], 0.198f, 1e-4f);
}

namespace {
QString g_log;
// Qt takes a plain function pointer, so the text can only reach the test through the file-level
// string. Qt leaves context.function null where it records no message context, hence the fallback
// to an empty string.
void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    g_log += QString::fromLatin1(context.function ? context.function : "") + " " + message + "\n";
}
} // namespace

TEST(SafetyLimiter, NeverExceedsFullScaleAndReportsOvershootAfterIdle)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("SafetyLimiter");
    unit->setStreamInfo(&stream.info);
    auto* limiter = as<SafetyLimiter>(unit);
    g_log.clear();
    // The handler applies to the whole process and must be put back at the end. The checks in this
    // test are EXPECTs, which carry on after a failure, so the restoring call is still reached.
    QtMessageHandler previous = qInstallMessageHandler(capture);

    Render r(48000);
    unsigned seed = 7;
    for (int i = 0; i < 48000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which map to -1 up to just under 1 and are then scaled to four
        // times full scale.
        r.left[i] = (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * 4.0f;
        r.right[i] = -r.left[i] * 0.5f;
    }
    r.run(*unit, 128, 0, 24000);
    // The first idle call reports nothing but starts the tracking. The second reports the
    // overshoot of the frames rendered in between, and the third is silent because nothing was
    // rendered since.
    limiter->idle();
    EXPECT_TRUE(g_log.isEmpty()); // nothing tracked before the first idle
    r.run(*unit, 100, 24000);
    EXPECT_LE(peak(r.left, 0, 48000), 1.0f);
    EXPECT_LE(peak(r.right, 0, 48000), 1.0f);
    limiter->idle();
    EXPECT_TRUE(g_log.contains("virtual void SafetyLimiter::idle() e_max:")) << g_log.toStdString();
    g_log.clear();
    limiter->idle();
    EXPECT_TRUE(g_log.isEmpty());

    // Exactly full scale on the left alone is pulled in by the left channel's margin.
    Unit fresh = make("SafetyLimiter", &stream.info);
    fresh->setStreamInfo(&stream.info);
    Render one(128);
    one.left[64] = 1.0f;
    one.run(*fresh, 128);
    // Full scale itself already triggers the limiter: 1 / 1.001 is about 0.999.
    EXPECT_NEAR(one.left[64], 1.0f / 1.001f, 1e-6f);
    qInstallMessageHandler(previous);
}
