#pragma once

#include "core/refcount/Refcounted.h"

class Property;
class StateMap;
namespace vey {
class Dsp;
}

// What the mixer reads of the zone and preview players, whose controllers live on the GUI
// side: the player's DSP node with its position, and the time properties it shows.
class MixerPlayerController : public virtual vey::Irefcounted
{
public:
    virtual vey::Dsp* playerNode() const = 0;
    virtual double playerSampleRate() const = 0;
    virtual double playerPosition() const = 0; // frames
    virtual double playerLength() const = 0;   // frames
    virtual Property* currentTime() const = 0;
    // Zone only.
    virtual Property* remainingTime() const { return nullptr; }
    // Preview only.
    virtual Property* percentageComplete() const { return nullptr; }
    // Preview on consoles: its trim and volume stages.
    virtual vey::Dsp* trimNode() const { return nullptr; }
    virtual vey::Dsp* volumeNode() const { return nullptr; }
    virtual StateMap* controllerStateMap() const { return nullptr; }
};
