/*
 * Converts between a normalised position, the value it shows, its text and typed input, for
 * continuous curves, integers, notes and name lists. Going out, toText asks the virtual
 * fromNormalized or toIndex for the value and prints it, so a derived curve often replaces only
 * the mapping. Coming back, fromText usually presets its result from the current position, lets a
 * reader overwrite it if the text holds a number, limits it and applies the inverse curve. Integer
 * kinds return through fromIndex, which pins both ends of the range to exactly 0 and 1. Besides
 * each object's flag, the note naming is the one setting here that changes after construction.
 */
#include "dsp/framework/wzParameterType.h"

#include "dsp/framework/TextLocale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Cuts to 63 bytes plus the terminator and treats null as an empty text, so unset units and zero
// texts can be passed straight in.
void copyText(char* buffer, const char* text)
{
    if (!text)
        text = "";
    std::size_t n = std::strlen(text);
    if (n > wzParameterType::TextSize - 1)
        n = wzParameterType::TextSize - 1;
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

float clamp01(float v)
{
    // The negated comparison is what catches NaN: every comparison with NaN is false, so a plain v
    // < 0 would let it through.
    if (!(v >= 0.0f))
        return 0.0f; // also NaN
    return v > 1.0f ? 1.0f : v;
}

// On failure value keeps what the caller put there; several callers preset it with the current
// value and ignore the result. Text after the number is not looked at, so "12 dB" reads as 12.
bool readFloat(const char* text, float& value)
{
    if (!text)
        return false;
    float read;
    {
        wz::CTextLocale c;
        if (std::sscanf(text, "%f", &read) != 1)
            return false;
    }
    // "inf" and "nan" are words, not numbers a user meant to type.
    if (!std::isfinite(read))
        return false;
    value = read;
    return true;
}

// Follows the same contract as readFloat: value is untouched when no digits are found. Reading
// stops at the first character that is not a digit, so "3.7" gives 3.
bool readInt(const char* text, int& value)
{
    if (!text)
        return false;
    // As "%d" reads, but a number too large for an int saturates instead of being undefined.
    char* end = nullptr;
    const long long read = std::strtoll(text, &end, 10);
    if (end == text)
        return false;
    value = static_cast<int>(std::min<long long>(std::max<long long>(read, INT32_MIN), INT32_MAX));
    return true;
}

} // namespace

wzParameterType::~wzParameterType() = default;

void wzParameterType::unitText(char* buffer, float) const
{
    copyText(buffer, m_unit);
}

// Both parts come from the virtual calls with the same x, so a type whose unit depends on the
// value stays consistent with its number.
void wzParameterType::toTextWithUnit(char* buffer, float x) const
{
    toText(buffer, x);
    std::size_t used = std::strlen(buffer);
    // At least one byte for the space and one for the terminator must remain. With 62 characters
    // used, the space takes index 62, the unit is cut to nothing and the terminator lands on index
    // 63.
    if (used + 1 >= static_cast<std::size_t>(TextSize))
        return;
    buffer[used++] = ' ';
    char unit[TextSize];
    unitText(unit, x);
    std::size_t n = std::min(std::strlen(unit), static_cast<std::size_t>(TextSize) - 1 - used);
    std::memcpy(buffer + used, unit, n);
    buffer[used + n] = '\0';
}

int wzParameterType::toIndex(float x) const
{
    return stepIndex(x);
}

// Inverse of stepIndex at the step positions: with offset 0 and 4 steps, index 1 gives 0.25, and 4
// * 0.25 + 0.5 truncates back to 1. Indices outside the range give 0 or 1.
float wzParameterType::fromIndex(int index) const
{
    if (index <= m_indexOffset)
        return 0.0f;
    // Reaching the division needs an index strictly between both ends, so m_steps is at least 2
    // here and can't be zero.
    if (index < m_indexOffset + m_steps)
        return static_cast<float>(static_cast<double>(index - m_indexOffset) / static_cast<double>(m_steps));
    return 1.0f;
}

float wzParameterType::fromText(const char*, float current) const
{
    return current;
}

// The shown value of a stepped kind is its index, offset included; the continuous types replace
// this with their curves.
float wzParameterType::fromNormalized(float x) const
{
    return static_cast<float>(toIndex(x));
}

float wzParameterType::increment(int count, int mode, float current) const
{
    // 20 coarse or 200 fine steps cross the whole range. The result is clamped, so turning past an
    // end stays there.
    const float step = mode == 2 ? 0.05f : 0.005f;
    return clamp01(std::fma(static_cast<float>(count), step, current));
}

