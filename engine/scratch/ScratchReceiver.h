#pragma once

#include "core/refcount/Refcounted.h"

class ScratchControlAudioInterface;

// How jog wheels, platters and touch scratching drive a deck. Most operations deliver an event
// to the deck's audio-side receivers at once, on the caller's thread.
class ScratchReceiver : public virtual vey::Irefcounted
{
public:
    virtual void scratchStart() = 0;
    virtual int setScratchSamples(const double* increments, int count) = 0;
    virtual void scratchStop() = 0;
    virtual void rampUpStart() = 0;
    virtual void rampUpStop() = 0;
    virtual void rampDownStart() = 0;
    virtual void rampDownStop() = 0;
    virtual void nudgeStart() = 0;
    virtual void nudgeStop() = 0;
    virtual void nudge(double value) = 0;
    virtual void movePausedStop() = 0;
    virtual void movePausedStart() = 0;
    virtual void addFirstDelta(double value) = 0;
    virtual void addSecondDelta(double value) = 0;
    virtual void addThirdDelta(double value) = 0;
    // Hands the value to the current scratch audio interface.
    virtual void forwardToAudioInterface(double value) = 0;
    virtual void setAudioInterface(ScratchControlAudioInterface* audioInterface) = 0;
};
