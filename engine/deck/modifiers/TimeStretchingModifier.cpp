/*
 * Deck events are folded into a target ratio, a target pitch and a few state flags. Ratio and
 * pitch wait until process() hands them to the stretcher, while path, bypass and restart requests
 * are written to it straight from the handlers. Speed and ratio are recomputed in two steps, so a
 * nudge or correction leaves the speed threshold alone. Loop length, key lock, scratch and play
 * state together choose the path, and a change of effective direction or a large enough jump
 * restarts the stretcher. The load handlers keep a second reference to it, for error reporting
 * only.
 */
#include "engine/deck/modifiers/TimeStretchingModifier.h"

#include "engine/deck/modifiers/PlayDirectionObserver.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"
#include "engine/deck/track/ElastiqueFader.h"
#include "engine/deck/track/SampleProviders.h"

#include <algorithm>
#include <cmath>

namespace {
// Constructor and destructor pass this same tuple, so a handler added here is both subscribed and
// unsubscribed. ControlSideHandlers works the same way.
const auto AudioSideHandlers = std::make_tuple(
    &TimeStretchingModifier::onPlaybackTempoChange, &TimeStretchingModifier::onOriginalTempoChanged,
    &TimeStretchingModifier::onNudge, &TimeStretchingModifier::onNudgeStop,
    &TimeStretchingModifier::onTempoCorrection, &TimeStretchingModifier::onPitchChanged,
    &TimeStretchingModifier::onLoopChanged, &TimeStretchingModifier::onJumpEvent,
    &TimeStretchingModifier::onPlayStateChanged, &TimeStretchingModifier::onCueStateChanged,
    &TimeStretchingModifier::onScratchStart, &TimeStretchingModifier::onScratchStop,
    &TimeStretchingModifier::onKeyLockActive, &TimeStretchingModifier::onDirectionChange,
    &TimeStretchingModifier::onScratchDirectionChange, &TimeStretchingModifier::onStartMovePaused,
    &TimeStretchingModifier::onSlipActive);
const auto ControlSideHandlers =
    std::make_tuple(&TimeStretchingModifier::onCreatePreBufferAt, &TimeStretchingModifier::onLoad,
                    &TimeStretchingModifier::onUnLoad);

// Below this share of the track's own speed the deck counts as standing (the mute guard listens).
constexpr double SpeedThreshold = 0.001;
// A loop shorter than this (seconds at the current ratio) is too short to stretch.
constexpr double ShortLoopSeconds = 0.03125;
} // namespace

TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack& stack)
    : PositionModifierBase(stack, ModifierId::TimeStretching),
      m_directionObserver(vey::makeRefcounted<PlayDirectionObserver>(&stack.events()))
{
    EventManager& bus = m_stack.events();
    bus.subscribe(this, ControlSideHandlers);
    bus.subscribeAudioSide(this, AudioSideHandlers);
}

TimeStretchingModifier::~TimeStretchingModifier()
{
    // Both subscriptions end before any member is released, so no event can reach a handler of a
    // half-destroyed object.
    EventManager& bus = m_stack.events();
    bus.unsubscribe(this, ControlSideHandlers);
    bus.unsubscribeAudioSide(this, AudioSideHandlers);
    m_fader.reset();
    m_directionObserver->detach();
}

void TimeStretchingModifier::idle()
{
    if (m_idleFader)
        m_idleFader->reportErrors();
}

void TimeStretchingModifier::onLoad(const TrackDeckEvents::Load& event)
{
    // Until the swap is done, the audio side may still count errors in the former stretcher, so
    // the reference to it is kept.
    if (!event.swapped)
        return;
    // What the former stretcher counted before the audio side let go of it is still told.
    if (m_idleFader)
        m_idleFader->reportErrors();
    // A load without a source clears the reference, and idle() then has nothing to report.
    m_idleFader = event.loaded ? event.loaded->timeStretchSource() : nullptr;
}

