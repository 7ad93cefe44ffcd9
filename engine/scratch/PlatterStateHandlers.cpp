/*
 * Decides how the platter moves from one state to another. An evaluate call tests the inputs in a
 * fixed order and the first match returns the next handler from the table; returning this keeps
 * the state. evaluateControls() reacts to play state, layer and motor switch, evaluateMotion()
 * mainly to measured movement, and several states have a twin for the motor being off. Tick
 * counters kept in the handler objects delay some transitions, so a short disturbance does not
 * change the state. Reordering the tests changes which condition wins.
 */
#include "engine/scratch/PlatterStateHandlers.h"

namespace PlatterStates {

namespace {

using I = PlatterInputs;

// A limit of 150 ticks is about 109 ms at 44.1 kHz, 450 about 327 ms.
constexpr uint64_t ShortWait = 150;
constexpr uint64_t LongWait = 450;

} // namespace

// Needs a parameter named table in the function that uses it.
#define T (*table)

// Motor off outranks the rest. A resume is tested ahead of playing, so it takes rampUpMotorIgnore
// even if playing is set too. The layer comes last, so a deck that starts playing ramps up even
// with the layer off.
PlatterStateHandler* Stopped::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.stoppedMotorOff;
    if (in[I::resumedFrom2] || in[I::resumedFrom3])
        return &T.rampUpMotorIgnore;
    if (in[I::playing])
        return &T.rampUp;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

PlatterStateHandler* Stopped::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    // The cast is needed because ?: finds no common type for pointers to two different handler
    // classes.
    if (in[I::movedWhileStopped])
        return in[I::playState3] ? static_cast<PlatterStateHandler*>(&T.stopNudge) : &T.stopScratch;
    return this;
}

PlatterStateHandler* StoppedMotorOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return &T.stopped;
    if (in[I::playing])
        return &T.playMotorOff;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

// With the motor off, movement beyond nearlyStopped is enough to leave; with it on, Stopped waits
// for movedWhileStopped.
PlatterStateHandler* StoppedMotorOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::nearlyStopped])
        return this;
    if (in[I::playState3])
        return &T.stopNudgeMotorOff;
    return &T.stopScratchMotorOff;
}

PlatterStateHandler* StopScratch::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::playing])
        return in[I::motorOn] ? static_cast<PlatterStateHandler*>(&T.playScratch) : &T.playNudgeMotorOff;
    if (in[I::playState3])
        return &T.stopNudge;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

PlatterStateHandler* StopScratch::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return in[I::movedWhileStopped] ? static_cast<PlatterStateHandler*>(this) : &T.stopped;
    return &T.stopScratchMotorOff;
}

PlatterStateHandler* StopScratchMotorOff::evaluateControls(PlatterHandlerTable* table,
                                                           const PlatterInputs& in)
{
    if (in[I::playing])
        return in[I::motorOn] ? static_cast<PlatterStateHandler*>(&T.playScratch) : &T.playNudgeMotorOff;
    if (in[I::playState3])
        return &T.stopNudgeMotorOff;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

PlatterStateHandler* StopScratchMotorOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return &T.stopScratch;
    if (in[I::movedWhileStopped])
        return this;
    return &T.stoppedMotorOff;
}

// The layer comes before playing here, and its loss leads to rampDownMotorIgnore, whose own
// control check then picks rampUpMotorIgnore or stopLayerOff.
PlatterStateHandler* StopNudge::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.stopNudgeMotorOff;
    if (!in[I::layerActive])
        return &T.rampDownMotorIgnore;
    if (in[I::playing])
        return &T.playScratch;
    if (in[I::playState3])
        return this;
    return &T.stopScratch;
}

PlatterStateHandler* StopNudge::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    return in[I::nearlyStopped] ? static_cast<PlatterStateHandler*>(&T.stopped) : this;
}

PlatterStateHandler* StopNudgeMotorOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return &T.stopNudge;
    if (!in[I::layerActive])
        return &T.rampDownMotorIgnore;
    if (in[I::playing])
        return &T.playNudgeMotorOff;
    if (in[I::playState3])
        return this;
    return &T.stopScratchMotorOff;
}

