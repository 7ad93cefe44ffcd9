#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// A bucket-brigade style chorus: the summed input, band-limited, on one short mono line read by
// one tap swept with a smoothed, slightly rounded triangle. Mix/Width moves from a chorus mix
// to a wide image with a fixed 5 ms echo on the left.
class VintageChorus : public X7Effect
{
public:
    explicit VintageChorus(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'lfo ': 1.0 in the second half of the cycle, else 0.0.
    const void* getChunk(uint32_t id, int& size) override;

    float filterCoefficient() const { return m_p; }

private:
    enum Smoothed
    {
        DryL,
        DryR,
        WetL,
        WetR,
        Echo,
        Feedback,
        Depth,
        Count
    };
    void apply(int index);

    X7DelayBuffer m_line{3};
    int m_length = 0, m_write = 0, m_echo = 0;
    float m_phase = 0.0f, m_increment = 0.0f;
    float m_lfo = 0.0f, m_lfoCoefficient = 0.0f;
    float m_baseDelay = 0.0f;
    float m_p = 0.5f;
    float m_s[4] = {};
    float m_target[Count] = {}, m_value[Count] = {}, m_step[Count] = {};
    bool m_changed = false;
    float m_indicator = 0.0f;
};
