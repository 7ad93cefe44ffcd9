/*
 * Turns platter reports into a model speed, derived ratios and a record of conditions, and lets
 * the current state handler answer that record with the next handler. A report goes through
 * updateDerived, which calls updateSpeed and computePlatterInputs, and then through evaluate and
 * change; a tick recomputes the conditions from the stored motion and takes the same last two
 * steps. The conditions record is both output and input, because the previous play states in it
 * reveal a resume. Without installed handlers the values are still updated, but no state is
 * evaluated.
 */
#include "engine/cores/PlatterModel.h"

#include <engine/scratch/PlatterStateHandlers.h>

#include <algorithm>
#include <cmath>

namespace {

bool flag(double v)
{
    return v > 0.5;
}

} // namespace

void computePlatterInputs(PlatterInputs& inputs, const PlatterMotion& s, int stateId)
{
    auto& c = inputs.values;
    // Read before the assignments below overwrite them; the resumed conditions compare the new
    // playing flag with these old ones.
    const bool previousPlayState3 = c[PlatterInputs::playState3] != 0;
    const bool previousPlayState2 = c[PlatterInputs::playState2] != 0;

    const double k = s.unitSpeed;
    const double m = s.measured;
    const double e = s.expected;
    // True when measured is within the given percentage of expected. An expected speed of 0 makes
    // the quotient infinite or NaN, so the test is false for each tolerance.
    const auto q = [m, e](double percent) { return std::fabs(1.0 - m / e) < percent / 100.0; };
    // Slower speeds get a wider tolerance: 0.5 gives 3, and from 1 upwards it is 1, where both
    // branches meet.
    const double tol = s.speed < 1.0 ? 5.0 - 4.0 * s.speed : 1.0;
    const bool running = s.playState4 * s.layerActive * s.motorOn > 0.5;

    c[PlatterInputs::playing] = flag(s.playState4);
    c[PlatterInputs::playState3] = flag(s.playState3);
    c[PlatterInputs::layerActive] = flag(s.layerActive);
    c[PlatterInputs::playState1] = flag(s.playState1);
    c[PlatterInputs::playState2] = flag(s.playState2);
    c[PlatterInputs::resumedFrom2] = c[PlatterInputs::playing] && previousPlayState2;
    c[PlatterInputs::resumedFrom3] = c[PlatterInputs::playing] && previousPlayState3;
    c[PlatterInputs::motorOn] = flag(s.motorOn);

    const double t8 = s.largeChange ? 100.0 : s.smallChange ? 6.0 : 2.0;
    c[PlatterInputs::atSpeed] = running && q(t8 * tol);
    const double t9 = s.largeChange ? 100.0 * tol : stateId == 2 ? 80.0 : 10.0 * tol;
    const bool offSpeed = running && !q(t9);
    c[PlatterInputs::offSpeed] = offSpeed;

    const double t10 = s.largeChange          ? 100.0 * tol
                       : s.smallChange        ? 6.0 * tol
                       : s.highNudgeThreshold ? 2.0 * tol
                                              : tol;
    // At speed 1 in state 0, with no change or threshold flags, 5 % off is nudged and 12 % is
    // offSpeed. At 1.5 % off, atSpeed and nudged both hold, because their limits are 2 % and 1 %.
    if (running) {
        c[PlatterInputs::nudged] = (flag(s.playState4) && !q(t10)) && !offSpeed;
        c[PlatterInputs::movedWhileStopped] = 0;
    } else if (flag(s.playState4)) {
        // offSpeed needs running, so it is false here and a playing deck without a driven platter
        // counts as nudged.
        c[PlatterInputs::nudged] = !offSpeed;
        c[PlatterInputs::movedWhileStopped] = 0;
    } else {
        c[PlatterInputs::nudged] = 0;
        c[PlatterInputs::movedWhileStopped] = s.secondInput >= 0.015 * k;
    }

    c[PlatterInputs::movingWhilePlaying] = flag(s.playState4) && std::fabs(s.secondInput) >= 0.15 * k;
    c[PlatterInputs::nearlyStopped] = s.secondInput < 0.015 * k;
    c[PlatterInputs::accelerating] = std::fabs(s.measuredStep) >= 5.15e-7;
    c[PlatterInputs::reverseUnderMotor] = m * s.scale < -0.001 * k;
    c[PlatterInputs::steady] = std::fabs(s.measuredStep) < 1e-8;
    c[PlatterInputs::slowingDown] = flag(s.belowLimit);
}

void PlatterModel::setSampleRate(double rate)
{
    sampleRate = rate;
    motion.rateInUse = rate;
}

