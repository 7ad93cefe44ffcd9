/*
 * Turns timed readings of a platter's rotation into one angle step per audio frame and maps the
 * platter's state onto the deck's scratch state. The main thread queues readings and sets flags in
 * stateChanged(); on the audio thread processBlock() takes over the speed request, renders frames
 * up to each reading with platterSteps() and hands the steps to the receiver. About every 0.7 ms
 * platterSteps() feeds the model, whose state comes back through platterStateChanged(). Readings
 * cross the threads in a mutex-guarded list, and afterEventsProcessed() publishes the audio side's
 * results as properties. Angles are in degrees.
 */
#include "engine/scratch/MotorizedPlatterScratchControl.h"

#include "engine/deck/controls/PropertyAccess.h"
#include "engine/deck/events/EventManager.h"
#include "engine/scratch/ScratchControl.h"

#include "core/statetree/StateMap.h"
#include "core/statetree/StateValue.h"
#include "core/statetree/Translator.h"
#include "translators/PlatterMidiTranslator.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

// The monotonic raw clock the surface stamps its readings with, in milliseconds.
double nowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// Compared as plain numbers with the model's stateId and kept in m_latestPlatterState, so a value
// may change here just together with the model's. There is no name for 4.
enum PlatterState
{
    Stopped = 0,
    Play = 1,
    NudgeState = 2,
    MotorIgnore = 3,
    RampingDown = 5,
    RampingUp = 6,
    Scratching = 7,
};

} // namespace

MotorizedPlatterScratchControl::MotorizedPlatterScratchControl(ScratchControl* hub,
                                                               const vey::refptr<StateMap>& stateMap,
                                                               int deckIndex, const QString& deckPath)
    : ScratchControlBase(hub, stateMap), m_events(std::make_unique<EventManager>())
{
    // end() stands for nothing left to read. List iterators stay valid while other nodes are added
    // or removed, which lets the cursor live across calls.
    m_readingCursor = m_readings.end();
    m_model.receiver = this;
    m_model.installHandlers(&m_handlers);
    setSampleRate(44100.0f);
    m_model.process();

    m_move = createObserved("MotorizedPlatterMove", StateValue::makePlatterMidi());
    m_corruptData =
        createObserved("ExternalPlatterCorruptData", StateValue::makeTwoStateValue("", "", false));
    m_speedOutOfRange =
        createProperty("ExternalPlatterSpeedOutOfRange", StateValue::makeTwoStateValue("", "", false), Keep);
    m_stopImmediately =
        createProperty("ExternalPlatterStopImmediately", StateValue::makeActionTriggerValue("", ""), Keep);
    m_motorSpeed =
        createProperty("ExternalPlatterMotorSpeed",
                       StateValue::makeNormalizedFloat("%.0f%%", 0, 0, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f), Keep);
    m_motorOnProperty = createObserved("ExternalPlatterMotorOn", StateValue::makeTwoStateValueOn("", ""));
    m_layerProperty =
        createObserved("ExternalPlatterLayerActive", StateValue::makeTwoStateValue("", "", false));
    m_userAction = createObserved("PlatterUserAction", StateValue::makeTwoStateValue("", "", false));
    m_scratchIndication =
        createObserved("MotorizedPlatterScratch", StateValue::makeTwoStateValue("", "", false));
    m_ignoreNextRampProperty =
        createObserved("ExternalPlatterIgnoreNextRamp", StateValue::makeActionTriggerValue("", ""));

    const QString n = QString::number(deckIndex + 1);
    m_showUserAction = observeExisting(QStringLiteral("/Client/Preferences/ShowPlatterUserAction"));
    m_syncMode = observeExisting(QStringLiteral("/Engine/Deck%1/SyncMode").arg(n));
    m_editBpm = observeExisting(QStringLiteral("/GUI/TrackDeckEditBPM%1").arg(n));
    m_editLoopIn = observeExisting(QStringLiteral("/GUI/TrackDeckEditLoopIn%1").arg(n));
    m_editLoopOut = observeExisting(QStringLiteral("/GUI/TrackDeckEditLoopOut%1").arg(n));
    m_direction = observeExisting(deckPath + "/Track/Direction");
    m_platterMode = observeExisting(QStringLiteral("/Client/Preferences/Profile/Application/PlatterMode"));
    m_powerFail = observeExisting(QStringLiteral("/GUI/Scripted/PowerFail"));
    updateMotorStatus();
}

