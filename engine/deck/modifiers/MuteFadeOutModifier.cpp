#include "MuteFadeOutModifier.h"

#include "PositionModifierStack.h"
#include "deck/track/BeatAudioReader.h"

MuteFadeOutModifier::MuteFadeOutModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::MuteFadeOut)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, &MuteFadeOutModifier::onPlay);
    bus.subscribeAudioSide(this, &MuteFadeOutModifier::onStop);
    bus.subscribeAudioSide(this, &MuteFadeOutModifier::onStopImmediately);
}

MuteFadeOutModifier::~MuteFadeOutModifier()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, &MuteFadeOutModifier::onPlay);
    bus.unsubscribeAudioSide(this, &MuteFadeOutModifier::onStop);
    bus.unsubscribeAudioSide(this, &MuteFadeOutModifier::onStopImmediately);
}

void MuteFadeOutModifier::process(double&)
{
    if (m_fadeFrames < m_frameCounter)
        return;
    if (m_frameCounter == m_fadeFrames) {
        MuteFadeOutEvents::Stop stop;
        m_stack.events().sendAudioSide(stop);
    }
    ++m_frameCounter;
}

void MuteFadeOutModifier::onPlay(const PlaybackEvents::Play&)
{
    m_frameCounter = m_fadeFrames + 1;
}

void MuteFadeOutModifier::onStop(const PlaybackEvents::Stop&)
{
    startCount();
}

void MuteFadeOutModifier::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    startCount();
}

void MuteFadeOutModifier::startCount()
{
    std::shared_ptr<BeatAudioReaderBase> reader = m_stack.reader();
    const unsigned n = reader ? reader->muteFadeOutFrames() : 0;
    m_fadeFrames = n != 0 ? n - 1 : 0;
    m_frameCounter = 0;
}
