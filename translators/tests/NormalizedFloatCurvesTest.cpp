/*
 * Tests the curves that convert between a normalized position 0..1 and a display value, and the
 * text made from them. The first tests call the curve functions directly; the rest go through a
 * translator bound to a property, covering format strings, typed input and the decimal separator.
 * Tests that compare text set the default locale first, since the output depends on it.
 */
#include "translators/tests/MappingTestSupport.h"

#include "translators/NormalizedFloatCurves.h"
#include "translators/NormalizedFloatTranslator.h"

#include <QLocale>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using namespace mappingtest;
using namespace NormalizedFloatCurve;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Sets the default locale for one test and puts the previous one back.
class LocaleScope
{
public:
    // m_previous is built before this body runs, and a default-constructed QLocale takes the
    // current default, so it holds the old locale by the time the new one is set. The scope must
    // be a named variable to last until the end of the test.
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

TEST(NormalizedFloatCurves, Mappings)
{
    struct Case
    {
        int curve;
        float minimum, maximum;
        bool toNormalized; // normalize x, else unnormalize x
        // A tolerance of 0 demands the exact float; it is used for end points, centres and
        // fallback results.
        float x, expected, tolerance;
    } const cases[] = {
        {Bipolar, -15, 6, true, 0, 0.5f, 0},
        {Bipolar, -15, 6, true, -15, 0, 0},
        {Bipolar, -15, 6, true, 6, 1, 0},
        {Bipolar, -15, 6, false, 0.75f, 3, 1e-6f},
        {Bipolar, -15, 6, false, 0.25f, -7.5f, 1e-6f},
        {FaderGain, -60, 0, false, 1, 1.0f, 0},
        {FaderGain, -60, 0, false, 0.25f, 0.19952624f, 1e-7f},
        {FaderGain, -60, 0, false, 0.5f, 0.34145489f, 1e-7f},
        {FaderGain, -60, 0, true, 0.19952624f, 0.25f, 1e-6f}, // continuous at the knee
        {FaderGain, -60, 0, true, 0.1f, 0.1f / 0.79810494f, 1e-6f},
        {ExponentialGain, 0, 4, true, 1.0f, 0.7f, 1e-4f},
        {ExponentialGain, 0, 4, false, 1.0f, 4.0021f, 1e-3f},
        {RelativeDecibel, -60, 6, true, 6, 1, 0},
        {RelativeDecibel, -60, 6, true, 0, 0.50119f, 1e-5f},
        {RelativeDecibel, -60, 6, true, 9, 1, 0},
        {RelativeDecibel, -60, 6, true, -250, 0, 0},
        {RelativeDecibel, -60, 6, false, 0, -194, 1e-3f}, // the smallest gain, not -inf
        {Decibel, 0, 0, true, 0, 1, 0},
        {Decibel, 0, 0, false, 0.5f, -6.0206f, 1e-4f},
        {Square, 0, 7, true, 1.75f, 0.5f, 1e-6f},
        {Square, 0, 7, false, 0.5f, 1.75f, 1e-6f},
        {Logarithmic, 250, 4000, true, 1000, 0.5f, 1e-6f},
        {Logarithmic, 250, 4000, false, 0.5f, 1000, 1e-2f},
        {BipolarSquare, -2000, 2000, false, 0.75f, 500, 1e-3f},
        {BipolarSquare, -2000, 2000, false, 0.25f, -500, 1e-3f},
        {BipolarSquare, -2000, 2000, true, -500, 0.25f, 1e-6f},
        {Linear, 0, 10, true, 12, 1, 0},
        {Linear, 0, 10, true, 2.5f, 0.25f, 0},
        {Linear, 5, 5, true, 5, 0, 0},  // empty range
        {42, 0, 10, false, 0.5f, 5, 0}, // unknown curves are linear
        {Linear, 0, 10, true, nan, 0, 0},
        {Logarithmic, 0, 100, true, 50, 0, 0}, // log of a non-positive number ends at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "curve " << c.curve << (c.toNormalized ? " normalize " : " unnormalize ") << c.x);
        const float result = c.toNormalized ? normalize(c.curve, c.x, c.minimum, c.maximum)
                                            : unnormalize(c.curve, c.x, c.minimum, c.maximum);
        EXPECT_NEAR(result, c.expected, c.tolerance);
        // Normalized results must stay within 0..1 even for input outside the range, such as 12 in
        // 0..10, and for NaN. Display values have no such limit.
        if (c.toNormalized) {
            EXPECT_GE(result, 0.0f);
            EXPECT_LE(result, 1.0f);
        }
    }
    // Checked apart from the table, whose tolerance means nothing for an infinity. Decibel has no
    // floor at position 0, unlike RelativeDecibel, which stops at -194.
    EXPECT_TRUE(std::isinf(unnormalize(Decibel, 0, 0, 0)));
}

TEST(NormalizedFloatCurves, GridRounding)
{
    EXPECT_FLOAT_EQ(snapToGrid(1.26f, 0.5f), 1.5f); // 3.02 floors to 3
    EXPECT_FLOAT_EQ(snapToGrid(1.24f, 0.5f), 1.0f); // 2.98 floors to 2
    // -1.26 / 0.5 + 0.5 is -2.02, which floors to -3. Cutting toward zero would give -1.0 instead.
    EXPECT_FLOAT_EQ(snapToGrid(-1.26f, 0.5f), -1.5f);
    // A grid of zero or less means no grid, so the value passes unchanged and nothing is divided
    // by zero.
    EXPECT_FLOAT_EQ(snapToGrid(1.26f, 0.0f), 1.26f);
    EXPECT_FLOAT_EQ(snapToGrid(1.26f, -1.0f), 1.26f);
    // No grid step exists for these: they pass unchanged instead of overflowing an integer.
    EXPECT_TRUE(std::isinf(snapToGrid(-inf, 0.1f)));
    // 3e38 / 0.1 exceeds the largest float, so the value must come back as it was.
    EXPECT_FLOAT_EQ(snapToGrid(3e38f, 0.1f), 3e38f);
}

// The display text of values built with a curve, a range and a format.
class NormalizedFloatTextTest : public TranslatorTest
{
protected:
    // n is the normalized position. The marker text turns a failed bind into a readable mismatch
    // instead of a null dereference.
    QString text(int curve, float minimum, float maximum, const char* format, float n, float grid = 0)
    {
        auto t = bind<NormalizedFloatTranslator>(
            StateValue::makeNormalizedFloat(format, curve, 0, n, 0, minimum, maximum, grid));
        return t ? t->string() : QStringLiteral("<no translator>");
    }
};

// Ratio takes up to 50 off one side: 0.75 in -1..1 is 0.5, so 25 comes off and the text is
// "100:75". With an empty format the curve decides: Linear prints nothing, while Logarithmic
// scales 20000 to "20.0". A given format prints unscaled, as in "4000.00". In the "%.3f" case
// 0.4998 maps to -0.0004, whose sign must vanish on rounding.
TEST_F(NormalizedFloatTextTest, TextOfEveryCurve)
{
    LocaleScope c(QLocale::c());
    struct Case
    {
        int curve;
        float minimum, maximum;
        const char* format;
        float n;
        const char* expected;
    } const cases[] = {
        {Ratio, -1, 1, "", 0.5f, "100:100"},
        {Ratio, -1, 1, "", 0.75f, "100:75"},
        {Ratio, -1, 1, "", 0.25f, "75:100"},
        {Ratio, -1, 1, "", 0.0005f, "50:100"}, // inside the zero window
        {BipolarSquare, -2000, 2000, "", 1, "2.00 s"},
        {BipolarSquare, -2000, 2000, "", 0.75f, "500 ms"},
        {BipolarSquare, -2000, 2000, "", 0.5f, "0 ms"},
        {Logarithmic, 20, 20000, "", 1, "20.0"}, // 20000 scaled to 20
        {Logarithmic, 20, 20000, "", 0, "20.0"},
        {Logarithmic, 250, 4000, "%.2f", 1, "4000.00"},
        {FaderGain, -60, 0, "%.1f dB", 0, "-60.0 dB"},
        {FaderGain, -60, 0, "%.1f dB", 1, "0.0 dB"},
        {FaderGain, -60, 0, "%.1f dB", 0.25f, "-14.0 dB"},
        {ExponentialGain, -60, 4, "%.1f dB", 0.7f, "0.0 dB"},
        {RelativeDecibel, -60, 6, "%.1f dB", 0.00005f, "-inf"},
        {RelativeDecibel, -60, 6, "%.1f dB", 1, "6.0 dB"},
        {Bipolar, -15, 6, "%.1f dB", 0.75f, "3.0 dB"},
        {Bipolar, -15, 6, "%.1f dB", 0.5f, "0.0 dB"},
        {Linear, -1, 1, "%.3f", 0.4998f, "0.000"}, // not -0.000
        {Linear, 0, 7, "%.1fs", 0.5f, "3.5s"},
        {Linear, 0, 100, "%.0f %%", 0.5f, "50 %"},
        {Linear, 0, 100, "", 0.5f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "curve " << c.curve << " n " << c.n);
        EXPECT_EQ(text(c.curve, c.minimum, c.maximum, c.format, c.n), QString::fromUtf8(c.expected));
    }
}

TEST_F(NormalizedFloatTextTest, LogarithmicTextEndsForDisplayValuesThatCannotBeScaled)
{
    LocaleScope c(QLocale::c());
    // Negative and infinite display values used to scale for ever; they print unscaled.
    EXPECT_EQ(text(Logarithmic, -5, -1, "", 0), "-5.00");
    EXPECT_EQ(text(Logarithmic, 1, inf, "", 1), "inf");
    // Ten factors of 1000 bring 1e-30 up to 1, so the scaling must repeat and not stop after one
    // step.
    EXPECT_EQ(text(Logarithmic, 1e-30f, 1, "", 0), "1.00"); // tiny positive values still scale
}

TEST_F(NormalizedFloatTextTest, FormatsThatReadMoreThanOneNumberAreNotUsed)
{
    LocaleScope c(QLocale::c());
    // A format travels with the value (state files, peers): it must never make printf read an
    // argument it was not given.
    for (const char* format : {"%s", "%n", "%d dB", "%f %f", "%*f", "%Lf", "%.1f%s", "%1000f"}) {
        SCOPED_TRACE(format);
        EXPECT_FALSE(isSafeFormat(format));
        // A refused format falls back to two decimals: position 0.25 of 0..10 prints "2.50".
        // "%1000f" reads a single number but is refused as well.
        EXPECT_EQ(text(Linear, 0, 10, format, 0.25f), "2.50");
    }
    // Accepted formats read at most one number: "%%" reads none, plain text such as "Off" needs
    // none, and "%lf" means the same as "%f" to printf.
    for (const char* format : {"%.1f dB", "%+.2f", "%05.1f%%", "%g", "%e", "Off", "", "%'.0f", "%lf"})
        EXPECT_TRUE(isSafeFormat(format)) << format;
}

TEST_F(NormalizedFloatTextTest, DecimalPointFollowsTheDefaultLocale)
{
    LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(text(Bipolar, -15, 6, "%.1f dB", 0.75f), "3,0 dB");

    auto t = bind<NormalizedFloatTranslator>(StateValue::makeNormalizedFloat("%.1f", 0, 0, 0, 0, 0, 10, 0));
    ASSERT_TRUE(t);
    // Both separators must be understood, although the point separates digit groups in German. The
    // text always comes back with the comma.
    for (const char* typed : {"1,5", "1.5"}) {
        SCOPED_TRACE(typed);
        // Resets the value, so the second input can't pass on the result of the first.
        t->setUnnormalized(0.0f);
        t->setProperty("string", QString::fromLatin1(typed));
        EXPECT_FLOAT_EQ(t->unnormalized(), 1.5f);
        EXPECT_EQ(t->string(), "1,5");
    }
}

TEST_F(NormalizedFloatTextTest, TextThatIsNoNumberOnlyRepeatsTheCurrentText)
{
    LocaleScope c(QLocale::c());
    auto t =
        bind<NormalizedFloatTranslator>(StateValue::makeNormalizedFloat("%.1f", 0, 0, 0.5f, 0, 0, 10, 0));
    ASSERT_TRUE(t);
    CommandRecorder& commands = record();
    // Connected after binding, so signals from the initial value are not counted. Index 0 is
    // stringChanged and index 1 is valueChanged.
    SignalCounter emitted(t.get(), &NormalizedFloatTranslator::stringChanged,
                          &NormalizedFloatTranslator::valueChanged);
    for (const char* typed : {"abc", "3 dB", ""})
        t->setProperty("string", QString::fromLatin1(typed));
    EXPECT_TRUE(commands.commands.empty());
    // One stringChanged for each of the three rejected inputs lets a bound text field go back to
    // "5.0", though no command was sent and the value stayed as it was.
    EXPECT_EQ(emitted.count(0), 3);
    EXPECT_EQ(emitted.count(1), 0);
    EXPECT_EQ(t->string(), "5.0");
}

} // namespace
