#pragma once

#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

// Moves the deck by the platter or jog-wheel motion while the user scratches, one table entry
// of angle increments per frame, and reports every change of the deck's movement direction.
class ScratchModifier : public PositionModifierBase
{
public:
    explicit ScratchModifier(PositionModifierStack& stack);
    ~ScratchModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override;
    void passRun(double last) override;
    void reset() override;

    // A jump is no movement: the direction is judged from where the deck landed.
    void setJumpTarget(const double& target) { m_lastPosition = target; }
    // One table of platter angle increments (degrees) per block, consumed one entry per frame;
    // the caller owns it for the block.
    void setScratchTable(const double* increments, int count)
    {
        m_tableIndex = 0;
        m_table = increments;
        m_tableCount = count > 0 ? uint32_t(count) : 0u;
    }

    bool isScratching() const { return m_scratching; }
    bool isMovePaused() const { return m_movePaused; }
    int32_t scratchDirection() const { return m_scratchDirection; }

    void onStart(const ScratchEvents::Start&) { m_scratching = true; }
    void onRampUpStart(const ScratchEvents::RampUpStart&) { m_scratching = true; }
    void onRampDownStart(const ScratchEvents::RampDownStart&) { m_scratching = true; }
    void onStop(const ScratchEvents::Stop&) { stop(); }
    void onRampUpStop(const ScratchEvents::RampUpStop&) { stop(); }
    void onRampDownStop(const ScratchEvents::RampDownStop&) { stop(); }
    void onStartMovePaused(const ScratchEvents::StartMovePaused&);
    void onStopMovePaused(const ScratchEvents::StopMovePaused&) { m_movePaused = false; }
    void onInRampDown(const RampDownEvents::InRampDown& event) { m_inRampDown = event.value; }

private:
    void stop()
    {
        m_scratching = false;
        m_table = nullptr;
    }
    void reportDirection(int32_t direction);

    // True while a backward move is looked for (the deck moved forward last).
    bool m_lookingBackward = true;
    bool m_scratching = false;
    bool m_movePaused = false;
    uint32_t m_tableIndex = 0;
    const double* m_table = nullptr;
    uint32_t m_tableCount = 0;
    int32_t m_scratchDirection = 0;
    bool m_inRampDown = false;
    double m_lastPosition = 0.0;
};
