/*
 * Turns held seek events into beat skips and a slow creep through the track. The start and stop
 * handlers keep two flags, of which at most one is set, recompute the speed and announce the
 * change on the audio side. While a flag is set, process counts frames down to the next skip,
 * moves the deck through the stack and then hands the resulting position to the base class.
 */
#include "engine/deck/modifiers/SeekModifier.h"

#include "engine/deck/modifiers/PositionModifierStack.h"

namespace {
const auto AudioSideHandlers = std::make_tuple(&SeekModifier::onForwardStart, &SeekModifier::onBackwardStart,
                                               &SeekModifier::onForwardStop, &SeekModifier::onBackwardStop);
} // namespace

SeekModifier::SeekModifier(PositionModifierStack& stack) : PlaybackModifier(stack, ModifierId::Seek)
{
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

SeekModifier::~SeekModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void SeekModifier::onForwardStart(const SeekEvents::ForwardStart&)
{
    m_seekingForward = true;
    m_seekingBackward = false;
    started();
}

void SeekModifier::onBackwardStart(const SeekEvents::BackwardStart&)
{
    m_seekingForward = false;
    m_seekingBackward = true;
    started();
}

void SeekModifier::onForwardStop(const SeekEvents::ForwardStop&)
{
    // Clearing the countdown lets the next press skip on its first frame instead of waiting out
    // the old interval.
    m_framesToNextSkip = 0;
    m_seekingForward = false;
    stopped();
}

void SeekModifier::onBackwardStop(const SeekEvents::BackwardStop&)
{
    m_framesToNextSkip = 0;
    m_seekingBackward = false;
    stopped();
}

void SeekModifier::started()
{
    updateSpeed();
    SeekEvents::SeekStart start;
    m_stack.events().sendAudioSide(start);
}

void SeekModifier::stopped()
{
    updateSpeed();
    SeekEvents::SeekStop stop;
    m_stack.events().sendAudioSide(stop);
}

void SeekModifier::updateSpeed()
{
    // A playing deck is moved by the playback modifier alone; a paused one creeps.
    if (m_suspended || isPlaying() || !isSeeking()) {
        m_speed = 0.0;
        return;
    }
    // The result is in beats per frame: a tempo of 120 at 48000 Hz with neutral factors gives 120
    // / 2880000, about 0.0000417.
    m_speed =
        m_tempo * m_tempoCorrection * m_nudge * (m_seekDirection == 1 ? -1.0 : 1.0) / (m_sampleRate * 60.0);
}

void SeekModifier::directionChanged(const PlaybackEvents::DirectionChange& event)
{
    m_seekDirection = event.direction;
}

void SeekModifier::process(double& position)
{
    if (!isSeeking())
        return;
    double step = m_seekingForward ? 1.0 : -1.0;
    // From 0 the decrement gives -1 and skips at once; at 48000 Hz the counter restarts at 2399,
    // so the next skip comes 2400 frames later.
    if (--m_framesToNextSkip < 0) {
        m_stack.moveBy(step, *this);
        position = m_stack.position();
        // Counted down to below zero: one skip every 50 ms of frames, this frame included.
        m_framesToNextSkip = int32_t(m_sampleRate * 0.05) - 1;
    }
    PlaybackModifier::process(position);
}

void SeekModifier::reset()
{
    PlaybackModifier::reset();
    m_seekingForward = m_seekingBackward = false;
    m_seekDirection = 0;
    m_framesToNextSkip = 0;
}