const char* const* wzParameterType::valueNames(int& count) const
{
    count = 0;
    return nullptr;
}

float wzParameterType::toNormalized(float) const
{
    return 0.0f;
}

void wzParameterType::removeZeroSign(char* text)
{
    // Text is only a candidate when a 0 directly follows the sign; "-12" is left alone at once.
    if ((text[0] != '+' && text[0] != '-') || text[1] != '0')
        return;
    // Any nonzero digit further on means the value is not a printed zero: "-0.5" keeps its sign,
    // while -0.04 printed with one decimal is "-0.0" and loses it.
    for (const char* p = text + 2; *p; ++p)
        if (*p >= '1' && *p <= '9')
            return;
    // The length of the old text equals the remaining characters plus the terminator, so the
    // terminator moves along.
    std::memmove(text, text + 1, std::strlen(text));
}

// Walks the format the way printf would: flags, width, precision, conversion letter. The result is
// either the caller's own pointer or a literal; nothing is copied, so the format must live as long
// as the type that prints with it.
const char* wzParameterType::checkedFormat(const char* format, FormatKind kind)
{
    const char* fallback = kind == FormatKind::Integer ? "%d" : "%f";
    if (!format)
        return fallback;
    int conversions = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        int digits = 0;
        // Accepts up to three digits. A fourth stays under p, is no conversion letter and so leads
        // to the fallback; the precision loop below works the same way.
        while (*p >= '0' && *p <= '9' && ++digits <= 3)
            ++p;
        if (*p == '.') {
            ++p;
            digits = 0;
            while (*p >= '0' && *p <= '9' && ++digits <= 3)
                ++p;
        }
        const char* accepted = kind == FormatKind::Integer ? "di" : "fFeEgG";
        // The end-of-text test must come first because strchr also finds the terminator. A '*' or
        // a length modifier such as 'l' matches no accepted letter and is rejected here, as is a
        // second conversion.
        if (!*p || !std::strchr(accepted, *p) || ++conversions > 1)
            return fallback;
    }
    return format;
}

// --- continuous family ---------------------------------------------------------------------

wzParameterTypeFloat::wzParameterTypeFloat(const char* format, const char* unit, float minimum, float maximum)
    : m_printFormat(checkedFormat(format, FormatKind::Real)), m_minimum(minimum), m_maximum(maximum)
{
    // The unchecked pointer is kept beside the checked one because derived types give it other
    // uses: null selects the automatic text of wzParameterTypeExp, and wzParameterTypePan takes
    // its letters from it.
    m_format = format;
    m_unit = unit;
}

void wzParameterTypeFloat::printValue(char* buffer, float value) const
{
    {
        wz::CTextLocale c;
        std::snprintf(buffer, TextSize, m_printFormat, static_cast<double>(value));
    }
    if (m_minimum < 0.0f)
        removeZeroSign(buffer);
}

void wzParameterTypeFloat::toText(char* buffer, float x) const
{
    // fromNormalized is virtual, so the power and squared types get correct text without a toText
    // of their own.
    printValue(buffer, fromNormalized(x));
}

bool wzParameterTypeFloat::parseClamped(const char* text, float current, float& value) const
{
    // Presetting with the current shown value makes unreadable text keep the current setting. This
    // goes through the derived curve, and callers then apply the matching inverse.
    value = fromNormalized(current);
    readFloat(text, value);
    // Sorted limits are needed because a range may run downwards; clamping directly between
    // m_minimum and m_maximum would then collapse to one end.
    const float low = std::min(m_minimum, m_maximum);
    const float high = std::max(m_minimum, m_maximum);
    // NaN can only come from the preset, since readFloat accepts finite numbers only.
    if (!(value == value))
        value = m_minimum;
    value = std::min(std::max(value, low), high);
    // False tells the caller not to divide by the zero-width range.
    return m_minimum != m_maximum;
}

float wzParameterTypeFloat::fromText(const char* text, float current) const
{
    float v;
    if (!parseClamped(text, current, v))
        return 0.0f;
    // The signed difference handles downward ranges too: from 100 to 0, a typed 25 gives -75 /
    // -100 = 0.75.
    return (v - m_minimum) / (m_maximum - m_minimum);
}

