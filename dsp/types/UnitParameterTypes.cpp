/*
 * Converts normalized parameter positions, 0 to 1, into the number and unit shown to a user, and
 * typed text back into a position. For most types toText and unitText derive the same value from x
 * and must switch at the same threshold, or a number would appear beside the wrong unit. Typed
 * text goes through readFloat, and text that cannot be read leaves the current position in place.
 * The inverse formulas in fromText and toNormalized are solved by hand from the forward ones, so a
 * change to one side needs the same change on the other.
 */
#include "dsp/types/UnitParameterTypes.h"

#include <dsp/framework/TextLocale.h>
#include <dsp/framework/wzDSP.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Limit for each write that copyText and print make, so a buffer passed to toText or unitText must
// have room for this many bytes.
constexpr int kSize = wzParameterType::TextSize;

// Passing the text as an argument to "%s" keeps percent signs in it literal. Null becomes an empty
// string, and text that is too long is cut but still terminated.
void copyText(char* buffer, const char* text)
{
    std::snprintf(buffer, kSize, "%s", text ? text : "");
}

// The decimal separator of snprintf follows the locale in force, so a CTextLocale is held while
// formatting; readFloat holds one too, which lets it read what is printed here. The arguments must
// match the format, as nothing checks a format passed in at run time.
template <typename... Args> void print(char* buffer, const char* format, Args... args)
{
    wz::CTextLocale c;
    std::snprintf(buffer, kSize, format, args...);
}

// Writes value only on success, which wzParameterTypeLin_dB::fromText relies on. Text after the
// number is ignored, so "12 ms" reads as 12.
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

float clamp01(float v)
{
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0.
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

} // namespace

// --- delay times ---------------------------------------------------------------------------

wzParameterTypeDelayTime::wzParameterTypeDelayTime(const char* format, const char* unit, float minimum,
                                                   float maximum)
    : wzParameterTypeSquared(format, unit, minimum, maximum)
{
}

void wzParameterTypeDelayTime::toText(char* buffer, float x) const
{
    // From 999.5 on "%.0f" would round up to 1000, so the display changes to seconds there: 999.4
    // shows "999" and 1500 shows "1.50".
    const float v = fromNormalized(x);
    if (v < 999.5f)
        print(buffer, "%.0f", static_cast<double>(v));
    else
        print(buffer, "%.2f", static_cast<double>(v * 0.001f));
}

void wzParameterTypeDelayTime::unitText(char* buffer, float x) const
{
    // The unit follows the number, so seconds never read "ms".
    copyText(buffer, fromNormalized(x) < 999.5f ? m_unit : "s");
}

ParameterInfoDelayTime::ParameterInfoDelayTime(const char* format, const char* unit, float minimum,
                                               float maximum)
    : wzParameterTypeSquared(format, unit, minimum, maximum)
{
}

void ParameterInfoDelayTime::toText(char* buffer, float x) const
{
    // Shows half the stored value. Halves below 1.5 all read "1", so a tiny value never shows as
    // 0; a value of 3000 gives a half of 1500 and shows "1.50".
    const float half = fromNormalized(x) / 2.0f;
    if (half < 1.5f)
        print(buffer, "%.0f", 1.0);
    else if (half < 999.5f)
        print(buffer, "%.0f", static_cast<double>(half));
    else
        print(buffer, "%.2f", static_cast<double>(half * 0.001f));
}

void ParameterInfoDelayTime::unitText(char* buffer, float x) const
{
    // Tests the halved value, as toText does: 1998 is still 999 in m_unit, while 2000 is already
    // in seconds.
    copyText(buffer, fromNormalized(x) / 2.0f < 999.5f ? m_unit : "s");
}

wzParameterTypeDelay::wzParameterTypeDelay(float minimum, float maximum)
    : wzParameterTypeFloat(nullptr, nullptr, minimum, maximum), m_scale(maximum)
{
}

// The value on display: linear in sixteenths, otherwise quadratic if squared() is set. With a
// scale of 2 and x at 0.5 that is 1 in sixteenths and 2 * 0.5 * 0.5 = 0.5 seconds when squared.
float wzParameterTypeDelay::shown(float x) const
{
    float a = x * scale();
    if (!sixteenths() && squared())
        a *= x;
    return a;
}

