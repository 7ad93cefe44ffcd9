// The equalisers and the vintage filter driven as a patch drives them: created by name,
// parameters set by name, sines and noise rendered and the gains measured at named frequencies.

#include "engine/tests/AllocationCounter.h"
#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/PatchFixtures.h"
#include "dsp/units/NoteValueTypes.h"
#include "dsp/units/effects/GraphicEQ.h"
#include "dsp/units/effects/KillEQ.h"
#include "dsp/units/effects/ParametricEQ.h"
#include "dsp/units/effects/ParametricEQCore.h"
#include "dsp/units/effects/ThreeBandEQ.h"
#include "dsp/units/effects/VintageFilter.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

using namespace effects;

namespace {

constexpr double kPi = 3.14159265358979323846;

void sine(Render& r, float hz, float amplitude, float rate)
{
    for (size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * double(i) / rate));
}

void noise(Render& r, unsigned seed = 1)
{
    for (size_t i = 0; i < r.left.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        r.left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        seed = seed * 1664525u + 1013904223u;
        r.right[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
}

float peak(const std::vector<float>& s, int first, int last)
{
    float m = 0.0f;
    for (int i = first; i < last; ++i)
        m = std::max(m, std::fabs(s[i]));
    return m;
}

// Gain of a sine at hz through the unit, as an RMS ratio over the settled second half (a
// sampled peak would depend on the phase the unit adds).
float sineGain(wzDSP& unit, float hz, float rate, int frames = 24000)
{
    Render r(frames);
    sine(r, hz, 0.1f, rate);
    const std::vector<float> in = r.left;
    r.run(unit, 128);
    double a = 0.0, b = 0.0;
    for (int i = frames / 2; i < frames; ++i) {
        a += double(r.left[i]) * r.left[i];
        b += double(in[i]) * in[i];
    }
    return static_cast<float>(std::sqrt(a / b));
}

double magnitude(const ParametricEQCore::Set& s, double n)
{
    const std::complex<double> z1 = std::polar(1.0, -kPi * n), z2 = std::polar(1.0, -2.0 * kPi * n);
    return std::abs(double(s.b0) + double(s.b1) * z1 + double(s.b2) * z2) /
           std::abs(1.0 - double(s.c1) * z1 - double(s.c2) * z2);
}

float dBValue(float dB, float range)
{
    return 0.5f + dB / (2.0f * range);
}

} // namespace

TEST(ParametricEQCore, DesignsMeetTheirDefiningPoints)
{
    // Reference points that hold for any correct design: a bell's gain at its centre, a
    // shelf's at DC or Nyquist, a resonant pass's Q at the corner, -3 dB for first order.
    struct Case
    {
        int kind;
        double n, k, gain, at, expected;
    } cases[] = {
        {ParametricEQCore::Peak, 0.1, 1.0, 12.0, 0.1, std::pow(10.0, 12.0 / 20.0)},
        {ParametricEQCore::Peak, 0.3, 0.5, -9.0, 0.3, std::pow(10.0, -9.0 / 20.0)},
        {ParametricEQCore::Peak, 0.1, 1.0, 12.0, 0.001, 1.0},
        {ParametricEQCore::LowShelf, 0.05, 1.0, 6.0, 1e-6, std::pow(10.0, 6.0 / 20.0)},
        {ParametricEQCore::LowShelf, 0.05, 1.0, 6.0, 0.999999, 1.0},
        {ParametricEQCore::HighShelf, 0.2, 1.0, -8.0, 0.999999, std::pow(10.0, -8.0 / 20.0)},
        {ParametricEQCore::HighShelf, 0.2, 1.0, -8.0, 1e-6, 1.0},
        {ParametricEQCore::LowPass, 0.2, 1.0 / 2.0, 0.0, 0.2, 2.0},
        {ParametricEQCore::LowPass, 0.2, 1.414, 0.0, 1e-6, 1.0},
        {ParametricEQCore::HighPass, 0.05, 1.414, 0.0, 0.05, 1.0 / 1.414},
        {ParametricEQCore::HighPass, 0.05, 1.414, 0.0, 0.999999, 1.0},
        {ParametricEQCore::FirstOrderLowPass, 0.1, 1.0, 0.0, 0.1, std::sqrt(0.5)},
        {ParametricEQCore::FirstOrderHighPass, 0.1, 1.0, 0.0, 0.1, std::sqrt(0.5)},
    };
    for (const Case& c : cases) {
        bool active = false;
        const auto s = ParametricEQCore::design(c.kind, true, c.n, c.k, c.gain, active);
        EXPECT_TRUE(active) << c.kind;
        EXPECT_NEAR(magnitude(s, c.at), c.expected, 2e-3 * c.expected) << "kind " << c.kind << " at " << c.at;
    }
    // The dead zone and the switch give the identity with the designed poles.
    bool active = true;
    const auto off = ParametricEQCore::design(ParametricEQCore::Peak, true, 0.1, 1.0, 0.05, active);
    EXPECT_FALSE(active);
    EXPECT_EQ(off.b1, -off.c1);
    EXPECT_NEAR(magnitude(off, 0.1), 1.0, 1e-6);
}

TEST(ParametricEQ, DefaultsPassBitExactAndABellIsHeardAtItsCentre)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("ParametricEQ");
    unit->setStreamInfo(&stream.info);
    Render r(4096);
    noise(r);
    const std::vector<float> inL = r.left, inR = r.right;
    {
        alloccount::Scope scope;
        r.run(*unit, 128);
        EXPECT_EQ(scope.allocations(), 0);
    }
    EXPECT_EQ(r.left, inL);
    EXPECT_EQ(r.right, inR);

    // Low mid at 1 kHz (40..8000 Hz exp), +12 dB, Q 1.
    set(*unit, "LowMidFreq", static_cast<float>(std::log(1000.0 / 40.0) / std::log(200.0)));
    set(*unit, "LowMidGain", dBValue(12.0f, 18.0f));
    unit->setStreamInfo(&stream.info);
    EXPECT_NEAR(sineGain(*unit, 1000.0f, 48000.0f), std::pow(10.0f, 12.0f / 20.0f), 0.02f);
    EXPECT_NEAR(sineGain(*unit, 30.0f, 48000.0f, 48000), 1.0f, 0.03f);

    // +-0.05 dB is no gain: the band switches off and the signal passes untouched again.
    set(*unit, "LowMidGain", dBValue(0.05f, 18.0f));
    unit->setStreamInfo(&stream.info);
    EXPECT_FALSE(as<ParametricEQ>(unit)->band(3).active());
    Render again(2048);
    noise(again, 3);
    const std::vector<float> in = again.left;
    again.run(*unit, 128);
    EXPECT_EQ(again.left, in);
}

