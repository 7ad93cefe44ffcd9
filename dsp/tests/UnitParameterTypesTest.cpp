/*
 * Checks how the unit-specific parameter types turn a normalised position from 0 to 1 into a value
 * text and a unit text, and how they turn typed text back into a position. One set of type
 * objects, each with its own range and format, serves the row tables of the first two tests. The
 * two types that take settings after construction are built inside their own tests instead, and
 * each is set step by step, so the order of the checks there matters: every expectation relies on
 * the setters called before it.
 */
#include "dsp/tests/TableDump.h"

#include <dsp/framework/wzDSP.h>
#include <dsp/types/UnitParameterTypes.h>

#include <gtest/gtest.h>

#include <cmath>

using tabledump::text;

namespace {

// Counterpart of text() for the unit half. The type writes into a local buffer, and the return
// copies it into a string before the buffer goes away.
std::string unitOf(const wzParameterType& type, float x)
{
    char buffer[wzParameterType::TextSize];
    type.unitText(buffer, x);
    return buffer;
}

// The range is travelled by the square of the position: 0.25 gives 1 + 3999 * 0.0625 = 250.9,
// shown as "251".
wzParameterTypeDelayTime delayTime("%.0f", "ms", 1.0f, 4000.0f);
// Built with a maximum of 8000, yet the rows expect "4.00" s at position 1, so the shown range is
// not the constructor's.
ParameterInfoDelayTime pingPongTime("%.0f", "ms", 1.0f, 8000.0f);
// The position is linear in the reciprocal of the ratio: typing 2 gives (1 - 1/2) / (1 - 1/100) =
// 0.505.
wzParameterTypeCompressorRatio ratio("%.1f:1", 1.0f, 100.0f);
wzParameterTypeRatioDyn3 ratioDyn3("%.1f:1", 1.0f, 100.0f);
// Linear in 1/x as well: the middle is 1 / ((2 + 0.1) / 2) = 0.952, shown as "0.95".
wzParameterTypeQ q("%.2f", 0.5f, 10.0f);
// Three stretches of 100 each: position 0.1 is 30, still 70% Tri, and 151 is 51% Sqr. Past 200 the
// pulse figure is half the distance to 300, so 250 shows 25%, and the end shows 1% rather than 0.
wzParameterTypeVacuumWave wave("Tri", 0.0f, 300.0f);
// Linear from 0.01 to 1 over the lower half, steeper above it. The 3.74625 at position 0.75 fits 1
// + 0.99t + 18.01t³ with t = 0.5.
wzParameterTypeLfoRate lfoRate("Hz", 0.01f, 20.0f);
wzParameterTypeLfoRate lfoTime("s", 0.0f, 10.0f);
wzParameterTypeLin_dB linDb(-100.0f, 0.0f);
wzParameterTypeModSourceMix sourceMix("%.2f", 0.0f, 100.0f);
// Up to the middle the time is 4x² seconds, so 0.25 shows 250 ms. From 1 s upwards a logarithmic
// curve takes over, and both forms put 1 s at position 0.5.
X7EnvelopeTime envelopeTime("%.2f", "s", 0.0f, 100.0f);
X7EnvelopeTimeSync envelopeSync("%.2f", "s", 0.0f, 800.0f);
wzParameterTypeDelayRatio delayRatio("%.2f", 0.0f, 100.0f);
ModMatrixRow::wzParameterTypeExpInf expInf("s", 0.01f, 100.0f);
wzParameterTypeW2RevT reverbTime("%.1f", "s", 0.45f, 144.0f);
wzParameterTypeFbkDel feedbackDelay("s", 0.05f, 4.0f);
// At the top the value text is empty and the unit text carries "Off", so a display has to use both
// halves.
wzParameterTypeWidthAllpass allpass("Hz", 63.0f, 16000.0f);
wzParameterTypeWarpedExp warped("s", 0.001f, 100.0f);
wzParameterTypeVowel vowel(0.0f, 1.0f);
wzParameterTypeLoHiBal balance(0.0f, 100.0f);
wzParameterAttack attack(0.0f, 100.0f);
wzParameterPUMix pickupMix(0.0f, 100.0f);

} // namespace