void wzParameterTypeDelay::toText(char* buffer, float x) const
{
    const float a = shown(x);
    // Seconds below 0.9995 are shown as whole milliseconds, 0.25 as "250"; from there on rounding
    // would give 1000. Sixteenths keep two decimals throughout.
    if (sixteenths() || a >= 0.9995f)
        print(buffer, "%.2f", static_cast<double>(a));
    else
        print(buffer, "%.0f", static_cast<double>(a * 1000.0f));
}

void wzParameterTypeDelay::unitText(char* buffer, float x) const
{
    if (sixteenths())
        copyText(buffer, "/16th");
    else
        copyText(buffer, shown(x) < 0.9995f ? " ms" : " s");
}

// A number above the scale cannot be seconds and is taken as milliseconds. With a scale of 2, a
// minimum of 0 and squared() set, "500" becomes 0.5, then 0.5 / 2 = 0.25, and the square root
// gives 0.5, which shown() turns back into 0.5 seconds.
float wzParameterTypeDelay::fromText(const char* text, float current) const
{
    float v;
    if (!readFloat(text, v) || !(v == v))
        return current;
    const float maximum = scale();
    if (v < 0.0f)
        v = 0.0f;
    if (v > maximum)
        v *= 0.001f; // milliseconds
    v = std::min(v, maximum);
    // An empty range would divide by zero below.
    if (maximum == m_minimum)
        return 0.0f;
    const float r = clamp01((v - m_minimum) / (maximum - m_minimum));
    return !sixteenths() && squared() ? std::sqrt(r) : r;
}

// --- ratios --------------------------------------------------------------------------------

wzParameterTypeCompressorRatio::wzParameterTypeCompressorRatio(const char* format, float minimum,
                                                               float maximum)
    : wzParameterTypeFloat(format, nullptr, minimum, maximum)
{
}

void wzParameterTypeCompressorRatio::toText(char* buffer, float x) const
{
    // By the formula in fromText, 0.906 stands for a ratio of about 9.7, so decimals are dropped
    // from roughly 10:1 upwards.
    print(buffer, x > 0.906f ? "%.0f:1" : m_printFormat, static_cast<double>(ratio(x)));
}

float wzParameterTypeCompressorRatio::fromText(const char* text, float current) const
{
    float r;
    if (!readFloat(text, r) || !(r == r))
        return current;
    if (r < m_minimum)
        return 0.0f;
    if (r > m_maximum)
        return 1.0f;
    // Maps 1 - 1/r, stretched so that a ratio of 100 lands on 1: a ratio of 4 gives 0.75 *
    // 1.010101, about 0.758. The range tests above come first; a minimum above 0 keeps r from
    // being 0 here.
    return clamp01((1.0f - 1.0f / r) * 1.010101f);
}

wzParameterTypeRatioDyn3::wzParameterTypeRatioDyn3(const char* format, float minimum, float maximum)
    : wzParameterTypeCompressorRatio(format, minimum, maximum)
{
}

// Uses the type's own format over the whole range, without the change to whole numbers that the
// base class makes; typed text is still read by the base class.
void wzParameterTypeRatioDyn3::toText(char* buffer, float x) const
{
    print(buffer, m_printFormat, static_cast<double>(ratio(x)));
}

wzParameterTypeLoHiBal::wzParameterTypeLoHiBal(float minimum, float maximum)
    : wzParameterTypeFloat(nullptr, nullptr, minimum, maximum)
{
}

void wzParameterTypeLoHiBal::toText(char* buffer, float x) const
{
    // The two shares add up to 100, the second growing with x: 0.3 shows "70:30".
    print(buffer, "%.0f:%.0f", static_cast<double>(100.0f - 100.0f * x), static_cast<double>(100.0f * x));
}

// --- reverb times, vowels, Q ---------------------------------------------------------------

