/*
 * Keeps the deck in tempo and phase with its sync group. Each block arrives either as
 * SyncAsMaster, which drops corrections, or as SyncAsSlave, which takes over the group's tempo and
 * may correct the phase by a jump, a slip offset or a small tempo change. The other handlers
 * record what the deck and its neighbours are doing and call updateTempoOnly, which decides
 * whether phase lock can hold and requests tempo sync when it is lost. The flags left by one
 * block, such as m_wasMaster and m_phaseSkipped, steer the next one.
 */
#include "engine/deck/modifiers/SyncModifier.h"

#include "engine/deck/modifiers/LoopModifier.h"
#include "engine/deck/modifiers/PlaybackModifier.h"
#include "engine/deck/modifiers/PositionModifierStack.h"
#include "engine/deck/modifiers/SlipModeModifier.h"
#include "engine/deck/track/BeatAudioReader.h"
#include "engine/sync/SyncInfo.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {
const auto AudioSideHandlers = std::make_tuple(
    &SyncModifier::onSyncModeChanged, &SyncModifier::onSyncAsMaster, &SyncModifier::onCanHaveSlaves,
    &SyncModifier::onGlobalTempoLock, &SyncModifier::onSyncAsSlave, &SyncModifier::onUpdateSyncInfo,
    &SyncModifier::onResetPhaseTo, &SyncModifier::onRequestMasterSyncInfo, &SyncModifier::onLoopChanged,
    &SyncModifier::onSlipInAction, &SyncModifier::onPlay, &SyncModifier::onStop,
    &SyncModifier::onStopImmediately, &SyncModifier::onDirectionChange, &SyncModifier::onBeatGridUpdated,
    &SyncModifier::onPlaybackTempoChange, &SyncModifier::onAnyOtherSyncedDeckPlaying,
    &SyncModifier::onScratchStart, &SyncModifier::onScratchStop, &SyncModifier::onNudgeStart,
    &SyncModifier::onNudgeStop, &SyncModifier::onPhaseResetToNextPosition,
    &SyncModifier::onAnyOtherDeviceSynced, &SyncModifier::onSlipModePause, &SyncModifier::onCueStateChanged,
    &SyncModifier::onLoopJump, &SyncModifier::onTempoSyncAccepted, &SyncModifier::onTempoSyncDiscarded);

// Phase errors up to this many beats are left alone.
constexpr double PhaseTolerance = 2e-4;
// Above half a beat the error is jumped, below it corrected by tempo.
constexpr double JumpThreshold = 0.5;

// Tempos within a relative 1e-5 count as equal, about 0.0012 at 120, so tiny rounding differences
// do not send tempo changes every block.
bool sameTempo(double a, double b)
{
    const double d = std::fabs(a - b);
    if (d < DBL_EPSILON)
        return true;
    const double larger = std::max(std::fabs(a), std::fabs(b));
    return larger != 0.0 && d / larger <= 1e-5;
}

// The signed fractional part, as modf gives it.
double fraction(double x)
{
    double whole = 0.0;
    return std::modf(x, &whole);
}

} // namespace

SyncModifier::SyncModifier(PositionModifierStack& stack, int32_t deckCount)
    : PositionModifierBase(stack, ModifierId::Sync), OtherStackListener(&stack.events(), deckCount),
      m_syncInfo(vey::makeRefcounted<vey::SyncInfo>())
{
    m_stack.events().subscribeAudioSide(this, AudioSideHandlers);
}

SyncModifier::~SyncModifier()
{
    m_stack.events().unsubscribeAudioSide(this, AudioSideHandlers);
}

void SyncModifier::listenAudioSide(EventManager& other)
{
    // Other decks' grid updates reach the same handler as the deck's own; it tells them apart by
    // deck index.
    other.subscribeAudioSide(this, &SyncModifier::onBeatGridUpdated);
}

void SyncModifier::unlistenAudioSide(EventManager& other)
{
    other.unsubscribeAudioSide(this, &SyncModifier::onBeatGridUpdated);
}

void SyncModifier::reset()
{
    // Mode 3 has no phase unit in unitOf, so no phase is corrected until another mode arrives.
    m_syncMode = 3;
    m_tempoCorrection = 1.0;
    m_lastTempoCorrection = 1.0;
    m_wasPlaying = m_playing = m_phaseSkipped = m_wasMaster = m_canHaveSlaves = false;
    m_slipInAction = m_anyOtherSyncedDeckPlaying = m_tempoOnly = m_loopBreaksPhase = false;
    m_scratching = m_nudging = m_gridChangePending = m_anyOtherDeviceSyncedAndPlaying = false;
    m_jumpBreaksPhase = m_slipPaused = m_cueHeld = m_transportRunning = m_tempoSyncPending = false;
    m_direction = 0;
}

