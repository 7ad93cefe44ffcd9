#pragma once

#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

// While a roll pad is held the deck repeats a stretch of 4 / divider beats that begins at the
// play position on a quarter-beat grid. The slip-mode modifier counts the roll as an action,
// so when the roll ends the deck goes on where it would have been.
class LoopRollModifier : public PositionModifierBase
{
public:
    explicit LoopRollModifier(PositionModifierStack& stack);
    ~LoopRollModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override;
    void reset() override;
    // The jumpBy hook: a cue or quick-cue jump moves an active roll to start at the target.
    void onStackJump(const double& target, const PositionModifierBase& source);
    const veyDj::LoopRollRegion& region() const { return m_region; }
    bool isActive() const { return m_region.active; }
    int divider() const { return m_divider; }

    void onDividerChange(const LoopRollEvents::DividerChange& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event)
    {
        m_playbackDirection = event.direction;
    }
    void onPlayState(const PlaybackEvents::PlayStateChanged& event) { m_playing = event.value; }
    void onScratchStart(const ScratchEvents::Start&) { m_scratching = true; }
    void onScratchStop(const ScratchEvents::Stop&) { m_scratching = false; }
    void onScratchDirection(const ScratchEvents::DirectionChange& event) { m_scratchDirection = event.value; }

private:
    void setRollActive(bool on);
    int effectiveDirection() const { return m_scratching ? m_scratchDirection : m_playbackDirection; }

    veyDj::LoopRollRegion m_region;
    int m_divider = 0;
    int m_rollDirection = 0;
    int m_playbackDirection = 0;
    int m_scratchDirection = 0;
    bool m_scratching = false;
    bool m_playing = false;
};