MotorizedPlatterScratchControl::~MotorizedPlatterScratchControl() = default;

void MotorizedPlatterScratchControl::setSampleRate(float rate)
{
    ScratchControlBase::setSampleRate(rate);
    const double r = sampleRate();
    m_model.setSampleRate(r);
    m_model.motion.unitSpeed = 200.0 / r;
    m_model.smoothingCoefficient = 1.0 - std::exp(-1.0 / (r * 0.005));
    m_tickPeriod = m_tickCountdown = std::max(1, int(r / 44100.0 * 32.0));
    m_staleLimit = int(r * 0.034);
    m_model.updateSpeed();
    setMotorRunning(m_motorRunning);
}

void MotorizedPlatterScratchControl::setSpeedFactor(const double& factor)
{
    // The model belongs to the audio thread: the next block takes the factor over.
    m_speedFactor = factor;
    m_requestedSpeed.store(factor);
}

bool MotorizedPlatterScratchControl::modelDriven() const
{
    return m_model.motion.playState4 > 0.5 && m_model.motion.motorOn > 0.5;
}

void MotorizedPlatterScratchControl::setJumpPending(bool pending)
{
    if (pending) {
        m_model.holdLarge = 1;
        m_model.motion.largeChange = 1;
    } else {
        m_model.holdLarge = 0;
        m_model.changeCounter = 0;
    }
}

// Repeated and non-finite factors are ignored, so a NaN does not reach the model. The step is
// measured from the model's present speed, which updateMotorSpeed() may have moved off the target
// by up to 1.5 %: from 1.0, a factor of 1.05 is a small change and 1.2 a jump.
void MotorizedPlatterScratchControl::applySpeedRequest()
{
    const double factor = m_requestedSpeed.load();
    if (factor == m_targetSpeed || !std::isfinite(factor))
        return;
    PlatterMotion& m = m_model.motion;
    const bool jump = std::fabs(factor - m.speed) > 0.1;
    m_targetSpeed = m_heldSpeed = factor;
    m.speed = factor;
    // While the motor carries the record it needs time to reach the new speed: until then the
    // platter lagging behind is no hand on it.
    if (jump) {
        setJumpPending(modelDriven());
    } else if (modelDriven()) {
        m_model.holdSmall = 1;
        m.smallChange = 1;
    } else {
        m_model.holdSmall = 0;
        m_model.changeCounter = 0;
    }
    m_model.updateSpeed();
    m_motorSpeedPerFrame =
        m_motorRunning ? 0.5555555555555556 * 360.0 / double(sampleRate()) * (m_reverse ? -1.0 : 1.0) * factor
                       : 0.0;
    m_motorIncrement = m_motorSpeedPerFrame;
}

// Steers the model's speed so that platter and deck stay in phase in motor scratch mode. With a
// target of 1.0 and forward motion, a platter 0.5 degrees ahead gives 0.995; one 2 degrees ahead
// would give 0.98 but is held at 0.985.
void MotorizedPlatterScratchControl::updateMotorSpeed()
{
    double speed = m_targetSpeed;
    if (m_motorScratchMode) {
        // With a hand on the platter the correction freezes at its last value, so the drift the
        // hand causes does not move the motor speed.
        if (m_latestPlatterState == Scratching || m_latestPlatterState == NudgeState) {
            speed = m_heldSpeed;
        } else {
            // The motor leans against the drift between the platter and the deck.
            speed = std::clamp(m_targetSpeed - 0.01 * m_motionDirection * m_positionError,
                               m_targetSpeed * 0.985, m_targetSpeed * 1.015);
            m_heldSpeed = speed;
        }
    }
    if (std::isfinite(speed) && speed != m_model.motion.speed) {
        m_model.motion.speed = speed;
        m_model.updateSpeed();
    }
    const double shown = m_latestPlatterState == Play ? speed : m_targetSpeed;
    // Normal speed sits at half scale: 1.0 shows as 0.5, and 2.0 or more as 1. The negated
    // comparison sends NaN to 0 along with zero and negative speeds.
    m_motorSpeedShown.store(!(shown > 0.0) ? 0.0f : shown > 2.0 ? 1.0f : float(shown * 0.5));
}

