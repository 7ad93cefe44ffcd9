/*
 * Holds shared names and colours, and the scale that turns a sampler's level into a meter
 * position.
 */
#include "engine/root/ControlConstants.h"

#include <algorithm>
#include <cmath>

namespace controlconstants {

const QString QuickCueIcon = QStringLiteral("quickcue");
const QString SliceColor = QStringLiteral("#FFFFFF");
const QColor EmptyDrumPadColor = QColor(QStringLiteral("transparent"));
const QColor EmptySamplerPadColor = QColor(QStringLiteral("transparent"));
// -40 dB as an amplitude, 10^-2 = 0.01: the level at which the formula below reaches 0.
const float SamplerMeterFloor = float(std::pow(10.0, -40.0 * 0.05));
const QString RecordingsFolder = QStringLiteral("Sessions");
const QString EmptyRecordTime = QStringLiteral("00:00:00");
const QString RecordingFileExtension = QStringLiteral(".wav");
const QString ImportedAudioFolder = QStringLiteral("$ImportedAudio");
const QString PathSeparator = QStringLiteral("/");
const QString Dot = QStringLiteral(".");

float samplerMeterValue(float level)
{
    // (NaN fails the comparison and shows as nothing too.)
    if (!(level > SamplerMeterFloor))
        return 0.0f;
    // Spreads -40 to 0 dB over 0 to 1: level 0.1 is -20 dB and gives 0.5, and levels above 1.0
    // stay at 1.
    return std::min(1.0f, (20.0f * std::log10(level) + 40.0f) / 40.0f);
}

} // namespace controlconstants