float wzParameterTypeFloat::fromNormalized(float x) const
{
    return std::fma(m_maximum - m_minimum, x, m_minimum);
}

float wzParameterTypeFloat::toNormalized(float value) const
{
    if (m_minimum == m_maximum)
        return 0.0f;
    return clamp01((value - m_minimum) / (m_maximum - m_minimum));
}

wzParameterTypePercent::wzParameterTypePercent() : wzParameterTypeFloat("%.0f", "%", 0.0f, 100.0f) {}

wzParameterTypeBiPercent::wzParameterTypeBiPercent(const char* format)
    : wzParameterTypeFloat(format, "%", -100.0f, 100.0f)
{
}

wzParameterTypeCutBoost::wzParameterTypeCutBoost(float range)
    : wzParameterTypeFloat("%+.1f", "dB", -range, range)
{
    m_flag = false;
}

// --- exponential ---------------------------------------------------------------------------

wzParameterTypeExp::wzParameterTypeExp(const char* unit, const char* format, float minimum, float maximum)
    : wzParameterTypeFloat(format, unit, minimum, maximum),
      m_k(static_cast<float>(std::log(static_cast<double>(maximum) / static_cast<double>(minimum))))
{
}

float wzParameterTypeExp::fromNormalized(float x) const
{
    return static_cast<float>(m_minimum * std::exp(static_cast<double>(m_k * x)));
}

float wzParameterTypeExp::toNormalized(float value) const
{
    // Rejects zero, negatives and NaN before the logarithm, and a range of equal limits before the
    // division by k.
    if (!(value > 0.0f) || m_k == 0.0f)
        return 0.0f;
    return clamp01(static_cast<float>(std::log(value / m_minimum) / m_k));
}

// Scales by thousands until about three significant digits fit, counting the moves: 1500 becomes
// "1.50" with "k", 0.0032 becomes "3.20" with "m".
void wzParameterTypeExp::automatic(float value, char* number, const char** prefix) const
{
    static const char* const prefixes[] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};
    int down = 0;
    int up = 0;
    // The limits sit at the rounding points of the printed text: 999.7 would print as "1000", so
    // it moves on to "1.00" with the next prefix. Four moves at most keep the prefix index within
    // 0..8; a value of 0 ends at "p".
    while (value < 0.9995f && down < 4) {
        value *= 1000.0f;
        ++down;
    }
    while (value > 999.5f && up < 4) {
        value *= 0.001f;
        ++up;
    }
    // The format also switches at rounding points, so 99.96 prints as "100" and not "100.0".
    const char* format = value >= 99.95f ? "%.0f" : value >= 9.995f ? "%.1f" : "%.2f";
    wz::CTextLocale c;
    std::snprintf(number, TextSize, format, static_cast<double>(value));
    *prefix = prefixes[4 - down + up];
}

void wzParameterTypeExp::toText(char* buffer, float x) const
{
    if (m_format) {
        printValue(buffer, fromNormalized(x));
        return;
    }
    const char* prefix;
    automatic(fromNormalized(x), buffer, &prefix);
}

void wzParameterTypeExp::unitText(char* buffer, float x) const
{
    if (m_format) {
        copyText(buffer, m_unit);
        return;
    }
    char number[TextSize];
    const char* prefix;
    // The number is computed again just for its prefix, since the object keeps no state between
    // calls. Using the same routine as toText is what keeps number and prefix matched.
    automatic(fromNormalized(x), number, &prefix);
    std::snprintf(buffer, TextSize, "%s%s", prefix, m_unit ? m_unit : "");
}