void TimeStretchingModifier::onUnLoad(const TrackDeckEvents::UnLoad& event)
{
    onLoad(event);
}

void TimeStretchingModifier::setSource(const std::shared_ptr<ElastiqueFader>& fader)
{
    m_fader = fader;
    m_directionObserver->reset();
}

void TimeStretchingModifier::reset()
{
    // Back at 1.0, so any target ratio other than 1.0 is handed over again by the next process().
    m_appliedRatio = 1.0;
    m_nudge = 1.0;
    m_tempoCorrection = 1.0;
    m_lastPosition = -1.0;
    m_loop = veyDj::LoopRegion();
    m_playDirection = m_scratchDirection = m_effectiveDirection = 0;
    m_scratching = m_playing = m_shortLoop = m_slipActive = m_movePaused = false;
    m_directionObserver->reset();
}

double TimeStretchingModifier::sampleOfBeat(double beat) const
{
    // Without a grid every beat maps to sample 0: checkDiscontinuity() then measures no distance,
    // and an active loop around the position has zero length and counts as short.
    const BeatGrid* grid = m_stack.beatGrid().get();
    return grid ? grid->anchors.samplePositionOfBeatUnchecked(beat) : 0.0;
}

void TimeStretchingModifier::process(double& position)
{
    // Kept as the point a later jump starts from; checkDiscontinuity() measures against it.
    m_lastPosition = position;
    // Without a stretcher the ratio stays pending, because the applied value is only updated
    // together with the handover.
    if (m_stretchRatio != m_appliedRatio && m_fader) {
        m_fader->requestedRatio = m_stretchRatio;
        m_appliedRatio = m_stretchRatio;
        // Must follow the update of m_appliedRatio, which the loop length is divided by: a new
        // ratio alone can make a loop short or long enough.
        checkShortLoop(position);
    }
    if (m_targetPitch != m_appliedPitch) {
        m_appliedPitch = m_targetPitch;
        if (m_fader)
            m_fader->setPitch(m_targetPitch);
    }
}

void TimeStretchingModifier::recomputeStretch()
{
    // Example: 126 on a 120 grid is 1.05; a nudge of 1.02 and a correction of 0.98 make it
    // 1.04958. The floor keeps the ratio positive, since checkShortLoop() divides by it.
    m_stretchRatio = std::max(m_speedRatio * m_nudge * m_tempoCorrection, SpeedThreshold);
}

void TimeStretchingModifier::recomputeSpeed()
{
    // A grid tempo of 0 gives speed 0, which counts as below the threshold, instead of a division
    // by zero.
    m_speedRatio = m_gridTempo != 0.0 ? m_playbackTempo / m_gridTempo : 0.0;
    // Written as a negation so that a NaN speed also counts as below.
    const bool below = !(m_speedRatio >= SpeedThreshold);
    // The event goes out on a crossing only. A playback tempo of 0.06 on a 120 grid gives 0.0005:
    // it is announced once, and the speed is then raised to 0.001.
    if (below != m_belowSpeedThreshold) {
        m_belowSpeedThreshold = below;
        TimeStretchingEvents::BelowSpeedThresholdChanged changed(below);
        m_stack.events().sendAudioSide(changed);
    }
    m_speedRatio = below ? SpeedThreshold : m_speedRatio;
    recomputeStretch();
}

void TimeStretchingModifier::onCreatePreBufferAt(const TimeStretchingEvents::CreatePreBufferAt& event)
{
    // The control side's references: the audio side replaces its own on a load and a grid update.
    m_stack.preBufferAt(event.purpose, event.beatPosition);
}

void TimeStretchingModifier::onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    m_playbackTempo = event.tempo;
    recomputeSpeed();
}

void TimeStretchingModifier::onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event)
{
    m_gridTempo = event.originalTempo;
    recomputeSpeed();
}

void TimeStretchingModifier::onNudge(const NudgeEvents::Nudge& event)
{
    m_nudge = event.value;
    recomputeStretch();
}