PlatterStateHandler* StopNudgeMotorOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    return in[I::nearlyStopped] ? static_cast<PlatterStateHandler*>(&T.stoppedMotorOff) : this;
}

PlatterStateHandler* RampUp::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.rampDownMotorOff;
    if (in[I::playState1])
        return &T.rampDownMotorIgnore;
    if (in[I::playing] || in[I::playState3])
        return in[I::layerActive] ? static_cast<PlatterStateHandler*>(this) : &T.playLayerOff;
    return &T.rampDown;
}

PlatterStateHandler* RampUp::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    // A platter is still off speed early in a ramp, so this test holds back until rampTicks passes
    // 450.
    if (in[I::offSpeed] && in[I::reverseUnderMotor] && rampTicks > LongWait) {
        resetWait();
        return &T.playScratch;
    }
    if (in[I::atSpeed]) {
        if (++atSpeedTicks > ShortWait) {
            resetWait();
            return &T.play;
        }
    } else {
        atSpeedTicks = 0;
    }
    if (in[I::accelerating]) {
        ++rampTicks;
        return this;
    }
    // Ticks without acceleration; not cleared while the ramp goes on.
    if (wait(LongWait))
        return &T.playScratch;
    ++rampTicks;
    return this;
}

PlatterStateHandler* Play::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.rampDownMotorOff;
    if (in[I::playState1])
        return &T.rampDownMotorIgnore;
    if (!in[I::layerActive])
        return &T.playLayerOff;
    if (in[I::playing])
        return this;
    return &T.rampDown;
}

// offSpeed acts at once, while a nudge has to last through the short wait. A tick that is neither
// nudged nor at speed leaves the count as it stands.
PlatterStateHandler* Play::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::offSpeed])
        return &T.playScratch;
    if (in[I::nudged])
        return wait(ShortWait) ? static_cast<PlatterStateHandler*>(&T.playNudge) : this;
    if (in[I::atSpeed])
        resetWait();
    return this;
}

PlatterStateHandler* PlayMotorOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return &T.rampUpMotorIgnore;
    if (in[I::playing])
        return in[I::layerActive] ? static_cast<PlatterStateHandler*>(this) : &T.playLayerOff;
    return &T.stoppedMotorOff;
}

PlatterStateHandler* PlayMotorOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    return in[I::movingWhilePlaying] ? static_cast<PlatterStateHandler*>(&T.playNudgeMotorOff) : this;
}

PlatterStateHandler* PlayScratch::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.playNudgeMotorOff;
    if (in[I::playing])
        return in[I::layerActive] ? static_cast<PlatterStateHandler*>(this) : &T.playLayerOff;
    return &T.stopScratch;
}

// Going back to play takes enough ticks at speed to fill the short wait. An offSpeed tick starts
// the count over; a tick with neither flag does not.
PlatterStateHandler* PlayScratch::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::offSpeed]) {
        resetWait();
        return this;
    }
    if (in[I::atSpeed])
        return wait(ShortWait) ? static_cast<PlatterStateHandler*>(&T.play) : this;
    if (in[I::movedWhileStopped])
        return &T.stopScratch;
    return this;
}

PlatterStateHandler* PlayNudge::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.playNudgeMotorOff;
    if (in[I::playing])
        return in[I::layerActive] ? static_cast<PlatterStateHandler*>(this) : &T.playLayerOff;
    return &T.rampDown;
}

// Leaves for play at once when the nudge flag is gone at speed, but after the short wait if that
// flag is still set while atSpeed holds.
PlatterStateHandler* PlayNudge::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::offSpeed]) {
        resetWait();
        return &T.playScratch;
    }
    if (in[I::atSpeed] && !in[I::nudged]) {
        resetWait();
        return &T.play;
    }
    if (in[I::atSpeed])
        return wait(ShortWait) ? static_cast<PlatterStateHandler*>(&T.play) : this;
    if (in[I::nudged])
        resetWait();
    return this;
}