double SyncModifier::unitOf(int32_t mode)
{
    // The unit is the beat span within which phases are compared: four beats, one beat, or 0 for
    // no phase lock. Code that divides by it must check for 0 first.
    return mode == 0 ? 4.0 : mode == 1 ? 1.0 : 0.0;
}

bool SyncModifier::slipModeOn() const
{
    return m_stack.slipModeModifier().isSlipOn();
}

double SyncModifier::deckSyncBeatPosition() const
{
    // During an action the slip position stands for the deck, so a scratch or held slice does not
    // disturb the phase.
    double p = m_slipInAction ? m_stack.slipModeModifier().slipPosition() : m_stack.position();
    // Mirrors the position within its bar so that the phase rises while the deck runs backwards:
    // 17 becomes 19, and a moment later 16.9 becomes 19.1.
    if (m_direction == 1)
        p = p + 4.0 - 2.0 * std::fmod(p, 4.0);
    return p;
}

// ---------------------------------------------------------------------------------------------
// Requests to the control side and the group

void SyncModifier::requestTempoSync()
{
    // A master that cannot have slaves has nobody to lose phase with, so the decision is taken
    // back and no request is sent.
    if (m_wasMaster && !m_canHaveSlaves) {
        m_tempoOnly = false;
        return;
    }
    // While this is set, onSyncAsSlave neither takes over the tempo nor corrects the phase.
    m_tempoSyncPending = true;
    SyncEvents::RequestSwitchToTempoSync request;
    m_stack.events().sendAudioSide(request);
}

void SyncModifier::phaseResetToNextPosition()
{
    if (!m_stack.reader())
        return;
    // One frame of speed is added so that the reset names the position the deck is about to reach,
    // not the one it is leaving.
    SyncEvents::RequestPhaseReset reset(deckSyncBeatPosition() + m_stack.playbackModifier().speed());
    m_stack.events().sendAudioSide(reset);
}

void SyncModifier::sendResetMasterPhase()
{
    SyncEvents::ResetMasterPhase reset;
    m_stack.events().sendAudioSide(reset);
}

void SyncModifier::sendTempoCorrection()
{
    // Sends the stored value, so callers must update m_lastTempoCorrection first.
    PlaybackEvents::TempoCorrection correction(m_lastTempoCorrection);
    m_stack.events().sendAudioSide(correction);
}

void SyncModifier::adoptMasterTempo(const vey::SyncInfo& group)
{
    const double own = m_stack.playbackModifier().tempo();
    if (sameTempo(own, group.tempo))
        return;
    // The original tempo travels along unchanged, because onPlaybackTempoChange takes it back from
    // this event.
    PlaybackEvents::PlaybackTempoChange change(group.tempo, m_originalTempo);
    m_stack.events().sendAudioSide(change);
    m_syncInfo->tempo = group.tempo;
}

// ---------------------------------------------------------------------------------------------
// Phase lock decisions

void SyncModifier::updateTransportRunning()
{
    // A held cue and a slip pause count like playing, so stopping the deck in either state does
    // not end the running transport.
    const bool running = m_cueHeld || m_playing || m_slipPaused;
    if (running == m_transportRunning)
        return;
    m_transportRunning = running;
    SyncEvents::TransportRunningChanged changed(running);
    m_stack.events().sendAudioSide(changed);
}

