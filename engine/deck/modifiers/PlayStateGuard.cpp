/*
 * Routes play and both kinds of stop through setPlaying(), which sends an event only when the
 * state differs from the last one. The guard reaches the bus through the stack on construction and
 * destruction, so it must be destroyed before that bus.
 */
#include "engine/deck/modifiers/PlayStateGuard.h"

#include "engine/deck/modifiers/PositionModifierStack.h"

namespace {
const auto AudioSideHandlers =
    std::make_tuple(&PlayStateGuard::onPlay, &PlayStateGuard::onStop, &PlayStateGuard::onStopImmediately);
} // namespace

PlayStateGuard::PlayStateGuard(PositionModifierStack& stack) : m_stack(stack)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
}

PlayStateGuard::~PlayStateGuard()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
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
    // Stored before the event goes out, so a listener that asks isPlaying() while handling it gets
    // the new state.
    m_playing = playing;
    PlaybackEvents::PlayStateChanged changed(playing);
    m_stack.events().sendAudioSide(changed);
}