void MotorizedPlatterScratchControl::setMotorRunning(bool running)
{
    m_motorRunning = running;
    m_motorIncrement =
        running ? 0.5555555555555556 * 360.0 / double(sampleRate()) * (m_reverse ? -1.0 : 1.0) * m_speedFactor
                : 0.0;
    m_motorSpeedPerFrame = m_motorIncrement;
}

void MotorizedPlatterScratchControl::setPlayState(int code)
{
    if (code == 1 && m_audioPlayCode.load() != 1)
        m_stopImmediatelyCount.fetch_add(1);
    m_audioPlayCode.store(code);
    m_playCode.store(code);
    setPlaying(code > 3);
    setMotorRunning(code > 3);
}

void MotorizedPlatterScratchControl::reset()
{
    ScratchControlBase::reset();
}

// The motor counts as engaged with its switch on, a speed factor from 0.5 to 1.5 inclusive and no
// BPM or loop edit in progress. The edit flags come from the atomics, so stateChanged() refreshes
// them before calling this.
void MotorizedPlatterScratchControl::updateMotorStatus()
{
    const bool edit = m_editBpmOn.load() || m_editLoopInOn.load() || m_editLoopOutOn.load();
    const bool engaged =
        deckprops::isOn(m_motorOnProperty.get()) && !(m_speedFactor < 0.5 || m_speedFactor > 1.5) && !edit;
    m_motorEngaged.store(engaged);
    m_motorOnInput.store(engaged);
}

void MotorizedPlatterScratchControl::stateChanged(Property* property)
{
    const auto flag = [](Property* p) { return p && p->translator() && deckprops::isOn(p); };
    if (property == m_move.get()) {
        auto platter = translatorCast<PlatterMidiTranslator>(property);
        if (!platter || platter->diff() == 0.0 || !std::isfinite(platter->diff()))
            return;
        std::lock_guard<std::mutex> lock(m_readingMutex);
        m_readings.push_back({platter->diff(), platter->timeStampMs(), platter->motorTimeStampDiffMs()});
        // push_back leaves an end() iterator at end(), so a cursor with nothing to read must be
        // set onto the new node or the reading would be skipped.
        if (m_readingCursor == m_readings.end())
            m_readingCursor = std::prev(m_readings.end());
        // Consumed readings are freed here, never on the audio thread.
        m_readings.erase(m_readings.begin(), m_readingCursor);
    } else if (property == m_corruptData.get() && deckprops::isOn(property)) {
        // Set by the surface to report a bad reading: acknowledged at once.
        deckprops::setOn(property, false);
    } else if (property == m_ignoreNextRampProperty.get() && deckprops::isOn(property)) {
        m_ignoreNextRampShared.store(true);
        deckprops::setOn(property, false);
    } else if (property == m_direction.get()) {
        m_reverse = deckprops::isOn(property);
    } else if (property == m_platterMode.get()) {
        m_platterModeOn.store(deckprops::isOn(property));
    } else if (property == m_syncMode.get()) {
        const int index = deckprops::selectedIndex(property);
        // Index 0 is off; anything above it counts as sync on, and 2 also selects the high nudge
        // threshold.
        m_syncOn.store(index > 0);
        m_highNudge.store(index == 2);
    } else if (property == m_motorOnProperty.get() || property == m_editBpm.get() ||
               property == m_editLoopIn.get() || property == m_editLoopOut.get()) {
        m_editBpmOn.store(flag(m_editBpm.get()));
        m_editLoopInOn.store(flag(m_editLoopIn.get()));
        m_editLoopOutOn.store(flag(m_editLoopOut.get()));
        updateMotorStatus();
    } else if (property == m_layerProperty.get() || property == m_powerFail.get()) {
        // A power failure counts as the layer being inactive, whatever the layer property says.
        m_layerInput.store(deckprops::isOn(m_layerProperty.get()) && !flag(m_powerFail.get()));
    } else if (property == m_showUserAction.get()) {
        deckprops::setOnIfChanged(m_userAction.get(), false);
    }
}

