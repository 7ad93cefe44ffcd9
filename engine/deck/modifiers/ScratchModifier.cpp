#include "ScratchModifier.h"

void RampDownModifier::onJump(const double& target, const PositionModifierBase&)
{
    m_target = target;
}