// Sets m_tempoOnly when phase lock cannot hold, then acts only on a change of the result. Reverse
// play always gives it up and a stopped transport clears it. Nudges and scratches without a slip
// action give it up in the cases below, and what remains depends on the grid, the loop and the
// current jump. m_jumpBreaksPhase is raised by callers just for one such decision.
void SyncModifier::updateTempoOnly()
{
    const bool before = m_tempoOnly;
    bool checkRest = false;
    if (m_direction == 1) {
        m_tempoOnly = true;
    } else if (!m_transportRunning) {
        m_tempoOnly = false;
    } else if (m_wasMaster) {
        // A master with no other synced deck playing has no phase to hold.
        if (!m_anyOtherSyncedDeckPlaying || m_nudging)
            m_tempoOnly = true;
        else if (m_scratching && !m_slipInAction)
            m_tempoOnly = true;
        else
            checkRest = true;
    } else if (m_nudging) {
        if (!m_anyOtherSyncedDeckPlaying && m_anyOtherDeviceSyncedAndPlaying && !m_globalTempoLock)
            m_tempoOnly = m_jumpBreaksPhase;
        else
            m_tempoOnly = true;
    } else if (m_anyOtherSyncedDeckPlaying || (m_globalTempoLock && m_anyOtherDeviceSyncedAndPlaying)) {
        if (m_scratching && !m_slipInAction)
            m_tempoOnly = true;
        else
            checkRest = true;
    } else {
        m_tempoOnly = m_jumpBreaksPhase;
    }
    if (checkRest) {
        if (m_gridChangePending) {
            // Decided again once a sync block has taken the new grid.
            m_tempoOnly = true;
            return;
        }
        m_tempoOnly = m_loopBreaksPhase || m_jumpBreaksPhase;
    }
    // The old value is compared so that one request is sent on losing phase, not one per event; a
    // pending grid change stays silent because the decision is only provisional.
    if (!before && m_tempoOnly && !m_gridChangePending)
        requestTempoSync();
    else if (before && !m_tempoOnly && !m_anyOtherSyncedDeckPlaying && !m_anyOtherDeviceSyncedAndPlaying &&
             m_globalTempoLock)
        phaseResetToNextPosition();
}

void SyncModifier::updateLoopBreaksPhase(const veyDj::LoopRegion& loop, double position)
{
    // A loop matters from four beats ahead of its start, before the deck is inside it.
    const bool near = 0.0 <= loop.start - position && loop.start - position <= 4.0;
    const bool both = loop.hasStart && loop.hasEnd;
    const bool inside = both && loop.contains(position, m_direction);
    const double length = both ? loop.end - loop.start : 0.0;
    if (m_syncUnit > 0.0)
        m_loopBreaksPhase =
            loop.active && (near || inside) && std::fabs(std::fmod(length, m_syncUnit)) >= DBL_EPSILON;
    else
        m_loopBreaksPhase = loop.active && (near || inside);
}

void SyncModifier::setUnit(double unit)
{
    if (unit == m_syncUnit)
        return;
    m_syncUnit = unit;
    // The same loop can break one unit and fit another, so the stored answer is worked out again:
    // 2 beats break a unit of 4 but not of 1.
    updateLoopBreaksPhase(m_stack.loopModifier().deckLoop(), m_stack.position());
}

// ---------------------------------------------------------------------------------------------
// Blocks

void SyncModifier::onSyncAsMaster(const SyncEvents::SyncAsMaster&)
{
    m_tempoCorrection = 1.0;
    // A correction left over from following must be withdrawn, or the master would keep playing
    // slightly off its own tempo.
    if (m_lastTempoCorrection != 1.0) {
        m_lastTempoCorrection = 1.0;
        sendTempoCorrection();
    }
    setUnit(unitOf(m_syncMode));
    m_wasPlaying = m_playing;
    m_phaseSkipped = false;
    m_wasMaster = true;
    if (m_gridChangePending) {
        // Must be cleared before the call, which would otherwise take the pending branch again and
        // decide nothing.
        m_gridChangePending = false;
        updateTempoOnly();
    }
}

void SyncModifier::correctPhase(const vey::SyncInfo& group, unsigned frames)
{
    const double u = m_syncUnit;
    if (u == 0.0)
        return;
    const double m = group.currentBeat;
    const double d = deckSyncBeatPosition();
    // Both phases are taken within the unit and the difference is folded to the shorter way round:
    // with a unit of 4, group beat 16.1 and deck beat 35.9 give 0.1 - 3.9 = -3.8, which becomes
    // 0.2 beats forwards.
    double error = u * fraction(m / u) - u * fraction(d / u);
    if (error > u / 2.0)
        error -= u;
    else if (error < -u / 2.0)
        error += u;
    if (std::fabs(error) <= PhaseTolerance)
        return;
    if (m_slipInAction) {
        // Only the slip position is shifted, since the deck itself is busy with the action; it
        // picks up the correction when it returns.
        SlipModeEvents::OffsetSlipModePosition offset(error);
        m_stack.events().sendAudioSide(offset);
        return;
    }
    // A deck that has just started is put in phase at once; a running one only when far out.
    if (!m_wasPlaying || std::fabs(error) > JumpThreshold) {
        m_stack.moveBy(error, *this);
        return;
    }
    const BeatGrid* grid = m_stack.beatGrid().get();
    if (!grid || frames == 0)
        return;
    // Rounds up to whole blocks covering about a tenth of a second: 4800 frames in blocks of 512
    // give 10 blocks, a window of 5120 frames.
    const unsigned blocks = unsigned(std::floor(0.1 * m_stack.sampleRate() / double(frames))) + 1;
    const double window = double(uint32_t(blocks * frames));
    // The error is converted through the beat grid, so its length in samples follows the grid at
    // this place in the track.
    const double s0 = grid->anchors.samplePositionOfBeatUnchecked(d);
    const double s1 = grid->anchors.samplePositionOfBeatUnchecked(d + error);
    // The deck has to cover the window plus the error in the window's time: 240 samples over 5120
    // give 1.046875. Larger errors are held to 10 percent and spread over later blocks, as each
    // block measures the error afresh.
    m_tempoCorrection = std::clamp((s1 - s0 + window) / window, 0.9, 1.1);
}

