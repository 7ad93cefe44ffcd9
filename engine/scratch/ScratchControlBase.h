#pragma once

#include "scratch/ScratchReceiver.h"
#include "statetree/StateNode.h"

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
    // The per-frame angle buffer holds this many frames.
    static constexpr int AngleBufferFrames = 2048;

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

    float sampleRate() const { return m_sampleRate; }
    float inverseSampleRate() const { return m_inverseSampleRate; }
    int scratchState() const { return m_state; }
    bool isPlaying() const { return m_playing; }
    // The hub's receiver while this control holds the scratch connection.
    const vey::refptr<ScratchReceiver>& connection() const { return m_connection; }
    void setConnection(const vey::refptr<ScratchReceiver>& receiver) { m_connection = receiver; }

protected:
    // Looks a setting or outside property up and observes it; null when it is missing.
    vey::refptr<Property> observeExisting(const QString& path);
    // Creates an observed property under the deck node.
    vey::refptr<Property> createObserved(const char* name, const State& value);

    ScratchControl* const m_hub;
    std::vector<vey::refptr<Property>> m_observed;

private:
    vey::refptr<ScratchReceiver> m_connection;
    float m_inverseSampleRate = 1.0f / 44100.0f;
    float m_sampleRate = 44100.0f;
    bool m_playing = false;
    int m_state = Idle;
};
