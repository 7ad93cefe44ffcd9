#pragma once

#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

#include <atomic>

// Moves the deck at its playback speed: tempo, sync correction and nudge turned into beats per
// output frame, in the play direction. After a stop it keeps the deck moving through the mute
// fade-out; a scratch or a platter ramp suspends it.
class PlaybackModifier : public PositionModifierBase
{
public:
    explicit PlaybackModifier(PositionModifierStack& stack, int32_t id = ModifierId::Playback);
    ~PlaybackModifier() override;

    void process(double& position) override;
    void reset() override;
    void sampleRateChanged(const double& rate) override;

    virtual void onJump() { m_skipNextStep = true; }
    virtual bool isPlaying() const { return m_playing; }
    virtual void onPlay(const PlaybackEvents::Play& event);
    virtual void onTempoCorrection(const PlaybackEvents::TempoCorrection& event);
    virtual void onMuteFadeOutStop(const MuteFadeOutEvents::Stop& event);
    virtual void setPlaying(const bool& on);
    virtual void setSuspended(const bool& value);
    virtual void updateSpeed();
    virtual void setDirection(const int& value);
    // A direction event; a flagged one (the censor's reverse) is no change of this deck's own.
    virtual void directionChanged(const PlaybackEvents::DirectionChange& event)
    {
        setDirection(event.direction);
    }

    // Nothing but the speed moves the deck from the next frame on: the stack may step a run.
    bool isSteady() const { return !m_playPending && !m_skipNextStep; }
    double tempo() const { return m_tempo; }
    double speed() const { return m_speed; }
    bool isFadingOut() const { return m_fadingOut; }
    bool isPlayPending() const { return m_playPending; }
    bool isSuspended() const { return m_suspended; }
    int32_t direction() const { return m_direction; }

    void onStop(const PlaybackEvents::Stop& event);
    void onStopImmediately(const PlaybackEvents::StopImmediately& event);
    void onTriggerQuickCue(const CueEvents::TriggerQuickCue& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onScratchStart(const ScratchEvents::Start&) { setSuspended(true); }
    void onRampUpStart(const ScratchEvents::RampUpStart&) { setSuspended(true); }
    void onRampDownStart(const ScratchEvents::RampDownStart&) { setSuspended(true); }
    void onScratchStop(const ScratchEvents::Stop&) { setSuspended(false); }
    void onRampUpStop(const ScratchEvents::RampUpStop&) { setSuspended(false); }
    void onRampDownStop(const ScratchEvents::RampDownStop&) { setSuspended(false); }
    void onMotorState(const MotorStateChangeEvent& event) { m_motorOn = event.value; }
    void onChangeRampTime(const RampDownEvents::ChangeRampTime& event);
    void onNudgeStart(const NudgeEvents::Start&) { m_nudge = 1.0; }
    void onNudgeStop(const NudgeEvents::Stop&);
    void onNudge(const NudgeEvents::Nudge& event);

protected:
    double m_tempo = 120.0;
    double m_tempoCorrection = 1.0;
    bool m_playing = false;
    bool m_fadingOut = false;
    int32_t m_direction = 0;
    double m_speed = 0.0;
    bool m_skipNextStep = false;
    bool m_suspended = false;
    double m_nudge = 1.0;
    bool m_playPending = false;
    bool m_fadeOnStop = true;
    bool m_motorOn = false;
    // Written on the control side, read on the audio thread.
    std::atomic<bool> m_hasRampTime{false};
};