TEST(ParametricEQ, AChangeIsQueuedForOneBlockThenRampsOverAbout20ms)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("ParametricEQ");
    unit->setStreamInfo(&stream.info);
    const int frames = 128 * 60;
    Render r(frames);
    sine(r, 50.0f, 0.1f, 48000.0f);
    const std::vector<float> in = r.left;
    r.run(*unit, 128, 0, 1280);
    set(*unit, "LowGain", dBValue(6.0f, 12.0f)); // shelf at 100 Hz
    r.run(*unit, 128, 1280, 128);
    for (int i = 1280; i < 1408; ++i)
        ASSERT_EQ(r.left[i], in[i]) << "the block after the change is still dry, " << i;
    r.run(*unit, 128, 1408);
    EXPECT_NE(r.left[1408 + 10], in[1408 + 10]);
    const ParametricEQCore& band = as<ParametricEQ>(unit)->band(2);
    EXPECT_FALSE(band.ramping());
    // The ramp reaches its end inside ~20 ms (960 samples at 48 kHz), with a block to spare.
    Render timing(128 * 12);
    sine(timing, 50.0f, 0.1f, 48000.0f);
    set(*unit, "LowGain", dBValue(-6.0f, 12.0f));
    int blocks = 0;
    timing.run(*unit, 128, 0, 128); // the queued block
    while (blocks < 12) {
        timing.run(*unit, 128, 128 * (blocks + 1), 128);
        ++blocks;
        if (!band.ramping())
            break;
    }
    EXPECT_GE(blocks, 7);
    EXPECT_LE(blocks, 9);
    EXPECT_NEAR(sineGain(*unit, 40.0f, 48000.0f, 48000), std::pow(10.0f, -6.0f / 20.0f), 0.05f);
}

