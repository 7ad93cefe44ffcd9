/*
 * Turns wheel and mouse events into a smooth per-frame angle stream. Property changes arrive in
 * stateChanged(), which acquires the hub and queues an event; processBlock() later measures the
 * speed, checks running spins and renders the block, consuming events at their frame positions. An
 * event passes through two steps: processInputEvent() picks the scratch state and
 * applyInputEvent() moves the target angle that advanceFrames() eases towards. The queue is shared
 * under a mutex, and its cursor separates consumed events from waiting ones. The jog wheel adds
 * nudging and edge moves, the mouse adds inertia.
 */
#include "engine/scratch/TouchMoveScratchControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/scratch/ScratchControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/ExternalControllerTranslator.h"

#include <algorithm>
#include <cmath>

namespace {

const QString Scratching = QStringLiteral("/Client/Preferences/Scratching/");
// 33 1/3 rpm, as the single-precision value the spin end compares with.
constexpr double PlaySpeedRpm = double(100.0f / 3.0f);
// Without input for longer than this the hand has let go.
constexpr float IdleReleaseMs = 300.0f;

bool isEdgeMove(int state)
{
    return state == ScratchControlBase::PhaseMove || state == ScratchControlBase::LoopInMove ||
           state == ScratchControlBase::LoopOutMove;
}

} // namespace

TouchMoveScratchControl::TouchMoveScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                                                 const QString& deckPath, const QStringList& settings)
    : ScratchControlBase(hub, stateMap)
{
    // The cursor marks the next unread event; end() means nothing is waiting.
    m_cursor = m_queue.end();
    if (stateMap) {
        // The deck creates them after its scratch controls.
        m_play = stateMap->findProperty(deckPath + "/Play");
        m_direction = stateMap->findProperty(deckPath + "/Track/Direction");
        for (const vey::refptr<Property>& p : {m_play, m_direction}) {
            p->addObserver(this);
            m_observed.push_back(p);
        }
    }
    m_spinStopSpeed = observeExisting(Scratching + "SpinStopSpeedWhenPlaying");
    m_turnsToStopSpin = observeExisting(Scratching + "TurnsPerMinuteToStopSpin");
    for (const QString& setting : settings)
        observeExisting(Scratching + setting);
    // Reads the starting value; later changes arrive through stateChanged().
    if (m_spinStopSpeed)
        m_spinStopSpeedWhenPlaying = deckprops::number(m_spinStopSpeed.get());
    if (m_turnsToStopSpin)
        m_turnsPerMinuteToStopSpin = deckprops::number(m_turnsToStopSpin.get());
}

TouchMoveScratchControl::~TouchMoveScratchControl() = default;

void TouchMoveScratchControl::setSampleRate(float rate)
{
    ScratchControlBase::setSampleRate(rate);
    updateInterpolationCeiling();
}

void TouchMoveScratchControl::updateInterpolationCeiling()
{
    // The limit is given in frames at 44.1 kHz and scaled to the actual rate: 1000 frames become
    // 1088 at 48 kHz. Smoothing then starts again from the longest length.
    m_interpolationCeiling = int(sampleRate() / 44100.0 * maxInterpolationFrames44k());
    m_interpolationLength = m_interpolationCeiling;
    m_smoothedLength = float(m_interpolationCeiling);
}

void TouchMoveScratchControl::stateChanged(Property* property)
{
    if (property == m_spinStopSpeed.get())
        m_spinStopSpeedWhenPlaying = deckprops::number(property);
    else if (property == m_turnsToStopSpin.get())
        m_turnsPerMinuteToStopSpin = deckprops::number(property);
    else if (property == m_direction.get())
        m_reversed = deckprops::isOn(property);
    else if (property == m_play.get())
        // Taken over by the audio thread's next block, where the scratch state lives.
        m_requestedPlaying.store(deckprops::isOn(property));
}