void MotorizedPlatterScratchControl::afterEventsProcessed()
{
    // The idle pass: the indications follow the platter's state.
    const int state = m_latestPlatterStateShared.load();
    if (state != m_shownPlatterState) {
        m_shownPlatterState = state;
        deckprops::setOnIfChanged(m_scratchIndication.get(), state == Scratching);
        if (deckprops::isOn(m_showUserAction.get()))
            deckprops::setOnIfChanged(m_userAction.get(), state == Scratching || state == NudgeState);
    }
    const bool outOfRange = m_speedFactor < 0.5 || m_speedFactor > 1.5;
    // setSpeedFactor() does not touch the motor status; a factor crossing 0.5 or 1.5 is noticed
    // here, and the motor is then engaged or released.
    if (deckprops::isOn(m_speedOutOfRange.get()) != outOfRange) {
        deckprops::setOn(m_speedOutOfRange.get(), outOfRange);
        updateMotorStatus();
    }
    // The surface stops its motor at once; the indication goes off again once the deck has left
    // that state, so that the next such stop is told too.
    const unsigned stops = m_stopImmediatelyCount.load();
    if (stops != m_stopImmediatelyShown) {
        m_stopImmediatelyShown = stops;
        deckprops::setOn(m_stopImmediately.get(), true);
    } else if (m_audioPlayCode.load() != 1) {
        deckprops::setOnIfChanged(m_stopImmediately.get(), false);
    }
    const float motorSpeed = m_motorSpeedShown.load();
    if (deckprops::unnormalized(m_motorSpeed.get()) != motorSpeed)
        deckprops::setUnnormalized(m_motorSpeed.get(), motorSpeed);
}

// Copies the shared conditions into the model and runs process() if one of them changed. Codes 1
// to 4 each raise one play flag; any other code leaves all four at 0.
void MotorizedPlatterScratchControl::takeControls()
{
    PlatterMotion& m = m_model.motion;
    const int code = m_playCode.load();
    const double p4 = code == 4 ? 1.0 : 0.0, p3 = code == 3 ? 1.0 : 0.0, p1 = code == 1 ? 1.0 : 0.0,
                 p2 = code == 2 ? 1.0 : 0.0;
    const double layer = m_layerInput.load() ? 1.0 : 0.0;
    const double motor = m_motorOnInput.load() ? 1.0 : 0.0;
    const double scale = m_reverse ? -1.0 : 1.0;
    const bool playChanged =
        m.playState4 != p4 || m.playState3 != p3 || m.playState1 != p1 || m.playState2 != p2;
    const bool changed = playChanged || m.layerActive != layer || m.motorOn != motor || m.scale != scale;
    // Comes before the early return because this threshold is not part of the change test.
    m_model.setHighNudgeThreshold(m_highNudge.load());
    if (!changed)
        return;
    // Written before the jump tests below, since modelDriven() reads playState4 and motorOn.
    m.playState4 = p4;
    m.playState3 = p3;
    m.playState1 = p1;
    m.playState2 = p2;
    m.motorOn = motor;
    // A new direction, or the layer coming back, sends the motor to a speed it has yet to reach.
    if (scale != m_lastScale) {
        // With a hand already on the platter, a reversal clears the pending jump instead of
        // raising it.
        const bool touched = m_latestPlatterState == Scratching || m_latestPlatterState == NudgeState;
        setJumpPending(!touched && modelDriven());
    }
    if (layer > 0.5 && m_lastLayer <= 0.5 && modelDriven())
        setJumpPending(true);
    m_lastScale = scale;
    m_lastLayer = layer;
    m.layerActive = layer;
    m.scale = scale;
    m.limit = m.unitSpeed * (playChanged ? 0.0075 : 0.0095) + m_slowSpeed;
    m_model.process();
}

// Controls go in first so that the tick judges the new measurements under the current conditions.
// A zero reading velocity is replaced by 1 because the model takes the value as a divisor.
void MotorizedPlatterScratchControl::modelTick()
{
    takeControls();
    m_model.newMeasured = m_slowVelocity;
    m_model.newSecondInput = m_slowSpeed;
    m_model.newDivisor = m_readingVelocity != 0.0 ? m_readingVelocity : 1.0;
    m_model.updateDerived();
    m_model.tick();
}