void TimeStretchingModifier::onNudgeStop(const NudgeEvents::Stop&)
{
    m_nudge = 1.0;
    recomputeStretch();
}

void TimeStretchingModifier::onTempoCorrection(const PlaybackEvents::TempoCorrection& event)
{
    m_tempoCorrection = event.value;
    recomputeStretch();
}

void TimeStretchingModifier::onPitchChanged(const TimeStretchingEvents::PitchChanged& event)
{
    // Only stored here; process() compares it with the applied pitch and passes it on.
    m_targetPitch = event.value;
}

void TimeStretchingModifier::onLoopChanged(const LoopEvents::LoopChanged& event)
{
    m_loop = event.loop;
    checkShortLoop(m_stack.position());
}

void TimeStretchingModifier::onJumpEvent(const JumpEvents::Jump& event)
{
    checkShortLoop(event.value);
    // Passing itself as the causer means the grid exemption does not apply, so the distance
    // decides.
    checkDiscontinuity(*this, event.value);
}

void TimeStretchingModifier::requestPlain()
{
    if (!m_fader)
        return;
    // Both flags are written together, so the later of a plain and a stretched request wins.
    m_fader->plainRequested = true;
    m_fader->stretchedRequested = false;
}

void TimeStretchingModifier::requestStretched()
{
    if (!m_fader)
        return;
    m_fader->plainRequested = false;
    m_fader->stretchedRequested = true;
}

void TimeStretchingModifier::requestHold()
{
    if (!m_fader)
        return;
    // Withdraws a stretched request but leaves a plain one standing.
    m_fader->stretchedRequested = false;
    m_fader->holdRequested = true;
}

void TimeStretchingModifier::stretchIfPlaying()
{
    // Asks for the stretched path or does nothing. A deck that stops therefore keeps the path it
    // had, and callers must store the new state first.
    if ((m_playing || m_cueActive) && !m_scratching && m_keyLock && !m_shortLoop)
        requestStretched();
}

void TimeStretchingModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event)
{
    if (event.value == m_playing)
        return;
    m_playing = event.value;
    stretchIfPlaying();
}

void TimeStretchingModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    if (event.value == m_cueActive)
        return;
    m_cueActive = event.value;
    stretchIfPlaying();
}

void TimeStretchingModifier::onScratchStart(const ScratchEvents::Start&)
{
    // Set before updateFaderDirection(), which takes the scratch direction into account only while
    // this flag is on.
    m_scratching = true;
    m_bypass = true;
    if (m_fader) {
        m_fader->bypass = true;
        requestHold();
    }
    updateFaderDirection(true, false);
}

void TimeStretchingModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    // With the scratch flag already cleared, the direction comes from playback again. Only a deck
    // playing with slip active passes keepState as false, so only there does a changed direction
    // pre-roll and restart the stretcher.
    updateFaderDirection(false, m_playing ? !m_slipActive : true);
    setBypass(!m_keyLock);
    if ((m_playing || m_cueActive) && !m_shortLoop && m_fader && m_keyLock)
        requestStretched();
}

void TimeStretchingModifier::onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event)
{
    if (!m_fader)
        return;
    const bool on = event.keyLockActive;
    // An unchanged value still goes through when the stretcher's bypass disagrees with it, as
    // during a scratch under key lock, where bypass is on.
    if (on == m_keyLock && m_fader->bypass == !on)
        return;
    m_keyLock = on;
    setBypass(!on);
    if (!m_keyLock || m_scratching || m_shortLoop)
        requestPlain();
    else
        requestStretched();
}

void TimeStretchingModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    m_playDirection = event.direction;
    updateFaderDirection(false, false);
}

void TimeStretchingModifier::onScratchDirectionChange(const ScratchEvents::DirectionChange& event)
{
    m_scratchDirection = event.value;
    // Compared with the effective direction before it is updated. A difference outside a scratch
    // falls back to the plain path under key lock; a match may return to the stretched one.
    if (m_scratchDirection != m_effectiveDirection) {
        if (!m_scratching && m_keyLock) {
            setBypass(false);
            requestPlain();
        }
        updateFaderDirection(true, true);
        return;
    }
    if (m_movePaused || m_scratching || !m_keyLock)
        return;
    setBypass(false);
    requestStretched();
}

