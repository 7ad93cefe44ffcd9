// The saturation units and the amplifier, driven by name: clipper values, mappings heard in
// the audio, and the switches that change rows and states.

#include "dsp/tests/EffectDriver.h"
#include "dsp/units/blocks/AntiAliasedClipper.h"
#include "dsp/units/effects/AmpSimulator.h"
#include "dsp/units/effects/Distortion.h"
#include "dsp/units/effects/FuzzWah.h"
#include "dsp/units/effects/TubeDrive.h"

#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

float peak(const std::vector<float>& s, int from = 0)
{
    float p = 0.0f;
    for (std::size_t i = from; i < s.size(); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

void sine(Render& r, float hz, float rate, float amplitude)
{
    for (std::size_t i = 0; i < r.left.size(); ++i)
        r.left[i] = r.right[i] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
}

struct Observed : wzObserver
{
    int kind2 = 0, index = -1;
    void notify(wzDSP*, int event, int i, float, int, int) override
    {
        if (event == 2) {
            ++kind2;
            index = i;
        }
    }
    void deliverPending() override {}
    bool receivesImmediately() const override { return true; }
};

} // namespace

TEST(AntiAliasedClipper, AveragesTheClipCurveOverEachStep)
{
    AntiAliasedClipper c(0.25f);
    EXPECT_FLOAT_EQ(c.process(1.0f), 0.21875f); // 0.25 - 0.0625 / 2
    EXPECT_FLOAT_EQ(c.process(1.0f), 0.25f);    // held above the threshold

    // Below the threshold, alternating around 0: the mean of successive inputs.
    AntiAliasedClipper d(0.25f);
    const float xs[] = {0.1f, -0.1f, 0.2f, -0.05f};
    float prev = 0.0f;
    for (float x : xs) {
        EXPECT_NEAR(d.process(x), (prev + x) * 0.5f, 1e-7f);
        prev = x;
    }
}

TEST(Distortion, HardClipHoldsAtTheThresholdAndWrapGlidesIn)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("Distortion", &stream.info);
    auto* dist = as<Distortion>(unit);
    set(*unit, "Drive", 0.0f);
    set(*unit, "Headroom", 1.0f); // 0 dB FS
    unit->setStreamInfo(&stream.info);
    // The clip holds the magnitude at 0.25 (x2 at Output 100 %) whatever the input level.
    float peaks[2];
    for (int k = 0; k < 2; ++k) {
        unit->setStreamInfo(&stream.info);
        Render r(48000);
        sine(r, 100.0f, 48000.0f, k == 0 ? 1.0f : 4.0f);
        r.run(*unit, 64);
        peaks[k] = peak(r.left, 24000);
    }
    EXPECT_GT(peaks[0], 0.4f);
    EXPECT_LT(peaks[0], 0.6f);
    EXPECT_NEAR(peaks[1], peaks[0], 0.1f * peaks[0]);
    Render r(48000);

    set(*unit, "Mode", entry(*unit, "Mode", 2));
    EXPECT_EQ(dist->modeAmount(), 0.0f);
    r.run(*unit, 64, 0, 64);
    EXPECT_GT(dist->modeAmount(), 0.0f);
    EXPECT_LT(dist->modeAmount(), 10.0f);
    r.run(*unit, 64);
    EXPECT_NEAR(dist->modeAmount(), 220.0f, 1.0f);

    // High Cut above 0.75 raises the coefficient past 1, up to 1.5 at the top.
    set(*unit, "HighCut", 1.0f);
    EXPECT_FLOAT_EQ(dist->highCutTarget(), 1.5f);
}

TEST(TubeDrive, DriveZeroCompensatesTheEmphasis)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("TubeDrive", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* tube = as<TubeDrive>(unit);
    // Defaults: Headroom 0.5 (H = 24), Output 0.5; d = 0.072 so c = 0.15 / 0.072.
    EXPECT_NEAR(tube->outputTarget(), (6.66667f / 24.0f) * (0.15f / 0.072f), 1e-4f);
    EXPECT_NEAR(tube->driveTarget(), 0.072f * 24.0f, 1e-4f);
    Render r(8192);
    sine(r, 220.0f, 44100.0f, 0.5f);
    r.run(*unit, 64);
    EXPECT_GT(peak(r.left, 4096), 0.05f);
    EXPECT_LT(peak(r.left, 4096), 2.0f);
}

