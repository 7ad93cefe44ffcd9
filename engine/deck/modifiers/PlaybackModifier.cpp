/*
 * Turns tempo, sync correction, nudge, direction and play state into a step in beats, which
 * process() adds to the position once per frame. The step is cached in m_speed, so a change to one
 * of its inputs takes effect through updateSpeed(). A play request the reader cannot serve yet
 * waits in m_playPending and is retried by process(). A stop either halts the deck or leaves it
 * moving until the mute fade-out reports its end.
 */
#include "engine/deck/modifiers/PlaybackModifier.h"

#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"

#include <cmath>

namespace {
const auto AudioSideHandlers = std::make_tuple(
    &PlaybackModifier::onPlay, &PlaybackModifier::onStop, &PlaybackModifier::onStopImmediately,
    &PlaybackModifier::onTriggerQuickCue, &PlaybackModifier::onDirectionChange,
    &PlaybackModifier::onTempoChange, &PlaybackModifier::onTempoCorrection, &PlaybackModifier::onScratchStart,
    &PlaybackModifier::onRampUpStart, &PlaybackModifier::onRampDownStart, &PlaybackModifier::onScratchStop,
    &PlaybackModifier::onRampUpStop, &PlaybackModifier::onRampDownStop, &PlaybackModifier::onMotorState,
    &PlaybackModifier::onNudgeStart, &PlaybackModifier::onNudgeStop, &PlaybackModifier::onNudge,
    &PlaybackModifier::onMuteFadeOutStop);
} // namespace

PlaybackModifier::PlaybackModifier(PositionModifierStack& stack, int32_t id) : PositionModifierBase(stack, id)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
    // The ramp time arrives on the control side, apart from the handlers above, which is why its
    // flag is atomic.
    bus.subscribe(this, &PlaybackModifier::onChangeRampTime);
}

PlaybackModifier::~PlaybackModifier()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
    bus.unsubscribe(this, &PlaybackModifier::onChangeRampTime);
}

void PlaybackModifier::updateSpeed()
{
    // Suspension comes before playing and fading, so a scratch or platter ramp can move the deck
    // without this speed being added.
    if (m_suspended) {
        m_speed = 0.0;
    } else if (isPlaying() || m_fadingOut) {
        // At 120 bpm with both factors at 1.0 this is 2 beats per second, or 2 / 44100 of a beat
        // per frame; a nudge of 1.5 makes it 3 beats per second.
        m_speed = m_tempo * m_tempoCorrection * m_nudge / 60.0 / m_sampleRate;
        if (m_direction == 1)
            m_speed = -m_speed;
    } else {
        m_speed = 0.0;
    }
}

void PlaybackModifier::process(double& position)
{
    // Retried before the step, so a deck that can now play already has its speed in this same
    // frame, unless a jump holds it back below.
    if (m_playPending) {
        std::shared_ptr<BeatAudioReaderBase> reader = m_stack.reader();
        if (reader && reader->canPlayAt(position)) {
            setPlaying(true);
            m_playPending = false;
        }
    }
    // Set by onJump(), so the first step after an absolute jump leaves the deck on its target
    // instead of one frame past it.
    if (m_skipNextStep) {
        m_skipNextStep = false;
        return;
    }
    position = m_stack.clampToPlayableRange(position + m_speed);
    if (m_tempoCorrection != 1.0)
        updateSpeed();
}

void PlaybackModifier::onPlay(const PlaybackEvents::Play& event)
{
    std::shared_ptr<BeatAudioReaderBase> reader = m_stack.reader();
    // A forced play starts even without a reader; otherwise a reader unable to play here leaves
    // the request pending and event.accepted unset.
    if ((reader && reader->canPlayAt(m_stack.position())) || event.force) {
        setPlaying(true);
        event.accepted = true;
    } else {
        m_playPending = true;
    }
}

void PlaybackModifier::onStop(const PlaybackEvents::Stop& event)
{
    // A waiting play is dropped too, or the deck would start by itself once the reader is ready.
    m_playPending = false;
    // Only a deck with no ramp time and the motor off fades. setPlaying() reads this flag, so it
    // has to be set first.
    m_fadeOnStop = m_hasRampTime.load(std::memory_order_relaxed) ? false : !m_motorOn;
    setPlaying(false);
    event.accepted = true;
}

void PlaybackModifier::onStopImmediately(const PlaybackEvents::StopImmediately& event)
{
    m_playPending = false;
    m_fadeOnStop = true;
    setPlaying(false);
    event.accepted = true;
}

void PlaybackModifier::onTriggerQuickCue(const CueEvents::TriggerQuickCue&)
{
    // Ends the motion kept for the fade; with the deck no longer playing, the speed drops to 0.
    if (m_fadingOut) {
        m_fadingOut = false;
        updateSpeed();
    }
}

void PlaybackModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    directionChanged(event);
}

void PlaybackModifier::onTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    m_tempo = event.tempo;
    updateSpeed();
}

void PlaybackModifier::onTempoCorrection(const PlaybackEvents::TempoCorrection& event)
{
    m_tempoCorrection = event.value;
    updateSpeed();
}

void PlaybackModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&)
{
    m_fadingOut = false;
    updateSpeed();
}

void PlaybackModifier::onChangeRampTime(const RampDownEvents::ChangeRampTime& event)
{
    // As the ramp-down takes it: a time that is no time (negative, not a number) means no ramp,
    // so the stop fades out instead of halting without either.
    m_hasRampTime.store(std::isfinite(event.value) && event.value > 1e-12, std::memory_order_relaxed);
}

void PlaybackModifier::onNudgeStop(const NudgeEvents::Stop&)
{
    m_nudge = 1.0;
    updateSpeed();
}

void PlaybackModifier::onNudge(const NudgeEvents::Nudge& event)
{
    m_nudge = event.value;
    updateSpeed();
}

void PlaybackModifier::setPlaying(const bool& on)
{
    // A repeated stop returns here, so a fade-out under way is neither restarted nor cut short by
    // a new m_fadeOnStop.
    if (on == m_playing)
        return;
    if (on) {
        // The end of the track is reported again.
        m_stack.clearReachedEnd();
        m_playing = true;
        m_fadingOut = false;
    } else {
        m_playing = false;
        m_fadingOut = m_fadeOnStop;
    }
    updateSpeed();
}

void PlaybackModifier::setSuspended(const bool& value)
{
    m_suspended = value;
    updateSpeed();
}

void PlaybackModifier::setDirection(const int& value)
{
    if (value == m_direction)
        return;
    m_direction = value;
    updateSpeed();
}

// Tempo, motor state, ramp time and the fade choice carry over to the next track.
void PlaybackModifier::reset()
{
    m_tempoCorrection = 1.0;
    m_nudge = 1.0;
    m_speed = 0.0;
    m_playing = m_fadingOut = m_skipNextStep = m_suspended = m_playPending = false;
    m_direction = 0;
}

void PlaybackModifier::sampleRateChanged(const double&)
{
    // The step is per output frame, so doubling the rate halves it. The base class has stored the
    // new rate by now.
    updateSpeed();
}