bool TouchMoveScratchControl::push(const ScratchInputEvent& event)
{
    // The deck is claimed before queueing, so an event from a control that cannot have it is
    // dropped and not played later.
    if (!m_hub || !m_hub->acquire(this))
        return false;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queue.push_back(event);
    // With everything consumed the cursor stands at the end, so the new event becomes the next to
    // read. After A and B were consumed, pushing C puts the cursor on C and frees A and B.
    if (m_cursor == m_queue.end())
        m_cursor = std::prev(m_queue.end());
    // What the audio thread has consumed is freed here, never there.
    m_queue.erase(m_queue.begin(), m_cursor);
    return true;
}

// Never waits: if the producer holds the lock this reports no event, and the event is picked up by
// a later call.
bool TouchMoveScratchControl::peekNext(ScratchInputEvent& event)
{
    std::unique_lock<std::mutex> lock(m_queueMutex, std::try_to_lock);
    if (!lock.owns_lock() || m_cursor == m_queue.end())
        return false;
    event = *m_cursor;
    return true;
}

// Unlike peekNext() this may wait for the lock, because skipping the step would apply the same
// event twice.
void TouchMoveScratchControl::advanceCursor()
{
    std::unique_lock<std::mutex> lock(m_queueMutex, std::try_to_lock);
    // Peeked under the lock just before: the producer only appends meanwhile.
    if (!lock.owns_lock())
        lock.lock();
    if (m_cursor != m_queue.end())
        ++m_cursor;
}

// Reads and steps under one lock, for callers that have no need to leave the event queued.
bool TouchMoveScratchControl::takeNext(ScratchInputEvent& event)
{
    std::unique_lock<std::mutex> lock(m_queueMutex, std::try_to_lock);
    if (!lock.owns_lock() || m_cursor == m_queue.end())
        return false;
    event = *m_cursor;
    ++m_cursor;
    return true;
}

// Nudge belongs to a playing deck and MovePaused to a paused one. A movement that continues across
// a start or stop of play is converted, so the receiver gets, for example, movePausedStop()
// followed by nudgeStart().
void TouchMoveScratchControl::setPlaying(bool playing)
{
    if (playing && scratchState() == MovePaused)
        setScratchState(Nudge);
    else if (!playing && scratchState() == Nudge)
        setScratchState(MovePaused);
    ScratchControlBase::setPlaying(playing);
}

// Chooses the state only; the distance moved is added by applyInputEvent().
void TouchMoveScratchControl::processInputEvent(const ScratchInputEvent& event)
{
    const int state = scratchState();
    switch (event.kind) {
    case ScratchInputEvent::Move:
        // These states already take the movement as it comes, so there is nothing to change.
        if (state == Nudge || state == MovePaused || isSpinOrScratch(state))
            return;
        if (!isPlaying())
            setScratchState(MovePaused);
        else if (state != SpinBackwardCaught && state != SpinForwardCaught)
            moveWhilePlaying(event.time);
        return;
    case ScratchInputEvent::PhaseMove:
        // An edge move does not interrupt a nudge, a paused move or a scratch. It may replace a
        // free spin or another edge move.
        if (state != Nudge && state != MovePaused && state != PhaseMove && state != Scratch)
            setScratchState(PhaseMove);
        return;
    case ScratchInputEvent::LoopInMove:
        if (state != Nudge && state != MovePaused && state != LoopInMove && state != Scratch)
            setScratchState(LoopInMove);
        return;
    case ScratchInputEvent::LoopOutMove:
        if (state != Nudge && state != MovePaused && state != LoopOutMove && state != Scratch)
            setScratchState(LoopOutMove);
        return;
    case ScratchInputEvent::Touch:
        onTouch(event.touched);
        return;
    default:
        return;
    }
}

void TouchMoveScratchControl::onTouch(bool touched)
{
    // Repeated reports of the same touch are ignored, and so are touches during a phase or
    // loop-edge move, which leave m_touched unchanged.
    if (touched == m_touched || isEdgeMove(scratchState()))
        return;
    m_touched = touched;
    if (touched) {
        m_timeSinceInput = 0.0f;
        startScratch();
        return;
    }
    // On release the speed measured at the start of the block picks the spin: 40 rpm gives
    // SpinForward, -40 rpm SpinBackward. A standing record goes to Idle, except when the deck
    // plays in reverse, where it enters SpinBackward.
    int next;
    if (!m_reversed)
        next = m_speed < 0.0 ? SpinBackward : m_speed > 0.0 ? SpinForward : Idle;
    else
        next = m_speed > 0.0   ? SpinForward
               : m_speed < 0.0 ? SpinBackward
                               : (isPlaying() ? SpinBackward : Idle);
    setScratchState(next);
}

