#pragma once

#include "engine/scratch/ScratchReceiver.h"
#include "core/statetree/StateNode.h"

#include <vector>

class ScratchControl;

// The common part of a deck's scratch controls: the hub that owns it, the sample rate its
// angle stream is rendered at and its scratch state. An unnamed node under the hub, so the
// properties it creates lie directly under the deck node.
class ScratchControlBase : public RefcountedStateNode
{
public:
    enum ScratchState
    {
        Idle = 0,
        Nudge = 1,
        MovePaused = 2,
        PhaseMove = 3,
        LoopInMove = 4,
        LoopOutMove = 5,
        Scratch = 6,
        SpinBackward = 7,
        SpinForward = 8,
        RampUp = 9,
        RampDown = 10,
        SpinBackwardCaught = 11,
        SpinForwardCaught = 12,
    };
    // The per-frame angle buffer holds this many frames: at least the host's largest block. A
    // longer block gets increments for this many frames; the deck stands for the rest.
    static const int AngleBufferFrames;

    ScratchControlBase(ScratchControl* hub, const vey::refptr<StateMap>& stateMap);
    ~ScratchControlBase() override;

    // Audio thread, from the hub.
    virtual void afterEventsProcessed() {}
    virtual void setSampleRate(float rate);
    virtual void processBlock(int, int) {}
    virtual void setPlaying(bool playing) { m_playing = playing; }
    virtual void setSpeedFactor(const double&) {}
    virtual void reset();
    virtual void setPlayState(int) {}

    // Enters a scratch state with the receiver calls that leaving the old one and entering the new
    // one cause; nothing without the scratch connection. Entering Idle gives the connection back.
    void setScratchState(int state);
    virtual void startScratch() { setScratchState(Scratch); }

    float sampleRate() const { return m_sampleRate; }
    float inverseSampleRate() const { return m_inverseSampleRate; }
    int scratchState() const { return m_state; }
    bool isPlaying() const { return m_playing; }
    // Degrees; the speed (rpm) describes the previous block.
    double angle() const { return m_angle; }
    double speed() const { return m_speed; }
    float timeSinceLastInput() const { return m_timeSinceInput; }
    // The hub's receiver while this control holds the scratch connection.
    const vey::refptr<ScratchReceiver>& connection() const { return m_connection; }
    void setConnection(const vey::refptr<ScratchReceiver>& receiver) { m_connection = receiver; }

protected:
    // Looks a setting or outside property up and observes it; null when it is missing.
    vey::refptr<Property> observeExisting(const QString& path);
    // Creates an observed property under the deck node.
    vey::refptr<Property> createObserved(const char* name, const State& value);

    // Audio thread: the receiver while this control holds the connection, counted for the call.
    vey::refptr<ScratchReceiver> heldReceiver() const { return m_connection; }
    static bool isSpinOrScratch(int state)
    {
        return state == Scratch || state == SpinBackward || state == SpinForward;
    }

    ScratchControl* const m_hub;
    std::vector<vey::refptr<Property>> m_observed;
    float m_timeSinceInput = 0.0f;
    // Per-frame angle increments (degrees) of the current block.
    std::vector<double> m_angleBuffer;
    double m_angle = 0.0;
    double m_previousAngle = 0.0;
    double m_speed = 0.0;
    double m_spare = 0.0;

private:
    vey::refptr<ScratchReceiver> m_connection;
    float m_inverseSampleRate = 1.0f / 44100.0f;
    float m_sampleRate = 44100.0f;
    bool m_playing = false;
    int m_state = Idle;
};