// Reads character by character, so blanks, unit letters and even a minus sign are skipped. value
// is written only when the result is true.
bool wzParameterTypeExp::parseScaled(const char* text, float& value) const
{
    if (!text)
        return false;
    double v = 0.0;
    double fraction = 0.0; // 0 while reading the whole part
    double scale = 1.0;
    for (const char* p = text; *p; ++p) {
        const unsigned char ch = static_cast<unsigned char>(*p);
        if (ch <= ' ')
            continue;
        if (ch >= '0' && ch <= '9') {
            // A nonzero fraction marks that the decimal part has begun; each further digit then
            // weighs a tenth of the one before.
            if (fraction == 0.0) {
                v = v * 10.0 + (ch - '0');
            } else {
                v += fraction * (ch - '0');
                fraction /= 10.0;
            }
            continue;
        }
        double power = 0.0;
        switch (ch) {
        case '.':
        case ',':
            break;
        case 'k':
            power = 1e3;
            break;
        case 'M':
            power = 1e6;
            break;
        case 'G':
            power = 1e9;
            break;
        case 'T':
            power = 1e12;
            break;
        case 'm':
            power = 1e-3;
            break;
        case 'u':
            power = 1e-6;
            break;
        case 'n':
            power = 1e-9;
            break;
        case 'p':
            power = 1e-12;
            break;
        default:
            continue; // ignored
        }
        if (power != 0.0)
            scale *= power;
        // A prefix letter can stand in for the decimal point: "1k5" reads 1, scales by 1000 and
        // takes the 5 as 0.5, giving 1500. In "2.5k" the point came first, so the fraction is left
        // as it is.
        if (fraction == 0.0)
            fraction = 0.1;
    }
    v *= scale;
    if (!(v > 0.0))
        return false;
    const double a = m_minimum;
    const double b = m_maximum;
    // A number outside the range is tried a factor of 1000 nearer before it is clamped. With 20 to
    // 20000, "5" becomes 5000 and "30000" becomes 30, while "0.01" still misses at 10 and gives
    // 20.
    if (v < a) {
        v *= 1000.0;
        if (v < a || v > b)
            v = a;
    } else if (v > b) {
        v *= 0.001;
        if (v < a || v > b)
            v = b;
    }
    value = static_cast<float>(v);
    return true;
}

float wzParameterTypeExp::fromText(const char* text, float current) const
{
    float v;
    if (!parseScaled(text, v) || m_k == 0.0f)
        return current;
    // No clamp is needed against typed extremes, because parseScaled returns only values within
    // the range.
    return static_cast<float>(std::log(static_cast<double>(v) / m_minimum) / m_k);
}

// --- seconds -------------------------------------------------------------------------------

wzParameterTypeSec::wzParameterTypeSec(float minimum, float maximum)
    : wzParameterTypeFloat(nullptr, nullptr, minimum, maximum)
{
    // A positive minimum gives a plain exponential, and a zero slope marks that case for the other
    // methods.
    if (minimum > 0.0f) {
        m_scale = minimum;
        m_k = static_cast<float>(std::log(static_cast<double>(maximum) / minimum));
        m_slope = 0.0f;
    } else {
        // The constants make both pieces meet: at x = 0.02 the line and the exponential both give
        // maximum / 1000, and at x = 1 the exponential gives the maximum. For 10 seconds the join
        // lies at 10 ms and x = 0.01 shows 5 ms. Changing one constant alone opens a jump.
        m_k = 7.04873f;
        m_scale = maximum * 0.0008685113f;
        m_slope = maximum * 0.001f / 0.02f;
    }
}

float wzParameterTypeSec::fromNormalized(float x) const
{
    if (x < 0.02f && m_slope > 0.0f)
        return m_slope * x;
    return static_cast<float>(m_scale * std::exp(static_cast<double>(m_k * x)));
}

void wzParameterTypeSec::unitText(char* buffer, float x) const
{
    // This limit must equal the one in toText, or a number in seconds could appear with "ms". It
    // lies below 1 because 0.9997 would otherwise print as "1000" ms.
    copyText(buffer, fromNormalized(x) < 0.9995f ? "ms" : "s");
}

void wzParameterTypeSec::toText(char* buffer, float x) const
{
    const float v = fromNormalized(x);
    if (m_format) {
        printValue(buffer, v);
        return;
    }
    wz::CTextLocale c;
    if (v < 0.9995f)
        std::snprintf(buffer, TextSize, "%.0f", static_cast<double>(v * 1000.0f));
    else
        std::snprintf(buffer, TextSize,
                      v >= 99.95f   ? "%.0f"
                      : v >= 9.995f ? "%.1f"
                                    : "%.2f",
                      static_cast<double>(v));
}

float wzParameterTypeSec::fromText(const char* text, float current) const
{
    float v = fromNormalized(current);
    // Seconds are assumed unless an 'm' occurs anywhere in the text: "250 ms" gives 0.25. The
    // order matters: a failed read skips strchr, which must not get null, and leaves the preset
    // current value unscaled.
    if (readFloat(text, v) && std::strchr(text, 'm'))
        v *= 0.001f;
    if (!(v > 0.0f))
        return 0.0f;
    // Below the join the straight piece has to be inverted by division; the logarithm below
    // belongs only to the exponential piece.
    if (m_slope > 0.0f && v < m_slope * 0.02f)
        return v / m_slope;
    v = std::min(std::max(v, m_scale), m_maximum);
    return clamp01(static_cast<float>(std::log(static_cast<double>(v) / m_scale) / m_k));
}

