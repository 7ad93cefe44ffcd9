#pragma once

#include <QString>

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
