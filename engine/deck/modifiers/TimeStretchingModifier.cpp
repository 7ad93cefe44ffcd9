#include "TimeStretchingModifier.h"

#include "PlayDirectionObserver.h"
#include "PositionModifierStack.h"
#include "deck/track/ElastiqueFader.h"

TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::TimeStretching),
      m_directionObserver(vey::makeRefcounted<PlayDirectionObserver>(&stack.events()))
{
}

TimeStretchingModifier::~TimeStretchingModifier()
{
    m_directionObserver->detach();
}

void TimeStretchingModifier::idle()
{
    if (m_fader)
        m_fader->reportErrors();
}

void TimeStretchingModifier::setSource(const std::shared_ptr<ElastiqueFader>& fader)
{
    m_fader = fader;
    m_directionObserver->reset();
}

void TimeStretchingModifier::onJump(const double&) {}
