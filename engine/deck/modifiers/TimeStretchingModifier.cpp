#include "TimeStretchingModifier.h"

#include "PlayDirectionObserver.h"
#include "PositionModifierStack.h"
#include "deck/track/BeatAudioReader.h"
#include "deck/track/ElastiqueFader.h"

TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::TimeStretching),
      m_directionObserver(vey::makeRefcounted<PlayDirectionObserver>(&stack.events()))
{
    stack.events().subscribe(this, &TimeStretchingModifier::onCreatePreBufferAt);
}

TimeStretchingModifier::~TimeStretchingModifier()
{
    m_stack.events().unsubscribe(this, &TimeStretchingModifier::onCreatePreBufferAt);
    m_directionObserver->detach();
}

void TimeStretchingModifier::onCreatePreBufferAt(const TimeStretchingEvents::CreatePreBufferAt& event)
{
    if (const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader())
        reader->createPreBufferAt(event.purpose, event.beatPosition);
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
