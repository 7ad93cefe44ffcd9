#pragma once

#include "PositionModifierBase.h"

// While slip mode is not in action the slip position follows the play position.
class SlipModeModifier : public PositionModifierBase
{
public:
    explicit SlipModeModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::SlipMode)
    {
    }
    void process(double& position) override
    {
        if (!m_inAction)
            m_slipPosition = position;
    }
    bool passesRun(double, double) const override { return true; }
    void passRun(double last) override
    {
        if (!m_inAction)
            m_slipPosition = last;
    }
    void reset() override { m_slipPosition = 0.0; }
    // The relative jump of moveBy.
    void onMove(const double& delta, const PositionModifierBase& source);
    // The absolute jump of jumpBy.
    void onJump(const double& target, const PositionModifierBase& source);

    double slipPosition() const { return m_slipPosition; }
    bool isSlipOn() const { return m_slipOn; }
    bool isInAction() const { return m_inAction; }
    // The shadow playback stands still.
    bool shadowStandsStill() const { return true; }

private:
    double m_slipPosition = 0.0;
    bool m_slipOn = false;
    bool m_inAction = false;
};