// Renders frames from m_produced up to, not including, untilFrame, so successive calls in a block
// continue each other and a target already reached does nothing. Each frame moves the platter by l
// and the motor's reference by g; their running difference is the drift updateMotorSpeed() works
// against.
void MotorizedPlatterScratchControl::platterSteps(int untilFrame)
{
    const int capacity = int(m_angleBuffer.size());
    const double c = m_model.smoothingCoefficient;
    for (; m_produced < untilFrame; ++m_produced) {
        const bool scratching = scratchState() == Scratch;
        const double drive = m_motorEngaged.load() ? std::max(m_nudgeRatio, 0.2) : 0.0;
        double l = 0.0, g = 0.0;
        if (++m_framesSinceReading > m_staleLimit && m_correctedVelocity != 0.0) {
            // No reading for 34 ms: the platter stands.
            m_framesSinceReading = 0;
            m_smoothedVelocity = m_correctedVelocity = 0.0;
            g = scratching ? 0.0 : drive * m_motorSpeedPerFrame;
        } else {
            // One-pole smoothing spreads a jump in velocity over about 100 frames, some 2.3 ms at
            // 44.1 kHz.
            l = 0.01 * m_correctedVelocity + 0.99 * m_smoothedVelocity;
            m_smoothedVelocity = l;
            m_renderedPosition += l;
            // While scratching, the reference moves with the platter, so no new drift builds up.
            g = scratching ? l : drive * m_motorSpeedPerFrame;
        }
        m_motionDirection = g > 0.0 ? 1.0 : -1.0;
        m_accumulatedPlatter += l;
        m_accumulatedMotor += g;
        m_positionError = 0.999 * (m_accumulatedPlatter - m_accumulatedMotor) + 0.001 * m_positionError;
        // The signed average falls towards zero when the platter is rocked back and forth; the
        // average of the magnitude does not.
        m_slowVelocity = c * l + (1.0 - c) * m_slowVelocity;
        m_slowSpeed = c * std::fabs(l) + (1.0 - c) * m_slowSpeed;
        if (m_tickCountdown <= 1) {
            modelTick();
            m_tickCountdown = m_tickPeriod;
        } else {
            --m_tickCountdown;
        }
        m_angle += l;
        if (m_produced < capacity)
            m_angleBuffer[size_t(m_produced)] = l;
    }
}

// Places a stamp inside the block, clamped to 0..frames. A reading 20 ms old in a 512-frame block
// at 44.1 kHz would land at 512 - 882 and goes to 0; one stamped after now goes to the end. The
// negated test also sends NaN to 0.
int MotorizedPlatterScratchControl::readingFrame(double rate, double stampMs, double nowMs, int frames)
{
    // Truncated after the offset is added: 5 ms before now at 44.1 kHz is 512 - 220.5 = 291.
    const double frame = frames + rate * (stampMs - nowMs) * 0.001;
    if (!(frame > 0.0))
        return 0;
    return frame >= frames ? frames : int(frame);
}

void MotorizedPlatterScratchControl::processBlock(int, int frames)
{
    if (frames <= 0)
        return;
    m_ignoreNextRamp = m_ignoreNextRampShared.exchange(false) || m_ignoreNextRamp;
    applySpeedRequest();
    m_produced = 0;
    m_previousAngle = m_angle;
    const double rate = sampleRate();
    const double now = nowMs();
    std::unique_lock<std::mutex> lock(m_readingMutex, std::try_to_lock);
    // A busy queue leaves its readings for the next block.
    while (lock.owns_lock() && m_readingCursor != m_readings.end()) {
        const Reading r = *m_readingCursor;
        ++m_readingCursor;
        const int frame = readingFrame(rate, r.timeMs, now, frames);
        // A reading stamped before frames already rendered applies from the present frame on; the
        // output is not rewound.
        platterSteps(std::max(frame, m_produced));
        const double before = m_accumulatedReading;
        m_accumulatedReading += r.diff;
        // A gap over 6 ms while the last velocity was above 0.002 degrees per frame gives no new
        // velocity, and neither does a motor time difference of zero or less, which could not
        // serve as a span. The diff has still been added to the accumulated reading, so later
        // corrections make up for it.
        if (!(r.motorDiffMs > 6.0 && m_readingVelocity > 0.002) && r.motorDiffMs > 0.0) {
            const double span = rate * r.motorDiffMs / 1000.0;
            m_readingVelocity = r.diff / span;
            // Takes back 2 % of the lead the rendered position has over the readings. One degree
            // in 5 ms at 44.1 kHz spans 220.5 frames: 0.004535 per frame, or 0.00449 if rendering
            // is 0.5 degrees ahead.
            m_correctedVelocity = (r.diff - 0.02 * (m_renderedPosition - before)) / span;
            m_framesSinceReading = 0;
        }
    }
    if (lock.owns_lock())
        lock.unlock();
    platterSteps(frames);
    updateMotorSpeed();
    m_speed = (m_angle - m_previousAngle) / frames * rate * 60.0 / 360.0;
    if (const vey::refptr<ScratchReceiver> receiver = heldReceiver()) {
        const int state = scratchState();
        const double moved = m_angle - m_previousAngle;
        if (state == Nudge)
            receiver->nudge(std::max(m_nudgeRatio, 0.2));
        else if (state == PhaseMove && moved != 0.0)
            receiver->addFirstDelta(moved);
        else if (state == LoopInMove && moved != 0.0)
            receiver->addSecondDelta(moved);
        else if (state == LoopOutMove && moved != 0.0)
            receiver->addThirdDelta(moved);
        // The stream goes out in every state, not just while scratching; the count is cut to what
        // the buffer holds.
        receiver->setScratchSamples(m_angleBuffer.data(), std::min(frames, int(m_angleBuffer.size())));
    }
}

