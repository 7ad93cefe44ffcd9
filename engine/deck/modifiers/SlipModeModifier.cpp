/*
 * Maintains a second position that runs on while a performance action holds the deck elsewhere.
 * Handlers record which actions are running and pass through updateInAction, which decides whether
 * an action is on and, when one ends, moves the deck to the slip position. process either advances
 * the slip position by its own speed or copies the deck's. Jumps and moves made through the stack
 * reach it through onJump and onMove, which choose by source whether the track's place shifts too.
 */
#include "engine/deck/modifiers/SlipModeModifier.h"

#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/track/BeatAudioReader.h"

namespace {
const auto AudioSideHandlers = std::make_tuple(
    &SlipModeModifier::onActiveChange, &SlipModeModifier::onLoopRollActive, &SlipModeModifier::onCueState,
    &SlipModeModifier::onOffset, &SlipModeModifier::onDeckLoopChanged, &SlipModeModifier::onSlicerLoopChanged,
    &SlipModeModifier::onSliceLoopChanged, &SlipModeModifier::onSlicerDeactivate,
    &SlipModeModifier::onReleaseCue, &SlipModeModifier::onSlipModeEnd, &SlipModeModifier::onSlicerFixed);
} // namespace

SlipModeModifier::SlipModeModifier(PositionModifierStack& stack)
    : PlaybackModifier(stack, ModifierId::SlipMode)
{
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

SlipModeModifier::~SlipModeModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void SlipModeModifier::process(double& position)
{
    // A pending start is held back until the reader can play at this position; setPlaying may also
    // change m_inAction, which is tested just below.
    if (m_playPending) {
        const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader();
        if (reader && reader->canPlayAt(position)) {
            setPlaying(true);
            m_playPending = false;
        }
    }
    if (m_inAction) {
        // A cue or jump has already put the slip position on its target, so stepping in the same
        // frame would take it one frame too far.
        if (m_skipNextStep) {
            m_skipNextStep = false;
            return;
        }
        m_slipPosition = m_stack.clampToPlayableRange(m_slipPosition + m_speed);
        const double unwrapped = m_slipPosition;
        if (m_deckLoop.wrap(m_slipPosition, m_direction)) {
            // SyncModifier uses the distance to tell whether the jump broke the phase: a wrap from
            // 24 to 16 reports -8.
            SlipModeEvents::LoopJumpEvent jump;
            jump.distance = m_slipPosition - unwrapped;
            jump.slipPosition = m_slipPosition;
            m_stack.events().sendAudioSide(jump);
        }
    } else {
        m_slipPosition = position;
    }
    if (m_slicerFixed)
        m_slicerWindow.wrap(m_slipPosition, m_direction);
}

// Frames can be taken as one run only when process would do nothing but copy the deck's position,
// which passRun then does once for the last frame.
bool SlipModeModifier::passesRun(double low, double high) const
{
    return !m_inAction && !m_playPending &&
           (!m_slicerFixed || m_slicerWindow.passesRun(low, high, m_direction));
}

void SlipModeModifier::passRun(double last)
{
    m_slipPosition = last;
}

void SlipModeModifier::idle()
{
    // The atomic is read once, so the value compared, stored and sent is the same even if the
    // audio side changes it meanwhile.
    const bool inAction = m_inAction;
    if (inAction != m_publishedInAction) {
        m_publishedInAction = inAction;
        SlipModeEvents::InActionChanged changed(inAction);
        m_stack.events().send(changed);
    }
    const double beat = m_stack.sharedSlipPosition();
    if (beat != m_publishedBeat) {
        m_publishedBeat = beat;
        SlipModeEvents::BeatChanged changed(beat);
        m_stack.events().send(changed);
    }
}

void SlipModeModifier::reset()
{
    m_tempoCorrection = 1.0;
    m_nudge = 1.0;
    m_keepsRunning = m_reverseAction = m_cueHeld = m_loopRollActive = m_sliceLoopActive = false;
    m_inAction = m_playPending = m_skipNextStep = m_suspended = m_playing = m_fadingOut = false;
    m_direction = 0;
    m_speed = 0.0;
    m_slipPosition = 0.0;
    m_deckLoop = veyDj::LoopRegion();
    m_slicerWindow = veyDj::LoopRegion();
    m_slicerFixed = false;
    // Comes after the flags are cleared, so a pause published earlier is withdrawn. m_slipOn is
    // not touched and survives the reset.
    publishPause();
}

void SlipModeModifier::setPlaying(const bool& on)
{
    if (on == m_playing)
        return;
    PlaybackModifier::setPlaying(on);
    // Starting sets the flag but stopping leaves it set; with slip mode on that is the slip pause,
    // where the deck stands and the track runs on.
    if (m_playing)
        m_keepsRunning = true;
    updateInAction();
    publishPause();
}

void SlipModeModifier::setSuspended(const bool& value)
{
    // Suspending a playing deck with slip mode on begins an action, and resuming ends it unless
    // another one is running.
    m_suspended = value;
    updateSpeed();
    updateInAction();
}

void SlipModeModifier::updateSpeed()
{
    // A scratch does not hold the slip position: it is what the slip position outlasts.
    if (isPlaying() || m_keepsRunning) {
        // Beats per frame, as process adds it once a frame: at a tempo of 120 and 44100 Hz, 22050
        // steps make one beat.
        m_speed = m_tempo * m_tempoCorrection * m_nudge / (m_sampleRate * 60.0);
        if (m_direction == 1)
            m_speed = -m_speed;
    } else {
        m_speed = 0.0;
    }
}

void SlipModeModifier::directionChanged(const PlaybackEvents::DirectionChange& event)
{
    if (event.flag) {
        // A flagged reverse (the censor) is an action: the track runs on forwards.
        const bool reverse = event.direction != 0;
        if (reverse != m_reverseAction) {
            m_reverseAction = reverse;
            updateInAction();
        }
    } else if (event.direction != m_direction) {
        m_direction = event.direction;
        updateSpeed();
    }
    m_deckLoop.updateState(m_direction, m_slipPosition);
}

// Cues and jumps move the track's place even during an action. Sources not named here leave it
// alone; outside an action process copies the deck's position anyway.
void SlipModeModifier::onJump(const double& target, const PositionModifierBase& source)
{
    const int32_t id = source.id();
    if (id == ModifierId::Cue || id == ModifierId::Jump) {
        m_skipNextStep = true;
        m_slipPosition = target;
    } else if (id == ModifierId::QuickCue) {
        // A quick cue pressed during an action leaves the track's place alone.
        if (!m_playing && !m_keepsRunning)
            m_slipPosition = target;
    }
    updateRegionStates();
}

void SlipModeModifier::onMove(const double& delta, const PositionModifierBase& source)
{
    const int32_t id = source.id();
    // The return jump from updateInAction must not count twice: with the slip position at 40 and
    // the deck at 36, adding the delta of 4 would give 44. Slice moves are part of the action and
    // leave the track's place alone.
    if (id == ModifierId::SlipMode || id == ModifierId::Slicer)
        return;
    // Sync corrections shift both places at any time; other moves count only outside an action,
    // and loop rolls not at all.
    if (id == ModifierId::Sync || (!m_inAction && id != ModifierId::LoopRoll))
        m_slipPosition += delta;
    updateRegionStates();
}

void SlipModeModifier::onActiveChange(const SlipModeEvents::ActiveChangeEvent& event)
{
    m_slipOn = event.value;
    bool target = m_playing;
    if (!m_slipOn) {
        // Switching slip off gives up the track's separate place, so an action that ends here
        // lands on the deck's own position.
        m_slipPosition = m_stack.position();
        target = false;
    }
    if (m_keepsRunning == target)
        return;
    m_keepsRunning = target;
    updateSpeed();
    publishPause();
    updateInAction();
}

void SlipModeModifier::onLoopRollActive(const LoopRollEvents::ActiveChanged& event)
{
    m_loopRollActive = event.value;
    updateInAction();
}

void SlipModeModifier::onCueState(const CueEvents::StateChanged& event)
{
    m_cueHeld = event.value;
    updateInAction();
}

void SlipModeModifier::onOffset(const SlipModeEvents::OffsetSlipModePosition& event)
{
    m_slipPosition += event.value;
}

void SlipModeModifier::onDeckLoopChanged(const LoopEvents::LoopChanged& event)
{
    m_deckLoop = event.loop;
    // The state is worked out for the slip position, which during an action may be elsewhere than
    // the deck.
    m_deckLoop.updateState(m_direction, m_slipPosition);
}

void SlipModeModifier::onSlicerLoopChanged(const SlicerEvents::LoopChanged& event)
{
    m_slicerWindow = event.loop;
}

void SlipModeModifier::onSliceLoopChanged(const SlicerEvents::ActiveSliceLoopChanged& event)
{
    m_sliceLoopActive = event.loop.active;
    updateInAction();
}

void SlipModeModifier::onSlicerDeactivate(const SlicerEvents::Deactivate&)
{
    // The slicer sends no slice loop change when it is deactivated, so without this a held slice
    // would keep the action running.
    m_sliceLoopActive = false;
    updateInAction();
}

void SlipModeModifier::onSlipModeEnd(const SlipModeEvents::SlipModeEnd& event)
{
    if (event.value)
        endSlipPause();
}

void SlipModeModifier::endSlipPause()
{
    if (!m_keepsRunning)
        return;
    m_keepsRunning = false;
    updateSpeed();
    publishPause();
    updateInAction();
}

void SlipModeModifier::updateInAction()
{
    bool now;
    // The first group counts as an action on a playing deck even with slip mode off. The second
    // needs slip mode: a held cue or a scratch while playing, or a slip pause when stopped.
    if (m_loopRollActive || m_sliceLoopActive || m_reverseAction)
        now = m_playing || (m_slipOn && m_keepsRunning);
    else
        now = m_slipOn && (m_playing ? (m_cueHeld || m_suspended) : m_keepsRunning);
    if (now == m_inAction)
        return;
    if (m_inAction) {
        // The action ends: the deck goes back to where the track would be.
        m_slipPosition = m_stack.clampToPlayableRange(m_slipPosition);
        double delta = m_slipPosition - m_stack.position();
        // The move comes before the event, so SyncModifier, which ignores jumps while it believes
        // an action is running, still has that flag set during it.
        m_stack.moveBy(delta, *this);
    }
    m_inAction = now;
    SlipModeEvents::InActionChanged changed(now);
    m_stack.events().sendAudioSide(changed);
}

void SlipModeModifier::publishPause()
{
    // SyncModifier counts this pause as running transport, so the deck keeps its sync while it
    // stands still.
    const bool pause = m_slipOn && !m_playing && m_keepsRunning;
    if (pause == m_publishedPause)
        return;
    m_publishedPause = pause;
    SlipModeEvents::SlipModePause paused(pause);
    m_stack.events().sendAudioSide(paused);
}

void SlipModeModifier::updateRegionStates()
{
    m_deckLoop.updateState(m_direction, m_slipPosition);
    m_slicerWindow.updateState(m_direction, m_slipPosition);
}