void SyncModifier::onSyncAsSlave(const SyncEvents::SyncAsSlave& event)
{
    // Each block starts from no correction, so one that skips correctPhase also ends a correction
    // still running.
    m_tempoCorrection = 1.0;
    if (!m_playing && !m_slipPaused) {
        // Makes the first block after a start count as just started, so correctPhase jumps into
        // phase instead of bending the tempo.
        m_wasPlaying = false;
        return;
    }
    const vey::refptr<vey::SyncInfo>& info = event.SyncInfoAspect::value;
    const int32_t mode = int32_t(event.SyncModeAspect::value);
    setUnit(unitOf(mode));
    if ((m_wasMaster && !m_anyOtherSyncedDeckPlaying) ||
        (!m_wasMaster && m_nudging && !m_anyOtherSyncedDeckPlaying && !m_anyOtherDeviceSyncedAndPlaying))
        sendResetMasterPhase();
    // The new grid is taken only in a phase mode, on a block after one that skipped phase or ran
    // as master.
    if (mode <= 1 && (m_phaseSkipped || m_wasMaster) && m_gridChangePending) {
        m_gridChangePending = false;
        updateTempoOnly();
    }
    if (info) {
        // The higher modes follow the tempo alone. Marking the phase as skipped lets a later
        // return to phase lock begin with a block of grace.
        if (mode >= 2) {
            if (mode == 2)
                m_tempoOnly = false;
            adoptMasterTempo(*info);
            m_phaseSkipped = true;
        } else if (m_direction != 0) {
            adoptMasterTempo(*info);
            m_phaseSkipped = true;
        } else if (m_tempoSyncPending || m_canHaveSlaves) {
            // With a request pending or slaves possible, the deck keeps its own tempo and phase
            // for this block.
            m_phaseSkipped = false;
        } else {
            adoptMasterTempo(*info);
            // After a tempo-only block, after playing as master or during a scratch, one block
            // passes without a correction; with the flag cleared the next one may correct.
            if (m_phaseSkipped || (m_wasMaster && m_wasPlaying) || m_scratching)
                m_phaseSkipped = false;
            else {
                correctPhase(*info, event.NumSamplesAspect::value);
                m_phaseSkipped = false;
            }
        }
    }
    // Read after the correction, so a jump made by correctPhase is already included.
    m_syncInfo->setCurrentBeat(deckSyncBeatPosition());
    m_syncInfo->tempo = m_stack.playbackModifier().tempo();
    m_wasPlaying = m_playing;
    // Cleared only now, because the decisions above need to know what the deck was in the previous
    // block.
    m_wasMaster = false;
    if (m_tempoCorrection != m_lastTempoCorrection) {
        m_lastTempoCorrection = m_tempoCorrection;
        sendTempoCorrection();
    }
}

void SyncModifier::onRequestMasterSyncInfo(const SyncEvents::RequestMasterSyncInfo& event)
{
    const vey::refptr<vey::SyncInfo>& group = event.SyncInfoAspect::value;
    const double tempo = m_stack.playbackModifier().tempo();
    m_syncInfo->tempo = tempo;
    // The group gets the tempo even when no beat can be given below.
    if (group)
        group->tempo = tempo;
    const double beat = deckSyncBeatPosition();
    const std::shared_ptr<BeatAudioReaderBase>& reader = m_stack.reader();
    const bool pastEnd = reader && reader->isAtOrPastEnd(beat);
    if (pastEnd && (m_canHaveSlaves || !m_wasMaster)) {
        SyncEvents::RequestDisableMaster disable(false);
        m_stack.events().sendAudioSide(disable);
    }
    m_syncInfo->setCurrentBeat(beat);
    // Past the end of the track, or with the master phase stopped, the group's beat is left as it
    // is; beatProvided tells the sender whether it was written.
    if (group && !pastEnd && !event.MasterPhaseStoppedAspect::value) {
        group->setCurrentBeat(m_syncInfo->currentBeat);
        event.beatProvided = true;
    }
}

