#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// Two taps of one mono line swept by one LFO, the right tap phase-shifted; the taps feed back
// into the line and the dry path has no latency.
class Chorus : public X7Effect
{
public:
    explicit Chorus(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'lfo ': 1.0 in the second half of the left tap's cycle, else 0.0.
    const void* getChunk(uint32_t id, int& size) override;

    float wetGain() const { return m_value[Wet]; }
    float feedbackTarget() const { return m_target[Feedback]; }

private:
    enum Smoothed
    {
        Dry,
        Wet,
        Feedback,
        Offset,
        Depth,
        Delay,
        Count
    };
    // Audio side (and stream set-up): every row's derived values from the stored ones.
    void applyAll();
    void apply(int index);
    float tap(float phase) const;

    X7DelayBuffer m_line{3};
    int m_length = 0;
    int m_write = 0;
    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_leftPhase = 0.0f;
    bool m_sine = true;
    float m_yL = 0.0f, m_yR = 0.0f;
    float m_target[Count] = {};
    float m_value[Count] = {};
    float m_step[Count] = {};
    bool m_changed = false;
    float m_indicator = 0.0f;
};