void PlatterModel::updateSpeed()
{
    PlatterMotion& p = motion;
    // Speed 1 at 44100 Hz gives 200 / 44100, about 0.004535 degrees per sample. A zero flag makes
    // the product 0.
    const double nominal = p.layerActive * p.playState4 * p.motorOn * p.scale *
                           (p.speed * 100.0 / 3.0 / 60.0 * 360.0 / p.rateInUse);
    p.ratio = p.measured / p.measureDivisor;

    if (!holdSmall && !holdLarge) {
        p.modelSpeed = nominal;
    } else {
        // While held the model speed only moves towards the nominal speed, following
        // the measurement, and snaps to it once the measurement crosses it.
        const double old = p.modelSpeed;
        // With a model speed of 0.002 and a nominal speed of 0.0045, a measurement of 0.003 lifts
        // the model to 0.003, a later 0.0025 leaves it there, and 0.005 ends the hold at 0.0045.
        // Landing exactly on the nominal speed does not end it.
        const double m = p.measured;
        bool endHold;
        if (old < nominal) {
            const double e = std::max(m, old);
            endHold = e > nominal;
            if (!endHold)
                p.modelSpeed = e;
        } else {
            const double e = std::min(m, old);
            endHold = e < nominal;
            if (!endHold)
                p.modelSpeed = e;
        }
        if (endHold) {
            p.modelSpeed = nominal;
            holdSmall = 0;
            holdLarge = 0;
            changeCounter = 0;
        }
    }
    p.expected = p.ratio * p.modelSpeed;
}

void PlatterModel::process()
{
    updateDerived();
    evaluate(conditions, false);
}

void PlatterModel::updateDerived()
{
    PlatterMotion& p = motion;
    // The step needs the old measurement, so it comes before the assignment. updateSpeed in turn
    // needs the new measurement and divisor.
    p.measuredStep = newMeasured - p.measured;
    p.measured = newMeasured;
    p.secondInput = newSecondInput;
    p.measureDivisor = newDivisor;

    updateSpeed();

    p.difference = p.measured - p.modelSpeed;
    p.relativeMeasure = p.measured * 0.1 / p.unitSpeed + 1.0;
    // The smallest normal double keeps a model speed of 0 from dividing by zero; it is lost in
    // rounding at ordinary speeds.
    p.speedRatio = p.measured / (p.modelSpeed + 2.2250738585072014e-308);

    if (p.measured < p.limit) {
        p.belowLimit = 1.0;
        // The limit follows the falling measurement but stays 7 % above it: from a limit of 1.0, a
        // drop from 0.95 to 0.90 gives max(0.95, 0.963) = 0.963.
        p.limit = std::max(p.limit + p.measuredStep, p.measured * 1.07);
    } else {
        p.belowLimit = 0.0;
    }

    p.rateInUse = sampleRate;

    // The change bytes stay set for 150 updates after the hold they widened ended.
    if (p.smallChange != holdSmall || p.largeChange != holdLarge) {
        // Counts only updates in which the change and hold bytes differ; the 151st clears both
        // change bytes.
        const int64_t next = changeCounter + 1;
        if (next > 150) {
            p.smallChange = 0;
            p.largeChange = 0;
            changeCounter = 0;
        } else {
            changeCounter = next;
        }
    }

    snapshot = p;
    computePlatterInputs(conditions, snapshot, stateId);
}

void PlatterModel::evaluate(const PlatterInputs& inputs, bool tick)
{
    conditions = inputs;
    if (!currentHandler)
        return;
    change(tick ? currentHandler->evaluateMotion(handlerContext, conditions)
                : currentHandler->evaluateControls(handlerContext, conditions));
}

// A null or unchanged answer keeps the handler. The state id is read again even then, so a handler
// that reports a different state by itself still reaches the receiver. Requires a current handler,
// which evaluate checks.
void PlatterModel::change(PlatterStateHandler* next)
{
    if (next && next != currentHandler) {
        next->enter(conditions);
        currentHandler = next;
    }
    const int id = currentHandler->platterState();
    if (id != stateId) {
        stateId = id;
        if (receiver)
            receiver->platterStateChanged(*this);
    }
}

void PlatterModel::installHandlers(PlatterHandlerTable* table)
{
    handlerContext = table;
    // The state id is reset without telling the receiver. A null table leaves no handler, which
    // makes evaluate stop after storing the conditions.
    currentHandler = table ? &table->stopped : nullptr;
    stateId = 0;
}

void PlatterModel::tick()
{
    computePlatterInputs(conditions, motion, stateId);
    evaluate(conditions, true);
}

void PlatterModel::setHighNudgeThreshold(bool high)
{
    if (uint8_t(high ? 1 : 0) == motion.highNudgeThreshold)
        return;
    motion.highNudgeThreshold = high ? 1 : 0;
    updateSpeed();
    computePlatterInputs(conditions, motion, stateId);
}
