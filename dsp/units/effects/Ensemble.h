#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// Three read pointers over one lightly fed-back mono line, their delays swept by one LFO with
// a parabolic sweep plus a faster shimmer; voices 1 and 2 differ to widen the image.
class Ensemble : public X7Effect
{
public:
    explicit Ensemble(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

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
        Depth,
        Delay,
        Shimmer,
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

    DelayBuffer m_line;
    int m_length = 0;
    int m_write = 0;
    Voice m_voices[3];
    int m_countdown = 1;
    float m_phase = 0.0f, m_increment = 0.0f;
    float m_target[Count] = {}, m_value[Count] = {}, m_step[Count] = {};
    bool m_changed = false;
};
