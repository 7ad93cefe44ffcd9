#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// A 3-, 4- or 6-voice chorus: the part of the input above a two-pole low cut feeds two lines
// read by voices that glide towards LFO-driven delays every 32 samples; the part below the cut
// passes untouched. The six-voice triangle setting cascades the lines.
class MultiChorus : public X7Effect
{
public:
    explicit MultiChorus(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float wetGain() const { return m_value[Wet]; }
    // Samples between the writer and voice k's read position.
    float voiceDelay(int k) const;

private:
    enum Smoothed
    {
        Width,
        Dry,
        Wet,
        Fade,
        Count
    };
    struct Voice
    {
        int index = 100;
        float fraction = 0.0f;
        float increment = -1.0f;
    };
    void apply(int index);
    void controlStep();
    void aim(Voice& v, float target) const;
    float read(const float* line, Voice& v) const;
    float shape(float u) const;

    X7DelayBuffer m_lineA{4}, m_lineB{4};
    int m_n = 0;
    int m_write = 0;
    Voice m_voices[6];
    int m_countdown = 1;
    float m_phase = 0.0f, m_increment = 0.0f;
    int m_voicesSetting = 1, m_appliedVoices = 1;
    bool m_sine = true, m_appliedSine = true;
    float m_spacing = 0.4f, m_gain34 = 1.0f;
    float m_depthTarget = 0.0f, m_depth = 0.0f;
    float m_delayTarget = 0.0f, m_delay = 0.0f;
    float m_cutTarget = 0.0f, m_cut = 0.0f;
    float m_target[Count] = {}, m_value[Count] = {}, m_step[Count] = {};
    float m_band[2] = {}, m_low[2] = {};
    float m_yL = 0.0f, m_yR = 0.0f;
    bool m_changed = false;
};