// --- decibels ------------------------------------------------------------------------------

wzParameterTypedB::wzParameterTypedB(float floor, float maximum)
    : wzParameterTypeFloat("%+.1f", "dB", floor, maximum)
{
    m_flag = false;
}

float wzParameterTypedB::fromNormalized(float x) const
{
    // Stops zero and negatives from reaching the logarithm, and tiny values whose square would
    // sink towards zero in float.
    if (static_cast<double>(x) < 1e-20)
        return -200.0f;
    // Squaring first turns the factor 20 into 40 dB per decade of x: x = 0.5 shows about 12 dB
    // below the maximum.
    const float square = x * x;
    return m_maximum + 20.0f * std::log10(square);
}

float wzParameterTypedB::toNormalized(float value) const
{
    if (!(value >= m_minimum))
        return 0.0f;
    // The factor 0.025 is 1 / 40, undoing fromNormalized: with a maximum of 6, -34 gives 10 to the
    // power -1, which is 0.1.
    return static_cast<float>(std::pow(10.0, (std::min(value, m_maximum) - m_maximum) * 0.025));
}

void wzParameterTypedB::toText(char* buffer, float x) const
{
    const float v = fromNormalized(x);
    if (v < m_minimum) {
        copyText(buffer, m_floorText);
        return;
    }
    {
        wz::CTextLocale c;
        std::snprintf(buffer, TextSize, m_printFormat, static_cast<double>(v));
    }
    removeZeroSign(buffer);
}

float wzParameterTypedB::fromText(const char* text, float current) const
{
    float v = fromNormalized(current);
    readFloat(text, v);
    return toNormalized(v);
}

// --- power and squared curves --------------------------------------------------------------

wzParameterTypePower::wzParameterTypePower(const char* format, const char* unit, float minimum, float maximum,
                                           float exponent)
    : wzParameterTypeFloat(format, unit, minimum, maximum), m_exponent(exponent)
{
}

float wzParameterTypePower::fromNormalized(float x) const
{
    // With 0 to 1000 and exponent 3, x = 0.5 shows 125; toNormalized takes the cube root of 0.125
    // and returns to 0.5.
    return static_cast<float>(m_minimum +
                              (m_maximum - m_minimum) * std::pow(static_cast<double>(x), m_exponent));
}

float wzParameterTypePower::toNormalized(float value) const
{
    return clamp01(static_cast<float>(
        std::pow(static_cast<double>(wzParameterTypeFloat::toNormalized(value)), 1.0 / m_exponent)));
}

float wzParameterTypePower::fromText(const char* text, float current) const
{
    float v;
    if (!parseClamped(text, current, v))
        return 0.0f;
    return static_cast<float>(
        std::pow(static_cast<double>((v - m_minimum) / (m_maximum - m_minimum)), 1.0 / m_exponent));
}

wzParameterTypeSquared::wzParameterTypeSquared(const char* format, const char* unit, float minimum,
                                               float maximum)
    : wzParameterTypeFloat(format, unit, minimum, maximum)
{
}

float wzParameterTypeSquared::fromNormalized(float x) const
{
    const float product = (m_maximum - m_minimum) * x;
    return std::fma(product, x, m_minimum);
}

float wzParameterTypeSquared::toNormalized(float value) const
{
    // The base class clamps the fraction to 0..1, so the root never sees a negative number: 25 in
    // 0 to 100 gives 0.25 and then 0.5.
    return std::sqrt(wzParameterTypeFloat::toNormalized(value));
}

float wzParameterTypeSquared::fromText(const char* text, float current) const
{
    float v;
    if (!parseClamped(text, current, v))
        return 0.0f;
    return std::sqrt((v - m_minimum) / (m_maximum - m_minimum));
}

wzParameterTypeBiSquared::wzParameterTypeBiSquared(const char* format, const char* unit, float minimum,
                                                   float maximum)
    : wzParameterTypeFloat(format, unit, minimum, maximum)
{
}

float wzParameterTypeBiSquared::fromNormalized(float x) const
{
    const float y = 2.0f * x - 1.0f;
    // Squaring loses the sign, so the lower half is negated: with a maximum of 100, x = 0.75 shows
    // 25 and x = 0.25 shows -25. The minimum plays no part in the curve.
    return y >= 0.0f ? y * y * m_maximum : -y * y * m_maximum;
}