PlatterStateHandler* PlayNudgeMotorOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return &T.playScratch;
    if (in[I::playing])
        return in[I::layerActive] ? static_cast<PlatterStateHandler*>(this) : &T.playLayerOff;
    return &T.stopScratchMotorOff;
}

// A platter that nearly stops ends the nudge but not the deck's playing, so the next state is
// playMotorOff.
PlatterStateHandler* PlayNudgeMotorOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    return in[I::nearlyStopped] ? static_cast<PlatterStateHandler*>(&T.playMotorOff) : this;
}

// resumedFrom2 is tested ahead of playing, so a resume during the ramp takes rampUpMotorIgnore
// even if playing is set too.
PlatterStateHandler* RampDown::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::motorOn])
        return &T.rampDownMotorOff;
    if (in[I::playState1] || in[I::playState3])
        return &T.rampDownMotorIgnore;
    if (in[I::resumedFrom2])
        return &T.rampUpMotorIgnore;
    if (in[I::playing])
        return &T.rampUp;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

// A platter that is no longer slowingDown is taken as moved by hand. Otherwise steady must hold
// without a break through the short wait, since an unsteady tick clears it, before the platter
// counts as stopped.
PlatterStateHandler* RampDown::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::slowingDown])
        return in[I::playState3] ? static_cast<PlatterStateHandler*>(&T.stopNudge) : &T.stopScratch;
    if (in[I::steady]) {
        if (wait(ShortWait))
            return in[I::motorOn] ? static_cast<PlatterStateHandler*>(&T.stopped) : &T.stoppedMotorOff;
        return this;
    }
    resetWait();
    return this;
}

// Whether the deck plays is not asked here; evaluateMotion() uses it to choose where the ramp
// ends.
PlatterStateHandler* RampDownMotorOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::motorOn])
        return &T.rampUpMotorIgnore;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

PlatterStateHandler* RampDownMotorOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (!in[I::slowingDown])
        return in[I::playing] ? static_cast<PlatterStateHandler*>(&T.playNudgeMotorOff)
                              : &T.stopScratchMotorOff;
    if (in[I::steady]) {
        if (wait(ShortWait))
            return in[I::playing] ? static_cast<PlatterStateHandler*>(&T.playMotorOff) : &T.stoppedMotorOff;
        return this;
    }
    resetWait();
    return this;
}

PlatterStateHandler* RampDownMotorIgnore::evaluateControls(PlatterHandlerTable* table,
                                                           const PlatterInputs& in)
{
    if (in[I::playing])
        return &T.rampUpMotorIgnore;
    if (in[I::layerActive])
        return this;
    return &T.stopLayerOff;
}

PlatterStateHandler* PlayLayerOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    // Remembers the return and leaves the change of state to evaluateMotion(), so a layer coming
    // back has no effect until the long wait is over.
    if (in[I::layerActive]) {
        layerReturned = true;
        return this;
    }
    if (in[I::playing])
        return this;
    return &T.stopLayerOff;
}

PlatterStateHandler* PlayLayerOff::evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in)
{
    // The short circuit matters: wait() is not called, and so does not count, until the layer has
    // returned.
    if (!layerReturned || !wait(LongWait))
        return this;
    // Cleared even if the layer has gone again by now; the state then holds until the next return.
    layerReturned = false;
    if (in[I::layerActive])
        return in[I::motorOn] ? static_cast<PlatterStateHandler*>(&T.rampUpMotorIgnore) : &T.playMotorOff;
    return this;
}

// A returning layer goes first to rampDownMotorIgnore, even with the deck playing; that state
// moves on to rampUpMotorIgnore at its own control check.
PlatterStateHandler* StopLayerOff::evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in)
{
    if (in[I::layerActive])
        return &T.rampDownMotorIgnore;
    if (in[I::playing])
        return &T.playLayerOff;
    return this;
}

// Movement is ignored with the layer off; the way out is evaluateControls().
PlatterStateHandler* StopLayerOff::evaluateMotion(PlatterHandlerTable*, const PlatterInputs&)
{
    return this;
}

#undef T

} // namespace PlatterStates
