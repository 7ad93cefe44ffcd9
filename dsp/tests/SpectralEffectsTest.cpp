// The frequency shifter driven as a patch drives it: a sine through it and the spectrum peak
// found by a plain DFT.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/blocks/ComplexFFT.h"
#include "dsp/units/effects/FrequencyShifter.h"
#include "dsp/units/effects/Spectral.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace effects;

namespace {

// Magnitude of the DFT of s[from, from + n) at hz.
double dftMagnitude(const std::vector<float>& s, std::size_t from, std::size_t n, double hz, double rate)
{
    // Correlates with a cosine and a sine and divides by n, so a sine of amplitude A comes out
    // near A / 2 when the window holds whole cycles. The caller must make sure that s has at least
    // from + n samples.
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = 6.283185307179586 * hz * static_cast<double>(i) / rate;
        re += s[from + i] * std::cos(w);
        im -= s[from + i] * std::sin(w);
    }
    return std::sqrt(re * re + im * im) / static_cast<double>(n);
}

// The strongest frequency between lo and hi in steps of `step` Hz.
double peakHz(const std::vector<float>& s, std::size_t from, std::size_t n, double rate, double lo, double hi,
              double step)
{
    // Starting at -1 lets the first frequency win even on silence, so a silent signal reports lo.
    // The strict comparison keeps the lower frequency on a tie.
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += step) {
        const double m = dftMagnitude(s, from, n, f, rate);
        if (m > bestMag) {
            bestMag = m;
            best = f;
        }
    }
    return best;
}

float peak(const std::vector<float>& s, std::size_t from)
{
    float m = 0.0f;
    for (std::size_t i = from; i < s.size(); ++i)
        m = std::max(m, std::fabs(s[i]));
    return m;
}

// Inverts the knob law hz = 0.01 x 10^(6x): 100 Hz gives log10(10000) / 6 = 0.667, and the ends 0
// and 1 stand for 0.01 Hz and 10 kHz.
float freqFor(double hz)
{
    return static_cast<float>(std::log10(hz / 0.01) / 6.0);
}

} // namespace

TEST(FrequencyShifter, ShiftsASineByFreqInEachMode)
{
    const float rate = 48000.0f;
    const struct
    {
        int mode;
        double left, right;
    } cases[] = {
        {0, 1100.0, 1100.0}, // Up
        {1, 900.0, 900.0},   // Down
        {3, 900.0, 1100.0},  // Stereo: left down, right up
    };
    for (const auto& c : cases) {
        Stream stream(rate, 128);
        Unit unit = make("FrequencyShifter");
        unit->setParameterValue(0, entry(*unit, "Mode", c.mode));
        set(*unit, "Freq", freqFor(100.0));
        unit->setStreamInfo(&stream.info);
        Render r(19200);
        for (std::size_t i = 0; i < r.left.size(); ++i)
            r.left[i] = r.right[i] = 0.5f * std::sin(6.2831853f * 1000.0f * static_cast<float>(i) / rate);
        r.run(*unit, 128);
        // The first 9600 frames are left out as settling time. The other 9600 at 48 kHz make bins
        // of 5 Hz, so 900, 1000 and 1100 Hz each fill whole cycles and do not leak into one
        // another.
        EXPECT_NEAR(peakHz(r.left, 9600, 9600, rate, 500.0, 1500.0, 5.0), c.left, 5.0) << c.mode;
        EXPECT_NEAR(peakHz(r.right, 9600, 9600, rate, 500.0, 1500.0, 5.0), c.right, 5.0) << c.mode;
        // The unwanted sideband is well below the wanted one.
        const double wanted = dftMagnitude(r.left, 9600, 9600, c.left, rate);
        // Mirrors the wanted frequency about the 1000 Hz input: for 1100 Hz the image is at 900
        // Hz.
        const double image = dftMagnitude(r.left, 9600, 9600, 2000.0 - c.left, rate);
        EXPECT_GT(wanted, 10.0 * image) << c.mode;
    }
}

TEST(FrequencyShifter, UpAndDownGivesBothSidebands)
{
    const float rate = 48000.0f;
    Stream stream(rate, 128);
    Unit unit = make("FrequencyShifter");
    unit->setParameterValue(0, entry(*unit, "Mode", 2));
    set(*unit, "Freq", freqFor(100.0));
    unit->setStreamInfo(&stream.info);
    Render r(19200);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = 0.5f * std::sin(6.2831853f * 1000.0f * static_cast<float>(i) / rate);
    r.run(*unit, 128);
    const double up = dftMagnitude(r.left, 9600, 9600, 1100.0, rate);
    const double down = dftMagnitude(r.left, 9600, 9600, 900.0, rate);
    const double carrier = dftMagnitude(r.left, 9600, 9600, 1000.0, rate);
    // Both sidebands must match within 5 percent, and the upper one must stand more than ten times
    // over what is left of the input sine, as in ring modulation.
    EXPECT_NEAR(up / down, 1.0, 0.05);
    EXPECT_GT(up, 10.0 * carrier);
}