wzParameterTypeW2RevT::wzParameterTypeW2RevT(const char* format, const char* unit, float minimum,
                                             float maximum)
    : wzParameterTypeFloat(format, unit, minimum, maximum)
{
}

void wzParameterTypeW2RevT::toText(char* buffer, float x) const
{
    // Ends the curve before x reaches 1, where the division below would be by zero. Just under the
    // limit the time is already near 144.
    if (static_cast<double>(x) > 0.99) {
        copyText(buffer, "+inf");
        return;
    }
    const float t = (x + 0.45f) / (1.0f - x);
    print(buffer, m_printFormat, static_cast<double>(t));
}

float wzParameterTypeW2RevT::fromText(const char* text, float current) const
{
    float t;
    if (!readFloat(text, t) || !(t == t))
        return current;
    if (t < m_minimum)
        return 0.0f;
    if (t > m_maximum)
        return 1.0f;
    // Solves t = (x + 0.45) / (1 - x) for x: a time of 1.9 gives 1.45 / 2.9 = 0.5. Times above the
    // maximum have already returned 1, which toText shows as "+inf".
    return (t - 0.45f) / (t + 1.0f);
}

wzParameterTypeVowel::wzParameterTypeVowel(float minimum, float maximum)
    : wzParameterTypeFloat(nullptr, nullptr, minimum, maximum)
{
}

void wzParameterTypeVowel::toText(char* buffer, float x) const
{
    // Thirteen entries of exactly three bytes, two letters and a zero, so that 3 * index finds the
    // start of one. A new entry must keep that width and raise both the 12.9 and the 12 below.
    static const char kVowels[] = "OO\0OU\0AU\0AH\0AA\0AE\0EA\0EE\0EH\0ER\0UH\0OH\0OO";
    // Scaling by 12.9 gives the last entry a share of the range as well, from about 0.93 up; 0.5
    // gives 6.45, index 6, "EA".
    const float position = clamp01(x) * 12.9f;
    const int index = std::min(static_cast<int>(position), 12);
    copyText(buffer, kVowels + 3 * index);
}

wzParameterTypeQ::wzParameterTypeQ(const char* format, float minimum, float maximum)
    : wzParameterTypeFloat(format, nullptr, minimum, maximum)
{
}

void wzParameterTypeQ::toText(char* buffer, float x) const
{
    // Runs from 0.5 at x = 0 to 10 at x = 1; the divisor stays at 0.1 or more, so it cannot reach
    // zero within the range.
    print(buffer, m_printFormat, static_cast<double>(1.0f / (2.0f - 1.9f * x)));
}

float wzParameterTypeQ::fromText(const char* text, float current) const
{
    float q;
    if (!readFloat(text, q) || !(q == q))
        return current;
    if (q < m_minimum)
        return 0.0f;
    if (q > m_maximum)
        return 1.0f;
    // Inverse of the formula in toText: a Q of 1 gives 1 / 1.9, about 0.526.
    return clamp01((2.0f - 1.0f / q) / 1.9f);
}

// --- exponential variants ------------------------------------------------------------------

wzParameterTypeFbkDel::wzParameterTypeFbkDel(const char* unit, float minimum, float maximum)
    : wzParameterTypeExp(unit, nullptr, minimum, maximum)
{
}

void wzParameterTypeFbkDel::toText(char* buffer, float x) const
{
    // The top hundredth of the range is a setting of its own and not a value; unitText tests the
    // same limit so that no unit follows the word.
    if (x > 0.99f)
        copyText(buffer, "Linked");
    else
        wzParameterTypeExp::toText(buffer, x);
}

void wzParameterTypeFbkDel::unitText(char* buffer, float x) const
{
    if (x > 0.99f)
        copyText(buffer, "");
    else
        wzParameterTypeExp::unitText(buffer, x);
}

wzParameterTypeWidthAllpass::wzParameterTypeWidthAllpass(const char* unit, float minimum, float maximum)
    : wzParameterTypeExp(unit, nullptr, minimum, maximum)
{
}

void wzParameterTypeWidthAllpass::toText(char* buffer, float x) const
{
    // At the top of the range the number is left blank and unitText supplies "Off", so the two
    // together read as one word.
    if (x > 0.99f)
        copyText(buffer, "");
    else
        wzParameterTypeExp::toText(buffer, x);
}

