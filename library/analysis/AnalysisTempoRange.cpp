#include "analysis/AnalysisTempoRange.h"

#include <QStringList>

#include <algorithm>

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