void TimeStretchingModifier::onStartMovePaused(const ScratchEvents::StartMovePaused&)
{
    requestHold();
    m_movePaused = true;
}

void TimeStretchingModifier::onSlipActive(const SlipModeEvents::ActiveChangeEvent& event)
{
    // Read only when a scratch stops, to decide whether a direction change restarts the stretcher.
    m_slipActive = event.value;
}

void TimeStretchingModifier::updateFaderDirection(bool fromScratch, bool keepState)
{
    // While scratching, play direction 1 yields 0 only for scratch direction 0, and play direction
    // 0 yields 1 only for scratch direction 1. Other play directions give 0.
    int32_t d = 0;
    if (m_playDirection == 1)
        d = m_scratching ? (m_scratchDirection != 0 ? 1 : 0) : 1;
    else if (m_playDirection == 0)
        d = m_scratching ? (m_scratchDirection == 1 ? 1 : 0) : 0;
    if (d == m_effectiveDirection)
        return;
    // Stored even without a stretcher, so later comparisons use the current direction.
    m_effectiveDirection = d;
    if (!m_fader)
        return;
    const double s = sampleOfBeat(m_stack.position());
    // Pre-rolls the path that is playing now, before the provider is given the new direction
    // below.
    if (!fromScratch && !keepState) {
        if (m_fader->isStretched())
            m_fader->preRollStretched();
        else
            m_fader->preRollPlain();
        m_fader->restartRequested = true;
    }
    if (ElastiqueSampleProvider* provider = m_fader->provider())
        provider->setDirection(d, s);
}

void TimeStretchingModifier::checkShortLoop(double position)
{
    const int32_t direction = m_directionObserver->effectiveDirection();
    const bool inLoop = m_loop.hasStart && m_loop.hasEnd && m_loop.contains(position, direction);
    bool isShort = false;
    if (inLoop && m_loop.active) {
        const BeatGrid* grid = m_stack.beatGrid().get();
        const double rate = grid && grid->sampleRate > 0.0 ? grid->sampleRate : 44100.0;
        // Example: at 120 BPM and 44100 Hz a 1/16 beat loop spans 1378.125 samples. At ratio 1
        // that is 0.03125 s, just short; at ratio 0.5 it lasts 0.0625 s and can be stretched.
        const double seconds =
            (sampleOfBeat(m_loop.end) - sampleOfBeat(m_loop.start)) / rate / m_appliedRatio;
        isShort = seconds <= ShortLoopSeconds;
    }
    if (isShort == m_shortLoop)
        return;
    m_shortLoop = isShort;
    // Otherwise only the flag changes, and stretchIfPlaying() or the end of a scratch takes it
    // into account later.
    if ((m_playing || m_cueActive) && !m_scratching && m_keyLock) {
        setBypass(false);
        if (isShort)
            requestPlain();
        else
            requestStretched();
    }
}

void TimeStretchingModifier::checkDiscontinuity(const PositionModifierBase& causer, double position)
{
    // A grid edit renumbers the beats under the same audio: no jump in the sound.
    if (causer.id() == ModifierId::BeatGrid)
        return;
    // Measured in samples, with a tolerance that grows with the ratio: at 1.05 it is 3.15, so a
    // move of 3 samples passes as continuous and one of 4 restarts.
    if (m_fader && std::fabs(sampleOfBeat(m_lastPosition) - sampleOfBeat(position)) > 3.0 * m_appliedRatio)
        m_fader->restartRequested = true;
}

void TimeStretchingModifier::setBypass(bool value)
{
    // The own copy lets bypass() answer without a stretcher.
    m_bypass = value;
    if (m_fader)
        m_fader->bypass = value;
}