bool MotorizedPlatterScratchControl::enter(int state)
{
    // The state follows the platter even when another control holds the deck.
    if (m_hub)
        m_hub->acquire(this);
    setScratchState(state);
    return scratchState() == state;
}

// Translates a new platter state into a scratch state in two passes: states that no longer fit
// fall back to Idle, then the new one is entered. A ramp up is passed on if platter mode and sync
// are off and there is no request to ignore it. That request is spent by the next state change,
// whichever it is.
void MotorizedPlatterScratchControl::platterStateChanged(PlatterModel& model)
{
    const int b = model.stateId;
    const bool plainRamp = !m_platterModeOn.load() && !m_ignoreNextRamp && !m_syncOn.load() && b == RampingUp;
    bool rampUp = false, rampDown = false;
    bool mode;
    if (plainRamp) {
        mode = false;
        rampUp = true;
    } else {
        mode = m_motorEngaged.load() && (b == Play || b == NudgeState || b == Scratching);
        rampDown = b == RampingDown;
    }
    if (mode != m_motorScratchMode) {
        m_motorScratchMode = mode;
        // Drift from before the switch would otherwise steer the motor at once.
        m_accumulatedPlatter = m_accumulatedMotor = m_positionError = 0.0;
    }
    m_latestPlatterState = b;
    m_latestPlatterStateShared.store(b);

    const int c = scratchState();
    if (!plainRamp && c == RampUp)
        setScratchState(Idle);
    if (scratchState() == RampDown && (b != RampingDown || plainRamp))
        setScratchState(Idle);
    if (scratchState() == Scratch && b != Scratching)
        setScratchState(Idle);
    const int now = scratchState();
    if (b != Scratching && b != NudgeState) {
        if ((now == PhaseMove && m_editBpmOn.load()) || (now == LoopInMove && m_editLoopInOn.load()) ||
            (now == LoopOutMove && m_editLoopOutOn.load()) || now == Nudge)
            setScratchState(Idle);
    } else if (b == Scratching && now == Nudge) {
        setScratchState(Idle);
    }
    if (rampUp && scratchState() != RampUp)
        enter(RampUp);
    if (rampDown) {
        if (scratchState() != RampDown)
            enter(RampDown);
        m_ignoreNextRamp = false;
        return;
    }
    if (b == Scratching || b == NudgeState) {
        const int current = scratchState();
        int next = -1;
        // If several edits are on and none is current yet, BPM comes first, then loop in, then
        // loop out.
        if (m_editBpmOn.load() && current != PhaseMove)
            next = PhaseMove;
        else if (m_editLoopInOn.load() && current != LoopInMove)
            next = LoopInMove;
        else if (m_editLoopOutOn.load() && current != LoopOutMove)
            next = LoopOutMove;
        if (next >= 0)
            enter(next);
        else if (b == Scratching && current != Scratch)
            enter(Scratch);
        else if (b == NudgeState && current != Nudge)
            enter(Nudge);
    }
    m_ignoreNextRamp = false;
}
