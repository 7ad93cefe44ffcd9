#pragma once

#include "engine/deck/events/DeckEvents.h"

#include <algorithm>
#include <cmath>
#include <memory>

class BeatAudioReaderBase;
class PositionModifierStack;

// Decides from play, cue, scratch, ramp-down, speed and motion whether the deck's reader is
// audible or fades to silence.
class MuteGuard
{
public:
    explicit MuteGuard(PositionModifierStack& stack);
    virtual ~MuteGuard();

    void update();
    // Takes the reader and applies the current decision to it.
    void setReader(const std::shared_ptr<BeatAudioReaderBase>& reader);
    // A new track: everything but the speed threshold starts over.
    void reset();
    // Per output frame, after the stack's step, with the new position.
    void testMotion(double position);
    // Whether testMotion(position) would turn the deck between moving and standing.
    bool changesMotion(double position) const { return moved(position) != m_moving; }
    // testMotion(position) when it changes nothing.
    void passMotion(double position) { m_lastPosition = position; }

    bool isMuted() const { return m_muted; }
    bool isMoving() const { return m_moving; }
    double lastPosition() const { return m_lastPosition; }

    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onInRampDown(const RampDownEvents::InRampDown& event);
    void onBelowSpeedThreshold(const TimeStretchingEvents::BelowSpeedThresholdChanged& event);

private:
    bool moved(double p) const
    {
        // Relative: a move below 1e-12 of the magnitude is standing still.
        return !(std::fabs(p - m_lastPosition) * 1e12 <= std::min(std::fabs(p), std::fabs(m_lastPosition)));
    }

    std::shared_ptr<BeatAudioReaderBase> m_reader;
    PositionModifierStack& m_stack;
    bool m_muted = true;
    bool m_playing = false;
    bool m_cueing = false;
    bool m_scratching = false;
    bool m_inRampDown = false;
    double m_lastPosition = 0.0;
    bool m_moving = false;
    bool m_belowSpeedThreshold = false;
};
