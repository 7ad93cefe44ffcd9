#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/QuadratureFilter.h"

#include <cstdint>

// Single-sideband shift of both channels by a fixed number of hertz (or ring modulation in
// "Up & Down"), with feedback through a DC blocker; a mode change fades the wet path out and in.
class FrequencyShifter : public X7Effect
{
public:
    explicit FrequencyShifter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    uint32_t phaseIncrement() const { return m_increment; }
    float mix() const { return m_mix; }
    int mode() const { return m_mode; }

private:
    void apply(int index);

    QuadratureFilter m_filter[2];
    int m_modeTarget = 0, m_mode = 0;
    uint32_t m_phase = 0, m_increment = 0;
    float m_feedbackTarget = 0.0f, m_feedback = 0.0f;
    float m_mixTarget = 1.0f, m_mix = 1.0f;
    float m_fbSample[2] = {}, m_dc[2] = {};
    float m_dcCoefficient = 250.0f / 44100.0f;
};
