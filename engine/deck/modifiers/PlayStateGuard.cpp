#include "PlayStateGuard.h"

#include "PositionModifierStack.h"

PlayStateGuard::PlayStateGuard(PositionModifierStack& stack) : m_stack(stack)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, &PlayStateGuard::onPlay);
    bus.subscribeAudioSide(this, &PlayStateGuard::onStop);
    bus.subscribeAudioSide(this, &PlayStateGuard::onStopImmediately);
}

PlayStateGuard::~PlayStateGuard()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, &PlayStateGuard::onPlay);
    bus.unsubscribeAudioSide(this, &PlayStateGuard::onStop);
    bus.unsubscribeAudioSide(this, &PlayStateGuard::onStopImmediately);
}

void PlayStateGuard::onPlay(const PlaybackEvents::Play&)
{
    setPlaying(true);
}

void PlayStateGuard::onStop(const PlaybackEvents::Stop&)
{
    setPlaying(false);
}

void PlayStateGuard::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    setPlaying(false);
}

void PlayStateGuard::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    PlaybackEvents::PlayStateChanged changed(playing);
    m_stack.events().sendAudioSide(changed);
}
