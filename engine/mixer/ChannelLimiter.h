#pragma once

#include "engine/nodes/Dsp.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

// A stereo look-ahead limiter. The control side writes parameter targets and flags; the audio
// thread moves the current values towards them and owns every running value.
class ChannelLimiter : public vey::Dsp
{
public:
    static constexpr float Low = 0.0008913f;
    static constexpr float High = 11.220185f;
    static constexpr float Reciprocal = 0.08913217f;
    static constexpr int DecibelEntries = 32768;
    static constexpr int GainEntries = 1024;
    // The delay line's capacity: 1.4 ms up to 384 kHz.
    static constexpr int MaxLookahead = 1024;

    ChannelLimiter();

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;
    // Its look-ahead line holds only silence, its peak has decayed under -140 dB, its gain is back
    // at unity and no parameter moves.
    bool isSettled() const override
    {
        return !m_resetPending.load(std::memory_order_relaxed) &&
               !m_parametersChanged.load(std::memory_order_relaxed) && !m_moving &&
               m_silentRun >= m_lookahead && m_peak < 1e-7f && std::fabs(m_gain - 1.0f) < 1e-7f;
    }

    // Table lookups with linear interpolation; indexes clamped to the tables.
    float decibelsOf(float amplitude) const;
    float gainOfDecibels(float decibels) const;
    const std::vector<float>& decibelTable() const { return m_decibels; }
    const std::array<float, GainEntries>& gainTable() const { return m_gains; }

    // Control side.
    void setThreshold(float db) { m_thresholdTarget.store(db); }
    void setKnee(float db) { m_kneeTarget.store(db); }
    void setMakeUpGain(float db) { m_makeUpTarget.store(db); }
    // Release time in ms; the coefficient follows from the limiter's rate.
    void setReleaseTime(float ms);
    void setActive(bool active);
    void markParametersChanged() { m_parametersChanged.store(1); }

    float thresholdTarget() const { return m_thresholdTarget.load(); }
    float kneeTarget() const { return m_kneeTarget.load(); }
    float makeUpTarget() const { return m_makeUpTarget.load(); }
    float releaseTime() const { return m_releaseTime.load(); }
    float releaseCoefficientTarget() const { return m_releaseTarget.load(); }
    bool active() const { return m_active.load() != 0; }
    bool parametersChanged() const { return m_parametersChanged.load() != 0; }
    // The gain factor of the last block (1.0 = no reduction), for the display.
    float currentGain() const { return m_publishedGain.load(std::memory_order_relaxed); }
    int lookaheadLength() const { return m_lookahead; }
    int holdStart() const { return m_holdStart; }

private:
    void computeCoefficients();
    void computeDerived();
    void resetRunning();
    void gainUpdate(float left, float right);
    bool moveParameters(int frames);

    std::vector<float> m_decibels;
    std::array<float, GainEntries> m_gains{};
    std::array<std::vector<float>, 2> m_delay;
    int m_lookahead = 0;
    int m_writeIndex = 0;
    float m_lookaheadMs = 1.4f;

    float m_peak = 0.0f;
    float m_peakDecayMs = 30.0f;
    float m_peakRelease = 0.0f; // 1 - c
    float m_peakKeep = 0.0f;    // c
    float m_holdMs = 30.0f;
    int m_holdLimit = 1;
    int m_holdStart = 0;
    int m_holdCounter = 0;

    float m_threshold = 0.0f;
    float m_makeUp = 0.0f;
    float m_knee = 0.1f;
    float m_makeUpFactor = 1.0f;
    float m_ceiling = 1.0f;
    float m_lowerKnee = 1.0f;
    float m_upperKnee = 1.0f;
    float m_kneeCurvature = -2.5f;

    float m_attackMs = 0.2f;
    float m_attackKeep = 0.0f;
    float m_releaseMs = 30.0f;
    float m_releaseKeep = 0.0f;
    float m_gain = 1.0f;

    std::atomic<float> m_thresholdTarget{0.0f};
    std::atomic<float> m_kneeTarget{0.1f};
    std::atomic<float> m_makeUpTarget{0.0f};
    std::atomic<float> m_releaseTime{30.0f};
    std::atomic<float> m_releaseTarget{0.0f};
    std::atomic<uint8_t> m_active{1};
    std::atomic<uint8_t> m_parametersChanged{0};
    std::atomic<uint8_t> m_resetPending{0};
    std::atomic<float> m_publishedGain{1.0f};
    bool m_moving = false;
    // Silent frames the line has taken in since its last sound.
    int m_silentRun = 0;
};
