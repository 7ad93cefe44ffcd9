#pragma once

#include <cstdint>

class PositionModifierStack;

// The ids the modifiers carry; the stack's jump hooks tell sources apart by them. The
// time-stretching modifier carries 2 as well: it never starts a jump.
namespace ModifierId {
enum : int32_t
{
    MuteFadeOut = 0,
    BeatGrid = 1,
    Jump = 2,
    Playback = 3,
    SlipMode = 4,
    QuickCue = 5,
    Slicer = 6,
    LoopRoll = 7,
    Loop = 8,
    Cue = 9,
    Sync = 10,
    Scratch = 11,
    Seek = 12,
    TimeStretching = 2,
    RampDown = 14,
    InstantDouble = 15,
};
} // namespace ModifierId

// One of the sixteen steps that move a deck's play position, once per output frame.
class PositionModifierBase
{
public:
    PositionModifierBase(PositionModifierStack& stack, int32_t id) : m_stack(stack), m_id(id) {}
    virtual ~PositionModifierBase() = default;
    PositionModifierBase(const PositionModifierBase&) = delete;
    PositionModifierBase& operator=(const PositionModifierBase&) = delete;

    virtual void process(double& position) = 0;
    // Whether process() would do nothing but keep books at every position of a run of frames
    // in which the deck moves steadily between low and high (the playback speed alone moves
    // it); passRun() keeps those books for the run, given where it ends. So the stack steps a
    // quiet stretch of frames at once.
    virtual bool passesRun(double /*low*/, double /*high*/) const { return false; }
    virtual void passRun(double /*last*/) {}
    // False for a modifier that only acts through events and the stack's jump hooks: its
    // frame steps do nothing, so the stack leaves it out of them.
    virtual bool stepsFrames() const { return true; }
    // The idle pass, on the main thread.
    virtual void idle() {}
    virtual void setSampleRate(const double& rate)
    {
        m_sampleRate = rate;
        sampleRateChanged(rate);
    }
    // A new track starts.
    virtual void reset() {}
    virtual void sampleRateChanged(const double&) {}

    int32_t id() const { return m_id; }
    double sampleRate() const { return m_sampleRate; }
    PositionModifierStack& stack() const { return m_stack; }

protected:
    PositionModifierStack& m_stack;
    const int32_t m_id;
    double m_sampleRate = 44100.0;
};