void TouchMoveScratchControl::applyInputEvent(const ScratchInputEvent& event)
{
    const double rate = sampleRate();
    // Input is summed in hundredths of a degree: a value of 250 moves the target by 2.5 degrees.
    // Keeping the sum avoids drift between the target and the input.
    m_accumulated += double(event.value);
    const double target = m_accumulated / 100.0;
    // The target did not move, so the current easing goes on and only the time reference is
    // renewed.
    if (target == m_target) {
        m_framesSinceEvent = 0;
        m_lastEventTime = event.time;
        return;
    }
    m_target = target;
    // How many frames the event lies ahead of what has been rendered since the last one; an event
    // that is already late counts as 0.
    const double lag = std::max(0.0, (event.time - m_lastEventTime) * rate - double(m_framesSinceEvent));
    // Extrapolates the present motion over that lag but stays within 0.3 degrees of the target.
    // With a target of 2.5, a guess of 1.9 becomes 2.2.
    m_predicted = std::clamp(m_angle + lag * m_velocity, target - 0.3, target + 0.3);
    m_framesSinceTarget.store(0, std::memory_order_relaxed);
    m_angleAtEvent = m_angle;
    // Spreads the remaining distance over the smoothed length: 2.2 degrees over 440 frames is a
    // step of 0.005 per frame.
    m_step = m_smoothedLength > 0.0f ? (m_predicted - m_angle) / double(m_smoothedLength) : 0.0;
    m_framesSinceEvent = 0;
    m_lastEventTime = event.time;
}

void TouchMoveScratchControl::advanceFrames(int frames)
{
    const double rate = sampleRate();
    const double a = 3.5 / rate * smoothingFactor();
    const int capacity = int(m_angleBuffer.size());
    const int window = int(rate * 0.25);
    for (int f = 0; f < frames; ++f) {
        double increment = 0.0;
        // Motion lasts at most the ceiling's number of frames after the latest new target. Then
        // the velocity drops to zero, so a hand that stops sending does not leave the angle
        // drifting.
        if (m_framesSinceTarget.load(std::memory_order_relaxed) < m_interpolationCeiling) {
            // The velocity approaches the step gradually, which rounds off the jump a new event
            // would otherwise cause.
            m_velocity += a * (m_step - m_velocity);
            m_smoothedLength +=
                float((double(m_interpolationLength) - double(m_smoothedLength)) * 3.5 / rate);
            m_angle += m_velocity;
            increment = m_velocity;
            m_framesSinceTarget.fetch_add(1, std::memory_order_relaxed);
        } else {
            m_step = m_predicted = m_velocity = 0.0;
        }
        // In a block longer than the buffer the angle still advances; just the increments beyond
        // the end are not stored.
        if (m_produced < capacity)
            m_angleBuffer[size_t(m_produced)] = increment;
        ++m_produced;
        ++m_framesSinceEvent;
        // About every quarter second the event rate is measured afresh, to adapt the easing length
        // to how densely the input arrives.
        if (m_framesInWindow.fetch_add(1, std::memory_order_relaxed) + 1 > window) {
            // Four times the count is the events per second. 25 events at 44100 Hz mean 441 frames
            // between events and a length of 1543, if the ceiling allows it. With one event or
            // none the full quarter second is used, which also avoids dividing by zero.
            const double interval = m_eventsInWindow * 4 > 4 ? rate / (m_eventsInWindow * 4.0) : rate * 0.25;
            m_interpolationLength = int(std::min(double(m_interpolationCeiling), 3.5 * interval));
            m_eventsInWindow = 0;
            m_framesInWindow.store(0, std::memory_order_relaxed);
        }
    }
}