TEST(ParametricEQ, ResponseChunksAndBellRanges)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("ParametricEQ");
    unit->setStreamInfo(&stream.info);
    int32_t n = 0;
    EXPECT_FALSE(unit->setChunk(26, &n, 4));
    n = 513;
    EXPECT_FALSE(unit->setChunk(26, &n, 4));
    int size = 0;
    EXPECT_EQ(*static_cast<const int32_t*>(unit->getChunk(26, size)), 512);
    n = 10;
    EXPECT_TRUE(unit->setChunk(26, &n, 4));
    const float* curve = static_cast<const float*>(unit->getChunk(27, size));
    EXPECT_EQ(size, 36);
    for (int j = 0; j < 11; ++j)
        EXPECT_NEAR(curve[j], 0.0f, 1e-4f) << j;
    EXPECT_EQ(unit->getChunk(28, size), nullptr); // not in a patch
    EXPECT_EQ(size, 0);

    n = 512;
    unit->setChunk(26, &n, 4);
    set(*unit, "LowCutIn", 1.0f);
    set(*unit, "LowCutFreq", static_cast<float>(std::log(200.0 / 20.0) / std::log(400.0)));
    set(*unit, "LowCutType", entry(*unit, "LowCutType", 3)); // 24 dB
    curve = static_cast<const float*>(unit->getChunk(27, size));
    EXPECT_EQ(size, 511 * 4);
    // The grid's first point is 20 Hz: a decade below a 24 dB/octave corner, ~ -80 dB.
    EXPECT_LT(curve[0], -70.0f);
    EXPECT_NEAR(curve[511], 0.0f, 0.01f);

    // "Bell" widens what the low band's rows show.
    char text[64];
    unit->parameterInfo(4)->type->toText(text, 1.0f);
    EXPECT_STREQ(text, "+12.0");
    set(*unit, "LowType", 1.0f);
    unit->parameterInfo(4)->type->toText(text, 1.0f);
    EXPECT_STREQ(text, "+18.0");
    unit->parameterInfo(5)->type->toText(text, 1.0f);
    EXPECT_STREQ(text, "10.00");
}

TEST(SurroundParametricEQ, FiveChannelsLayoutBitsAndNoTargetCurve)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("SurroundParametricEQ");
    set(*unit, "Gain", 1.0f); // +20 dB
    unit->setStreamInfo(&stream.info);
    std::vector<float> ch[6];
    for (auto& c : ch)
        c.assign(128, 0.01f);
    float* p[6];
    for (int c = 0; c < 6; ++c)
        p[c] = ch[c].data();
    int flags = 0;
    unit->process(p, p, 128, &flags, 0);
    for (int c = 0; c < 5; ++c)
        EXPECT_NEAR(ch[c][127], 0.1f, 1e-5f) << c;
    EXPECT_EQ(ch[5][127], 0.01f);
    EXPECT_EQ(flags & (3 << 20), 0); // sound in: layout as it came

    flags = wzDSP::InputSilent;
    unit->process(p, p, 128, &flags, 0); // the tail still runs
    EXPECT_EQ(flags & wzDSP::OutputSilent, 0);
    EXPECT_EQ(flags & (3 << 20), 3 << 20);
    int size = -1;
    EXPECT_EQ(unit->getChunk(28, size), nullptr);
    EXPECT_EQ(size, 0);
}