TEST(FrequencyShifter, IncrementIsZeroAtTheBottomAndHeldAtTheTop)
{
    const struct
    {
        float rate;
        float freq;
        uint32_t increment;
    } cases[] = {
        {48000.0f, 0.0f, 0u},          // 0.01 Hz: |2f/rate| below 2e-6
        {16000.0f, 1.0f, 2138893696u}, // 10 kHz above 0.498 of the rate
        {48000.0f, freqFor(1200.0), static_cast<uint32_t>(0.05 * 2147483648.0)}, // 1/40 of a turn
    };
    for (const auto& c : cases) {
        Stream stream(c.rate, 128);
        Unit unit = make("FrequencyShifter");
        set(*unit, "Freq", c.freq);
        unit->setStreamInfo(&stream.info);
        // A full turn is 2^32, so 1200 Hz at 48 kHz is 1/40 of it, and the upper limit is 0.498 x
        // 2^32 rounded to a float. The tolerance is relative, so for the first case it is 0 and
        // the increment has to be exactly 0.
        EXPECT_NEAR(static_cast<double>(as<FrequencyShifter>(unit)->phaseIncrement()),
                    static_cast<double>(c.increment), 1e-6 * c.increment) // float knob value
            << c.rate << " " << c.freq;
    }
}

TEST(FrequencyShifter, ModeChangeFadesOutSwitchesAndFadesBackIn)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("FrequencyShifter");
    unit->setStreamInfo(&stream.info);
    auto* shifter = as<FrequencyShifter>(unit);
    // Set after the stream info, so the mode has to go through the fade instead of being in force
    // from the start.
    unit->setParameterValue(0, entry(*unit, "Mode", 3));
    Render r(128);
    float lowest = 1.0f;
    bool switched = false;
    for (int b = 0; b < 400; ++b) {
        r.run(*unit, 128);
        lowest = std::min(lowest, shifter->mix());
        switched = switched || shifter->mode() == 3;
        // The switch must come no later than the block that brings the mix to zero: a block that
        // ends silent with the old mode still in force fails.
        if (shifter->mode() != 3)
            EXPECT_GT(shifter->mix(), 0.0f);
    }
    EXPECT_TRUE(switched);
    EXPECT_LT(lowest, 0.01f);
    EXPECT_NEAR(shifter->mix(), 1.0f, 1e-3f);
}

TEST(FrequencyShifter, EveryRowAtItsEndsKeepsTheOutputFiniteAndBounded)
{
    for (int mode = 0; mode < 4; ++mode)
        for (float fb : {0.0f, 1.0f})
            for (float freq : {0.0f, 1.0f}) {
                Stream stream(44100.0f, 128);
                Unit unit = make("FrequencyShifter");
                unit->setParameterValue(0, entry(*unit, "Mode", mode));
                set(*unit, "Feedback", fb);
                set(*unit, "Freq", freq);
                unit->setStreamInfo(&stream.info);
                Render r(44100);
                // A full-scale square wave with a period of 100 frames, 441 Hz here, whose jumps
                // press on the feedback path.
                for (std::size_t i = 0; i < r.left.size(); ++i)
                    r.left[i] = r.right[i] = (i / 50) % 2 ? 1.0f : -1.0f;
                r.run(*unit, 128);
                for (std::size_t i = 0; i < r.left.size(); ++i)
                    ASSERT_TRUE(std::isfinite(r.left[i]) && std::fabs(r.left[i]) < 40.0f &&
                                std::isfinite(r.right[i]) && std::fabs(r.right[i]) < 40.0f)
                        << mode << " " << fb << " " << freq << " at " << i;
            }
}

TEST(ComplexFFT, MatchesAPlainDftAndInvertsUnscaled)
{
    const int n = 64;
    std::vector<float> data(2 * n);
    for (int i = 0; i < n; ++i) {
        data[2 * i] = std::sin(0.3f * i) + 0.25f * static_cast<float>(i % 5);
        data[2 * i + 1] = std::cos(0.7f * i);
    }
    // The transform works in place, so the input is kept for the reference sum and for the way
    // back.
    const std::vector<float> in = data;
    complexFFT(data.data(), n, false);
    for (int k = 0; k < n; ++k) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < n; ++i) {
            const double a = -6.283185307179586 * k * i / n;
            re += in[2 * i] * std::cos(a) - in[2 * i + 1] * std::sin(a);
            im += in[2 * i] * std::sin(a) + in[2 * i + 1] * std::cos(a);
        }
        ASSERT_NEAR(data[2 * k], re, 1e-3) << k;
        ASSERT_NEAR(data[2 * k + 1], im, 1e-3) << k;
    }
    // The inverse does not divide by n, so the round trip returns 64 times the input; the
    // tolerance grows by the same factor.
    complexFFT(data.data(), n, true);
    for (int i = 0; i < 2 * n; ++i)
        ASSERT_NEAR(data[i], n * in[i], 1e-3f * n) << i;
}