void wzParameterTypeWidthAllpass::unitText(char* buffer, float x) const
{
    if (x > 0.99f)
        copyText(buffer, "Off");
    else
        wzParameterTypeExp::unitText(buffer, x);
}

wzParameterTypeWarpedExp::wzParameterTypeWarpedExp(const char* unit, float minimum, float maximum)
    : wzParameterTypeExp(unit, nullptr, minimum, maximum)
{
}

// Bends x before the exponential so that the curve is flat around the centre and steep at the
// ends. At 0.5 nothing changes; at 0.75, u is 0.5, w is 1.25 and the exponent uses 0.625 in place
// of 0.75.
float wzParameterTypeWarpedExp::fromNormalized(float x) const
{
    const float u = 2.0f * x - 1.0f;
    const float w = u * std::fabs(u) + 1.0f;
    return static_cast<float>(m_minimum * std::exp(0.5 * static_cast<double>(w) * m_k));
}

float wzParameterTypeWarpedExp::fromText(const char* text, float current) const
{
    const float n = wzParameterTypeExp::fromText(text, current);
    // A result equal to current is returned as it stands; unbending it would move the parameter
    // away from where it already is.
    if (n == current)
        return current;
    // Undoes the bend of fromNormalized with a square root that keeps the sign: 0.625 gives d =
    // 0.25, a root of 0.5 and a position of 0.75.
    const float d = 2.0f * n - 1.0f;
    const float root = std::sqrt(std::fabs(d));
    return clamp01(((d < 0.0f ? -root : root) + 1.0f) / 2.0f);
}

// Same inverse as in fromText, applied to a value instead of text.
float wzParameterTypeWarpedExp::toNormalized(float value) const
{
    const float n = wzParameterTypeExp::toNormalized(value);
    const float d = 2.0f * n - 1.0f;
    const float root = std::sqrt(std::fabs(d));
    return clamp01(((d < 0.0f ? -root : root) + 1.0f) / 2.0f);
}

wzParameterTypeVacuumWave::wzParameterTypeVacuumWave(const char* firstWave, float minimum, float maximum)
    : wzParameterTypeFloat(firstWave, nullptr, minimum, maximum)
{
}

// Splits the range into three crossfades of 100 steps each, between the first shape, Saw, Square
// and a narrowing pulse. The nearer shape is named with its share: step 30 is 70% of the first
// shape, step 70 is "70% Saw", step 170 is "70% Sqr", and step 250 is 50 - 25, "25% Pulse".
void wzParameterTypeVacuumWave::toText(char* buffer, float x) const
{
    const int n = static_cast<int>(clamp01(x) * 300.0f + 0.5f);
    const int q = n / 100;
    const int r = n % 100;
    // The first shape's name is text, never a format.
    const char* first = m_format ? m_format : "";
    if (n == 0)
        copyText(buffer, first);
    else if (n == 100)
        copyText(buffer, "Saw");
    else if (n == 200)
        copyText(buffer, "Square");
    else if (n >= 300)
        copyText(buffer, "1% Pulse");
    else if (q == 0)
        r > 50 ? print(buffer, "%d%% Saw", r) : print(buffer, "%d%% %s", 100 - r, first);
    else if (q == 1)
        r > 50 ? print(buffer, "%d%% Sqr", r) : print(buffer, "%d%% Saw", 100 - r);
    else
        print(buffer, "%d%% Pulse", 50 - r / 2);
}

void wzParameterTypeVacuumWave::unitText(char* buffer, float) const
{
    copyText(buffer, "");
}

// --- patch engine types --------------------------------------------------------------------

wzParameterTypeLfoRate::wzParameterTypeLfoRate(const char* unit, float minimum, float maximum)
    : wzParameterTypeFloat(nullptr, unit, minimum, maximum), m_c(2.0f * (1.0f - minimum)),
      m_d(8.0f * (minimum + maximum - 2.0f))
{
}

