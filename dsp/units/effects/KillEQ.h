#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"

#include <atomic>

// The DJ mixer's three-way kill: two complementary allpass crossovers in series per channel,
// a gain and a kill switch per band. Gains glide; crossover moves are not smoothed.
class KillEQ : public X7Effect
{
public:
    explicit KillEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // Crossover points as fractions of half the rate.
    double lowFrequency() const { return m_low; }
    double highFrequency() const { return m_high; }

private:
    void applyAll();

    X7CrossoverFilter m_highCross[2], m_lowCross[2];
    float m_target[3] = {1.0f, 1.0f, 1.0f};
    float m_gain[3] = {1.0f, 1.0f, 1.0f};
    double m_low = 0.0, m_high = 0.0;
    double m_lowSet = -1.0, m_highSet = -1.0;
    bool m_smoothing = false;
};
