#include "library/analysis/AnalysisTempoRange.h"

#include <QStringList>

#include <algorithm>
#include <cfloat>
#include <cmath>

AnalysisTempoRange AnalysisTempoRange::fromText(const QString& text, double lowerLimit, double upperLimit)
{
    // Limits in the wrong order clamp to the lower one rather than trip std::clamp's precondition.
    const auto clamp = [&](double value) { return std::max(lowerLimit, std::min(value, upperLimit)); };
    if (text.isEmpty())
        return {clamp(DefaultMin), clamp(DefaultMax)};
    const QStringList parts = text.split(QLatin1Char('-'), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return {lowerLimit, upperLimit};
    return {clamp(parts[0].toInt()), clamp(parts[1].toInt())};
}

AnalysisRangeButtons AnalysisRangeButtons::afterMinChange(double minimum, double maximum, double min,
                                                          double max)
{
    AnalysisRangeButtons buttons;
    buttons.minDecrease = minimum < min;
    buttons.minIncrease = maximum > min && min < max - 1.0;
    buttons.maxDecrease = min < max - 1.0;
    buttons.otherEndLimit = min + 1.0;
    return buttons;
}

AnalysisRangeButtons AnalysisRangeButtons::afterMaxChange(double minimum, double maximum, double min,
                                                          double max)
{
    AnalysisRangeButtons buttons;
    buttons.maxDecrease = minimum < max && min + 1.0 < max;
    buttons.maxIncrease = maximum > max;
    buttons.minIncrease = min + 1.0 < max;
    buttons.otherEndLimit = max - 1.0;
    return buttons;
}

bool analysisRangeValuesEqual(float a, float b)
{
    const float difference = std::fabs(a - b);
    if (difference < FLT_EPSILON)
        return true;
    const float larger = std::max(std::fabs(a), std::fabs(b));
    return larger != 0.0f && difference / larger <= 1e-5f;
}
