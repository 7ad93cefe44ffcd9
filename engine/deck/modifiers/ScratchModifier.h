#pragma once

#include "PositionModifierBase.h"

class ScratchModifier : public PositionModifierBase
{
public:
    explicit ScratchModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Scratch)
    {
    }
    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    void setJumpTarget(const double& target) { m_jumpTarget = target; }
    // One table of platter angle increments per block, consumed one entry per frame.
    void setScratchTable(const double* increments, int count)
    {
        m_tableIndex = 0;
        m_table = increments;
        m_tableCount = count;
    }

private:
    double m_jumpTarget = 0.0;
    const double* m_table = nullptr;
    int m_tableIndex = 0;
    int m_tableCount = 0;
};

class RampDownModifier : public PositionModifierBase
{
public:
    explicit RampDownModifier(PositionModifierStack& stack)
        : PositionModifierBase(stack, ModifierId::RampDown)
    {
    }
    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    void onJump(const double& target, const PositionModifierBase& source);
    bool isInRampDown() const { return m_inRampDown; }

private:
    double m_target = 0.0;
    bool m_inRampDown = false;
};
