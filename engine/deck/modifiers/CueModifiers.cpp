/*
 * Moves the play head for the main cue and the quick cues, in audio-side handlers. Request
 * handlers write a quantized position into their event; trigger handlers go to the beat their
 * event carries. Both classes can hold a jump back until the fade-out has stopped, so the position
 * does not leap while sound is still heard. A quick cue may also leave its jump to process(),
 * which carries it out when the slip position reaches the scheduled beat.
 */
#include "engine/deck/modifiers/CueModifiers.h"

#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"

#include "engine/deck/track/BeatAudioReader.h"

namespace {
const auto CueHandlers =
    std::make_tuple(&CueModifier::onRequestCue, &CueModifier::onTriggerCue, &CueModifier::onPlayStutter,
                    &CueModifier::onMuteFadeOutStop, &CueModifier::onPlayStateChanged);
const auto QuickCueHandlers =
    std::make_tuple(&QuickCueModifier::onQuickCuePlayStateChanged, &QuickCueModifier::onQuickCueRequest,
                    &QuickCueModifier::onQuickCueTrigger, &QuickCueModifier::onQuickCueRelease);
} // namespace

// ---------------------------------------------------------------------------------------------
// Main cue

CueModifier::CueModifier(PositionModifierStack& stack) : PositionModifierBase(stack, ModifierId::Cue)
{
    m_stack.events().subscribeAudioSide(this, CueHandlers);
}

CueModifier::~CueModifier()
{
    m_stack.events().unsubscribeAudioSide(this, CueHandlers);
}

void CueModifier::reset()
{
    m_cuePosition = 0.0;
    m_cueJumpPending = false;
    m_playing = false;
    m_fadeOutRunning = false;
}

void CueModifier::jumpTo(double beat)
{
    double delta = beat - m_stack.position();
    m_stack.jumpBy(delta, *this);
}

void CueModifier::onRequestCue(const CueEvents::RequestCue& event)
{
    // While a return is waiting the deck still runs or fades, so its position is not the cue; the
    // waiting cue is the answer.
    if (m_cueJumpPending) {
        event.position = m_cuePosition;
        return;
    }
    BeatQuantizer& quantizer = m_stack.quantizer();
    const double cue = quantizer.quantize(m_stack.position(), quantizer.resolution());
    // The audio there is ready by the time the deck returns to it. Asked of the reader itself:
    // a control-side delivery from here would wait on the bus's control lock inside the block.
    if (const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader())
        reader->createPreBufferAt(CuePreBufferPurpose, cue);
    event.position = cue;
}

void CueModifier::onTriggerCue(const CueEvents::TriggerCue& event)
{
    // The first trigger's destination holds until its jump is made or dropped.
    if (m_cueJumpPending)
        return;
    // A deck that plays or still fades out returns once it is silent.
    if (m_playing == m_fadeOutRunning) {
        // The two flags are never both true, since a state change sets them to opposites and the
        // fade's end only clears one. Equal therefore means stopped and silent.
        jumpTo(event.value);
        return;
    }
    m_cuePosition = event.value;
    m_cueJumpPending = true;
}

void CueModifier::onPlayStutter(const CueEvents::PlayStutter& event)
{
    // Goes at once, even during a fade-out, and leaves a waiting cue return in place.
    jumpTo(event.value);
}

void CueModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&)
{
    m_fadeOutRunning = false;
    if (!m_cueJumpPending)
        return;
    m_cueJumpPending = false;
    jumpTo(m_cuePosition);
}

void CueModifier::onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event)
{
    // Drops a waiting return whichever way the state changes. A trigger that is to wait for the
    // fade-out must therefore come after the stop that begins it.
    m_cueJumpPending = false;
    m_playing = event.value;
    m_fadeOutRunning = !event.value;
}

// ---------------------------------------------------------------------------------------------
// Quick cues

QuickCueModifier::QuickCueModifier(PositionModifierStack& stack)
    : PlaybackModifier(stack, ModifierId::QuickCue), DeferredJumpAspect(stack)
{
    m_stack.events().subscribeAudioSide(this, QuickCueHandlers);
}

QuickCueModifier::~QuickCueModifier()
{
    m_stack.events().unsubscribeAudioSide(this, QuickCueHandlers);
}

void QuickCueModifier::reset()
{
    PlaybackModifier::reset();
    resetAspect();
    m_quickCueHeld = false;
    m_returnPending = false;
    m_returnPosition = 0.0;
    // A preview held over a load would move the new track from its start unheard.
    m_previewing = false;
}

