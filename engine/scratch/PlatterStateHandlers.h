/*
 * Declares the platter's state machine as objects: a handler looks at a PlatterInputs and returns
 * a handler pointer, picking its successor from the table passed in with the call. Simple states
 * come from a macro, while ramps and the layer-off play state are written out because they carry
 * extra counters or flags. Progress lives in the state objects themselves, so a state resumes with
 * whatever its enter() did not clear.
 */
#pragma once

#include "engine/scratch/PlatterStateHandler.h"

#include <cstdint>

// The eighteen states of the motorised platter. Each answers what follows a change of the
// control conditions and what follows the next measurement tick; the counters of a state persist
// while it is not current.
namespace PlatterStates {

// Counts ticks towards a hand-over.
struct WaitTimeAspect
{
    uint64_t waitCounter = 0;
    // Adds a tick; true (and the counter starts again) when it went beyond `limit`.
    bool wait(uint64_t limit)
    {
        // Counts first, then compares: with a limit of 3, three calls return false and the fourth
        // returns true and restarts at 0. A limit of 0 fires on the first call.
        if (++waitCounter > limit) {
            waitCounter = 0;
            return true;
        }
        return false;
    }
    void resetWait() { waitCounter = 0; }
};

// The two evaluate methods are only declared here, so a state added through this macro needs its
// own definitions of both. enter() is empty, which means a Waiting state keeps its old count on
// re-entry unless an evaluate method calls resetWait().
#define QM25_PLATTER_STATE(Name, Base, Reported)                                                             \
    class Name : public Base                                                                                 \
    {                                                                                                        \
    public:                                                                                                  \
        PlatterStateHandler* evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in) override;   \
        PlatterStateHandler* evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in) override; \
        int platterState() const override { return Reported; }                                               \
        void enter(const PlatterInputs&) override {}                                                         \
    };

class Plain : public PlatterStateHandler
{
};
class Waiting : public PlatterStateHandler, public WaitTimeAspect
{
};

// The last argument is the number reported to the outside, and it does not identify a state:
// Stopped, StoppedMotorOff and StopLayerOff all report 0. Code that must tell them apart has to
// compare handler pointers.
QM25_PLATTER_STATE(Stopped, Plain, 0)
QM25_PLATTER_STATE(StoppedMotorOff, Plain, 0)
QM25_PLATTER_STATE(StopScratch, Plain, 7)
QM25_PLATTER_STATE(StopScratchMotorOff, Plain, 7)
QM25_PLATTER_STATE(StopNudge, Plain, 2)
QM25_PLATTER_STATE(StopNudgeMotorOff, Plain, 2)
QM25_PLATTER_STATE(Play, Waiting, 1)
QM25_PLATTER_STATE(PlayMotorOff, Plain, 1)
QM25_PLATTER_STATE(PlayScratch, Waiting, 7)
QM25_PLATTER_STATE(PlayNudge, Waiting, 2)
QM25_PLATTER_STATE(PlayNudgeMotorOff, Plain, 2)
QM25_PLATTER_STATE(StopLayerOff, Plain, 0)

#undef QM25_PLATTER_STATE

class RampUp : public PlatterStateHandler, public WaitTimeAspect
{
public:
    PlatterStateHandler* evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in) override;
    PlatterStateHandler* evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in) override;
    int platterState() const override { return 6; }
    // Restarts rampTicks alone; atSpeedTicks and the inherited waitCounter keep their values from
    // the previous visit.
    void enter(const PlatterInputs&) override { rampTicks = 0; }
    uint32_t rampTicks = 0;
    uint32_t atSpeedTicks = 0;
};
// Shares both decisions with RampUp, so a change there applies here too. Its counters are
// separate, because the table holds it as an object of its own.
class RampUpMotorIgnore : public RampUp
{
public:
    int platterState() const override { return 3; }
};

class RampDown : public PlatterStateHandler, public WaitTimeAspect
{
public:
    PlatterStateHandler* evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in) override;
    PlatterStateHandler* evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in) override;
    int platterState() const override { return 5; }
    void enter(const PlatterInputs&) override {}
};
// Replaces both decisions of RampDown and inherits just the wait counter and the empty enter().
class RampDownMotorOff : public RampDown
{
public:
    PlatterStateHandler* evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in) override;
    PlatterStateHandler* evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in) override;
    int platterState() const override { return 3; }
};
// Takes its motion decision from RampDown and replaces the one for the controls.
class RampDownMotorIgnore : public RampDown
{
public:
    PlatterStateHandler* evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in) override;
    int platterState() const override { return 3; }
};

class PlayLayerOff : public PlatterStateHandler, public WaitTimeAspect
{
public:
    PlatterStateHandler* evaluateMotion(PlatterHandlerTable* table, const PlatterInputs& in) override;
    PlatterStateHandler* evaluateControls(PlatterHandlerTable* table, const PlatterInputs& in) override;
    int platterState() const override { return 1; }
    // The flag describes the current visit, so entry clears it; the wait counter is left alone.
    void enter(const PlatterInputs&) override { layerReturned = false; }
    bool layerReturned = false;
};

} // namespace PlatterStates

// One instance of every platter state, in the order of the states' table; transitions are
// pointer changes within it.
class PlatterHandlerTable
{
public:
    // Held by value: a transition allocates nothing and handler pointers stay valid as long as
    // this table does. They must not be kept beyond it or carried over to a copy.
    PlatterStates::Stopped stopped;
    PlatterStates::StoppedMotorOff stoppedMotorOff;
    PlatterStates::StopScratch stopScratch;
    PlatterStates::StopScratchMotorOff stopScratchMotorOff;
    PlatterStates::StopNudge stopNudge;
    PlatterStates::StopNudgeMotorOff stopNudgeMotorOff;
    PlatterStates::RampUp rampUp;
    PlatterStates::RampUpMotorIgnore rampUpMotorIgnore;
    PlatterStates::Play play;
    PlatterStates::PlayMotorOff playMotorOff;
    PlatterStates::PlayScratch playScratch;
    PlatterStates::PlayNudge playNudge;
    PlatterStates::PlayNudgeMotorOff playNudgeMotorOff;
    PlatterStates::RampDown rampDown;
    PlatterStates::RampDownMotorOff rampDownMotorOff;
    PlatterStates::RampDownMotorIgnore rampDownMotorIgnore;
    PlatterStates::PlayLayerOff playLayerOff;
    PlatterStates::StopLayerOff stopLayerOff;
};