// The centre is always 1. The lower half is a straight line down to the minimum, and the upper
// half adds a cubic term that reaches the maximum at x = 1. With a range of 0 to 10, m_c is 2 and
// m_d is 64, so 0.25 gives 0.5 and 0.75 gives 1 + 0.5 + 1 = 2.5.
float wzParameterTypeLfoRate::fromNormalized(float x) const
{
    const float t = x - 0.5f;
    if (t < 0.0f)
        return 1.0f + m_c * t;
    return 1.0f + m_c * t + m_d * t * t * t;
}

void wzParameterTypeLfoRate::toText(char* buffer, float x) const
{
    const float v = fromNormalized(x);
    print(buffer, v < 9.95f ? "%.2f" : "%.1f", static_cast<double>(v));
}

float wzParameterTypeLfoRate::fromText(const char* text, float current) const
{
    float a;
    if (!readFloat(text, a) || !(a == a))
        return current;
    // Inverts the straight half. A minimum of 1 or more leaves m_c at or below 0, with nothing to
    // divide by, so the result is then 0.
    if (a < 1.0f)
        return m_c > 0.0f ? std::max((a - 1.0f) / m_c + 0.5f, 0.0f) : 0.0f;
    if (a > m_maximum)
        return 1.0f;
    // The cubic half is solved by Newton's method, starting from the middle of that half, since e
    // is x - 0.5. For 2.5 in a range of 0 to 10 the first guess is already exact and the result is
    // 0.75; a last overshoot is cut off by clamp01.
    float e = 0.25f;
    for (int step = 0; step < 4; ++step) {
        const float f = 1.0f + m_c * e + m_d * e * e * e - a;
        const float slope = m_c + 3.0f * m_d * e * e;
        if (slope == 0.0f)
            break;
        e -= f / slope;
    }
    return clamp01(e + 0.5f);
}

wzParameterTypeDelayRatio::wzParameterTypeDelayRatio(const char* format, float minimum, float maximum)
    : wzParameterTypeFloat(format, nullptr, minimum, maximum)
{
}

void wzParameterTypeDelayRatio::toText(char* buffer, float x) const
{
    // The larger side always reads 100: x = 0 shows "50:100", 0.5 shows "100:100" and 1 shows
    // "100:50".
    if (x > 0.5f)
        print(buffer, "100:%.0f", static_cast<double>(150.0f - 100.0f * x));
    else
        print(buffer, "%.0f:100", static_cast<double>(100.0f * x + 50.0f));
}

float wzParameterTypeDelayRatio::fromText(const char* text, float current) const
{
    if (!text)
        return current;
    // The defaults let a single number stand for the left side against 100: "80" reads as 80:100
    // and gives 0.8 - 0.5 = 0.3.
    float left = 100.0f;
    float right = 100.0f;
    int read;
    {
        wz::CTextLocale c;
        read = std::sscanf(text, "%f:%f", &left, &right);
    }
    if (read < 1 || !std::isfinite(left) || !std::isfinite(right))
        return current;
    float v;
    // Each branch inverts one half of toText, so "100:50" gives 1.5 - 0.5 = 1. Requiring more than
    // 0.1 keeps the divisor away from zero; otherwise the left number itself is taken as the
    // position.
    if (right <= left && left > 0.1f)
        v = 1.5f - right / left;
    else if (right > left && right > 0.1f)
        v = left / right - 0.5f;
    else
        v = left;
    return clamp01(v);
}

wzParameterTypeModSourceMix::wzParameterTypeModSourceMix(const char* format, float minimum, float maximum)
    : wzParameterTypeFloat(format, nullptr, minimum, maximum)
{
}

void wzParameterTypeModSourceMix::toText(char* buffer, float x) const
{
    // Rounds once and derives the other side from it, so the two always add up to 100: 0.256 shows
    // "74:26".
    const int a = static_cast<int>(100.0f * clamp01(x) + 0.5f);
    print(buffer, "%d:%d", 100 - a, a);
}

void wzParameterTypeModSourceMix::unitText(char* buffer, float) const
{
    copyText(buffer, "");
}