TEST(FuzzWah, StagesOffPassAndSwitchesFadeAndRetype)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("FuzzWah", &stream.info);
    auto* fw = as<FuzzWah>(unit);
    set(*unit, "Wah", 0.0f);
    unit->setStreamInfo(&stream.info);
    Render r(4096);
    sine(r, 440.0f, 48000.0f, 0.5f);
    const Render in = r;
    r.run(*unit, 64);
    EXPECT_EQ(r.left, in.left);

    // Wah on, then off: the wah mix fades out before its state is cleared.
    set(*unit, "Wah", 1.0f);
    r = in;
    r.run(*unit, 64);
    EXPECT_TRUE(fw->wahActive());
    set(*unit, "Wah", 0.0f);
    Render one(64);
    sine(one, 440.0f, 48000.0f, 0.5f);
    one.run(*unit, 64);
    EXPECT_TRUE(fw->wahActive());
    EXPECT_GT(fw->wahMix(), 0.5f);
    Render longer(48000);
    sine(longer, 440.0f, 48000.0f, 0.5f);
    longer.run(*unit, 64);
    EXPECT_FALSE(fw->wahActive());

    // 'PTCC' switches to the envelope, the observer hears of the Rate row's new type.
    auto* seen = new Observed;
    unit->setObserver(seen);
    const wzParameterType* lfoType = unit->parameterInfo(16)->type;
    EXPECT_TRUE(unit->setChunk(0x50544343, nullptr, 0));
    EXPECT_EQ(unit->getParameterValue(15), 1.0f);
    EXPECT_NE(unit->parameterInfo(16)->type, lfoType);
    EXPECT_NE(dynamic_cast<const wzParameterTypePercent*>(unit->parameterInfo(16)->type), nullptr);
    EXPECT_EQ(seen->kind2, 1);
    EXPECT_EQ(seen->index, 16);
    EXPECT_FALSE(unit->setChunk(0x58377a7a, nullptr, 0));
}

TEST(FuzzWah, WahSweepsWithTheLfo)
{
    Stream stream(48000.0f, 64, 120.0);
    Unit unit = make("FuzzWah", &stream.info);
    auto* fw = as<FuzzWah>(unit);
    set(*unit, "ModDepth", 1.0f);
    unit->setStreamInfo(&stream.info);
    float lo = 1e9f, hi = 0.0f;
    Render r(64);
    for (int b = 0; b < 48000 / 64; ++b) {
        sine(r, 440.0f, 48000.0f, 0.3f);
        stream.info.setBeatPosition(static_cast<double>(b) * 64.0 / 24000.0);
        r.run(*unit, 64);
        lo = std::min(lo, fw->wahCoefficient());
        hi = std::max(hi, fw->wahCoefficient());
        ASSERT_TRUE(std::isfinite(r.left[63]));
    }
    EXPECT_GT(hi, 2.0f * lo);
}

TEST(AmpSimulator, CleanSettingsCabinetPresetsAndTheFeedbackLoop)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("AmpSimulator", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* amp = as<AmpSimulator>(unit);
    // The render side works the targets out at its block start.
    auto block = [&] {
        Render b(64);
        b.run(*unit, 64);
    };
    // Drive 0 and Soft Clip 0: pre-gain 0.25, level compensation 256, clamp off, post gain 0.5.
    EXPECT_FLOAT_EQ(amp->preGain(), 0.25f);
    EXPECT_FLOAT_EQ(amp->levelCompensation(), 256.0f);
    EXPECT_FALSE(amp->clampEnabled());
    EXPECT_FLOAT_EQ(amp->postGain(), 0.5f);

    // Cabinet 9 ("4x10 Bass"): HighF = HighQ = 0 and Trim = 1.
    set(*unit, "CabModel", entry(*unit, "CabModel", 9));
    EXPECT_EQ(unit->getParameterValue(unit->findParameter("HighF", 0)), 0.0f);
    EXPECT_EQ(unit->getParameterValue(unit->findParameter("HighQ", 0)), 0.0f);
    EXPECT_EQ(unit->getParameterValue(unit->findParameter("Trim", 0)), 1.0f);

    // Comb 1 at 100 % gives one sample, at 0 % 0.01 s.
    set(*unit, "Comb1", 1.0f);
    block();
    EXPECT_EQ(amp->comb1(), 1);
    set(*unit, "Comb1", 0.0f);
    block();
    EXPECT_EQ(amp->comb1(), 480);

    // Feedback at 100 %: gain 0.01; 'X7zz' opens the loop until Feedback is set again.
    set(*unit, "Feedback", 1.0f);
    block();
    EXPECT_FLOAT_EQ(amp->feedbackGain(), 0.01f);
    EXPECT_TRUE(unit->setChunk(0x58377a7a, nullptr, 0));
    block();
    EXPECT_EQ(amp->feedbackGain(), 0.0f);
    set(*unit, "Comb1", 0.5f);
    block();
    EXPECT_EQ(amp->feedbackGain(), 0.0f) << "open until Feedback itself is set";
    set(*unit, "Feedback", 1.0f);
    block();
    EXPECT_FLOAT_EQ(amp->feedbackGain(), 0.01f);

    // A guitar-level sine comes out finite and audible.
    Render r(24000);
    sine(r, 110.0f, 48000.0f, 0.3f);
    r.run(*unit, 64);
    EXPECT_GT(peak(r.left, 12000), 1e-3f);
    EXPECT_LT(peak(r.left, 12000), 10.0f);
}
