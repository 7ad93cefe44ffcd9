#include "SlipModeModifier.h"

void SlipModeModifier::onMove(const double& delta, const PositionModifierBase& source)
{
    const int32_t id = source.id();
    if (id == ModifierId::SlipMode || id == ModifierId::Slicer)
        return;
    if (id == ModifierId::Sync || (id != ModifierId::LoopRoll && !m_inAction))
        m_slipPosition += delta;
}

void SlipModeModifier::onJump(const double& target, const PositionModifierBase& source)
{
    const int32_t id = source.id();
    if (id == ModifierId::Cue || id == ModifierId::Jump ||
        (id == ModifierId::QuickCue && shadowStandsStill()))
        m_slipPosition = target;
}