TEST(KillEQ, KillRemovesOneBandAndTheOffsetIsClamped)
{
    Stream stream(48000.0f, 128);
    struct Case
    {
        float hz;
        float low, mid, high; // expected gains with that band killed
    } cases[] = {{30.0f, 0.0f, 1.0f, 1.0f}, {630.0f, 1.0f, 0.0f, 1.0f}, {12000.0f, 1.0f, 1.0f, 0.0f}};
    const char* switches[3] = {"Low", "Mid", "High"};
    for (const Case& c : cases) {
        Unit thru = make("KillEQ");
        thru->setStreamInfo(&stream.info);
        EXPECT_NEAR(sineGain(*thru, c.hz, 48000.0f, 48000), 1.0f, 0.01f) << c.hz;
        const float expected[3] = {c.low, c.mid, c.high};
        for (int band = 0; band < 3; ++band) {
            Unit unit = make("KillEQ");
            unit->setStreamInfo(&stream.info);
            set(*unit, switches[band], 1.0f);
            EXPECT_NEAR(sineGain(*unit, c.hz, 48000.0f, 48000), expected[band], 0.12f)
                << switches[band] << " killed at " << c.hz << " Hz";
        }
    }
    Unit unit = make("KillEQ");
    unit->setStreamInfo(&stream.info);
    auto* kill = as<KillEQ>(unit);
    EXPECT_NEAR(kill->lowFrequency(), 400.0 / 48000.0, 1e-4);
    EXPECT_NEAR(kill->highFrequency(), 4000.0 / 48000.0, 1e-3);
    set(*unit, "FreqOffset", 1.0f);
    Render r(128);
    r.run(*unit, 128);
    EXPECT_DOUBLE_EQ(kill->lowFrequency(), 0.9);
    EXPECT_DOUBLE_EQ(kill->highFrequency(), 0.9);
    set(*unit, "FreqOffset", 0.0f);
    r.run(*unit, 128);
    EXPECT_NEAR(kill->lowFrequency(), 400.0 / 48000.0 / 256.0, 1e-6);
}

TEST(ThreeBandEQ, FlatPassesBitExactShelvesAndMidAndTheCurveChunks)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("ThreeBandEQ");
    unit->setStreamInfo(&stream.info);
    Render r(4096);
    noise(r);
    const std::vector<float> in = r.left;
    r.run(*unit, 128);
    EXPECT_EQ(r.left, in);
    EXPECT_TRUE(as<ThreeBandEQ>(unit)->midStateClear());

    // Low Gain at 1.0 is a shelf of a^2 = 5.61 (+15 dB) towards DC.
    set(*unit, "LowGain", 1.0f);
    set(*unit, "LowFreq", 1.0f);
    EXPECT_NEAR(sineGain(*unit, 5.0f, 48000.0f, 96000), 5.61f, 0.1f);
    EXPECT_TRUE(as<ThreeBandEQ>(unit)->midStateClear()); // mid still flat: never run

    Unit mid = make("ThreeBandEQ");
    mid->setStreamInfo(&stream.info);
    set(*mid, "MidGain", 1.0f); // +15 dB at 800 Hz
    const float centre = sineGain(*mid, 800.0f, 48000.0f);
    EXPECT_GT(centre, 3.0f);
    EXPECT_NEAR(sineGain(*mid, 20.0f, 48000.0f, 96000), 1.0f, 0.1f);
    EXPECT_FALSE(as<ThreeBandEQ>(mid)->midStateClear());

    int32_t n = 0;
    EXPECT_FALSE(mid->setChunk(9, &n, 4));
    n = 600;
    EXPECT_FALSE(mid->setChunk(9, &n, 4));
    n = 64;
    EXPECT_TRUE(mid->setChunk(9, &n, 4));
    int size = 0;
    const float* curve = static_cast<const float*>(mid->getChunk(10, size));
    EXPECT_EQ(size, 63 * 4);
    // The bell peaks at its handle: P = 15 dB at C = (0.867 x 0.5 + 0.1) x 63.
    const int c = static_cast<int>((0.867f * 0.5f + 0.1f) * 63.0f + 0.5f);
    EXPECT_NEAR(curve[c], 15.0f, 0.5f);
    const auto* handles = static_cast<const int32_t*>(mid->getChunk(11, size));
    EXPECT_EQ(size, 24);
    EXPECT_EQ(handles[5], 63);
    EXPECT_EQ(handles[1], static_cast<int>(0.5663f * 63 + 0.5f));
}

