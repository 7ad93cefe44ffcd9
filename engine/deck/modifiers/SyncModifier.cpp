#include "SyncModifier.h"

#include "PositionModifierStack.h"

SyncModifier::SyncModifier(PositionModifierStack& stack, int32_t deckCount)
    : PositionModifierBase(stack, ModifierId::Sync), OtherStackListener(&stack.events(), deckCount)
{
}

void SyncModifier::onJump(const double&, const PositionModifierBase&) {}

double SyncModifier::deckSyncBeatPosition() const
{
    return m_stack.position();
}