void TouchMoveScratchControl::renderFrames(int frames)
{
    m_produced = 0;
    // Kept for the mouse's inertia, which runs before the next render and needs the length of the
    // block already played.
    m_blockFrames = frames;
    ScratchInputEvent event;
    // After a reset there is no time reference, so the first movement is applied at once and
    // becomes the reference. Touches before it change the state but carry no date to start from.
    while (m_awaitingFirstEvent) {
        if (!takeNext(event)) {
            advanceFrames(frames);
            return;
        }
        processInputEvent(event);
        if (event.kind == ScratchInputEvent::Touch)
            continue;
        m_framesSinceEvent = 0;
        // Set before applyInputEvent(), which then computes a lag of zero for this event.
        m_lastEventTime = event.time;
        applyInputEvent(event);
        m_awaitingFirstEvent = false;
        m_smoothedLength = float(m_interpolationLength);
    }
    const double rate = sampleRate();
    while (peekNext(event)) {
        if (event.kind == ScratchInputEvent::Touch) {
            // Past it first: a release that ends in Idle resets, and the reset must not see it.
            advanceCursor();
            onTouch(event.touched);
            continue;
        }
        // An event left queued by the break below passes through here again in the next block, so
        // this step has to tolerate repetition.
        processInputEvent(event);
        {
            // Frames still to render before the event takes effect: 0.25 s at 48000 Hz is 12000
            // frames, and with 11900 already rendered 100 are due.
            int due = std::max(0, int((event.time - m_lastEventTime) * rate) - m_framesSinceEvent);
            if (due > frames) {
                // Dated beyond the block: applied at its end and made the new reference.
                due = frames;
                m_lastEventTime = event.time;
            }
            // The event falls into a later block. It stays under the cursor while the rest of this
            // block is rendered: with 56 frames left and 100 due, the next block finds 44 due.
            if (due > frames - m_produced)
                break;
            advanceFrames(due);
            applyInputEvent(event);
            ++m_eventsInWindow;
        }
        advanceCursor();
    }
    if (m_produced < frames)
        advanceFrames(frames - m_produced);
}

// The thresholds follow the speed factor only when the hub's nominal thresholds are off: a factor
// of 1.08 raises the play speed of 33 1/3 rpm to 36.
double TouchMoveScratchControl::spinScale() const
{
    return m_hub && !m_hub->nominalThresholds() ? m_hub->speedFactor() : 1.0;
}

void TouchMoveScratchControl::checkForwardSpin()
{
    const double f = spinScale();
    const double s = m_spinStopSpeedWhenPlaying * f;
    if (!isPlaying()) {
        if (m_speed <= m_turnsPerMinuteToStopSpin)
            setScratchState(Idle);
    } else if (m_reversed) {
        // The spin runs against the direction of play, so it ends at the stop speed without being
        // caught.
        if (m_speed <= s)
            setScratchState(Idle);
    } else if (m_speed <= PlaySpeedRpm * f) {
        // A spin in the direction of play is tested against the play speed first, so the stop
        // speed matters only when it is higher. With a stop speed of 40 and no scaling, 50 rpm
        // spins on, 38 goes to Idle and 33 is caught.
        setScratchState(SpinForwardCaught);
    } else if (m_speed <= s) {
        setScratchState(Idle);
    }
}

// Mirrors checkForwardSpin() for negative speeds: here reverse play is the direction in which a
// spin can be caught.
void TouchMoveScratchControl::checkBackwardSpin()
{
    const double f = spinScale();
    const double s = m_spinStopSpeedWhenPlaying * f;
    if (!isPlaying()) {
        if (m_speed >= -m_turnsPerMinuteToStopSpin)
            setScratchState(Idle);
    } else if (!m_reversed) {
        if (m_speed >= -s)
            setScratchState(Idle);
    } else if (m_speed >= -PlaySpeedRpm * f) {
        setScratchState(SpinBackwardCaught);
    } else if (m_speed >= -s) {
        setScratchState(Idle);
    }
}

