/*
 * Folds a play position back into a beat range, for the deck loop and the loop roll.
 * LoopRegion::wrap() steps a state machine one position at a time and moves the position only when
 * an earlier call or updateState() has left the state Inside. LoopRollRegion ignores that state
 * and tests the far edge alone. The far edge is exclusive in both directions, so the range is
 * [start, end) forward and (start, end] in reverse.
 */
#include "engine/deck/modifiers/LoopRegion.h"

#include "engine/audiofile/BeatGrid.h"

#include <QString>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace veyDj {

bool LoopRegion::wrap(double& x, int d)
{
    if (d != 0 && d != 1)
        return false;
    const bool forward = d == 0;
    switch (m_state) {
    case WrapState::Inactive:
        return false;
    // Entering only records the state, so a position that leaps over the whole loop in one step
    // goes to Passed and plays on without a wrap.
    case WrapState::Approaching:
        if (forward ? (start <= x && x < end) : (start < x && x <= end))
            m_state = WrapState::Inside;
        else if (forward ? x >= end : x <= start)
            m_state = WrapState::Passed;
        return false;
    case WrapState::Inside:
        if (start == end)
            return false;
        if (forward && x >= end) {
            // For a loop from 4 to 8, 8.5 becomes 4 + fmod(4.5, 4) = 4.5. The fmod also folds an
            // overshoot of several loop lengths.
            x = start + std::fmod(x - start, end - start);
            return true;
        }
        if (!forward && x <= start) {
            // fmod keeps the sign of its first operand, so in reverse 3.5 becomes 8 + fmod(-0.5,
            // 4) = 7.5, and a position exactly on start lands on end.
            x = end + std::fmod(x - start, end - start);
            return true;
        }
        return false;
    case WrapState::Passed:
        if (forward ? (start <= x && x < end) : (start < x && x <= end))
            m_state = WrapState::Inside;
        else if (forward ? x < start : x > end)
            m_state = WrapState::Approaching;
        return false;
    }
    return false;
}

bool LoopRegion::passesRun(double low, double high, int d) const
{
    if (d != 0 && d != 1)
        return true;
    const bool forward = d == 0;
    // These bounds mirror the transitions in wrap(), so a change to one needs the same change in
    // the other.
    switch (m_state) {
    case WrapState::Inactive:
        return true;
    case WrapState::Approaching:
        return forward ? high < start : low > end;
    case WrapState::Inside:
        return start == end || (forward ? high < end : low > start);
    case WrapState::Passed:
        return forward ? low >= end : high <= start;
    }
    return false;
}

void LoopRegion::updateState(int direction, double x)
{
    if (!active || start == end)
        m_state = WrapState::Inactive;
    else if (direction != 0)
        m_state = x > end ? WrapState::Approaching : x <= start ? WrapState::Passed : WrapState::Inside;
    else
        m_state = x < start ? WrapState::Approaching : x >= end ? WrapState::Passed : WrapState::Inside;
}

bool LoopRegion::contains(double x, int direction) const
{
    return direction == 0 ? (start <= x && x < end) : (start < x && x <= end);
}

bool LoopRegion::containsIfComplete(double x, int direction) const
{
    return hasStart && hasEnd && contains(x, direction);
}

bool LoopRegion::isLengthMultipleOf(double unit) const
{
    return std::fabs(std::fmod(length(), unit)) < DBL_EPSILON;
}

void LoopRegion::validate()
{
    if (!std::isfinite(start))
        throw std::runtime_error(QStringLiteral("LoopRegion start broken: %1").arg(start).toStdString());
    if (!std::isfinite(end))
        throw std::runtime_error(QStringLiteral("LoopRegion end broken: %1").arg(end).toStdString());
    if (hasStart && hasEnd && start > end)
        std::swap(start, end);
}

void LoopRegion::set(double newStart, double newEnd)
{
    // A NaN boundary makes this comparison false and is caught by validate() instead.
    if (newStart > newEnd)
        throw std::runtime_error("LoopRegion start > end !!!!");
    start = newStart;
    end = newEnd;
    hasStart = true;
    hasEnd = true;
    validate();
}

bool LoopRegion::canSet(double newStart, double newEnd)
{
    return std::isfinite(newStart) && std::isfinite(newEnd) && newStart <= newEnd;
}

namespace {
// Goes through the sample position, which both grids share. The round trip can turn beat 64 into
// 63.99999999999999, so a result within rounding error of a whole beat is snapped to it.
double remap(double beat, const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    const double v = newGrid.anchors.beatAtSamplePosition(oldGrid.anchors.samplePositionOfBeat(beat));
    const double nearest = std::round(v);
    return std::fabs(v - nearest) <= (std::fabs(v) + 1.0) * DBL_EPSILON ? nearest : v;
}
} // namespace

void LoopRegion::moveToBeatGrid(const BeatGrid& newGrid, const BeatGrid& oldGrid)
{
    if (hasStart && hasEnd) {
        set(remap(start, newGrid, oldGrid), remap(end, newGrid, oldGrid));
    } else if (hasStart) {
        start = remap(start, newGrid, oldGrid);
        validate();
    } else if (hasEnd) {
        end = remap(end, newGrid, oldGrid);
        validate();
    }
}

// Needs no earlier entry into the region: being active and at or beyond the far edge is enough. A
// position before the near edge is left to play in.
bool LoopRollRegion::wrap(double& x, int d)
{
    if (!active || start == end)
        return false;
    if (d == 0 && x >= end) {
        x = start + std::fmod(x - start, end - start);
        return true;
    }
    if (d == 1 && x <= start) {
        x = end + std::fmod(x - start, end - start);
        return true;
    }
    return false;
}

} // namespace veyDj
