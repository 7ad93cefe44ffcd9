#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>

// Ten octave bands (31 Hz to 16 kHz) as a parallel bank of two-pole resonators plus a one-pole
// low-pass; a band's gain leans on its lower neighbour so that a cut stays a smooth valley.
class GraphicEQ : public X7Effect
{
public:
    static constexpr int Bands = 10;

    explicit GraphicEQ(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    // Gain factor of each band over its base gain, and the low-pass input gain, for the
    // normalised band values.
    static void bandFactors(const float* values, float* factors, float& lowPassGain);
    float baseGain(int band) const { return m_bank[0].base[band]; }
    float targetGain(int band) const { return m_bank[0].target[band]; }
    float lowPassGain() const { return m_bank[0].lpGain; }

private:
    void applyAll();
    void design();
    void runBank(int channel, const float* in, float* out, int frames);

    struct Bank
    {
        float x1 = 0.0f, x2 = 0.0f, lp = 0.0f, lpCoef = 0.0f, lpGain = -4.0f;
        float a1[Bands] = {}, a2[Bands] = {}, y1[Bands] = {}, y2[Bands] = {};
        // Ten bands, then the output.
        float gain[Bands + 1] = {}, target[Bands + 1] = {}, base[Bands + 1] = {};
        float smoothing = 0.0f;
    } m_bank[2];
    bool m_settled = false;
};
