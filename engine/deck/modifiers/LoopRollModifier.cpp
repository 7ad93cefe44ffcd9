#include "LoopRollModifier.h"

#include "PlaybackModifier.h"
#include "PositionModifierStack.h"

void LoopRollModifier::onStackJump(const double& target, const PositionModifierBase& source)
{
    if (source.id() == ModifierId::LoopRoll)
        return;
    if (m_region.active && (source.id() == ModifierId::QuickCue || source.id() == ModifierId::Cue)) {
        const double length = m_region.end - m_region.start;
        if (m_stack.playbackModifier().direction() == 1) {
            m_region.start = target - length;
            m_region.end = target;
        } else {
            m_region.start = target;
            m_region.end = target + length;
        }
    } else {
        m_region.updateState(m_stack.playbackModifier().direction(), target);
    }
}
