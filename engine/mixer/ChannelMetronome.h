#pragma once

#include "engine/sync/SyncableDspChain.h"

#include <atomic>
#include <cstdint>

// The cue metronome: a decaying square-wave click on every beat of its sync group, higher and
// louder on the first beat of a bar. The control side stores positions and gains; the periods
// and the decay follow from them and the sample rate.
class ChannelMetronome : public vey::SyncableDspChain
{
public:
    ChannelMetronome();

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    bool setStreamInfo(wzStreamInfo* info) override;

    // Control side.
    void setOn(bool on) { m_on.store(on ? 1 : 0, std::memory_order_relaxed); }
    void setLevelGain(float gain) { m_level.store(gain, std::memory_order_relaxed); }
    void setAccentAmount(float amount) { m_accent.store(amount, std::memory_order_relaxed); }
    void setDecayPosition(float p);
    void setPitchPosition(float p);
    void setAccentPitchPosition(float p);

    bool on() const { return m_on.load() != 0; }
    float levelGain() const { return m_level.load(); }
    float accentAmount() const { return m_accent.load(); }
    float decayCoefficient() const { return m_decayCoefficient.load(); }
    float basePeriod() const { return m_basePeriod.load(); }
    float accentPeriod() const { return m_accentPeriod.load(); }
    float decayPosition() const { return m_decayPosition.load(); }
    float pitchPosition() const { return m_pitchPosition.load(); }
    float accentPitchPosition() const { return m_accentPitchPosition.load(); }
    bool hasFormat() const { return m_rate.load() > 0.0f; }

private:
    void recompute();

    std::atomic<uint8_t> m_on{1};
    std::atomic<float> m_level{0.5f};
    std::atomic<float> m_decayCoefficient{0.0f};
    std::atomic<float> m_decayPosition{0.5f};
    std::atomic<float> m_pitchPosition{0.5f};
    std::atomic<float> m_basePeriod{0.0f};
    std::atomic<float> m_accentPitchPosition{0.5f};
    std::atomic<float> m_accentPeriod{0.0f};
    std::atomic<float> m_accent{0.2f};
    std::atomic<float> m_rate{0.0f};

    // Audio side: the click now sounding.
    double m_lastBeat = -1.0;
    float m_amplitude = 0.0f;
    float m_period = 1.0f;
    float m_phase = 0.0f;
    float m_sign = 1.0f;
};