float wzParameterTypeBiSquared::toNormalized(float value) const
{
    if (m_maximum == 0.0f)
        return 0.5f;
    const float r = std::min(std::fabs(value) / std::fabs(m_maximum), 1.0f);
    // The root of the magnitude covers half the travel on either side of 0.5: 25 of 100 gives 0.5
    // + 0.5 / 2 = 0.75. Magnitudes above the maximum stop at the ends.
    return value >= 0.0f ? 0.5f + std::sqrt(r) / 2.0f : 0.5f - std::sqrt(r) / 2.0f;
}

float wzParameterTypeBiSquared::fromText(const char* text, float current) const
{
    float v = fromNormalized(current);
    readFloat(text, v);
    if (!(v == v))
        return current;
    return toNormalized(v);
}

// --- pan -----------------------------------------------------------------------------------

wzParameterTypePan::wzParameterTypePan() : wzParameterTypeFloat("LCR", nullptr, 0.0f, 200.0f) {}

void wzParameterTypePan::toText(char* buffer, float x) const
{
    // A value set from outside the range shows as the side it leans to.
    x = clamp01(x);
    const float range = m_maximum;
    wz::CTextLocale c;
    if (x > 0.5f) {
        // Counts 0 to 100 from the middle, rounded: x = 0.685 gives 37. A count of 0 on either
        // side falls through to the centre text, so "R 0" and "L 0" never appear.
        const int a = static_cast<int>(range * (x - 0.5f) + 0.5f);
        if (a != 0) {
            std::snprintf(buffer, TextSize, "%.1s %d", m_format + 2, a);
            return;
        }
    } else {
        const int a = static_cast<int>(range * (0.5f - x) + 0.5f);
        if (a != 0) {
            std::snprintf(buffer, TextSize, "%.1s %d", m_format, a);
            return;
        }
    }
    std::snprintf(buffer, TextSize, "<%.1s>", m_format + 1);
}

float wzParameterTypePan::fromText(const char* text, float current) const
{
    if (!text)
        return current;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (!*text)
        return current;
    // Either a minus or the first format letter, in any case, selects the left side; any other
    // first character means right.
    const bool left = *text == '-' || std::tolower(static_cast<unsigned char>(*text)) ==
                                          std::tolower(static_cast<unsigned char>(m_format[0]));
    float v = 0.0f;
    // The first character is taken as the side mark and skipped: "R 37" reads 37 and gives 0.685,
    // "L 37" its mirror image 0.315. Without a number v stays 0, so "<C>" lands on 0.5.
    readFloat(text + 1, v);
    if (!(v == v))
        v = 0.0f;
    v = std::min(std::max(v, 0.0f), m_maximum / 2.0f);
    const float x = v / m_maximum + 0.5f;
    return left ? 1.0f - x : x;
}

// --- integers ------------------------------------------------------------------------------

wzParameterTypeInt::wzParameterTypeInt(const char* format, const char* unit, int minimum, int maximum,
                                       int coarseStep)
    : m_printFormat(checkedFormat(format, FormatKind::Integer)), m_coarseStep(coarseStep)
{
    m_format = format;
    m_unit = unit;
    m_indexOffset = minimum;
    m_steps = maximum - minimum;
}

void wzParameterTypeInt::toText(char* buffer, float x) const
{
    {
        wz::CTextLocale c;
        std::snprintf(buffer, TextSize, m_printFormat, toIndex(x));
    }
    removeZeroSign(buffer);
}

int wzParameterTypeInt::clampIndex(int index) const
{
    // A negative step count is treated as an empty range, which keeps the upper limit from falling
    // below the lower.
    return std::min(std::max(index, m_indexOffset), m_indexOffset + std::max(m_steps, 0));
}

int wzParameterTypeInt::parseIndex(const char* text, float current) const
{
    int index = toIndex(current);
    readInt(text, index);
    return index;
}

float wzParameterTypeInt::fromText(const char* text, float current) const
{
    return fromIndex(clampIndex(parseIndex(text, current)));
}

