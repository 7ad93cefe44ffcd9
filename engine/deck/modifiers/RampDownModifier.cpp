/*
 * Lets a deck coast to a halt, with its speed falling a little each frame. While play, scratch or
 * cue keeps it tracking, process() and passRun() measure the beats moved per frame and keep a
 * matching decrement ready. Once none of the three holds, process() uses up that velocity until it
 * reaches zero. Audio-side handlers set those flags and end a brake by zeroing m_decrement, which
 * decides between coasting and standing. The control side hands over the ramp time through two
 * atomics.
 */
#include "engine/deck/modifiers/RampDownModifier.h"

#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/PositionModifierStack.h"

#include <cmath>

namespace {
// One tuple serves both subscribing and unsubscribing, so the two lists cannot drift apart.
const auto AudioSideHandlers = std::make_tuple(
    &RampDownModifier::onSeekStop, &RampDownModifier::onScratchStart, &RampDownModifier::onScratchStop,
    &RampDownModifier::onPlayStateChanged, &RampDownModifier::onTriggerCue, &RampDownModifier::onTempoChange,
    &RampDownModifier::onDirectionChange, &RampDownModifier::onCueStateChanged,
    &RampDownModifier::onPlatterRampDownStart, &RampDownModifier::onPlatterRampDownStop);

constexpr double ShortestRampTime = 1e-12;
} // namespace

RampDownModifier::RampDownModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::RampDown)
{
    EventManager& bus = m_stack.events();
    bus.subscribeAudioSide(this, AudioSideHandlers);
    bus.subscribe(this, &RampDownModifier::onChangeRampTime);
}

RampDownModifier::~RampDownModifier()
{
    EventManager& bus = m_stack.events();
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
    bus.unsubscribe(this, &RampDownModifier::onChangeRampTime);
}

double RampDownModifier::decrementFor(double velocity, double rampTime) const
{
    // At 48000 Hz a ramp of 0.5 s gives 24000 frames, so each frame takes off 1/24000 of the
    // velocity. The result has the velocity's sign.
    const double frames = rampTime * m_stack.sampleRate();
    if (!(rampTime > ShortestRampTime) || !std::isfinite(frames) || !(frames > 0.0))
        return 0.0;
    return velocity / frames;
}

void RampDownModifier::onChangeRampTime(const RampDownEvents::ChangeRampTime& event)
{
    // Runs on the control thread while the audio thread may brake: it only hands the time over.
    const double time = std::isfinite(event.value) && event.value > 0.0 ? event.value : 0.0;
    m_rampTime.store(time, std::memory_order_relaxed);
    // Set after the time: the release pairs with the acquire in takeRampTime(), so whoever sees
    // the flag also sees the new time.
    m_rampTimeChanged.store(true, std::memory_order_release);
}

void RampDownModifier::takeRampTime()
{
    if (!m_rampTimeChanged.exchange(false, std::memory_order_acquire))
        return;
    // A brake under way is spread anew, from its present velocity over the whole new time.
    if (m_decrement != 0.0)
        m_decrement = decrementFor(m_velocity, rampTime());
}

void RampDownModifier::report(bool value)
{
    if (value == m_reportedInRampDown)
        return;
    // Stored before sending, so a receiver that asks isInRampDown() gets the new value.
    m_reportedInRampDown = value;
    RampDownEvents::InRampDown event(value);
    m_stack.events().sendAudioSide(event);
}

void RampDownModifier::process(double& position)
{
    if (m_rampTimeChanged.load(std::memory_order_relaxed))
        takeRampTime();
    const double p = position;
    if (tracking()) {
        const double rampTime = this->rampTime();
        m_velocity = p - m_lastPosition;
        if (!(rampTime > ShortestRampTime)) {
            m_velocity = 0.0;
            m_decrement = 0.0;
        } else {
            m_decrement = decrementFor(m_velocity, rampTime);
        }
        report(m_platterRampDown);
        m_lastPosition = p;
        return;
    }
    double q;
    bool state;
    if (m_decrement == 0.0) {
        m_velocity = 0.0;
        q = m_stack.clampToPlayableRange(p);
        state = m_platterRampDown;
    } else {
        // Never past zero, from either side.
        const double v = m_velocity - m_decrement;
        // With a decrement of 0.25, a velocity of 0.3 falls to 0.05; the next step would give
        // -0.2, whose sign differs, so it becomes 0.
        m_velocity = (m_decrement > 0.0) == (v > 0.0) ? v : 0.0;
        q = m_stack.clampToPlayableRange(p + m_velocity);
        state = m_velocity != 0.0 ? true : m_platterRampDown;
    }
    report(state);
    q = m_stack.clampToPlayableRange(q);
    position = q;
    m_lastPosition = q;
}

