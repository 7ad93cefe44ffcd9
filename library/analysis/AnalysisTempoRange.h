#pragma once

#include <QString>

#include <optional>

// The tempo range an analysis searches, as the profile preference "BPMRange" spells it
// ("70-140"), kept within the player's tempo limits.
struct AnalysisTempoRange
{
    static constexpr double DefaultMin = 58.0;
    static constexpr double DefaultMax = 195.0;

    // An empty text gives the default range; "min-max" gives both ends (a part that is no number
    // counts as 0); any other text gives the whole span of the limits.
    static AnalysisTempoRange fromText(const QString& text, double lowerLimit, double upperLimit);

    double min = DefaultMin;
    double max = DefaultMax;
};

// Which of the four tempo-range hold buttons may be used after one end of the range moved, and
// the limit the other end's property gets so that the range never closes (min + 1 <= max). A
// button left empty is not affected by that end.
struct AnalysisRangeButtons
{
    // minimum and maximum: the range of the moved end's property.
    static AnalysisRangeButtons afterMinChange(double minimum, double maximum, double min, double max);
    static AnalysisRangeButtons afterMaxChange(double minimum, double maximum, double min, double max);

    std::optional<bool> minDecrease;
    std::optional<bool> minIncrease;
    std::optional<bool> maxDecrease;
    std::optional<bool> maxIncrease;
    // The maximum end's new minimum after a min change, the minimum end's new maximum after a max
    // change.
    double otherEndLimit = 0.0;
};

// Range values that count as equal: within FLT_EPSILON, or within 1e-5 relative to the larger.
bool analysisRangeValuesEqual(float a, float b);