void TouchMoveScratchControl::releaseIfIdle()
{
    const int state = scratchState();
    // A scratch with the hand still on the record survives the silence. Spins are left out because
    // their speed decides when they end.
    if (state == Nudge || state == MovePaused || isEdgeMove(state) || (state == Scratch && !m_touched))
        setScratchState(Idle);
    // push() claims the deck before any state is entered, so a few moves too brief for a nudge can
    // leave this control holding it while Idle. That claim is given back here.
    if (scratchState() == Idle && m_hub && m_hub->holder() == this) {
        m_hub->release(this);
        reset();
    }
}

void TouchMoveScratchControl::processBlock(int, int frames)
{
    if (frames <= 0)
        return;
    const double rate = sampleRate();
    // Applied before anything else, so the spin checks and the render below see the same play
    // state for the whole block.
    const bool playing = m_requestedPlaying.load();
    if (playing != isPlaying())
        setPlaying(playing);
    m_timeSinceInput += float(frames) * inverseSampleRate() * 1000.0f;
    // Movement since the last block began, as rpm: one degree in 441 frames at 44100 Hz is 100
    // degrees per second, or about 16.7 rpm.
    m_speed = (m_angle - m_previousAngle) / frames * rate * 60.0 / 360.0;
    m_previousAngle = m_angle;
    switch (scratchState()) {
    case SpinBackward:
        checkBackwardSpin();
        break;
    case SpinForward:
        checkForwardSpin();
        break;
    case SpinBackwardCaught:
        // A caught spin has already sent its scratchStop(); the state ends once the remaining
        // movement has died down.
        if (m_speed >= -m_turnsPerMinuteToStopSpin)
            setScratchState(Idle);
        break;
    case SpinForwardCaught:
        if (m_speed <= m_turnsPerMinuteToStopSpin)
            setScratchState(Idle);
        break;
    default:
        break;
    }
    renderFrames(frames);
    // Read again, because rendering may have changed the state. Nudges and edge moves do not use
    // the angle stream; the wheel reports those in afterRender().
    const int state = scratchState();
    if (const vey::refptr<ScratchReceiver> receiver = heldReceiver())
        if (state == MovePaused || isSpinOrScratch(state))
            receiver->setScratchSamples(m_angleBuffer.data(), std::min(frames, int(m_angleBuffer.size())));
    if (m_timeSinceInput > IdleReleaseMs)
        releaseIfIdle();
    afterRender(frames);
}

void TouchMoveScratchControl::reset()
{
    ScratchControlBase::reset();
    std::fill(m_angleBuffer.begin(), m_angleBuffer.end(), 0.0);
    m_awaitingFirstEvent = true;
    m_framesSinceEvent = 0;
    m_lastEventTime = 0.0;
    m_interpolationLength = m_interpolationCeiling;
    m_smoothedLength = float(m_interpolationCeiling);
    m_eventsInWindow = 0;
    m_framesSinceTarget.store(0, std::memory_order_relaxed);
    m_framesInWindow.store(0, std::memory_order_relaxed);
    m_velocity = m_predicted = m_step = 0.0;
    // The sum, the target and the angle cleared by the base share one origin, so they have to
    // return to zero together.
    m_accumulated = m_target = m_angleAtEvent = 0.0;
    m_touched = false;
    // What is queued: moves pass without effect; a touch waits, with the deck taken for it.
    ScratchInputEvent event;
    // A lock held by the producer also ends this loop; what remains is then handled by the next
    // render.
    while (peekNext(event)) {
        if (event.kind == ScratchInputEvent::Touch) {
            if (m_hub)
                m_hub->acquire(this);
            break;
        }
        processInputEvent(event);
        advanceCursor();
    }
}

// ---------------------------------------------------------------------------------------------
// Jog wheel