// What the unit-specific types show: value text and unit text at chosen values.
TEST(UnitParameterTypes, Texts)
{
    struct Row
    {
        // A reference, because a copy into the base type would lose the derived type's own
        // conversions.
        const wzParameterType& type;
        float x;
        const char* text;
        const char* unit;
    } rows[] = {
        {delayTime, 0.25f, "251", "ms"},
        {delayTime, 0.4997f, "1.00", "s"}, // seconds never read "ms"
        {delayTime, 1.0f, "4.00", "s"},
        {pingPongTime, 0.0f, "1", "ms"},
        {pingPongTime, 0.25f, "250", "ms"},
        {pingPongTime, 1.0f, "4.00", "s"},
        {ratio, 0.505f, "2.0:1", ""},
        {ratio, 0.95f, "17:1", ""}, // whole numbers above 0.906
        {ratioDyn3, 0.75f, "3.9:1", ""},
        {ratioDyn3, 0.95f, "16.8:1", ""},
        {q, 0.0f, "0.50", ""},
        {q, 0.5f, "0.95", ""},
        {q, 1.0f, "10.00", ""},
        {wave, 0.0f, "Tri", ""},
        {wave, 0.1f, "70% Tri", ""},
        {wave, 1.0f / 3.0f, "Saw", ""},
        {wave, 0.5f, "50% Saw", ""},
        {wave, 151.0f / 300.0f, "51% Sqr", ""},
        {wave, 2.0f / 3.0f, "Square", ""},
        {wave, 201.0f / 300.0f, "50% Pulse", ""},
        {wave, 250.0f / 300.0f, "25% Pulse", ""},
        {wave, 1.0f, "1% Pulse", ""},
        {lfoRate, 0.0f, "0.01", "Hz"},
        {lfoRate, 0.5f, "1.00", "Hz"},
        {lfoRate, 0.75f, "3.75", "Hz"},
        {lfoRate, 1.0f, "20.0", "Hz"},
        {lfoTime, 0.0f, "0.00", "s"},
        {linDb, 0.0f, "-Inf", "dB"},
        {linDb, 0.5f, "-6.0", "dB"},
        {linDb, 1.0f, "0.0", "dB"},
        {sourceMix, 0.25f, "75:25", ""},
        {sourceMix, 0.004f, "100:0", ""},
        {sourceMix, 1.0f, "0:100", ""},
        {envelopeTime, 0.0f, "0.0", "ms"},
        {envelopeTime, 0.1f, "40.0", "ms"},
        {envelopeTime, 0.25f, "250", "ms"},
        {envelopeTime, 0.5f, "1.00", "s"},
        {envelopeTime, 1.0f, "100.0", "s"},
        {envelopeSync, 0.5f, "8.00", "/16th"},
        {envelopeSync, 1.0f, "800.0", "/16th"},
        {delayRatio, 0.0f, "50:100", ""},
        {delayRatio, 0.5f, "100:100", ""},
        {delayRatio, 1.0f, "100:50", ""},
        {expInf, 0.99f, "inf", ""},
        {expInf, 0.5f, "1.00", "s"},
        {reverbTime, 0.0f, "0.4", "s"},
        {reverbTime, 0.5f, "1.9", "s"},
        {reverbTime, 0.98f, "71.5", "s"},
        {reverbTime, 0.99f, "+inf", "s"},
        {feedbackDelay, 1.0f, "Linked", ""},
        {feedbackDelay, 0.0f, "50.0", "ms"},
        {allpass, 1.0f, "", "Off"},
        {allpass, 0.0f, "63.0", "Hz"},
        {vowel, 0.0f, "OO", ""},
        {vowel, 0.3f, "AH", ""},
        {vowel, 1.0f, "OO", ""},
        {balance, 0.5f, "50:50", ""},
        {balance, 0.0f, "100:0", ""},
        {attack, 0.25f, "50% Hard", ""},
        {attack, 0.75f, "50% Soft", ""},
        {pickupMix, 0.0f, "El-Static", ""},
        {pickupMix, 0.25f, "50% El-Sta.", ""},
        {pickupMix, 0.75f, "50% El-Mag.", ""},
        {pickupMix, 1.0f, "El-Magnetic", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(text(r.type, r.x), r.text) << r.text;
        EXPECT_EQ(unitOf(r.type, r.x), r.unit) << r.text;
    }
    EXPECT_NEAR(lfoRate.fromNormalized(0.25f), 0.505f, 1e-6f);
    // The middle is the geometric mean, 0.001 * sqrt(100000) = 0.316. The quarter points use
    // exponents 0.375 and 0.625 instead of 0.25 and 0.75, so the curve is flatter around the
    // centre than a plain exponential.
    EXPECT_NEAR(warped.fromNormalized(0.5f), 0.316228f, 1e-5f);
    EXPECT_NEAR(warped.fromNormalized(0.25f), 0.001f * std::exp(0.375f * std::log(100000.0f)), 1e-5f);
    EXPECT_NEAR(warped.fromNormalized(0.75f), 0.001f * std::exp(0.625f * std::log(100000.0f)), 1e-4f);
    // Position 0 yields -200, below the constructor's minimum of -100, and is the position shown
    // as "-Inf".
    EXPECT_EQ(linDb.fromNormalized(0.0f), -200.0f);
}

// Typed text back to a normalised value, and what garbage leaves.
TEST(UnitParameterTypes, TextEntry)
{
    struct Row
    {
        const wzParameterType& type;
        const char* text;
        // The position held before typing. Text without a readable number returns it unchanged,
        // while a number outside the range goes to the nearer end.
        float current;
        float expected;
    } rows[] = {
        {delayTime, "1000", 0.0f, std::sqrt(999.0f / 3999.0f)},
        {delayTime, "x", 0.3f, 0.3f},
        {ratio, "2", 0.0f, 0.5f * 1.010101f},
        {ratio, "0.5", 0.7f, 0.0f},
        {ratio, "1000", 0.0f, 1.0f},
        {ratio, "ratio", 0.7f, 0.7f},
        {q, "1", 0.0f, 1.0f / 1.9f},
        {q, "0.2", 0.5f, 0.0f},
        {q, "20", 0.5f, 1.0f},
        {q, "", 0.5f, 0.5f},
        {lfoRate, "0.5", 0.9f, 0.2474747f},
        {lfoRate, "25", 0.0f, 1.0f},
        {lfoRate, "3.74625", 0.0f, 0.75f},
        {lfoRate, "fast", 0.3f, 0.3f},
        {linDb, "-120", 0.5f, 0.0f},
        {linDb, "3", 0.5f, 1.0f},
        {linDb, "-6", 0.5f, std::pow(10.0f, -0.3f)},
        {envelopeTime, "0.5", 0.0f, std::sqrt(25.0f * 0.5f / 100.0f)},
        {envelopeTime, "100", 0.0f, 1.0f},
        {envelopeTime, "1", 0.0f, 0.37918f + 0.28376f * std::sqrt(std::log(0.01f) + 4.7865f)},
        {envelopeTime, "-2", 0.5f, 0.0f},
        {envelopeTime, "slow", 0.5f, 0.5f},
        {delayRatio, "100:75", 0.0f, 0.75f},
        {delayRatio, "75:100", 0.0f, 0.25f},
        {delayRatio, "abc", 0.4f, 0.4f},
        {reverbTime, "0.2", 0.5f, 0.0f},
        {reverbTime, "500", 0.5f, 1.0f},
        {reverbTime, "+inf", 0.5f, 0.5f}, // a word, not a number
        {reverbTime, "1.9", 0.0f, 0.5f},
        {warped, "1.333521", 0.0f, 0.75f},
        {warped, "?", 0.2f, 0.2f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(r.type.fromText(r.text, r.current), r.expected, 1e-4f) << r.text;
}

// The multi-tap delay's time type follows what its unit sets on its own object.
TEST(UnitParameterTypes, DelayFollowsItsUnitsSettings)
{
    wzParameterTypeDelay delay(0.0f, 4.0f);
    EXPECT_EQ(text(delay, 0.0625f), "250");
    EXPECT_EQ(unitOf(delay, 0.0625f), " ms");
    // 250 is read as 0.25 s, and 0.25 / 4 = 0.0625.
    EXPECT_NEAR(delay.fromText("250", 0.0f), 0.0625f, 1e-6f); // more than the maximum: milliseconds
    EXPECT_EQ(delay.fromText("none", 0.3f), 0.3f);
    EXPECT_EQ(delay.fromText("-1", 0.3f), 0.0f);
    delay.setSquared(true);
    // Squared, 0.25 s now sits at sqrt(0.25 / 4) = 0.25.
    EXPECT_NEAR(delay.fromText("250", 0.0f), 0.25f, 1e-6f);
    EXPECT_EQ(text(delay, 0.25f), "250");
    delay.setSixteenths(true);
    delay.setMaximum(16.0f);
    // Sixteenths are linear even with the squared setting still on: 0.5 * 16 = 8, where the square
    // would give 4.
    EXPECT_EQ(text(delay, 0.5f), "8.00");
    EXPECT_EQ(unitOf(delay, 0.5f), "/16th");
}

// A smart knob shows what it controls, or what the patch's own mute and solo say.
TEST(UnitParameterTypes, MacroKnobShowsItsTarget)
{
    class Target : public wzDSP
    {
    public:
        // The row array is initialised before the constructor body runs, so initParameters gets
        // finished rows.
        Target() : wzDSP(nullptr, nullptr) { initParameters(kRows, 1, 1); }
        const wzParameterDescription kRows[1] = {{0, "Freq", 0, 0.0f, "Freq", &allpass, nullptr, 0}};
    } target;

    wzParameterTypeMacroKnobDisplay knob(0.0f, 1.0f);
    knob.setTarget(nullptr, 3, 0.2f);
    // Without a target the knob's own position plays no part: the third argument decides, 0.2
    // giving "On" and 0.7 the mute or solo word picked by the index.
    EXPECT_EQ(text(knob, 0.9f), "On");
    knob.setTarget(nullptr, wzParameterTypeMacroKnobDisplay::MuteIndex, 0.7f);
    EXPECT_EQ(text(knob, 0.0f), "Mute");
    knob.setTarget(nullptr, 3, 0.7f);
    EXPECT_EQ(text(knob, 0.0f), "Solo");
    knob.setTarget(&target, 0, 0.0f);
    // The text is the target row's at position 0, not at the knob's 0.5.
    EXPECT_EQ(text(knob, 0.5f), "63.0 Hz");
    knob.setTarget(&target, 5, 0.7f); // no such row: the fallback, and the target is dropped
    EXPECT_EQ(text(knob, 0.5f), "Solo");
}