float wzParameterTypeInt::increment(int count, int mode, float current) const
{
    const long long step = mode == 2 ? m_coarseStep : 1;
    // Computed in 64 bits because count times the coarse step can exceed an int; the result is
    // brought back into int range before the cast, and fromIndex then stops at the ends.
    const long long index = static_cast<long long>(toIndex(current)) + static_cast<long long>(count) * step;
    const long long bounded =
        std::min<long long>(std::max<long long>(index, INT32_MIN + 1LL), INT32_MAX - 1LL);
    return fromIndex(static_cast<int>(bounded));
}

float wzParameterTypeInt::toNormalized(float value) const
{
    if (!(value == value))
        return 0.0f;
    // Keeps lround within a 32-bit long, which some platforms have, and the result within an int.
    const float bounded = std::min(std::max(value, -2.0e9f), 2.0e9f);
    return fromIndex(static_cast<int>(std::lround(bounded)));
}

// --- notes ---------------------------------------------------------------------------------

namespace {
// Relaxed access is enough since no other data depends on the order of this value. Its constant
// start value is in place before type objects are constructed during static initialisation.
std::atomic<int> s_noteNaming{3};
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
} // namespace

int wzParameterTypeNote::noteNaming()
{
    return s_noteNaming.load(std::memory_order_relaxed);
}

void wzParameterTypeNote::setNoteNaming(int naming)
{
    s_noteNaming.store(naming, std::memory_order_relaxed);
}

wzParameterTypeNote::wzParameterTypeNote(int low, int high)
    : wzParameterTypeInt("%s%d", nullptr, low, high, (high - low) % 12 == 0 ? 12 : 10)
{
}

void wzParameterTypeNote::toText(char* buffer, float x) const
{
    const int n = toIndex(x);
    // Also protects the name lookup, as a negative note would give a negative remainder and index.
    if (n < 0 || n > 127) {
        copyText(buffer, "-");
        return;
    }
    // Loaded once, so the test and the octave use the same setting even if another thread changes
    // it in between. With 3, note 60 gives 3 + 5 - 5, hence "C3", and note 0 gives "C-2".
    const int naming = noteNaming();
    wz::CTextLocale c;
    if (naming == 0)
        std::snprintf(buffer, TextSize, "%d", n);
    else
        std::snprintf(buffer, TextSize, "%s%d", kNoteNames[n % 12], naming + n / 12 - 5);
}

float wzParameterTypeNote::fromText(const char* text, float current) const
{
    if (!text)
        return current;
    while (*text == ' ')
        ++text;
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    if (lower >= 'a' && lower <= 'g') {
        static const int semitones[7] = {9, 11, 0, 2, 4, 5, 7}; // a..g
        int note = semitones[lower - 'a'];
        ++text;
        // Accidentals may cross the octave: "Cb3" becomes -1 + 60 = 59, one below "C3".
        if (*text == '#') {
            ++note;
            ++text;
        } else if (*text == 'b') {
            --note;
            ++text;
        }
        int octave;
        if (!readInt(text, octave))
            return current;
        const int naming = noteNaming();
        // With plain numbers selected, typed note names are still understood, using the numbering
        // where 60 is "C3".
        const int base = naming > 0 ? naming : 3;
        const long long value = note + (static_cast<long long>(octave) - base + 5) * 12;
        const long long bounded =
            std::min<long long>(std::max<long long>(value, INT32_MIN / 2), INT32_MAX / 2);
        return fromIndex(clampIndex(static_cast<int>(bounded)));
    }
    // A leading '-' is how toText shows an index that is no note. It selects the lower end if the
    // range starts below 0, otherwise the upper: with -1 to 127 it gives index -1.
    if (*text == '-')
        return m_indexOffset < 0 ? 0.0f : 1.0f;
    int value;
    if (!readInt(text, value))
        return current;
    return fromIndex(clampIndex(value));
}

// --- value lists ---------------------------------------------------------------------------

wzParameterTypeString::wzParameterTypeString(const char* names) : wzParameterTypeInt("%d", nullptr, 0, 0, 1)
{
    if (!names || !*names) {
        // With -1 steps stepIndex yields -1 for ordinary positions, and toText turns that into an
        // empty text.
        m_steps = -1;
        return;
    }
    const std::size_t length = std::strlen(names);
    // The list is copied because the separators are overwritten in place. The names point into
    // this one block, so both arrays live and die with the object, and so do pointers handed out
    // by valueNames.
    m_text = new char[length + 1];
    std::memcpy(m_text, names, length + 1);
    m_nameCount = 1 + static_cast<int>(std::count(m_text, m_text + length, '|'));
    m_names = new const char*[m_nameCount];
    int n = 0;
    m_names[n++] = m_text;
    // Writing the terminator does not end the loop, as p advances before the next test. "A||B"
    // gives three names with an empty middle one, and a trailing '|' gives a last name that is
    // empty.
    for (char* p = m_text; *p; ++p) {
        if (*p == '|') {
            *p = '\0';
            m_names[n++] = p + 1;
        }
    }
    m_steps = m_nameCount - 1;
}