void SyncModifier::onUpdateSyncInfo(const SyncEvents::UpdateSyncInfo&)
{
    m_syncInfo->setCurrentBeat(deckSyncBeatPosition());
}

void SyncModifier::onResetPhaseTo(const SyncEvents::ResetPhaseTo& event)
{
    m_syncInfo->setCurrentBeat(event.PhaseAspect::value);
}

// ---------------------------------------------------------------------------------------------
// What the deck does

void SyncModifier::onSyncModeChanged(const SyncEvents::SyncModeOnActivationChanged& event)
{
    m_syncMode = int32_t(event.SyncModeAspect::value);
}

void SyncModifier::onCanHaveSlaves(const SyncEvents::CanHaveSlaves& event)
{
    m_canHaveSlaves = event.CanHaveSlavesAspect::value;
}

void SyncModifier::onGlobalTempoLock(const SyncEvents::GlobalTempoLock& event)
{
    m_globalTempoLock = event.value;
}

void SyncModifier::onLoopChanged(const LoopEvents::LoopChanged& event)
{
    // The loop is judged first, because updateTempoOnly reads the result.
    updateLoopBreaksPhase(event.loop, m_stack.position());
    updateTempoOnly();
}

void SyncModifier::onSlipInAction(const SlipModeEvents::InActionChanged& event)
{
    m_slipInAction = event.value;
}

void SyncModifier::onPlay(const PlaybackEvents::Play&)
{
    // A repeated play event must not reset the group's phase again.
    if (m_playing)
        return;
    m_playing = true;
    updateTransportRunning();
    // A deck that starts alone puts the group's phase onto its own position.
    if (!m_anyOtherSyncedDeckPlaying)
        phaseResetToNextPosition();
}

void SyncModifier::onStop(const PlaybackEvents::Stop&)
{
    m_playing = false;
    updateTransportRunning();
    // A deck that others may follow asks to give up the master role when it stops.
    if (m_canHaveSlaves) {
        SyncEvents::RequestDisableMaster disable(true);
        m_stack.events().sendAudioSide(disable);
    }
}

void SyncModifier::onStopImmediately(const PlaybackEvents::StopImmediately&)
{
    onStop(PlaybackEvents::Stop());
}

void SyncModifier::onDirectionChange(const PlaybackEvents::DirectionChange& event)
{
    // A flagged reverse is a slip action: the slip position runs on forwards and stands for the
    // deck, so the sync direction stays.
    if (event.flag)
        return;
    m_direction = event.direction;
    updateTempoOnly();
}

void SyncModifier::onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event)
{
    // Bit 0 must be set for any update to count. Another deck's update also needs that deck to be
    // listened to and bit 2 clear: options of 5 count from the own deck but not from a neighbour.
    if (!(event.options & 1))
        return;
    const bool own = event.deckIndex == ownDeckIndex();
    if (!own && !(isListeningTo(event.deckIndex) && !(event.options & 4)))
        return;
    m_gridChangePending = true;
    updateTempoOnly();
}

void SyncModifier::onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event)
{
    m_originalTempo = event.originalTempo;
}

void SyncModifier::onAnyOtherSyncedDeckPlaying(const SyncEvents::AnyOtherSyncedDeckPlaying& event)
{
    const bool value = event.AnyOtherDeckSyncedAspect::value;
    if (value == m_anyOtherSyncedDeckPlaying)
        return;
    m_anyOtherSyncedDeckPlaying = value;
    // The last other deck has stopped, so without a tempo lock the group's phase can be put onto
    // this deck.
    if (!value && !m_globalTempoLock)
        phaseResetToNextPosition();
    updateTempoOnly();
}

void SyncModifier::onScratchStart(const ScratchEvents::Start&)
{
    m_scratching = true;
    // With slip mode on the slip position keeps the phase through the scratch, so there is nothing
    // to decide.
    if (!slipModeOn())
        updateTempoOnly();
}

