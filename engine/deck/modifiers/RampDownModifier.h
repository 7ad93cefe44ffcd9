#pragma once

#include "engine/deck/modifiers/PositionModifierBase.h"
#include "engine/deck/events/DeckEvents.h"

#include <atomic>

// Brakes the deck after a stop: while the deck plays it measures the movement per frame, and
// once playback stops it carries the deck on with that movement, reduced linearly to zero over
// the ramp time. Reports whenever braking (or a platter ramp-down) starts or ends.
class RampDownModifier : public PositionModifierBase
{
public:
    explicit RampDownModifier(PositionModifierStack& stack);
    ~RampDownModifier() override;

    void process(double& position) override;
    bool passesRun(double low, double high) const override;
    void passRun(double last) override;
    void reset() override;

    // Every jump of the stack; braking ends unless a loop-like modifier caused it.
    void onJump(const double& target, const PositionModifierBase& source);

    bool isInRampDown() const { return m_reportedInRampDown; }
    bool isBraking() const { return !tracking() && m_decrement != 0.0 && m_velocity != 0.0; }
    double velocity() const { return m_velocity; }
    double decrement() const { return m_decrement; }
    double rampTime() const { return m_rampTime.load(std::memory_order_relaxed); }

    // Control side: the new time is taken over on the audio thread at the next frame.
    void onChangeRampTime(const RampDownEvents::ChangeRampTime& event);
    void onSeekStop(const SeekEvents::SeekStop&);
    void onScratchStart(const ScratchEvents::Start&) { m_scratching = true; }
    void onScratchStop(const ScratchEvents::Stop&);
    void onPlayStateChanged(const PlaybackEvents::PlayStateChanged& event) { m_playing = event.value; }
    void onTriggerCue(const CueEvents::TriggerCue&);
    void onTempoChange(const PlaybackEvents::PlaybackTempoChange& event);
    void onDirectionChange(const PlaybackEvents::DirectionChange& event);
    void onCueStateChanged(const CueEvents::StateChanged& event);
    void onPlatterRampDownStart(const ScratchEvents::RampDownStart&);
    void onPlatterRampDownStop(const ScratchEvents::RampDownStop&);

private:
    bool tracking() const { return m_playing || m_scratching || m_cueActive; }
    void report(bool value);
    void takeRampTime();
    // A ramp time this short (or a bad one) means no braking: no division by it.
    double decrementFor(double velocity, double rampTime) const;

    double m_lastPosition = 0.0;
    double m_velocity = 0.0;
    double m_decrement = 0.0;
    std::atomic<double> m_rampTime{0.0};
    std::atomic<bool> m_rampTimeChanged{false};
    bool m_scratching = false;
    bool m_playing = false;
    double m_tempo = 120.0;
    int32_t m_direction = 0;
    bool m_reportedInRampDown = false;
    bool m_cueActive = false;
    bool m_platterRampDown = false;
};
