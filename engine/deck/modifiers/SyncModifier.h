#pragma once

#include "engine/deck/events/DeckEvents.h"
#include "engine/deck/modifiers/OtherStackListener.h"
#include "engine/deck/modifiers/PositionModifierBase.h"

#include "core/refcount/Refcounted.h"

#include <cstdint>

namespace veyDj {
class LoopRegion;
}
namespace vey {
class SyncInfo;
}

// Keeps the deck in tempo and beat phase with its sync group, once per block: as master it
// publishes its tempo and beat; as slave it takes the group's tempo and closes the phase error,
// by a jump when it is large or by a short tempo correction of at most 10 %. It decides from
// what the deck does (direction, nudge, scratch, slip, loops, jumps, grid edits) whether the
// deck may stay phase-locked or follows the tempo only, and asks the control side for the
// switch. Audio thread only.
class SyncModifier : public PositionModifierBase, public OtherStackListener
{
public:
    SyncModifier(PositionModifierStack& stack, int32_t deckCount);
    ~SyncModifier() override;
    void process(double&) override {}
    bool passesRun(double, double) const override { return true; }
    bool stepsFrames() const override { return false; }
    void reset() override;
    void onJump(const double& delta, const PositionModifierBase& source);
    void listenAudioSide(EventManager& other) override;
    void unlistenAudioSide(EventManager& other) override;

    // The beat position the sync group sees of this deck: the slip shadow while slip mode is in
    // action; in reverse the beat mirrored inside its bar.
    double deckSyncBeatPosition() const;

    const vey::refptr<vey::SyncInfo>& syncInfo() const { return m_syncInfo; }
    int32_t syncMode() const { return m_syncMode; }
    double syncUnit() const { return m_syncUnit; }
    double tempoCorrection() const { return m_lastTempoCorrection; }
    bool isTempoOnly() const { return m_tempoOnly; }
    bool isTempoSyncPending() const { return m_tempoSyncPending; }
    bool isTransportRunning() const { return m_transportRunning; }
    bool loopBreaksPhase() const { return m_loopBreaksPhase; }
    bool wasMaster() const { return m_wasMaster; }
    bool canHaveSlaves() const { return m_canHaveSlaves; }

    void onSyncModeChanged(const SyncEvents::SyncModeOnActivationChanged& event);
    void onSyncAsMaster(const SyncEvents::SyncAsMaster& event);
    void onCanHaveSlaves(const SyncEvents::CanHaveSlaves& event);
    void onGlobalTempoLock(const SyncEvents::GlobalTempoLock& event);
    void onSyncAsSlave(const SyncEvents::SyncAsSlave& event);
    void onUpdateSyncInfo(const SyncEvents::UpdateSyncInfo&);
    void onResetPhaseTo(const SyncEvents::ResetPhaseTo& event);
    void onRequestMasterSyncInfo(const SyncEvents::RequestMasterSyncInfo& event);
    void onLoopChanged(const LoopEvents::LoopChanged& event);
    void onSlipInAction(const SlipModeEvents::InActionChanged& event);
    void onPlay(const PlaybackEvents::Play&);
    void onStop(const PlaybackEvents::Stop&);
    void onStopImmediately(const PlaybackEvents::StopImmediately&);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onBeatGridUpdated(const BeatGridEvents::BeatGridUpdated& event);
    void onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onAnyOtherSyncedDeckPlaying(const SyncEvents::AnyOtherSyncedDeckPlaying& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onNudgeStart(const NudgeEvents::Start&);
    void onNudgeStop(const NudgeEvents::Stop&) { m_nudging = false; }
    void onPhaseResetToNextPosition(const SyncEvents::PhaseResetToNextPlaybackPosition&);
    void onAnyOtherDeviceSynced(const SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged& event);
    void onSlipModePause(const SlipModeEvents::SlipModePause& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onLoopJump(const SlipModeEvents::LoopJumpEvent& event);
    void onTempoSyncAccepted(const SyncEvents::TempoSyncAccepted&) { m_tempoSyncPending = false; }
    void onTempoSyncDiscarded(const SyncEvents::TempoSyncDiscarded&) { m_tempoSyncPending = false; }

private:
    static double unitOf(int32_t mode);
    void updateTransportRunning();
    void updateTempoOnly();
    void requestTempoSync();
    void phaseResetToNextPosition();
    void adoptMasterTempo(const vey::SyncInfo& group);
    void updateLoopBreaksPhase(const veyDj::LoopRegion& loop, double position);
    void setUnit(double unit);
    void sendTempoCorrection();
    void sendResetMasterPhase();
    // Closes the phase error to the group's beat; false when no unit applies.
    void correctPhase(const vey::SyncInfo& group, unsigned frames);
    bool slipModeOn() const;

    bool m_wasPlaying = false;
    bool m_playing = false;
    bool m_phaseSkipped = false;
    bool m_wasMaster = false;
    bool m_canHaveSlaves = false;
    bool m_globalTempoLock = false;
    vey::refptr<vey::SyncInfo> m_syncInfo;
    int32_t m_syncMode = 3;
    double m_syncUnit = 4.0;
    bool m_slipInAction = false;
    double m_tempoCorrection = 1.0;
    double m_lastTempoCorrection = 1.0;
    double m_originalTempo = 120.0;
    bool m_anyOtherSyncedDeckPlaying = false;
    bool m_tempoOnly = false;
    bool m_loopBreaksPhase = false;
    bool m_scratching = false;
    bool m_nudging = false;
    bool m_gridChangePending = false;
    int32_t m_direction = 0;
    bool m_anyOtherDeviceSyncedAndPlaying = false;
    bool m_jumpBreaksPhase = false;
    bool m_slipPaused = false;
    bool m_cueHeld = false;
    bool m_transportRunning = false;
    bool m_tempoSyncPending = false;
};
