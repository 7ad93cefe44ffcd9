#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>
#include <cstdint>

// Stereo-linked compressor in the log2 domain: a peak follower read through a log2 table and a
// quadratic soft knee. Coefficients are derived at block starts after a change and glide to
// their targets every 8 samples, so a knob turn never steps the gain.
class Dyn3Compressor : public X7Effect
{
public:
    static constexpr int LogSize = 4096;

    explicit Dyn3Compressor(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'metr': the deepest reduction since the previous read, as minimum x -0.15.
    const void* getChunk(uint32_t id, int& size) override;

    // Gain in log2 units for a level L in log2 units, with the target coefficients.
    float staticGain(float L) const;

private:
    void applyAll();
    void computeKnee();

    float m_log2[LogSize + 1];
    int m_countdown = 1;
    double m_ratio = 1.0, m_threshold = 0.0, m_width = 0.0;
    float m_makeup = 0.0f;
    // Targets: lower knee edge, knee width, and the below/in/above triples.
    float m_h = 0.0f, m_kneeWidth = 0.0f;
    float m_tri[9] = {};
    float m_attack = 1.0f, m_release = 0.0f, m_glide = 0.0f;
    float m_env = 0.1f;
    // Gliding copies.
    float m_sMakeup = 0.0f, m_sH = 0.0f, m_sKneeWidth = 0.0f;
    float m_sTri[9] = {};

    std::atomic<float> m_meterMin{1.0f};
    float m_meterFactor = -0.15f;
    float m_lastReading = 0.0f;
};
