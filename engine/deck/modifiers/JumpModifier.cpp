/*
 * Turns absolute targets into relative moves of the stack, and sums beat jumps for a later reader
 * instead of moving at once.
 */
#include "engine/deck/modifiers/JumpModifier.h"

#include "engine/deck/modifiers/PositionModifierStack.h"

#include <cmath>

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&JumpModifier::onJump, &JumpModifier::onJumpByBeats, &JumpModifier::onTransportRunning);
} // namespace

JumpModifier::JumpModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Jump)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
}

JumpModifier::~JumpModifier()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
}

void JumpModifier::reset()
{
    m_transportRunning = false;
    clearBeatJump();
}

void JumpModifier::onJump(const JumpEvents::Jump& event)
{
    double delta = event.value - m_stack.position();
    // A NaN or infinite target gives a delta that is not finite, and the request is dropped here.
    if (std::isfinite(delta))
        m_stack.jumpBy(delta, *this);
}

void JumpModifier::onJumpByBeats(const JumpEvents::JumpByBeats& event)
{
    if (!std::isfinite(event.value))
        return;
    // Requests add up: 4 and then -1 leave 3, while 4 and then -4 leave 0 with the jump still
    // pending.
    m_beatsToJump += event.value;
    m_beatJumpPending = true;
}

InstantDoubleModifier::InstantDoubleModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::InstantDouble)
{
    m_stack.events().subscribeAudioSide(this, &InstantDoubleModifier::onJump);
}

InstantDoubleModifier::~InstantDoubleModifier()
{
    m_stack.events().unsubscribeAudioSide(this, &InstantDoubleModifier::onJump);
}

void InstantDoubleModifier::onJump(const InstantDoubleEvents::Jump& event)
{
    double delta = event.value - m_stack.position();
    // The move carries the InstantDouble id, which is not among those for which
    // LoopModifier::onStackJump ends a loop that was left.
    if (std::isfinite(delta))
        m_stack.jumpBy(delta, *this);
}
