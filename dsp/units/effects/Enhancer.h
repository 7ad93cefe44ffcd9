#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/Ramp.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"

// An exciter: adds a low boost from the mono sum, a high boost from a state-variable filter
// and synthetic harmonics (the half-wave rectified band above 750 Hz, kept above the High Freq
// corner) to the dry signal of each channel.
class Enhancer : public X7Effect
{
public:
    explicit Enhancer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float harmonicsTarget() const { return m_harm.target; }

private:
    void apply(int index);
    void setCorner();

    int m_changes = 0;
    int m_seen = 0;
    bool m_ramp = false;
    float m_lowCoefficient = 0.0f;
    float m_a = 0.0f, m_p = 0.0f;
    Ramp m_low, m_high, m_harm, m_output;
    float m_w = 0.0f, m_b = 0.0f, m_y = 2.16f;
    float m_bp[2] = {}, m_lp[2] = {};
    X7CrossoverFilter m_source[2];
    X7CrossoverFilter m_band[2];
};