JogWheelScratchControl::JogWheelScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                                               const QString& deckPath)
    : TouchMoveScratchControl(hub, stateMap, deckPath, {})
{
    m_move = createObserved("ExternalScratchWheelMove", StateValue::makeDeltaAction());
    m_phaseMove = createObserved("ExternalScratchWheelPhaseMove", StateValue::makeDeltaAction());
    m_loopInMove = createObserved("ExternalScratchWheelLoopInMove", StateValue::makeDeltaAction());
    m_loopOutMove = createObserved("ExternalScratchWheelLoopOutMove", StateValue::makeDeltaAction());
    m_touch = createObserved("ExternalScratchWheelTouch",
                             StateValue::makeTwoStateValue("Wheel Released", "Wheel Held", false));
    m_scratchEnable = createObserved("ExternalScratchWheelScratchEnable",
                                     StateValue::makeTwoStateValue("Disabled", "Enabled", false));
    m_nudgeStartWait = observeExisting(Scratching + "NudgeStartWaitTime");
    m_nudgeScalingProperty = observeExisting(Scratching + "NudgeScaling");
    m_nudgeSensitivity = observeExisting(QStringLiteral("/Client/Preferences/NudgeSensitivity"));
    updateInterpolationCeiling();
    reset();
}

void JogWheelScratchControl::stateChanged(Property* property)
{
    // Restores and resets of the values are no hand on the wheel.
    if (deckprops::isBookkeepingChange(property))
        return;
    const auto wheel = [&](Property* p, int16_t kind, bool needsCode) {
        auto controller = translatorCast<ExternalControllerTranslator>(p);
        // Without a controller the code is 0. A plain move accepts that, while the phase and loop
        // moves require a real code from 1 to 4.
        const int code = controller ? controller->lastChangeType() : 0;
        // Codes above 4 are bookkeeping, not a turn of the wheel.
        if (code > 4 || (needsCode && code == 0))
            return;
        ScratchInputEvent event;
        event.kind = kind;
        event.value = deckprops::unnormalized(p);
        // A non-finite value would spoil the running sum for every later event, and a zero moves
        // nothing.
        if (event.value == 0.0f || !std::isfinite(event.value))
            return;
        // Every wheel event is dated by the wheel's move.
        auto stamp = translatorCast<ExternalControllerTranslator>(m_move);
        event.time = stamp ? stamp->timestamp() : 0.0;
        if (push(event))
            m_timeSinceInput = 0.0f;
    };
    if (property == m_move.get()) {
        wheel(property, ScratchInputEvent::Move, false);
    } else if (property == m_phaseMove.get()) {
        wheel(property, ScratchInputEvent::PhaseMove, true);
    } else if (property == m_loopInMove.get()) {
        wheel(property, ScratchInputEvent::LoopInMove, true);
    } else if (property == m_loopOutMove.get()) {
        wheel(property, ScratchInputEvent::LoopOutMove, true);
    } else if (property == m_touch.get()) {
        const bool touched = deckprops::isOn(property);
        if (touched == m_wheelTouched)
            return;
        // Touching a playing record with scratching disabled is a nudge grip: no touch.
        if (!touched || m_scratchEnabled || !requestedPlaying()) {
            ScratchInputEvent event;
            event.kind = ScratchInputEvent::Touch;
            event.touched = touched;
            // Remembered only once queued. A refused touch can be tried again by the next report,
            // and the release of a touch that was refused or taken as a nudge grip is ignored as
            // no change.
            if (push(event))
                m_wheelTouched = touched;
        }
    } else if (property == m_scratchEnable.get()) {
        m_scratchEnabled = deckprops::isOn(property);
    } else if (property == m_nudgeStartWait.get()) {
        m_nudgeStartWaitTime = deckprops::number(property);
    } else if (property == m_nudgeScalingProperty.get()) {
        m_nudgeScaling = deckprops::number(property, 50.0);
    } else if (property == m_nudgeSensitivity.get()) {
        const bool qm23 = deckprops::text(stateMap() ? stateMap()->findProperty("/Configuration/Name").get()
                                                     : nullptr) == QLatin1String("QM23");
        // Index 0, 1 and 2 give 0.5, 0.75 and 1.0, or 0.25 less on the configuration tested above.
        m_nudgeSensitivityFactor = deckprops::selectedIndex(property) * 0.25 + (qm23 ? 0.25 : 0.5);
    } else {
        TouchMoveScratchControl::stateChanged(property);
    }
}

