/*
 * Runs a frame counter that a stop starts and a play cancels, and sends one Stop event when the
 * count reaches its last frame. The counter is idle whenever it exceeds m_fadeFrames.
 */
#include "engine/deck/modifiers/MuteFadeOutModifier.h"

#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"

namespace {
const auto AudioSideHandlers = std::make_tuple(&MuteFadeOutModifier::onPlay, &MuteFadeOutModifier::onStop,
                                               &MuteFadeOutModifier::onStopImmediately);
} // namespace

MuteFadeOutModifier::MuteFadeOutModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::MuteFadeOut)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
}

MuteFadeOutModifier::~MuteFadeOutModifier()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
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
    // One past the last frame is the idle state, so a play during the fade ends the count without
    // a Stop event.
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
    // The frames are counted from zero, so a fade of 3 stores 2 and the third process() call sends
    // Stop. With no reader or a length of 0 or 1, the first call sends it.
    m_fadeFrames = n != 0 ? n - 1 : 0;
    m_frameCounter = 0;
}
