#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"

// Four voicings of analogue phasers: four all-pass stages with two coefficient sets and
// feedback into the middle, or ("Tron") six stages with high-passed feedback into the input.
// The right channel is phase-shifted or runs at its own rate.
// The offset shows a rate percentage while the offset type is "Rate", else degrees.
class VintagePhaser : public X7Effect
{
public:
    explicit VintagePhaser(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const wzParameterDescription* parameterInfo(int index) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void reset() override;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float classicFeedback() const { return m_classic; }
    float leftPhase() const { return m_p; }
    float rightPhase() const { return m_q; }
    // Sweep limits on the 0 (100 Hz) to 1 (10 kHz) log scale.
    float sweepTop() const { return m_b0; }
    float sweepBottom() const { return m_b1; }

private:
    void apply(int index);
    void controlStep();
    float shape(float u) const;
    float classicTarget() const;

    UnitRow m_offset;
    int m_countdown = 1;
    float m_p = 0.0f, m_q = 0.0f;
    float m_increment = 0.0f, m_rightIncrement = 0.0f;
    float m_offsetTarget = 2.0f, m_offsetValue = 2.0f;
    int m_model = 2;
    bool m_rateMode = false;
    float m_b0 = 0.5f, m_b1 = 0.5f, m_base = 0.0f, m_width = 0.0f;
    // [channel][set]: k1 and k2 of the four-stage models; set 0 is Tron's k.
    float m_k[2][2] = {}, m_dk[2][2] = {};
    float m_tronTarget = 0.0f, m_tron = 0.0f;
    float m_classicTargetValue = 0.0f, m_classic = 0.0f;
    float m_mixTarget = 0.5f, m_wet = 0.75f, m_dry = 0.75f;
    float m_z[2][6] = {};
    float m_fb[2] = {}, m_dc[2] = {};
    float m_dcCoefficient = 0.0f;
};