void JogWheelScratchControl::setSampleRate(float rate)
{
    // Whatever the wheel was doing ends first, with its stop sent to the deck: its timing no
    // longer holds.
    if (scratchState() != Idle)
        setScratchState(Idle);
    TouchMoveScratchControl::setSampleRate(rate);
    // Needed besides the Idle transition, which does nothing for an idle wheel or one without a
    // connection; counters in frames of the old rate must go in those cases too.
    reset();
}

void JogWheelScratchControl::startScratch()
{
    // A touch cancels a pending nudge, so moves made before it do not count towards the wait
    // afterwards.
    m_nudgeArmed = false;
    TouchMoveScratchControl::startScratch();
}

void JogWheelScratchControl::reset()
{
    TouchMoveScratchControl::reset();
    m_nudgeStartTime = 0.0;
    m_nudgeArmed = false;
    // Cleared together with the input sum, since afterRender() reports differences: a leftover 2.0
    // against a sum of 0 would send a jump of -2.
    for (double& r : m_lastReported)
        r = 0.0;
}

// The first move only starts the clock; a nudge begins with a later move once the wait has passed.
// With a wait of 0.1, moves at 1.00 and 1.05 do nothing and one at 1.12 starts the nudge.
void JogWheelScratchControl::moveWhilePlaying(double time)
{
    if (!m_nudgeArmed) {
        m_nudgeStartTime = time;
        m_nudgeArmed = true;
    } else if (isPlaying() && time - m_nudgeStartTime >= m_nudgeStartWaitTime) {
        m_nudgeArmed = false;
        setScratchState(Nudge);
        m_nudgeStartTime = time;
    }
}