void SyncModifier::onScratchStop(const ScratchEvents::Stop&)
{
    m_scratching = false;
    // The scratch may have left the deck anywhere in the bar; with no other synced deck or device
    // playing, the master phase is reset instead of the deck being pulled back.
    if (m_playing && !m_anyOtherDeviceSyncedAndPlaying && !m_anyOtherSyncedDeckPlaying)
        sendResetMasterPhase();
    updateTempoOnly();
}

void SyncModifier::onNudgeStart(const NudgeEvents::Start&)
{
    m_nudging = true;
    updateTempoOnly();
    // The request below is also sent when updateTempoOnly found no change. A master that cannot
    // have slaves clears the flag, and a follower with no other synced deck playing sends nothing
    // more.
    if (m_wasMaster) {
        if (!m_canHaveSlaves) {
            m_tempoOnly = false;
            return;
        }
    } else if (!m_anyOtherSyncedDeckPlaying) {
        return;
    }
    m_tempoSyncPending = true;
    SyncEvents::RequestSwitchToTempoSync request;
    m_stack.events().sendAudioSide(request);
}

void SyncModifier::onPhaseResetToNextPosition(const SyncEvents::PhaseResetToNextPlaybackPosition&)
{
    phaseResetToNextPosition();
}

void SyncModifier::onAnyOtherDeviceSynced(const SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged& event)
{
    m_anyOtherDeviceSyncedAndPlaying = event.value;
    updateTempoOnly();
}

void SyncModifier::onSlipModePause(const SlipModeEvents::SlipModePause& event)
{
    m_slipPaused = event.value;
    // Keeps the transport counted as running while the deck stands still in a slip pause.
    updateTransportRunning();
}

void SyncModifier::onCueStateChanged(const CueEvents::StateChanged& event)
{
    m_cueHeld = event.value;
    updateTransportRunning();
}

void SyncModifier::onLoopJump(const SlipModeEvents::LoopJumpEvent& event)
{
    // A distance of whole units keeps the phase: -8 with a unit of 4 leaves 0, while -2 does not.
    // The check for 0 comes first, as fmod by 0 gives NaN.
    if (m_syncUnit == 0.0 || std::fmod(event.distance, m_syncUnit) == 0.0)
        return;
    if (!m_phaseSkipped && !m_anyOtherSyncedDeckPlaying && !m_anyOtherDeviceSyncedAndPlaying) {
        sendResetMasterPhase();
        return;
    }
    // Raised for this one decision only; left set, it would make later, unrelated events give up
    // phase lock.
    m_jumpBreaksPhase = true;
    updateTempoOnly();
    m_jumpBreaksPhase = false;
}

void SyncModifier::onJump(const double& delta, const PositionModifierBase& source)
{
    // During a slip action the slip position carries the phase, so the deck's own jumps do not
    // count.
    if (!m_playing || m_slipInAction)
        return;
    const int32_t from = source.id();
    if (from == ModifierId::Loop) {
        // The loop is tested where the jump lands (the stack has moved already).
        updateLoopBreaksPhase(m_stack.loopModifier().deckLoop(), m_stack.position());
        if (m_loopBreaksPhase && !m_phaseSkipped &&
            (m_anyOtherDeviceSyncedAndPlaying || m_anyOtherSyncedDeckPlaying))
            requestTempoSync();
    }
    const bool own = &source == this;
    // Jumps of whole four-beat bars keep the phase in both units, so no reset is needed; 8 beats
    // pass here, 2 do not.
    if (std::fabs(std::fmod(std::fabs(delta), 4.0)) <= 1e-12) {
        if (from != ModifierId::InstantDouble)
            updateTempoOnly();
    } else if (!m_phaseSkipped && !m_anyOtherDeviceSyncedAndPlaying && !m_anyOtherSyncedDeckPlaying) {
        // The sync modifier's own jumps bring the deck into phase, so they neither reset the
        // master phase nor count as breaking it.
        if (own) {
            updateTempoOnly();
        } else {
            sendResetMasterPhase();
            if (from != ModifierId::InstantDouble)
                updateTempoOnly();
        }
    } else if (own) {
        updateTempoOnly();
    } else {
        // With others playing, the jump is measured against the unit: 2 beats are harmless for a
        // unit of 1 but break a unit of 4.
        m_jumpBreaksPhase = m_syncUnit != 0.0 && std::fabs(std::fmod(std::fabs(delta), m_syncUnit)) > 1e-12;
        if (from != ModifierId::InstantDouble)
            updateTempoOnly();
    }
    m_jumpBreaksPhase = false;
}
