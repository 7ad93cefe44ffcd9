/*
 * Maps parameter values to positions in 0..1 and back along several curves, and turns numbers into
 * display text and back. normalize and unnormalize switch on the same curve numbers and have to be
 * changed in pairs, or a value will not return to its position. formatNumber accepts a caller's
 * printf format only after isSafeFormat has passed it, and formats in the C locale before putting
 * in the user's decimal point.
 */
#include "translators/NormalizedFloatCurves.h"

#include <QLocale>

#include <algorithm>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

namespace NormalizedFloatCurve {

namespace {

constexpr float DecibelFactor = 0.05f;
const float KneeGain = std::pow(10.0f, -14.0f * DecibelFactor);
// The factor 4 makes the two parts of FaderGain meet at position 0.25: the straight part gives
// KneeGain / (4 * KneeGain), the logarithmic one -14 / 18.666666 + 1.
const float KneeSlope = 4.0f * KneeGain;
constexpr float FaderSpan = 18.666666f;
constexpr float ExponentialScale = 0.044282302f;
constexpr double ExponentialScaleDouble = 0.044282302260398865;
constexpr float ExponentialRate = 4.515f;
constexpr float SilenceFloor = -200.0f;
constexpr float SmallestGain = 1.0e-10f;

float clampUnit(float n)
{
    // NaN fails both comparisons and comes out as 0, for example from the Logarithmic case when
    // both bounds are equal.
    return n > 1.0f ? 1.0f : (n > 0.0f ? n : 0.0f);
}

// Upper bound first, then the lower one.
float clampRange(float x, float minimum, float maximum)
{
    if (x > maximum)
        x = maximum;
    if (x < minimum)
        x = minimum;
    return x;
}

locale_t cNumericLocale()
{
    // Created once on first use and kept for the life of the process.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

float normalize(int32_t curve, float x, float minimum, float maximum)
{
    float n;
    switch (curve) {
    case Bipolar:
        // Each side is scaled by its own bound, so 0 sits at 0.5 even for uneven ranges: in
        // -100..50, -50 gives 0.25 and 25 gives 0.75.
        n = x <= 0.0f ? (x - minimum) / (-2.0f * minimum) : x / (2.0f * maximum) + 0.5f;
        break;
    case Decibel:
        n = std::pow(10.0f, x * DecibelFactor);
        break;
    case BipolarSquare: {
        const float d = std::fabs(x) / maximum;
        const float e = d > 1.0f ? 1.0f : std::sqrt(d);
        // Both sides are scaled by maximum: a quarter of it below zero gives 0.5 - 0.5 * 0.5 =
        // 0.25.
        n = x < 0.0f ? 0.5f - 0.5f * e : 0.5f + 0.5f * e;
        break;
    }
    case Square:
        // Clamping first keeps the square root's argument from going negative.
        x = clampRange(x, minimum, maximum);
        n = maximum == minimum ? 0.0f : std::sqrt((x - minimum) / (maximum - minimum));
        break;
    case Logarithmic: {
        // The bounds must be nonzero and share a sign. In 20..20000, 200 gives log(10) /
        // log(1000), a third.
        const float a = float(std::log(double(x / minimum)));
        const float b = float(std::log(double(maximum / minimum)));
        n = a / b;
        break;
    }
    case ExponentialGain:
        n = float(std::log(double(x) / double(ExponentialScale) + 1.0) / double(ExponentialRate));
        break;
    case RelativeDecibel:
        if (x <= SilenceFloor)
            n = 0.0f;
        else if (x > maximum)
            n = 1.0f;
        else
            n = float(std::pow(10.0, double(x - maximum) * double(DecibelFactor)));
        break;
    case FaderGain:
        // Below the knee the curve is a straight line to 0, where the logarithm would run to minus
        // infinity.
        n = x > KneeGain ? 20.0f * std::log10(x) / FaderSpan + 1.0f : x / KneeSlope;
        break;
    default:
        x = clampRange(x, minimum, maximum);
        n = maximum == minimum ? 0.0f : (x - minimum) / (maximum - minimum);
        break;
    }
    return clampUnit(n);
}

float unnormalize(int32_t curve, float n, float minimum, float maximum)
{
    switch (curve) {
    case Bipolar:
        return n <= 0.5f ? minimum - minimum * 2.0f * n : (n - 0.5f) * maximum * 2.0f;
    case Decibel:
        return float(20.0 * std::log10(double(n)));
    case BipolarSquare: {
        const float a = 2.0f * n - 1.0f;
        const float x = a * a * maximum;
        return a < 0.0f ? -x : x;
    }
    case Square:
        return minimum + (maximum - minimum) * n * n;
    case Logarithmic: {
        const float l = float(std::log(double(maximum / minimum)));
        return minimum * float(std::exp(double(l * n)));
    }
    case ExponentialGain:
        return float((std::exp(double(n) * double(ExponentialRate)) - 1.0) * ExponentialScaleDouble);
    case RelativeDecibel: {
        // Position 0 becomes 200 dB below maximum instead of minus infinity.
        const float g = n < SmallestGain ? SmallestGain : n;
        return float(20.0 * std::log10(double(g)) + double(maximum));
    }
    case FaderGain:
        return n > 0.25f ? std::pow(10.0f, (1.0f - n) * -FaderSpan * DecibelFactor) : n * KneeSlope;
    default:
        return minimum + (maximum - minimum) * n;
    }
}

float snapToGrid(float x, float grid)
{
    if (!(grid > 0.0f))
        return x;
    // Rounds to the nearest step: 0.37 on a grid of 0.25 gives floor(1.98) = 1, so 0.25.
    const float k = std::floor(x / grid + 0.5f);
    // Infinite or huge display values (-inf dB) have no grid step to go to.
    if (!(k >= float(INT32_MIN) && k < float(INT32_MAX)))
        return x;
    return grid * float(int32_t(k));
}

bool isSafeFormat(const char* format)
{
    if (!format)
        return false;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // strchr also finds the terminating zero, so without the *p test the loop would run past
        // the end of the format.
        while (*p && std::strchr("-+ #0'", *p))
            ++p;
        int digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 4)
            ++p, ++digits;
        if (digits > 3)
            return false;
        if (*p == '.') {
            ++p;
            digits = 0;
            while (*p >= '0' && *p <= '9' && digits < 4)
                ++p, ++digits;
            if (digits > 3)
                return false;
        }
        if (*p == 'l')
            ++p;
        if (!*p || !std::strchr("fFeEgGaA", *p))
            return false;
        if (++conversions > 1)
            return false;
    }
    return true;
}

QString formatNumber(const char* format, double number)
{
    if (!isSafeFormat(format))
        format = "%.2f";
    // Widths and precisions have at most three digits, so the text fits.
    char text[2048];
    // uselocale switches the calling thread only, and the previous locale has to be put back
    // before returning.
    const locale_t previous = uselocale(cNumericLocale());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(text, sizeof text, format, number);
#pragma GCC diagnostic pop
    uselocale(previous);
    if (length < 0)
        return QString();
    // snprintf returns the untruncated length, so long literal text in the format could report
    // more than the buffer holds.
    QString result = QString::fromUtf8(text, std::min<int>(length, int(sizeof text) - 1));
    const QChar point = QLocale().decimalPoint();
    if (point != QLatin1Char('.'))
        result.replace(QLatin1Char('.'), point);
    return result;
}

bool parseNumber(const QString& text, double& number)
{
    const QLocale locale;
    const QChar point = locale.decimalPoint();
    QString t = text;
    // Comma and point are both accepted as the decimal sign, so grouped input such as "1,234.5"
    // ends up with two and fails. number is untouched on failure.
    t.replace(QLatin1Char(','), point);
    t.replace(QLatin1Char('.'), point);
    bool ok = false;
    const double value = locale.toDouble(t, &ok);
    if (ok)
        number = value;
    return ok;
}

} // namespace NormalizedFloatCurve