void JogWheelScratchControl::afterRender(int)
{
    if (m_timeSinceInput > IdleReleaseMs)
        releaseIfIdle();
    const vey::refptr<ScratchReceiver> receiver = heldReceiver();
    if (!receiver)
        return;
    const int state = scratchState();
    if (state == Nudge) {
        // A speed of 25 with a scaling of 50 and a factor of 0.5 gives 0.25: 1.25 is sent
        // forwards, 0.75 backwards. The cap keeps the result between 0 and 2.
        const double u = std::min(std::fabs(m_speed) / m_nudgeScaling * m_nudgeSensitivityFactor, 1.0);
        receiver->nudge(m_speed >= 0.0 ? 1.0 + u : 1.0 - u);
    } else if (isEdgeMove(state)) {
        // The three edge states are consecutive, which maps PhaseMove, LoopInMove and LoopOutMove
        // to slots 0, 1 and 2. Renumbering the enum would break this.
        const int slot = state - PhaseMove;
        const double value = accumulatedInput() / 100.0;
        // The receiver expects changes, not positions: a sum of 250 with 2.0 already reported
        // sends 0.5.
        const double delta = value - m_lastReported[slot];
        if (delta != 0.0) {
            if (state == PhaseMove)
                receiver->addFirstDelta(delta);
            else if (state == LoopInMove)
                receiver->addSecondDelta(delta);
            else
                receiver->addThirdDelta(delta);
            m_lastReported[slot] = value;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mouse

MouseScratchControl::MouseScratchControl(ScratchControl* hub, const vey::refptr<StateMap>& stateMap,
                                         const QString& deckPath)
    : TouchMoveScratchControl(hub, stateMap, deckPath,
                              {QStringLiteral("MouseScratchMinimumInterpolationTime"),
                               QStringLiteral("MouseScratchMaximumInterpolationTime"),
                               QStringLiteral("MouseMaximumInterpolationAngle")})
{
    m_scratchOrNudge = createObserved("MouseScratchOrNudge", StateValue::makeDeltaAction());
    m_mouseTouch = createObserved("MouseScratchTouch",
                                  StateValue::makeTwoStateValue("Mouse Released", "Mouse Held", false));
    m_anglePerMillimeterProperty = observeExisting(Scratching + "MouseAnglePerMillimeter");
    m_angleDecayProperty = observeExisting(Scratching + "MouseAngleDecayPerSecond");
    m_angleTillLinearDecayProperty = observeExisting(Scratching + "MouseAngleTillLinearDecay");
    // Loads the settings through the same path as later changes; a missing one leaves its member
    // as it was.
    for (Property* p : {m_anglePerMillimeterProperty.get(), m_angleDecayProperty.get(),
                        m_angleTillLinearDecayProperty.get()})
        if (p)
            stateChanged(p);
    updateInterpolationCeiling();
    reset();
}

void MouseScratchControl::setSampleRate(float rate)
{
    TouchMoveScratchControl::setSampleRate(rate);
    reset();
}

void MouseScratchControl::reset()
{
    TouchMoveScratchControl::reset();
    m_lastBlockDelta = 0.0;
}

void MouseScratchControl::stateChanged(Property* property)
{
    if (deckprops::isBookkeepingChange(property))
        return;
    if (property == m_scratchOrNudge.get()) {
        ScratchInputEvent event;
        event.kind = ScratchInputEvent::Move;
        // Converted to hundredths of a degree, the unit of the input sum: 2 units at 1.5 degrees
        // each give 300.
        event.value = float(double(deckprops::unnormalized(property)) * m_anglePerMillimeter * 100.0);
        // The mouse brings no timestamp, so its moves are dated in seconds on the block-driven
        // clock that a touch sets back to zero.
        event.time = double(m_timeSinceInput) / 1000.0;
        if (event.value != 0.0f && std::isfinite(event.value))
            push(event);
    } else if (property == m_mouseTouch.get()) {
        // Only a change is a touch or a release: a value written again takes no deck.
        const bool touched = deckprops::isOn(property);
        if (touched == m_mouseTouched)
            return;
        ScratchInputEvent event;
        event.kind = ScratchInputEvent::Touch;
        event.touched = touched;
        if (push(event))
            m_mouseTouched = touched;
    } else if (property == m_anglePerMillimeterProperty.get()) {
        m_anglePerMillimeter = deckprops::number(property);
    } else if (property == m_angleDecayProperty.get()) {
        m_angleDecay = deckprops::number(property);
    } else if (property == m_angleTillLinearDecayProperty.get()) {
        m_angleTillLinearDecay = deckprops::number(property, 100.0);
    } else {
        TouchMoveScratchControl::stateChanged(property);
    }
}

// Replaces the missing hand during a spin: takes the last block's movement, slows it a little and
// feeds it back as a move.
void MouseScratchControl::spinInertia()
{
    const double rate = sampleRate();
    // The length of the previous block, since the new one is not recorded yet; at least 1 to avoid
    // dividing by zero.
    const int frames = std::max(1, m_blockFrames);
    double v = m_lastBlockDelta / frames * rate;
    // Above the threshold the loss grows with the speed. With a decay of 2 and a threshold of 100,
    // a speed of 300 loses 6 per block, while 50 loses 2.
    const double d = m_angleDecay * (std::fabs(v) > m_angleTillLinearDecay && m_angleTillLinearDecay > 0.0
                                         ? std::fabs(v) / m_angleTillLinearDecay
                                         : 1.0);
    // Stops at zero, so the decay cannot turn the spin round.
    v = v > 0.0 ? std::max(0.0, v - d) : std::min(0.0, v + d);
    m_lastBlockDelta = v * frames / rate;
    // Applied here, on the audio thread, instead of through the queue: no node is allocated.
    ScratchInputEvent event;
    event.kind = ScratchInputEvent::Move;
    event.value = float(m_lastBlockDelta * 100.0);
    event.time = double(m_timeSinceInput) * 0.001;
    applyInputEvent(event);
}

void MouseScratchControl::checkForwardSpin()
{
    // The slowed movement is queued up for this block's render, while the test that follows still
    // uses the speed measured before it.
    spinInertia();
    TouchMoveScratchControl::checkForwardSpin();
}

void MouseScratchControl::checkBackwardSpin()
{
    spinInertia();
    TouchMoveScratchControl::checkBackwardSpin();
}

void MouseScratchControl::afterRender(int)
{
    const int state = scratchState();
    // Outside a spin this records how far the block moved, so that inertia starts from the hand's
    // last movement. During a spin the value belongs to spinInertia(), and overwriting it with the
    // smoothed angle would disturb the decay.
    if (state != SpinBackward && state != SpinForward)
        m_lastBlockDelta = m_angle - m_previousAngle;
}
