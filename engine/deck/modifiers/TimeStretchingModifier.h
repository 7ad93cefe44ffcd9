#pragma once

#include "engine/deck/modifiers/LoopRegion.h"
#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"
#include "core/refcount/Refcounted.h"

#include <memory>

class ElastiqueFader;
class PlayDirectionObserver;

// Keeps the reader's time stretcher in step with the deck: the stretch ratio from tempo, nudge
// and sync correction, the pitch from the key, and whether it plays stretched (key lock), plain
// (no key lock, scratching, a loop too short to stretch) or holds while a scratch takes over.
// It never moves the position. Audio thread, except the pre-buffer request.
class TimeStretchingModifier : public PositionModifierBase
{
public:
    explicit TimeStretchingModifier(PositionModifierStack& stack);
    ~TimeStretchingModifier() override;

    void process(double& position) override;
    // Ratio and pitch reach the stretcher in a run's first frame.
    bool passesRun(double, double) const override
    {
        return !(m_stretchRatio != m_appliedRatio && m_fader) && m_targetPitch == m_appliedPitch;
    }
    void passRun(double last) override { m_lastPosition = last; }
    void reset() override;
    // Reports the errors of the stretcher the last load handed over, which are only counted on
    // the audio thread; never the audio side's own reference, which a load replaces.
    void idle() override;
    // A new source: take the reader's stretcher and start over.
    void setSource(const std::shared_ptr<ElastiqueFader>& fader);
    PlayDirectionObserver& directionObserver() const { return *m_directionObserver; }

    // The stack's jump hooks, with the position the jump goes to.
    void checkShortLoop(double position);
    void checkDiscontinuity(const PositionModifierBase& causer, double position);

    double stretchRatio() const { return m_stretchRatio; }
    double appliedRatio() const { return m_appliedRatio; }
    double speedRatio() const { return m_speedRatio; }
    double targetPitch() const { return m_targetPitch; }
    double gridTempo() const { return m_gridTempo; }
    double playbackTempo() const { return m_playbackTempo; }
    bool keyLock() const { return m_keyLock; }
    bool bypass() const { return m_bypass; }
    bool isShortLoop() const { return m_shortLoop; }
    bool isBelowSpeedThreshold() const { return m_belowSpeedThreshold; }
    int32_t effectiveDirection() const { return m_effectiveDirection; }

    void onCreatePreBufferAt(const TimeStretchingEvents::CreatePreBufferAt& event);
    // Control side, once the audio side has taken the load or unload.
    void onLoad(const TrackDeckEvents::Load& event);
    void onUnLoad(const TrackDeckEvents::UnLoad& event);
    void onPlaybackTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onOriginalTempoChanged(const BeatGridEvents::OriginalTempoChanged& event);
    void onNudge(const NudgeEvents::Nudge& event);
    void onNudgeStop(const NudgeEvents::Stop&);
    void onTempoCorrection(const PlaybackEvents::TempoCorrection& event);
    void onPitchChanged(const TimeStretchingEvents::PitchChanged& event);
    void onLoopChanged(const LoopEvents::LoopChanged& event);
    void onJumpEvent(const JumpEvents::Jump& event);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onScratchStart(const ScratchEvents::Start&);
    void onScratchStop(const ScratchEvents::Stop&);
    void onKeyLockActive(const TimeStretchingEvents::KeyLockActive& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onScratchDirectionChange(const ScratchEvents::DirectionChange& event);
    void onStartMovePaused(const ScratchEvents::StartMovePaused&);
    void onSlipActive(const SlipModeEvents::ActiveChangeEvent& event);

private:
    void recomputeSpeed();
    void recomputeStretch();
    void updateFaderDirection(bool fromScratch, bool keepState);
    void setBypass(bool value);
    // The fader's path pairs.
    void requestPlain();
    void requestStretched();
    void requestHold();
    // Plays stretched when the deck moves by itself under key lock.
    void stretchIfPlaying();
    double sampleOfBeat(double beat) const;

    std::shared_ptr<ElastiqueFader> m_fader;
    // The control side's reference, from the load events.
    std::shared_ptr<ElastiqueFader> m_idleFader;
    double m_stretchRatio = 1.0;
    double m_appliedRatio = 1.0;
    double m_speedRatio = 1.0;
    double m_nudge = 1.0;
    double m_tempoCorrection = 1.0;
    double m_appliedPitch = 1.0;
    double m_targetPitch = 1.0;
    double m_lastPosition = -1.0;
    bool m_bypass = false;
    bool m_keyLock = true;
    bool m_scratching = false;
    // Until the first grid of a track arrives; the ratio means something only after it.
    double m_gridTempo = 120.0;
    // The playback modifier's own starting tempo, so that both agree before the first change.
    double m_playbackTempo = 120.0;
    int32_t m_playDirection = 0;
    int32_t m_scratchDirection = 0;
    int32_t m_effectiveDirection = 0;
    veyDj::LoopRegion m_loop;
    bool m_playing = false;
    bool m_cueActive = false;
    bool m_shortLoop = false;
    bool m_slipActive = false;
    bool m_belowSpeedThreshold = false;
    bool m_movePaused = false;
    vey::refptr<PlayDirectionObserver> m_directionObserver;
};
