#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>
#include <cstdint>

// Stereo-linked downward compressor in the power domain: one gain from both channels, read
// from a table of static curves chosen by Knee and scaled by Ratio. Control-side changes only
// store the value and count; the audio side re-derives its coefficients at the next block
// start, so a block never sees half a curve.
class Compressor : public X7Effect
{
public:
    static constexpr int CurvePoints = 17;
    static constexpr int GainSteps = 32;

    explicit Compressor(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'KNEE' (or 13): the static curve, 17 floats in dB. 'metr': the lowest gain since the
    // previous read.
    const void* getChunk(uint32_t id, int& size) override;

    // The static curve (output dB at inputs -18 + 3k dB about the threshold) and the gains for
    // detector levels 2^(k+1), from normalised Knee and Ratio values.
    static void buildCurve(float knee, float ratio, float* curve, float* gains);

    float gain() const { return m_g; }

private:
    void applyAll();
    void applyMode(int mode);
    void applyTilt();

    bool m_opto = false;
    bool m_tilt = false;
    float m_G[GainSteps] = {};
    float m_curve[CurvePoints] = {};
    float m_lowL = 0.0f, m_lowR = 0.0f, m_lowCoef = 0.0f, m_lowGain = 0.0f;
    float m_highL = 0.0f, m_highR = 0.0f, m_highCoef = 0.0f, m_highGain = 0.0f;
    float m_T = 1.0f;
    float m_P = 0.0f, m_detector = 1.0f;
    float m_E = 0.0f, m_punch = 0.0f;
    float m_attack = 1.0f, m_release = 0.0f;
    float m_adapt = 0.0f, m_adaptRate = 0.0f, m_A = 0.0f;
    float m_g = 1.0f;
    float m_outTarget = 1.0f, m_out = 1.0f;

    // Shared with the control side's meter read.
    std::atomic<float> m_minGain{2.0f};
    float m_lastReading = 1.0f;
    float m_shownCurve[CurvePoints] = {};
};