bool RampDownModifier::passesRun(double, double) const
{
    // Only process() takes over a new ramp time, so a pending one forces a full step.
    if (m_rampTimeChanged.load(std::memory_order_relaxed))
        return false;
    // Tracking a steady run only measures it; standing without a decrement only clamps.
    if (tracking())
        return m_reportedInRampDown == m_platterRampDown;
    return m_decrement == 0.0 && m_reportedInRampDown == m_platterRampDown;
}

void RampDownModifier::passRun(double last)
{
    if (tracking()) {
        // The last frame of the run moved at the playback speed, short of the track's edges.
        const double moved = last - m_lastPosition;
        const double speed = m_stack.playbackModifier().speed();
        // The difference spans the whole run: eight frames at 0.001 give 0.008, so the smaller
        // speed, 0.001, is kept.
        m_velocity = std::fabs(speed) <= std::fabs(moved) ? speed : moved;
        const double rampTime = this->rampTime();
        if (!(rampTime > ShortestRampTime)) {
            m_velocity = 0.0;
            m_decrement = 0.0;
        } else {
            m_decrement = decrementFor(m_velocity, rampTime);
        }
    } else {
        m_velocity = 0.0;
    }
    m_lastPosition = last;
}

void RampDownModifier::onJump(const double& target, const PositionModifierBase& source)
{
    // Otherwise a jump of 16 beats would be measured as a velocity of 16 beats per frame.
    m_lastPosition = target;
    switch (source.id()) {
    case ModifierId::SlipMode:
    case ModifierId::Slicer:
    case ModifierId::LoopRoll:
    case ModifierId::Loop:
        // The brake runs on from the landing position, velocity and decrement unchanged.
        return;
    default:
        m_decrement = 0.0;
        report(m_platterRampDown);
    }
}

void RampDownModifier::onSeekStop(const SeekEvents::SeekStop&)
{
    m_decrement = 0.0;
    report(m_platterRampDown);
}

void RampDownModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    m_decrement = 0.0;
    report(m_platterRampDown);
}

void RampDownModifier::onTriggerCue(const CueEvents::TriggerCue&)
{
    // A ramp-down already reported runs on; a decrement left by tracking but not yet acted on is
    // dropped.
    if (m_reportedInRampDown)
        return;
    m_decrement = 0.0;
    if (m_platterRampDown)
        report(true);
}

void RampDownModifier::onTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    const double t = event.tempo;
    if (t != 0.0 && m_tempo != 0.0 && std::isfinite(t)) {
        // Scaling both by the same ratio keeps the number of frames left: from 120 to 60 both
        // halve.
        m_velocity *= t / m_tempo;
        m_decrement *= t / m_tempo;
    } else {
        m_decrement = 0.0;
    }
    m_tempo = t;
}

void RampDownModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    // A repeated direction must not flip the signs back.
    if (event.direction == m_direction)
        return;
    m_direction = event.direction;
    m_velocity = -m_velocity;
    // Velocity and decrement must share a sign, or process() would stop the deck at the next
    // frame.
    m_decrement = -m_decrement;
}

void RampDownModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    // A repeated "off" would otherwise cut short a brake begun since.
    if (event.value == m_cueActive)
        return;
    m_cueActive = event.value;
    if (!m_cueActive) {
        m_decrement = 0.0;
        report(m_platterRampDown);
    }
}

void RampDownModifier::onPlatterRampDownStart(const ScratchEvents::RampDownStart&)
{
    m_platterRampDown = true;
    report(true);
}

void RampDownModifier::onPlatterRampDownStop(const ScratchEvents::RampDownStop&)
{
    m_platterRampDown = false;
    report(false);
}

// Clears the state without sending an event; the ramp time is kept.
void RampDownModifier::reset()
{
    m_lastPosition = 0.0;
    m_velocity = 0.0;
    m_decrement = 0.0;
    m_scratching = false;
    m_playing = false;
    m_tempo = 120.0;
    m_direction = 0;
    m_reportedInRampDown = false;
    m_cueActive = false;
    m_platterRampDown = false;
}
