#pragma once

#include "engine/deck/modifiers/PlaybackModifier.h"

// Fast forward and rewind: while a seek button is held the deck skips a beat every 50 ms and,
// paused, creeps at its playback speed in between, so the DJ hears where it is.
class SeekModifier : public PlaybackModifier
{
public:
    explicit SeekModifier(PositionModifierStack& stack);
    ~SeekModifier() override;

    void process(double& position) override;
    bool passesRun(double, double) const override { return !isSeeking(); }
    void reset() override;
    void updateSpeed() override;
    void directionChanged(const PlaybackEvents::DirectionChange& event) override;

    bool isSeeking() const { return m_seekingForward || m_seekingBackward; }
    bool seekingForward() const { return m_seekingForward; }
    bool seekingBackward() const { return m_seekingBackward; }

    void onForwardStart(const SeekEvents::ForwardStart&);
    void onBackwardStart(const SeekEvents::BackwardStart&);
    void onForwardStop(const SeekEvents::ForwardStop&);
    void onBackwardStop(const SeekEvents::BackwardStop&);

private:
    void started();
    void stopped();

    bool m_seekingForward = false;
    bool m_seekingBackward = false;
    int32_t m_seekDirection = 0;
    int32_t m_framesToNextSkip = 0;
};