wzParameterTypeLin_dB::wzParameterTypeLin_dB(float floor, float maximum) : wzParameterTypedB(floor, maximum)
{
}

// Treats x as a linear gain below the maximum: 1 gives the maximum and 0.5 about 6 dB less. Zero
// has no logarithm, so -200 stands for it.
float wzParameterTypeLin_dB::fromNormalized(float x) const
{
    if (static_cast<double>(x) < 1e-20)
        return -200.0f;
    return 20.0f * std::log10(x) + m_maximum;
}

float wzParameterTypeLin_dB::toNormalized(float value) const
{
    // The negation also sends NaN to 0. Above the floor, 20 dB under the maximum gives 0.1.
    if (!(value >= m_minimum))
        return 0.0f;
    return static_cast<float>(std::pow(10.0, (std::min(value, m_maximum) - m_maximum) / 20.0));
}

float wzParameterTypeLin_dB::fromText(const char* text, float current) const
{
    // Starts from the current level because readFloat leaves v alone when it fails; unreadable
    // text then converts back to the current position, within rounding and the floor.
    float v = fromNormalized(current);
    readFloat(text, v);
    return toNormalized(v);
}

wzParameterTypeMacroKnobDisplay::wzParameterTypeMacroKnobDisplay(float minimum, float maximum)
    : wzParameterTypeFloat(nullptr, nullptr, minimum, maximum)
{
}

// The unit is stored last, with release order, so that a toText call which sees it through its
// acquire load also sees the index and value stored before it. The pointer is not owned, so the
// unit must stay alive for as long as it is set here.
void wzParameterTypeMacroKnobDisplay::setTarget(veyPlugin::IDSPInterface* unit, int32_t index, float value)
{
    m_targetIndex.store(index, std::memory_order_relaxed);
    m_targetValue.store(value, std::memory_order_relaxed);
    m_targetUnit.store(unit, std::memory_order_release);
}

void wzParameterTypeMacroKnobDisplay::toText(char* buffer, float) const
{
    veyPlugin::IDSPInterface* unit = m_targetUnit.load(std::memory_order_acquire);
    const int32_t index = m_targetIndex.load(std::memory_order_relaxed);
    const float value = m_targetValue.load(std::memory_order_relaxed);
    if (unit && index != MuteIndex && index != SoloIndex) {
        const wzParameterDescription* row = unit->parameterInfo(index);
        // A row whose type is this very object would call itself without end, so it is passed
        // over.
        if (row && row->type && row->type != this) {
            row->type->toTextWithUnit(buffer, value);
            return;
        }
    }
    // Reached for mute and solo, and when no usable row is found. The target is dropped, so later
    // calls give the fixed words until setTarget is called again.
    m_targetUnit.store(nullptr, std::memory_order_relaxed);
    if (value < 0.5f)
        copyText(buffer, "On");
    else
        copyText(buffer, index == MuteIndex ? "Mute" : "Solo");
}

namespace ModMatrixRow {

wzParameterTypeExpInf::wzParameterTypeExpInf(const char* unit, float minimum, float maximum)
    : wzParameterTypeExp(unit, nullptr, minimum, maximum)
{
}

void wzParameterTypeExpInf::toText(char* buffer, float x) const
{
    // Here 0.99 itself already counts as infinite; unitText uses the same comparison and leaves
    // the unit blank.
    if (x >= 0.99f)
        copyText(buffer, "inf");
    else
        wzParameterTypeExp::toText(buffer, x);
}

void wzParameterTypeExpInf::unitText(char* buffer, float x) const
{
    if (x >= 0.99f)
        copyText(buffer, "");
    else
        wzParameterTypeExp::unitText(buffer, x);
}

} // namespace ModMatrixRow

// --- envelope times ------------------------------------------------------------------------

X7EnvelopeTime::X7EnvelopeTime(const char* format, const char* unit, float minimum, float maximum)
    : wzParameterTypeFloat(format, unit, minimum, maximum)
{
}