void QuickCueModifier::updateSpeed()
{
    // While the deck itself plays, this modifier adds no movement of its own.
    if (m_suspended || isPlaying()) {
        m_speed = 0.0;
        return;
    }
    if (m_previewing || (m_fadingOut && m_returnPending)) {
        // Beats per sample: a tempo of 120 is 2 beats a second, divided by the sample rate.
        m_speed = m_tempo * m_tempoCorrection * m_nudge / 60.0 / m_sampleRate;
        if (m_direction == 1)
            m_speed = -m_speed;
    } else {
        m_speed = 0.0;
    }
}

void QuickCueModifier::setPreviewing(bool value)
{
    if (value == m_previewing)
        return;
    m_fadingOut = !value;
    m_previewing = value;
    // On a stopped deck a scheduled jump ends with the preview; on a playing deck it stays
    // scheduled.
    if (!value && !m_playing)
        cancelDeferredJump();
    CueEvents::StateChanged changed(m_previewing);
    m_stack.events().sendAudioSide(changed);
    updateSpeed();
}

void QuickCueModifier::process(double& position)
{
    const bool active = m_previewing || m_quickCueHeld;
    if (!isPending()) {
        // A released preview stands through its fade-out; the return jump follows it.
        if (active)
            PlaybackModifier::process(position);
        return;
    }
    const double slip = m_stack.slipModeModifier().slipPosition();
    // Timed by the slip position, not the audible one; in direction 1 the beat is reached from
    // above.
    const bool due = aspectDirection() == 1 ? slip <= jumpAt() : slip >= jumpAt();
    if (due) {
        // Jump from 16 to 4, with slip and position both at 16.01: delta is -12.01 + 0.01 = -12,
        // which lands on 4.01.
        clearPending();
        // The overshoot of this frame is carried over to the destination.
        double delta = (jumpTo() - position) - (jumpAt() - slip);
        // With slip on, a quick cue released before the jump was due makes no jump; the schedule
        // is already cleared.
        if (!m_stack.slipModeModifier().isSlipOn()) {
            m_stack.moveBy(delta, *this);
        } else if (m_quickCueHeld) {
            setPreviewing(true);
            m_stack.moveBy(delta, *this);
        }
    }
    PlaybackModifier::process(position);
}

void QuickCueModifier::onPlay(const PlaybackEvents::Play& event)
{
    // A deck started during the preview or its fade-out plays on from where it is, so the fade's
    // end must not pull it back.
    m_returnPending = false;
    PlaybackModifier::onPlay(event);
}

void QuickCueModifier::onMuteFadeOutStop(const MuteFadeOutEvents::Stop&)
{
    m_fadingOut = false;
    updateSpeed();
    if (!m_returnPending)
        return;
    m_returnPending = false;
    double delta = m_returnPosition - m_stack.position();
    m_stack.jumpBy(delta, *this);
}

void QuickCueModifier::onQuickCuePlayStateChanged(const PlaybackEvents::PlayStateChanged&)
{
    // Either direction of change ends a running preview, with no return jump scheduled here.
    if (!m_previewing)
        return;
    m_previewing = false;
    m_fadingOut = true;
    if (!m_playing)
        cancelDeferredJump();
    CueEvents::StateChanged changed(false);
    m_stack.events().sendAudioSide(changed);
    updateSpeed();
}

void QuickCueModifier::onQuickCueRequest(const CueEvents::RequestQuickCue& event)
{
    BeatQuantizer& quantizer = m_stack.quantizer();
    event.position = quantizer.quantize(m_stack.position(), quantizer.resolution());
}

void QuickCueModifier::onQuickCueTrigger(const CueEvents::TriggerQuickCue& event)
{
    const double x = event.value;
    // Set before scheduling, as process() asks for it when the jump falls due under slip. Clearing
    // the return keeps a fade-out still running from an earlier release from moving the play head
    // off the new cue.
    m_quickCueHeld = true;
    m_returnPending = false;
    if (scheduleJump(event, x))
        return;
    if (!m_playing || m_stack.slipModeModifier().isSlipOn())
        setPreviewing(true);
    double delta = x - m_stack.position();
    m_stack.jumpBy(delta, *this);
}

void QuickCueModifier::onQuickCueRelease(const CueEvents::ReleaseQuickCue& event)
{
    m_quickCueHeld = false;
    // Only a preview on a stopped deck goes back. The return is noted before setPreviewing(false),
    // whose updateSpeed() reads it; a second release finds it pending and keeps the first
    // position.
    if (!m_playing && !m_suspended && m_previewing && !m_returnPending) {
        m_returnPending = true;
        m_returnPosition = event.value;
    }
    setPreviewing(false);
}
