#pragma once

#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

// Counts output frames from a stop and announces the end of the reader's fade-out with
// MuteFadeOutEvents::Stop. First in the stack, so the news reaches the others in the same frame.
class MuteFadeOutModifier : public PositionModifierBase
{
public:
    explicit MuteFadeOutModifier(PositionModifierStack& stack);
    ~MuteFadeOutModifier() override;

    void process(double& position) override;
    bool passesRun(double, double) const override { return !isCounting(); }

    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);

    bool isCounting() const { return m_frameCounter <= m_fadeFrames; }

private:
    void startCount();

    uint32_t m_fadeFrames = 0;
    uint32_t m_frameCounter = 1;
};
