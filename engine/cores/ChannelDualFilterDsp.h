#pragma once

#include "engine/cores/ParameterSmoother.h"

#include <cstdint>

// The one-knob filter's core: a resonant low-pass and a resonant high-pass section
// per channel, and a per-sample step that runs one of them or, while blend B
// glides, crossfades from one to the other.
class ChannelDualFilterDsp
{
public:
    ChannelDualFilterDsp() = default;

    void prepare(float sampleRate);
    // Gain C's target and the coefficients of the side in use.
    void updateCoefficients();
    // The transition step while blend B glides, else the step of the current side.
    void selectStepFunction();
    // For a filter faded out that stops running: the glides land, the sections forget their
    // past, so that fading in again starts from silence as a fresh filter does.
    void rest();

    // One sample of one channel (0 or 1) through the current step function.
    float process(int channel, float x) { return (this->*m_step)(channel, x); }

    float lowPassStep(int channel, float x);
    float highPassStep(int channel, float x);
    float transitionStep(int channel, float x);

    using StepFunction = float (ChannelDualFilterDsp::*)(int, float);
    StepFunction stepFunction() const { return m_step; }
    void setStepFunction(StepFunction step) { m_step = step; }

    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };
    const Section& lowPass() const { return m_lowPass; }
    const Section& highPass() const { return m_highPass; }
    float sampleRate() const { return m_sampleRate; }

    // Owner parameters.
    uint32_t highPassCutoff = 20000;
    uint32_t lowPassCutoff = 60;
    float resonance = 0.7f;
    int32_t extra = 0; // 0: the end positions of the cutoffs are neutral
    uint8_t lowPassSide = 0;
    uint8_t centre = 1;
    uint8_t farEnd = 0;
    ParameterSmoother gainA;  // on/off gain for the owner
    ParameterSmoother blendB; // 0 low-pass output, 1 high-pass output
    ParameterSmoother gainC;  // section gain

private:
    struct States
    {
        float x1[2] = {0, 0}, x2[2] = {0, 0}, y1[2] = {0, 0}, y2[2] = {0, 0};
    };
    static float run(const Section& s, States& st, int channel, float x);
    void computeSection(Section& s, uint32_t cutoff, bool lowPassSection) const;

    StepFunction m_step = &ChannelDualFilterDsp::highPassStep;
    float m_sampleRate = 44100.0f;
    Section m_lowPass;
    States m_lowPassStates;
    Section m_highPass;
    States m_highPassStates;
};
