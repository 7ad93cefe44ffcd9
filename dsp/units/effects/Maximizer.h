#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>
#include <cstdint>

// Loudness maximiser: drives by the inverse threshold, delays by the look-ahead (at least 8
// samples), computes the reduction once per eighth of the look-ahead through an eight-stage
// attack window, releases only from zero crossings and scales to the ceiling. A change of
// look-ahead glides the read taps over 1000 samples instead of jumping.
class Maximizer : public X7Effect
{
public:
    explicit Maximizer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'metr': input peak (then decays); 'met2': least gain since the last read on a 40 dB scale.
    const void* getChunk(uint32_t id, int& size) override;

    // Look-ahead in samples, and the segment length (an eighth of it).
    int latency() const { return m_L; }
    int segmentLength() const { return m_n; }

private:
    void applyAll();
    int wrap(int i) const;

    float m_W[8] = {};
    float m_H[8] = {};
    FloatBuffer m_bufL, m_bufR;
    bool m_noLookAhead = true;
    float m_lowMono = 0.0f, m_s1 = 0.0f, m_s2 = 0.0f;
    int m_write = 0, m_segment = 0;
    int m_n = 1, m_L = 8;
    int m_A = 8, m_B = 8;
    float m_fraction = 0.0f;
    float m_ramp = 1.0f, m_rampStep = 0.0f;
    float m_gain = 1.0f;
    float m_release = 0.0f, m_currentRelease = 0.0f;
    float m_peak = 0.0f, m_prevMid = 0.0f;
    float m_driveTarget = 1.0f, m_drive = 1.0f, m_ceilingTarget = 1.0f, m_ceiling = 1.0f;
    float m_knee = 0.0f;
    float m_envDecay = 0.0f;

    std::atomic<float> m_inputPeak{0.0f};
    std::atomic<float> m_minGain{1.0f};
    float m_peakReading = 0.0f, m_gainReading = 1.0f;
};
