#pragma once

#include "dsp/units/blocks/X7Random.h"

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/OverlapFFT.h"

#include <cstdint>

// A mono spectral gate over three overlapped 2048-point frames: a band limit, a level gate and
// ceiling, and a random dissolve per bin, smoothed per bin by attack and release. Latency 2048.
class Spectral : public X7Effect, public OverlapFFT
{
public:
    static constexpr int FrameSize = 2048;

    explicit Spectral(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float binGain(int k) const { return m_gain[k]; }

protected:
    void processSpectrum(float* bins, int n) override;

private:
    void apply(int index);
    float randomUnit();

    int m_lmin = 0, m_lmax = 4096;
    float m_tmin = 0.0f, m_tmax = 1.0f;
    float m_attack = 1.0f, m_release = 1.0f;
    float m_dissolve = 0.0f;
    bool m_sync = false;
    float m_redraw = 1.0f, m_redrawPhase = 0.0f;
    float m_power[FrameSize / 2];
    float m_gain[FrameSize / 2];
    uint8_t m_mask[FrameSize / 2] = {};
    X7RandomSource m_random{0x9e3779b9u};
};
