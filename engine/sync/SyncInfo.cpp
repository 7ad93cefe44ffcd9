/*
 * Stores a new beat in the clock and derives its position within the bar, refusing values that are
 * not finite.
 */
#include "engine/sync/SyncInfo.h"

#include <QDebug>
#include <QString>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace vey {

SyncInfo::KeyInfo::~KeyInfo() = default;

SyncInfo::~SyncInfo() = default;

void SyncInfo::setCurrentBeat(const double& beat)
{
    currentBeat = beat;
    if (std::isnan(beat) || std::fabs(beat) > std::numeric_limits<double>::max()) {
        // The next block starts again from 0 rather than carrying the broken value.
        currentBeat = 0.0;
        qCritical("!!! _currentBeat is broken !!! ");
        throw std::runtime_error(QString("beatphase broken: %1").arg(beat).toStdString());
    }
    // In 4/4 the bar is 4 beats long, so beat 9.5 gives phase 1.5. std::fmod keeps the sign: beat
    // -1 gives -1, which becomes 3.
    double phase = std::fmod(beat, barLength());
    if (phase < 0.0)
        phase += 4.0;
    // A numerator of 0 makes the bar length 0, and std::fmod then returns NaN.
    if (!std::isfinite(phase)) {
        phase = 0.0;
        qCritical().nospace() << "!!! _beatphase is broken !!! currentBeat is: " << currentBeat.load();
    }
    beatPhase = phase;
}

} // namespace vey