wzParameterTypeString::~wzParameterTypeString()
{
    delete[] m_names;
    delete[] m_text;
}

void wzParameterTypeString::toText(char* buffer, float x) const
{
    const int i = toIndex(x);
    copyText(buffer, m_names && i >= 0 && i < m_nameCount ? m_names[i] : "");
}

// Picks the name sharing the longest beginning with the text, ignoring case and blanks; if no name
// scores, the current value stays.
float wzParameterTypeString::fromText(const char* text, float current) const
{
    if (!text || !m_names)
        return current;
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    int best = -1;
    int bestScore = 0;
    for (int n = 0; n < m_nameCount; ++n) {
        const char* name = m_names[n];
        int score;
        if (!*name) {
            // An empty name beats only names that match nothing at all.
            score = 1;
        } else {
            const char* t = text;
            const char* s = name;
            for (;;) {
                while (*t && std::isspace(static_cast<unsigned char>(*t)))
                    ++t;
                while (*s && std::isspace(static_cast<unsigned char>(*s)))
                    ++s;
                const int p = static_cast<int>(t - text);
                if (!*s) {
                    // The extra point lets a completed name win over a longer one with the same
                    // beginning: for "sine", "Sine" scores 2 * 4 + 1 = 9 and "Sine 2" only 8.
                    score = 2 * p + 1;
                    break;
                }
                if (!*t || std::tolower(static_cast<unsigned char>(*t)) !=
                               std::tolower(static_cast<unsigned char>(*s))) {
                    score = 2 * p;
                    break;
                }
                ++t;
                ++s;
            }
        }
        // The strict comparison gives ties to the earlier name in the list.
        if (score > bestScore) {
            bestScore = score;
            best = n;
        }
    }
    return best < 0 ? current : fromIndex(best);
}

const char* const* wzParameterTypeString::valueNames(int& count) const
{
    count = m_nameCount;
    return m_names;
}

// --- on/off and counts ---------------------------------------------------------------------

wzParameterTypeOnOff::wzParameterTypeOnOff() : wzParameterTypeInt("%d", nullptr, 0, 1, 1) {}

void wzParameterTypeOnOff::toText(char* buffer, float x) const
{
    copyText(buffer, x > 0.5f ? "On" : "Off");
}

float wzParameterTypeOnOff::fromText(const char* text, float) const
{
    if (!text)
        return 0.0f;
    // Looks for an 'n' or a nonzero digit anywhere, which "On" and "1" contain and "Off" and "0"
    // do not.
    for (const char* p = text; *p; ++p)
        if (*p == 'N' || *p == 'n' || (*p >= '1' && *p <= '9'))
            return 1.0f;
    return 0.0f;
}

wzParameterTypeOff123::wzParameterTypeOff123(int count, const char* zeroText)
    : wzParameterTypeInt("%d", nullptr, 0, count,
                         count < 20        ? 1
                         : count % 12 == 0 ? 12
                                           : 10)
{
    // Replaced only after the base class has taken "%d" for printing, so the zero text is copied
    // as plain text and never read as a format. The pointer is kept, so the text must outlive the
    // type.
    m_format = zeroText;
}

void wzParameterTypeOff123::toText(char* buffer, float x) const
{
    const int i = toIndex(x);
    if (i == 0) {
        copyText(buffer, m_format);
        return;
    }
    wz::CTextLocale c;
    std::snprintf(buffer, TextSize, "%d", i);
}

float wzParameterTypeOff123::fromText(const char* text, float) const
{
    // Text without a number counts as 0, which is how typing the zero text itself selects that
    // entry.
    int v = 0;
    readInt(text, v);
    if (v < m_indexOffset)
        return 0.0f;
    if (v > m_indexOffset + m_steps)
        return m_steps == 0 ? 0.0f : 1.0f;
    if (v == m_indexOffset)
        return 0.0f;
    if (v == m_indexOffset + m_steps)
        return 1.0f;
    return static_cast<float>(v - m_indexOffset) / static_cast<float>(m_steps);
}
