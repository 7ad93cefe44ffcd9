#pragma once

#include "QFFramework/ObjectBase/Assert.h"

#include <cmath>
#include <cstdint>

namespace QF {
namespace MathUtils {

// Half away from zero, then toward zero; no range check.
inline int32_t Round(double value)
{
    return static_cast<int32_t>(value >= 0.0 ? value + 0.5 : value - 0.5);
}

// The lower-bound test is written so that NaN fails it.
template <class R, class V>
inline R ClampTo(V value, double low, double high, R lowResult, R highResult, bool& clamped)
{
    clamped = true;
    if (!(static_cast<double>(value) >= low)) {
        AssertionFailure("Utilities/Computation/MathUtils.h", 171);
        return lowResult;
    }
    if (static_cast<double>(value) > high) {
        AssertionFailure("Utilities/Computation/MathUtils.h", 175);
        return highResult;
    }
    clamped = false;
    return lowResult;
}

inline int32_t RoundToInt(float value)
{
    bool clamped;
    const int32_t r = ClampTo<int32_t>(value, -2147483648.0, 2147483648.0, INT32_MIN, INT32_MAX, clamped);
    if (clamped)
        return r;
    const double v = static_cast<double>(value);
    // 2^31 itself passes the bound check and is saturated here.
    return v >= 2147483647.0 ? INT32_MAX : Round(v);
}

inline float ToFloatClamped(double value)
{
    bool clamped;
    const float r = ClampTo<float>(value, -8388608.0, 8388608.0, -8388608.0f, 8388608.0f, clamped);
    return clamped ? r : static_cast<float>(value);
}

inline float ToFloatClamped(int32_t value)
{
    return ToFloatClamped(static_cast<double>(value));
}

inline double ToDoubleClamped(float value)
{
    bool clamped;
    const double r = ClampTo<double>(value, -4503599627370496.0, 4503599627370496.0, -4503599627370496.0,
                                     4503599627370496.0, clamped);
    return clamped ? r : static_cast<double>(value);
}

// Floor, except that a value within about one relative epsilon below an
// integer counts as that integer.
inline double FloorTolerant(double x)
{
    const double e = x * 2.220446049250313e-16;
    const double y = x < 0.0 ? x - (e + 1.0) : x + e;
    return static_cast<double>(static_cast<int64_t>(y));
}

} // namespace MathUtils

// Whole number nearest to v, halves away from zero, as a double.
inline double RoundHalfAwayFromZero(double v)
{
    return static_cast<double>(static_cast<int64_t>(std::signbit(v) ? v - 0.5 : v + 0.5));
}

inline int32_t RoundToInt(double value)
{
    bool clamped;
    const int32_t r =
        MathUtils::ClampTo<int32_t>(value, -2147483648.0, 2147483647.0, INT32_MIN, INT32_MAX, clamped);
    return clamped ? r : MathUtils::Round(value);
}

} // namespace QF
