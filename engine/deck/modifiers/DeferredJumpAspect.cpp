#include "DeferredJumpAspect.h"

#include "PositionModifierBase.h"

void DeferredJumpAspect::onStackJump(const double& delta, const PositionModifierBase& source)
{
    if (source.id() == ModifierId::Loop)
        m_jumpAt += delta;
    else
        m_pending = false;
}
