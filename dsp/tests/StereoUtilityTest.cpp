// The stereo pan/trim matrix and the width unit driven as a patch drives them.

#include "dsp/tests/EffectDriver.h"
#include "dsp/tests/TableDump.h"
#include "dsp/units/effects/StereoWidth.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace effects;

namespace {

void fillNoise(Render& r, unsigned seed = 1)
{
    for (std::size_t i = 0; i < r.left.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        r.left[i] = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 1500.0f;
        seed = seed * 1664525u + 1013904223u;
        r.right[i] = static_cast<float>(static_cast<int>(seed >> 8) % 2001 - 1000) / 1500.0f;
    }
}

} // namespace

TEST(StereoPanTrim, DefaultsPassBitExactAndPolarityAndLevelActPerPath)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("StereoPanTrim", &stream.info);
    unit->setStreamInfo(&stream.info);
    Render r(512);
    fillNoise(r);
    const Render in = r;
    r.run(*unit, 64);
    EXPECT_EQ(r.left, in.left);
    EXPECT_EQ(r.right, in.right);

    // L>L "-" inverts only the left input's path to the left output; the change ramps in.
    set(*unit, "PhaseLL", 1.0f);
    Render settle(48000);
    fillNoise(settle, 3);
    settle.run(*unit, 64);
    Render p(256);
    fillNoise(p, 5);
    const Render pin = p;
    p.run(*unit, 64);
    for (int i = 0; i < 256; i += 17) {
        EXPECT_NEAR(p.left[i], -pin.left[i], 1e-5f);
        EXPECT_NEAR(p.right[i], pin.right[i], 1e-5f);
    }

    // Left level at its top: a gain of 4 (+12 dB) on the left input; the right pan at 50 %
    // splits the right input evenly.
    set(*unit, "PhaseLL", 0.0f);
    set(*unit, "LevelL", 1.0f);
    set(*unit, "PanR", 0.5f);
    settle.run(*unit, 64);
    Render q(64);
    q.left.assign(64, 0.25f);
    q.right.assign(64, 0.5f);
    q.run(*unit, 64);
    EXPECT_NEAR(q.left[63], 4.0f * 0.25f + 0.5f * 0.5f, 1e-4f);
    EXPECT_NEAR(q.right[63], 0.5f * 0.5f, 1e-4f);
}

TEST(StereoWidth, AdjustAtUnityReproducesTheInputAndDelayFitsTheRing)
{
    Stream stream(44100.0f, 64);
    Unit unit = make("StereoWidth", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* width = as<StereoWidth>(unit);
    // Width 100 %, bands 100 % (gain 1 each) and the trims at default: 0.5 per side.
    EXPECT_FLOAT_EQ(width->leftGain(), 0.5f);
    EXPECT_FLOAT_EQ(width->rightGain(), 0.5f);
    Render r(2048);
    fillNoise(r);
    const Render in = r;
    r.run(*unit, 64);
    for (int i = 100; i < 2048; i += 13) {
        EXPECT_NEAR(r.left[i], in.left[i], 1e-5f);
        EXPECT_NEAR(r.right[i], in.right[i], 1e-5f);
    }

    // Stored values reach the targets at the next block's start.
    set(*unit, "Delay", 1.0f); // 8 ms at 44.1 kHz: 352 frames, inside the 441-frame ring
    r.run(*unit, 64, 0, 64);
    EXPECT_EQ(width->bufferLength(), 441);
    EXPECT_EQ(width->delayTarget(), 352.0f);

    set(*unit, "Mode", entry(*unit, "Mode", 1)); // "Comb" raises a short delay to 8 x 0.076^2 ms
    set(*unit, "Delay", 0.0f);
    r.run(*unit, 64, 0, 64);
    EXPECT_EQ(width->delayTarget(), std::floor(8.0f * 0.076f * 0.076f * 0.001f * 44100.0f));
}

TEST(StereoWidth, ModeChangeFadesOutSwitchesAndFadesIn)
{
    Stream stream(48000.0f, 64);
    Unit unit = make("StereoWidth", &stream.info);
    unit->setStreamInfo(&stream.info);
    auto* width = as<StereoWidth>(unit);
    set(*unit, "Mode", entry(*unit, "Mode", 2));
    EXPECT_EQ(width->currentMode(), 0);
    Render r(48000);
    for (int i = 0; i < 48000; ++i)
        r.left[i] = r.right[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
    float lowest = 1.0f;
    int switchedAt = -1;
    for (int b = 0; b < 48000 / 64; ++b) {
        r.run(*unit, 64, b * 64, 64);
        lowest = std::min(lowest, width->leftGain());
        if (switchedAt < 0 && width->currentMode() == 2)
            switchedAt = b;
    }
    ASSERT_GT(switchedAt, 0);
    EXPECT_LT(lowest, 0.01f * 0.5f + 1e-6f);
    EXPECT_NEAR(width->leftGain(), 0.5f, 1e-3f);
    // No step larger than one ramp increment of the signal's own motion.
    float worst = 0.0f;
    for (int i = 1; i < 48000; ++i)
        worst = std::max(worst, std::fabs(r.left[i] - r.left[i - 1]));
    EXPECT_LT(worst, 0.1f);

    // "Phase": a band above 0.99 sets both coefficients to -0.999 and reads "Off".
    set(*unit, "Mid", 1.0f);
    r.run(*unit, 64, 0, 64);
    EXPECT_FLOAT_EQ(width->allpassTarget(1), -0.999f);
    EXPECT_FLOAT_EQ(width->allpassTarget(4), -0.999f);
    EXPECT_EQ(tabledump::textWithUnit(*unit->parameterInfo(3)->type, 1.0f), " Off");
}