TEST(GraphicEQ, NeighbourRuleAndBandBoost)
{
    float v[11];
    std::fill(v, v + 11, 0.5f);
    float E[10], lp = 0.0f;
    GraphicEQ::bandFactors(v, E, lp);
    for (float e : E)
        EXPECT_FLOAT_EQ(e, 1.0f);
    EXPECT_FLOAT_EQ(lp, -4.0f);
    v[3] = 0.0f; // a cut drags its neighbours down with it
    GraphicEQ::bandFactors(v, E, lp);
    EXPECT_NEAR(E[2], std::exp(3.7f * 0.7f * -0.5f), 1e-5f);
    EXPECT_NEAR(E[4], std::exp(3.7f * 0.7f * -0.5f), 1e-5f);
    EXPECT_FLOAT_EQ(E[1], 1.0f);
    v[3] = 1.0f; // a boost leaves them alone
    GraphicEQ::bandFactors(v, E, lp);
    EXPECT_FLOAT_EQ(E[2], 1.0f);
    EXPECT_FLOAT_EQ(E[4], 1.0f);

    Stream stream(48000.0f, 128);
    Unit unit = make("GraphicEQ");
    unit->setStreamInfo(&stream.info);
    auto* eq = as<GraphicEQ>(unit);
    for (int k = 0; k < 10; ++k)
        EXPECT_FLOAT_EQ(eq->targetGain(k), eq->baseGain(k));
    EXPECT_FLOAT_EQ(eq->lowPassGain(), -4.0f);
    const float flat = sineGain(*unit, 1000.0f, 48000.0f);
    EXPECT_NEAR(flat, 1.0f, 0.35f);
    set(*unit, "Band1k", 1.0f);
    EXPECT_GT(sineGain(*unit, 1000.0f, 48000.0f) / flat, 2.5f);
}

TEST(VintageFilter, ModeChangeCrossfadesThroughEveryModeBetween)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageFilter");
    unit->setStreamInfo(&stream.info);
    auto* filter = as<VintageFilter>(unit);
    EXPECT_EQ(filter->controlPeriod(), 24);
    set(*unit, "Mode", entry(*unit, "Mode", 4)); // LP24 -> HP
    Render r(128);
    std::vector<int> visited{filter->currentMode()};
    int blocks = 0;
    while (filter->currentMode() != 4 && blocks < 1000) {
        noise(r, blocks + 1);
        r.run(*unit, 128);
        if (filter->currentMode() != visited.back())
            visited.push_back(filter->currentMode());
        ++blocks;
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 4}));
    // Each step takes ~0.97 / J samples, J = 32 / 48000.
    const int samples = blocks * 128;
    EXPECT_NEAR(samples, 4 * 0.97 * 48000.0 / 32.0, 4 * 128.0);
    EXPECT_EQ(filter->blend(), 0.0f);
    // Back down again, through the same modes.
    set(*unit, "Mode", 0.0f);
    visited = {filter->currentMode()};
    for (blocks = 0; blocks < 1000 && !(filter->currentMode() == 0 && filter->blend() == 0.0f); ++blocks) {
        noise(r, blocks + 7);
        r.run(*unit, 128);
        if (filter->currentMode() != visited.back())
            visited.push_back(filter->currentMode());
    }
    EXPECT_EQ(visited, (std::vector<int>{4, 3, 2, 1, 0}));
}

TEST(VintageFilter, LowPassFiltersAndFullResonanceRingsOnSilence)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageFilter");
    set(*unit, "Cutoff", 0.3f); // ~158 Hz
    set(*unit, "Resonance", 0.0f);
    unit->setStreamInfo(&stream.info);
    const float low = sineGain(*unit, 60.0f, 48000.0f, 48000);
    const float high = sineGain(*unit, 5000.0f, 48000.0f, 48000);
    // Near unity below the corner: the zero-stuffed half steps and the two decimator branches
    // add back up; the DC blocker and the corner take a little off at 60 Hz.
    EXPECT_GT(low, 0.6f);
    EXPECT_LT(low, 1.1f);
    EXPECT_LT(high, low * 0.01f); // 24 dB per octave, five octaves up

    Unit ringing = make("VintageFilter");
    set(*ringing, "Resonance", 1.0f);
    ringing->setStreamInfo(&stream.info);
    // Zeros while the patch still counts the input as sounding, then flagged silence: the
    // bias alone excites the resonance, and the tail is reloaded while it sounds.
    Render silent(96000);
    silent.run(*ringing, 128, 0, 24000);
    silent.run(*ringing, 128, 24000, -1, wzDSP::InputSilent);
    EXPECT_GT(peak(silent.left, 72000, 96000), 1e-3f);
    EXPECT_EQ(silent.flags & wzDSP::OutputSilent, 0);
    EXPECT_GT(as<VintageFilter>(ringing)->tailCountdown(), 0);
}

