#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"

#include <dsp/framework/wzParameterType.h>

#include <atomic>
#include <cstdint>

// Splits each channel at the tuned frequency and scales only the high band: held at the
// threshold above it, lifted by Pressure below it.
class DeEsser : public X7Effect
{
public:
    // The detector's fixed time constants, read when the unit takes the stream's rate; they
    // are not parameters.
    static const wzParameterTypeExp AttackTime;  // 0.00001..0.1 s
    static const wzParameterTypeExp ReleaseTime; // 0.001..1 s

    explicit DeEsser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 5: the lowest high-band gain since the previous read.
    const void* getChunk(uint32_t id, int& size) override;

    float gain() const { return m_g; }

private:
    void applyAll();

    int m_listen = 1;
    double m_frequency = 0.5, m_frequencyApplied = -1.0;
    float m_g = 1.0f;
    float m_thresholdFactor = 1.0f;
    float m_attack = 1.0f, m_release = 1.0f;
    float m_pressure = 1.0f;
    X7CrossoverFilter m_cross[2];

    std::atomic<float> m_minGain{2.0f};
    float m_lastReading = 1.0f;
};
