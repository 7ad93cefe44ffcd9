#pragma once

#include "dsp/units/UnitRow.h"
#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/Ramp.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// Widens or narrows the stereo image: "Adjust" (mid/side with a three-band side), "Comb"
// (pseudo-stereo from a delayed, banded mid) or "Phase" (two chains of three allpasses). A
// short delay on the right output and a level and pan trim follow. A mode change fades out,
// switches and fades in again. In "Phase" mode the band rows show frequencies, not widths.
class StereoWidth : public X7Effect
{
public:
    explicit StereoWidth(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    const wzParameterDescription* parameterInfo(int index) override;

    int mode() const { return m_mode; }
    int currentMode() const { return m_currentMode; }
    float delayTarget() const { return m_delayTarget; }
    int bufferLength() const { return m_length; }
    float leftGain() const { return m_outL.current; }
    float rightGain() const { return m_outR.current; }
    // Left chain a1..a3, right chain b1..b3.
    float allpassTarget(int i) const { return m_ap[i].target; }

private:
    // Audio side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    void bandCoefficients(int band);
    float delayed(float frac) const;

    UnitRow m_low;
    UnitRow m_mid;
    UnitRow m_high;
    int m_mode = 0;
    int m_currentMode = 0;
    bool m_changed = false;
    float m_p = 0.0f, m_q = 0.0f;
    float m_c280 = 0.0f, m_c3600 = 0.0f;
    Ramp m_band[3];
    Ramp m_outL, m_outR;
    Ramp m_comb;
    DelayBuffer m_buffer;
    int m_write = 0;
    int m_read = 0;
    int m_length = 0;
    float m_delayTarget = 0.0f;
    float m_delay = 0.0f;
    float m_k = 1.0f;
    Ramp m_ap[6];
    // Per chain: previous input and the previous outputs of the three stages.
    float m_state[2][4] = {};
};
