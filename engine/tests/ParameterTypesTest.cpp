/*
 * Checks how parameter types turn a normalized value from 0 to 1 into an index, a shown value and
 * a text with its unit, and how typed text leads back to a normalized value. The tests build their
 * types on the spot and run them through tables of inputs and expected results, with small helpers
 * turning the printed buffers into strings. Values beyond a range end at its limits, and text
 * entry is given the current value too, which comes back for text such as "abc" in a frequency.
 * Note texts depend on a process-wide setting, so tests that print or read notes fix it first.
 */
#include <dsp/framework/wzParameterType.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// toText is given no length, so the buffer must have the full TextSize. Returning a string copies
// the text out before the buffer goes away and makes EXPECT_EQ compare characters instead of
// pointers.
std::string text(const wzParameterType& type, float x)
{
    char buffer[wzParameterType::TextSize];
    type.toText(buffer, x);
    return buffer;
}

std::string unit(const wzParameterType& type, float x)
{
    char buffer[wzParameterType::TextSize];
    type.unitText(buffer, x);
    return buffer;
}

std::string full(const wzParameterType& type, float x)
{
    char buffer[wzParameterType::TextSize];
    type.toTextWithUnit(buffer, x);
    return buffer;
}

// Restores the process-wide note naming a test changes.
struct NoteNaming
{
    // The old setting is read in the initializer, before the body changes it; the other way round
    // the destructor would restore the new one.
    explicit NoteNaming(int naming) : previous(wzParameterTypeNote::noteNaming())
    {
        wzParameterTypeNote::setNoteNaming(naming);
    }
    // Runs also when a failed ASSERT leaves the test early, so the setting does not leak into the
    // tests that follow.
    ~NoteNaming() { wzParameterTypeNote::setNoteNaming(previous); }
    int previous;
};

} // namespace

TEST(ParameterTypes, ZeroSignRule)
{
    // The sign goes only when the digits behind it are all zero: "-0.00 dB" loses it, "+0.01"
    // keeps it. A lone "-" has no digit and stays, which matters for names and placeholders made
    // of a dash.
    struct Row
    {
        const char* in;
        const char* out;
    } rows[] = {{"+0.0", "0.0"},
                {"-0", "0"},
                {"-0.5", "-0.5"},
                {"+0.01", "+0.01"},
                {"-0.00 dB", "0.00 dB"},
                {"+10", "+10"},
                {"0", "0"},
                {"-", "-"},
                {"", ""}};
    for (const Row& r : rows) {
        // The sign is removed in place, so the literal is first copied into memory that may be
        // written.
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%s", r.in);
        wzParameterType::removeZeroSign(buffer);
        EXPECT_STREQ(buffer, r.out) << r.in;
    }
}