namespace {
struct Retypes : wzObserver
{
    void notify(wzDSP*, int event, int index, float, int, int) override
    {
        if (event == 2)
            rows.push_back(index);
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
    std::vector<int> rows;
};
} // namespace

TEST(VintageFilter, SyncedRowAndPhaseRealignOnSilence)
{
    Stream stream(48000.0f, 128);
    Unit unit = make("VintageFilter");
    unit->setStreamInfo(&stream.info);
    auto* retypes = new Retypes;
    ASSERT_TRUE(unit->setObserver(retypes));
    char text[64];
    unit->parameterInfo(8)->type->toText(text, 0.5f);
    EXPECT_STREQ(text, "1.00");
    set(*unit, "LfoSync", 1.0f);
    EXPECT_EQ(unit->parameterInfo(8)->type, &NoteValues::longestFirst);
    EXPECT_EQ(std::count(retypes->rows.begin(), retypes->rows.end(), 8), 1);
    set(*unit, "LfoSync", 1.0f); // no change of type, nothing to announce
    EXPECT_EQ(std::count(retypes->rows.begin(), retypes->rows.end(), 8), 1);
    set(*unit, "LfoRate", entry(*unit, "LfoRate", 9)); // "4": one cycle per beat
    stream.info.setBeatPosition(10.25);
    Render silent(128 * 2000);
    silent.run(*unit, 128, 0, -1, wzDSP::InputSilent);
    // 0.25 beats into a cycle of one beat, two phase units per cycle: fmod(0.5 + 1, 2) - 1.
    EXPECT_NEAR(as<VintageFilter>(unit)->lfoPhase(), 0.5f, 1e-4f);
    stream.info.setBeatPosition(10.75);
    silent.run(*unit, 128, 0, 128, wzDSP::InputSilent);
    EXPECT_NEAR(as<VintageFilter>(unit)->lfoPhase(), -0.5f, 1e-4f); // exactly one unit away: kept
}

TEST(ParametricEQ, TargetCurveShowsTheValuesThePatchHolds)
{
    PatchTest::registerUnits();
    PatchTest::Stream stream(48000.0f, 128);
    X7Instance instance(nullptr, &stream.info);
    instance.setStreamInfo(&stream.info);
    const std::string doc = "<X7Patch><X7Part Type=\"ParametricEQ\" Name=\"EQ\"/></X7Patch>";
    X7Patch* patch = instance.loadPatch(doc.data(), static_cast<int>(doc.size()));
    ASSERT_TRUE(patch);
    instance.addPatch(patch);
    std::vector<std::vector<float>> host(2, std::vector<float>(128));
    float* outputs[2] = {host[0].data(), host[1].data()};
    instance.process(nullptr, outputs, 128, nullptr, 0); // takes the table over
    auto* record = const_cast<X7PartRecord*>(PatchTest::partNamed(*patch, "EQ"));
    ASSERT_TRUE(record && record->unit);
    wzDSP* eq = record->unit;
    const int children = static_cast<int>(patch->children().size());

    patch->setPartParameter(*record, 9, dBValue(12.0f, 18.0f)); // low mid +12 dB, held by the patch
    eq->setParameterValue(9, 0.5f);                             // the unit itself moved back to flat
    int size = 0;
    const auto* own = static_cast<const float*>(eq->getChunk(27, size));
    ASSERT_EQ(size, 511 * 4);
    EXPECT_NEAR(*std::max_element(own, own + 511), 0.0f, 1e-4f);
    const auto* target = static_cast<const float*>(eq->getChunk(28, size));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(size, 511 * 4);
    EXPECT_NEAR(*std::max_element(target, target + 511), 12.0f, 0.3f);
    // Nothing joined the patch to draw it.
    EXPECT_EQ(static_cast<int>(patch->children().size()), children);
}