// Two curves that meet at 1% of the maximum when x is 0.5: a square below, and above it an
// exponential whose exponent reaches 0 at x = 1. With a maximum of 10, 0.25 gives 0.025, 0.5 gives
// 0.1 and 1 gives 10.
float X7EnvelopeTime::fromNormalized(float x) const
{
    if (x < 0.5f)
        return m_maximum * 0.04f * x * x;
    const float t = x - 0.5f;
    return m_maximum * std::exp(3.0f * t + 12.42068f * t * t - 4.60517f);
}

float X7EnvelopeTime::toNormalized(float value) const
{
    // Covers zero, negative and NaN values, and a maximum that could not be divided by.
    if (!(value > 0.0f) || !(m_maximum > 0.0f))
        return 0.0f;
    if (value < 0.01f * m_maximum)
        return clamp01(std::sqrt(25.0f * value / m_maximum));
    if (value >= m_maximum)
        return 1.0f;
    // Solves the quadratic in the exponent of fromNormalized by completing the square. The
    // constants are rounded, so a round trip is close but not exact: 1 out of a maximum of 10
    // gives about 0.826.
    return clamp01(0.37918f + 0.28376f * std::sqrt(std::log(value / m_maximum) + 4.7865f));
}

void X7EnvelopeTime::toText(char* buffer, float x) const
{
    const float v = fromNormalized(x);
    // Values are in seconds. Below 0.0995 they show as milliseconds with one decimal, 0.0456 as
    // "45.6", then as whole milliseconds up to 0.995, where unitText changes to "s" too.
    if (v < 0.995f)
        print(buffer, v < 0.0995f ? "%.1f" : "%.0f", static_cast<double>(v * 1000.0f));
    else
        print(buffer, v < 9.995f ? "%.2f" : "%.1f", static_cast<double>(v));
}

void X7EnvelopeTime::unitText(char* buffer, float x) const
{
    copyText(buffer, fromNormalized(x) < 0.995f ? "ms" : "s");
}

float X7EnvelopeTime::fromText(const char* text, float current) const
{
    float v;
    if (!readFloat(text, v) || !(v == v))
        return current;
    return toNormalized(v);
}

X7EnvelopeTimeSync::X7EnvelopeTimeSync(const char* format, const char* unit, float minimum, float maximum)
    : X7EnvelopeTime(format, unit, minimum, maximum)
{
}

// Keeps the curve of the base class but reads its value as sixteenths, so there is no change to
// milliseconds for small values.
void X7EnvelopeTimeSync::toText(char* buffer, float x) const
{
    const float v = fromNormalized(x);
    print(buffer, v < 9.995f ? "%.2f" : "%.1f", static_cast<double>(v));
}

void X7EnvelopeTimeSync::unitText(char* buffer, float) const
{
    copyText(buffer, "/16th");
}

wzParameterAttack::wzParameterAttack(float minimum, float maximum)
    : wzParameterTypeFloat("", "", minimum, maximum)
{
}

void wzParameterAttack::toText(char* buffer, float x) const
{
    // Counts outwards from the centre: 0 is "100% Hard", 0.5 is "0% Hard" and 0.75 is "50% Soft".
    if (x > 0.5f)
        print(buffer, "%.0f%% Soft", static_cast<double>((x - 0.5f) * 200.0f));
    else
        print(buffer, "%.0f%% Hard", static_cast<double>(100.0f - 200.0f * x));
}

wzParameterPUMix::wzParameterPUMix(float minimum, float maximum)
    : wzParameterTypeFloat("", "", minimum, maximum)
{
}

void wzParameterPUMix::toText(char* buffer, float x) const
{
    // Both ends get a plain name in place of a percentage near 100. Between them the share counts
    // outwards from the centre: 0.25 shows "50% El-Sta." and 0.75 shows "50% El-Mag.".
    if (x < 0.02f)
        copyText(buffer, "El-Static");
    else if (x < 0.5f)
        print(buffer, "%.0f%% El-Sta.", static_cast<double>(100.0f - 200.0f * x));
    else if (x < 0.99f)
        print(buffer, "%.0f%% El-Mag.", static_cast<double>((x - 0.5f) * 200.0f));
    else
        copyText(buffer, "El-Magnetic");
}