TEST(ParameterTypes, IndexRounding)
{
    // Eleven steps mean the indices 0 to 11, so a normalized value is multiplied by 11 before
    // rounding.
    wzParameterTypeInt elevenSteps("%d", nullptr, 0, 11);
    EXPECT_EQ(elevenSteps.toIndex(0.5f), 6); // 5.5 rounds up
    EXPECT_EQ(elevenSteps.toIndex(1.0f), 11);
    EXPECT_EQ(elevenSteps.toIndex(1.2f), 11);
    // Values from outside the range or NaN stay on the scale.
    EXPECT_EQ(elevenSteps.toIndex(-3.0f), 0);
    EXPECT_EQ(elevenSteps.toIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(elevenSteps.toIndex(1e30f), 11);

    wzParameterTypeInt semitones("%+d", "semi", -24, 24, 12);
    // The range covers 48 steps, so an index i lies at (i + 24) / 48: 0 gives 0.5, and 30 is held
    // at the upper end.
    EXPECT_EQ(semitones.fromIndex(-24), 0.0f);
    EXPECT_EQ(semitones.fromIndex(0), 0.5f);
    EXPECT_EQ(semitones.fromIndex(24), 1.0f);
    EXPECT_EQ(semitones.fromIndex(30), 1.0f);
    EXPECT_EQ(semitones.fromIndex(-100), 0.0f);
    // -24 + 0.75 * 48 = 12.
    EXPECT_EQ(semitones.fromNormalized(0.75f), 12.0f);
}

TEST(ParameterTypes, TextsOfTheFamilies)
{
    // With setting 3, note 60 prints as C3. The object needs a name, since an unnamed one would
    // restore the old setting at the end of this line.
    const NoteNaming naming(3);
    wzParameterTypeInt semitones("%+d", "semi", -24, 24, 12);
    wzParameterTypeFloat level("%.1f", nullptr, -40.0f, 0.0f);
    wzParameterTypeFloat unsignedRange("%+.1f", nullptr, 0.0f, 100.0f);
    wzParameterTypeExp hertz("Hz", nullptr, 20.0f, 20000.0f);
    wzParameterTypeExp seconds("s", nullptr, 0.00001f, 0.1f);
    wzParameterTypeSec sec(0.1f, 20.0f);
    wzParameterTypedB decibels(-100.0f, 6.0f);
    wzParameterTypeNote notes(0, 200);
    wzParameterTypePan pan;
    wzParameterTypeOnOff onOff;
    wzParameterTypeOff123 channels(16, "OMNI");
    wzParameterTypeString modes("Peak|RMS|Opto");
    wzParameterTypePercent percent;
    wzParameterTypeBiPercent biPercent;
    wzParameterTypeCutBoost cutBoost(12.0f);

    // An exponential type places a value at log(value / min) / log(max / min). For 20 to 20000 Hz
    // the divisor is log(1000), so 1500 Hz, 75 times the minimum, sits at log(75) / k and prints
    // as 1.50 kHz.
    const float k = std::log(1000.0f);
    struct Row
    {
        // A reference, so the row calls the real type declared above, which has to outlive the
        // table.
        const wzParameterType& type;
        // For decibels the shown value is 6 + 40 * log10(x), so 10^-0.15 gives 0 dB and 0 is shown
        // as -Inf. For pan, 0.3 lies 0.2 left of the middle, and 0.2 * 200 gives L 40.
        float x;
        const char* text;
        const char* unit;
    } rows[] = {
        {semitones, 0.5f, "0", "semi"},
        {semitones, 0.75f, "+12", "semi"},
        {level, 0.9995f, "0.0", ""}, // -0.02 printed without the sign of zero
        {level, 0.25f, "-30.0", ""},
        {unsignedRange, 0.0001f, "+0.0", ""}, // an unsigned range keeps its text
        {hertz, 0.0f, "20.0", "Hz"},
        {hertz, 1.0f, "20.0", "kHz"},
        {hertz, std::log(75.0f) / k, "1.50", "kHz"},
        {seconds, std::log(320.0f) / std::log(10000.0f), "3.20", "ms"},
        {sec, std::log(5.0f) / std::log(200.0f), "500", "ms"},
        {sec, std::log(12.0f) / std::log(200.0f), "1.20", "s"},
        {decibels, 0.0f, "-Inf", "dB"},
        {decibels, 1.0f, "+6.0", "dB"},
        {decibels, std::pow(10.0f, -0.15f), "0.0", "dB"},
        {notes, 66.0f / 200.0f, "F#3", ""},
        {notes, 60.0f / 200.0f, "C3", ""},
        {notes, 0.0f, "C-2", ""},
        {notes, 128.0f / 200.0f, "-", ""},
        {pan, 0.5f, "<C>", ""},
        {pan, 0.75f, "R 50", ""},
        {pan, 0.25f, "L 50", ""},
        {pan, 0.3f, "L 40", ""},
        {pan, 1.0e11f, "R 100", ""}, // a value set from outside shows the side it leans to
        {pan, -3.0f, "L 100", ""},
        {onOff, 1.0f, "On", ""},
        {onOff, 0.5f, "Off", ""},
        {channels, 0.0f, "OMNI", ""},
        {channels, 1.0f, "16", ""},
        {modes, 0.5f, "RMS", ""},
        {modes, 1.0f, "Opto", ""},
        {percent, 0.5f, "50", "%"},
        {biPercent, 0.5f, "0", "%"},
        {cutBoost, 0.5f, "0.0", "dB"},
        {cutBoost, 1.0f, "+12.0", "dB"},
    };
    // Value and unit are checked together because the unit can depend on the value: the same type
    // shows Hz at 0 and kHz at 1.
    for (const Row& r : rows) {
        EXPECT_EQ(text(r.type, r.x), r.text) << r.text;
        EXPECT_EQ(unit(r.type, r.x), r.unit) << r.text;
    }
    EXPECT_EQ(full(semitones, 0.5f), "0 semi");
    EXPECT_EQ(full(hertz, std::log(75.0f) / k), "1.50 kHz");
    EXPECT_EQ(full(modes, 0.0f), "Peak "); // the space comes also without a unit
    EXPECT_FALSE(decibels.flag());
    EXPECT_FALSE(cutBoost.flag());
    EXPECT_TRUE(percent.flag());
}

TEST(ParameterTypes, NoteNamingSetting)
{
    wzParameterTypeNote notes(0, 127);
    {
        // Setting 0 prints plain note numbers. The blocks keep the two settings apart, so the
        // first is undone before the second begins.
        const NoteNaming naming(0);
        EXPECT_EQ(text(notes, 66.0f / 127.0f), "66");
    }
    {
        const NoteNaming naming(4);
        EXPECT_EQ(text(notes, 60.0f / 127.0f), "C4");
        // Reading follows the same setting as printing: under 4, "C4" is note 60 again.
        EXPECT_EQ(notes.toIndex(notes.fromText("C4", 0.0f)), 60);
    }
}

TEST(ParameterTypes, TextEntry)
{
    const NoteNaming naming(3);
    wzParameterTypeExp hertz("Hz", nullptr, 20.0f, 20000.0f);
    wzParameterTypeExp seconds("s", nullptr, 0.00001f, 0.1f);
    wzParameterTypeSec sec(0.1f, 20.0f);
    wzParameterTypedB decibels(-100.0f, 6.0f);
    wzParameterTypeNote notes(0, 127);
    wzParameterTypeString modes("Peak|RMS|Opto");
    wzParameterTypeOnOff onOff;
    wzParameterTypePan pan;
    wzParameterTypeFloat level("%.1f", "dB", -40.0f, 0.0f);
    wzParameterTypeFloat reversed("%.1f", "dB", 0.0f, -60.0f);
    wzParameterTypeInt semitones("%+d", "semi", -24, 24, 12);
    wzParameterTypeOff123 channels(16, "OMNI");
    wzParameterTypeSquared squared("%.0f", "ms", 0.0f, 100.0f);
    wzParameterTypePower power("%.0f", "%", 0.0f, 1000.0f, 2.0f);
    wzParameterTypeBiSquared biSquared("%+.2f", "semi", -24.0f, 24.0f);

    // Divisors for the expected positions. "4k7" is 4700 Hz, with the k in place of the decimal
    // point, and 4700 / 20 = 235. For the seconds type, "250 ms" is 0.25 / 0.1 = 2.5 times the
    // minimum.
    const float k = std::log(1000.0f);
    const float secK = std::log(200.0f);
    struct Row
    {
        const wzParameterType& type;
        // Names match regardless of case and spaces and by their beginning, so "o" finds Opto and
        // " P e A k" finds Peak.
        const char* text;
        // Returned when the text cannot be read. The rows for such texts expect exactly this
        // value, so a silent jump to 0 would fail.
        float current;
        // The curved types invert their curve: 25 of 100 squared gives sqrt(0.25) = 0.5. The
        // two-sided one does so from the middle: -6 of 24 gives 0.5 to the left, half of the way
        // down, so 0.25.
        float expected;
    } rows[] = {
        {hertz, "1k", 0.3f, std::log(50.0f) / k},
        {hertz, "4.5", 0.3f, std::log(225.0f) / k}, // 4500 Hz: too small for the range, read as kHz
        {hertz, "0.001", 0.3f, 0.0f},
        {hertz, "4k7", 0.3f, std::log(235.0f) / k},
        {hertz, "1,5 kHz", 0.3f, std::log(75.0f) / k},
        {hertz, "90000", 0.3f, std::log(4.5f) / k}, // above the range: read as 90 Hz
        {hertz, "", 0.3f, 0.3f},
        {hertz, "abc", 0.3f, 0.3f},
        {seconds, "5m", 0.2f, std::log(500.0f) / std::log(10000.0f)},
        {sec, "250 ms", 0.1f, std::log(2.5f) / secK},
        {sec, "250m", 0.1f, std::log(2.5f) / secK},
        {sec, "1.2", 0.1f, std::log(12.0f) / secK},
        {sec, "-3", 0.1f, 0.0f},
        {decibels, "-3", 0.5f, std::pow(10.0f, -0.225f)},
        {decibels, "6", 0.5f, 1.0f},
        {decibels, "-120", 0.5f, 0.0f},
        {notes, "f#3", 0.0f, 66.0f / 127.0f},
        {notes, "Gb3", 0.0f, 66.0f / 127.0f},
        {notes, "  C-2", 0.5f, 0.0f},
        {notes, "64", 0.0f, 64.0f / 127.0f},
        {notes, "-", 0.5f, 1.0f},
        {notes, "x", 0.5f, 0.5f},
        {notes, "C", 0.5f, 0.5f}, // no octave
        {modes, "rms", 0.0f, 0.5f},
        {modes, "o", 0.0f, 1.0f},
        {modes, "xyz", 0.5f, 0.5f},
        {modes, "", 0.5f, 0.5f},
        {modes, " P e A k", 1.0f, 0.0f},
        {onOff, "On", 0.0f, 1.0f},
        {onOff, "off", 1.0f, 0.0f},
        {onOff, "1", 0.0f, 1.0f},
        {onOff, "0", 1.0f, 0.0f},
        {pan, "L 100", 0.5f, 0.0f},
        {pan, "L 50", 0.5f, 0.25f},
        {pan, "R 50", 0.5f, 0.75f},
        {pan, "<C>", 0.2f, 0.5f},
        {pan, "-30", 0.5f, 0.35f},
        {level, "-10", 0.0f, 0.75f},
        {level, "12", 0.0f, 1.0f}, // clamped
        {level, "junk", 0.25f, 0.25f},
        {reversed, "-15", 0.0f, 0.25f},
        {semitones, "+7", 0.5f, 31.0f / 48.0f},
        {semitones, "99", 0.5f, 1.0f},
        {semitones, "??", 0.75f, 0.75f},
        {channels, "OMNI", 0.5f, 0.0f},
        {channels, "8", 0.0f, 0.5f},
        {channels, "40", 0.0f, 1.0f},
        {squared, "25", 0.0f, 0.5f},
        {power, "250", 0.0f, 0.5f},
        {biSquared, "-6", 0.5f, 0.25f},
        {biSquared, "100", 0.5f, 1.0f},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(r.type.fromText(r.text, r.current), r.expected, 2e-6f) << r.text;
    // Without a text the switch goes off even though it was on, while the frequency keeps its
    // value.
    EXPECT_EQ(onOff.fromText(nullptr, 1.0f), 0.0f);
    EXPECT_EQ(hertz.fromText(nullptr, 0.4f), 0.4f);
}

TEST(ParameterTypes, StepsByKnob)
{
    wzParameterTypeFloat level("%.1f", nullptr, 0.0f, 1.0f);
    EXPECT_EQ(level.increment(1, 0, 0.998f), 1.0f);
    // Two steps down at the second argument 2 move the value by 0.1, so one such step is 0.05 of
    // the range.
    EXPECT_NEAR(level.increment(-2, 2, 0.5f), 0.4f, 1e-6f);
    EXPECT_EQ(level.increment(-1, 0, 0.0f), 0.0f);

    wzParameterTypeInt semitones("%+d", "semi", -24, 24, 12);
    // 0.75 is +12, and one coarse step of this type is 12, as given in its constructor.
    EXPECT_EQ(semitones.toIndex(semitones.increment(-1, 2, 0.75f)), 0); // twelve steps down
    EXPECT_EQ(semitones.toIndex(semitones.increment(1, 0, 0.75f)), 13);
    // Far more steps than the range has end at its top instead of running past it.
    EXPECT_EQ(semitones.increment(1000000, 2, 0.5f), 1.0f);
}

TEST(ParameterTypes, ValueLists)
{
    // An empty name between two separators still counts as a value, so three names give two steps.
    wzParameterTypeString empties("a||b");
    int count = 0;
    const char* const* names = empties.valueNames(count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(names[1], "");
    EXPECT_EQ(empties.steps(), 2);

    // A bare "+" or "-" is a name here and must come through the removal of zero signs unchanged.
    wzParameterTypeString signs("+|-");
    EXPECT_EQ(signs.steps(), 1);
    EXPECT_EQ(text(signs, 1.0f), "-");

    wzParameterTypeString none("");
    EXPECT_EQ(none.steps(), -1);
    // count still holds 3 from the first list, so the 0 checked next shows that an empty list
    // resets it.
    EXPECT_EQ(none.valueNames(count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(text(none, 0.5f), "");
    EXPECT_EQ(none.fromText("x", 0.3f), 0.3f);

    wzParameterTypeNote octaves(0, 120);
    // 120 and 24 steps, both multiples of 12, get a coarse step of 12; 128 and 256 get 10, and a
    // range of 8 gets single steps.
    EXPECT_EQ(octaves.coarseStep(), 12);
    wzParameterTypeNote midi(-1, 127);
    EXPECT_EQ(midi.coarseStep(), 10);
    wzParameterTypeOff123 small(8, "-");
    wzParameterTypeOff123 dozen(24, "-");
    wzParameterTypeOff123 large(256, "Any");
    EXPECT_EQ(small.coarseStep(), 1);
    EXPECT_EQ(dozen.coarseStep(), 12);
    EXPECT_EQ(large.coarseStep(), 10);
}

// Formats travel with patch data: one whose conversion does not fit the value prints with
// the plain conversion of its kind, never reading an argument it was not given.
TEST(ParameterTypes, FormatsThatDoNotFitFallBack)
{
    // Printed as given, "%s" would take the integer for a pointer; the fallback prints 5/12 of 12
    // as "5".
    wzParameterTypeInt upIntervals("%s%d", nullptr, 0, 12);
    wzParameterTypeInt twoConversions("%d%d", nullptr, 0, 12);
    wzParameterTypeInt star("%*d", nullptr, 0, 12);
    // "%n" would write to memory instead of printing, so it must never reach the printing call.
    wzParameterTypeInt written("%n", nullptr, 0, 12);
    wzParameterTypeInt realForInt("%.1f", nullptr, 0, 12);
    wzParameterTypeFloat stringForReal("%s", nullptr, 0.0f, 12.0f);
    wzParameterTypeFloat longDouble("%Lf", nullptr, 0.0f, 12.0f);
    // The conversion fits a real number, but its width would go far beyond the text buffer.
    wzParameterTypeFloat wide("%99999f", nullptr, 0.0f, 12.0f);
    wzParameterTypeFloat none(nullptr, nullptr, 0.0f, 12.0f);
    wzParameterTypeFloat blank(" ", nullptr, 0.0f, 1.0f);
    // "%%" prints a percent sign and takes no argument, so this format has just one conversion and
    // is used as it is.
    wzParameterTypeFloat percentSign("%.0f%%", nullptr, 0.0f, 100.0f);
    // The value 7/12 of the way from -12 to 0 is -5.
    wzParameterTypeInt unitLikeFormat("%+d", "%s%d", -12, 0);

    EXPECT_EQ(text(upIntervals, 5.0f / 12.0f), "5");
    EXPECT_EQ(text(twoConversions, 0.5f), "6");
    EXPECT_EQ(text(star, 0.5f), "6");
    EXPECT_EQ(text(written, 0.5f), "6");
    EXPECT_EQ(text(realForInt, 0.5f), "6");
    EXPECT_EQ(text(stringForReal, 0.5f), "6.000000");
    EXPECT_EQ(text(longDouble, 0.5f), "6.000000");
    EXPECT_EQ(text(wide, 0.5f), "6.000000");
    EXPECT_EQ(text(none, 0.5f), "6.000000");
    EXPECT_EQ(text(blank, 0.5f), " "); // a blank placeholder stays blank
    EXPECT_EQ(text(percentSign, 0.5f), "50%");
    // Units are copied, never formatted.
    EXPECT_EQ(full(unitLikeFormat, 7.0f / 12.0f), "-5 %s%d");
    // The format as it was given is kept for those who show it.
    EXPECT_STREQ(upIntervals.format(), "%s%d");
}

TEST(ParameterTypes, LongTextsAreCut)
{
    // The name must be longer than TextSize for the cut to show. One byte of the buffer goes to
    // the closing zero, which leaves TextSize - 1 characters, and the space before the unit is cut
    // off as well.
    const std::string name(200, 'x');
    wzParameterTypeString longName(name.c_str());
    char buffer[wzParameterType::TextSize];
    longName.toTextWithUnit(buffer, 0.0f);
    EXPECT_EQ(std::string(buffer), name.substr(0, wzParameterType::TextSize - 1));
}

TEST(ParameterTypes, InversesOfTheShownValue)
{
    wzParameterTypedB decibels(-100.0f, 6.0f);
    EXPECT_EQ(decibels.toNormalized(6.0f), 1.0f);
    EXPECT_NEAR(decibels.toNormalized(0.0f), std::pow(10.0f, -0.15f), 1e-6f);
    EXPECT_EQ(decibels.toNormalized(-150.0f), 0.0f);
    EXPECT_EQ(decibels.toNormalized(20.0f), 1.0f);
    // The bottom of the scale stands for silence and reads -200, below the -100 the type was
    // given; anything under the range, such as -150, goes back to 0.
    EXPECT_EQ(decibels.fromNormalized(0.0f), -200.0f);

    wzParameterTypeExp hertz("Hz", nullptr, 20.0f, 20000.0f);
    wzParameterTypeInt octaves("%+d", "oct", -4, 4);
    wzParameterTypeFloat cents("%+.1f", "cents", -100.0f, 100.0f);
    // The octave type has 8 steps, and these positions fall exactly on whole ones, 0.25 on -2, so
    // rounding loses nothing. The frequency passes through a logarithm and its inverse, hence the
    // wider tolerance.
    for (float x : {0.0f, 0.25f, 0.5f, 1.0f}) {
        EXPECT_NEAR(hertz.toNormalized(hertz.fromNormalized(x)), x, 1e-5f);
        EXPECT_NEAR(octaves.toNormalized(octaves.fromNormalized(x)), x, 1e-6f);
        EXPECT_NEAR(cents.toNormalized(cents.fromNormalized(x)), x, 1e-6f);
    }
}