namespace {

Render quietNoise(int frames)
{
    Render r(frames);
    uint32_t s = 7;
    for (int i = 0; i < frames; ++i) {
        // The multiplication wraps modulo 2^32, which is well defined for unsigned values. The top
        // 24 bits fit a float exactly and scale to noise between -0.001 and 0.001; the fixed seed
        // gives the same noise on every run.
        s = s * 1664525u + 1013904223u;
        r.left[i] = (static_cast<float>(s >> 8) / 16777216.0f - 0.5f) * 0.002f;
        r.right[i] = 0.5f; // never read: the unit is mono from channel 0
    }
    return r;
}

} // namespace

TEST(Spectral, AllGainsOneGiveTheInputDelayedAndScaled)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Spectral");
    unit->setStreamInfo(&stream.info);
    // Inside the default band (20 Hz to 20 kHz), so that no bin is cut.
    Render r(16384);
    for (std::size_t i = 0; i < r.left.size(); ++i)
        for (float hz : {110.0f, 977.0f, 3100.0f, 12345.0f})
            r.left[i] += 0.0005f * std::sin(6.2831853f * hz * static_cast<float>(i) / 48000.0f + hz);
    const std::vector<float> in = r.left;
    r.run(*unit, 128);
    double err = 0.0, ref = 0.0;
    // Compares with the input 2048 frames earlier, times 2.25. Starting at 6144 skips the start-up
    // and keeps i - 2048 inside the buffer. The error is summed as energy, so the limit is 1
    // percent RMS of the expected signal.
    for (std::size_t i = 6144; i < in.size(); ++i) {
        const double want = 2.25 * in[i - 2048];
        err += (r.left[i] - want) * (r.left[i] - want);
        ref += want * want;
        ASSERT_EQ(r.left[i], r.right[i]);
    }
    EXPECT_LT(std::sqrt(err / ref), 0.01);
}

TEST(Spectral, MaxLevelBelowOnePercentMutesEveryBin)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("Spectral");
    set(*unit, "MaxLev", 0.005f);
    unit->setStreamInfo(&stream.info);
    Render r = quietNoise(16384);
    r.run(*unit, 128);
    // Measured from frame 0, so nothing may slip out before the muting takes hold.
    EXPECT_LT(peak(r.left, 0), 1e-9f);
}

TEST(Spectral, BandLimitPassesOrNotchesAroundTheLimits)
{
    const float rate = 48000.0f;
    // 20 Hz x 1000^x: 200 Hz and 2 kHz limits.
    const float lo = static_cast<float>(std::log10(10.0) / 3.0),
                hi = static_cast<float>(std::log10(100.0) / 3.0);
    // Swapping the limits turns the band pass into a notch: with the lower limit at 2 kHz and the
    // upper at 200 Hz, 750 Hz is cut and 6 kHz passes. The knob values are 1/3 and 2/3.
    const struct
    {
        float minFreq, maxFreq;
        bool passInside;
    } cases[] = {{lo, hi, true}, {hi, lo, false}};
    for (const auto& c : cases) {
        Stream stream(rate, 128);
        Unit unit = make("Spectral");
        set(*unit, "MinFreq", c.minFreq);
        set(*unit, "MaxFreq", c.maxFreq);
        unit->setStreamInfo(&stream.info);
        Render r(24576);
        for (std::size_t i = 0; i < r.left.size(); ++i)
            r.left[i] = 0.002f * (std::sin(6.2831853f * 750.0f * i / rate) +
                                  std::sin(6.2831853f * 6000.0f * i / rate));
        r.run(*unit, 128);
        // The 16384 frames hold 256 cycles of 750 Hz and 2048 of 6 kHz, so neither tone leaks into
        // the other's reading.
        const double inside = dftMagnitude(r.left, 8192, 16384, 750.0, rate);
        const double outside = dftMagnitude(r.left, 8192, 16384, 6000.0, rate);
        if (c.passInside)
            EXPECT_GT(inside, 100.0 * outside);
        else
            EXPECT_GT(outside, 100.0 * inside);
    }
}
