#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// A bucket-brigade style flanger: one tap per channel of an interleaved line, its delay
// following a triangle through a slow one-pole; the taps' sum through a state-variable filter
// whose clipped band-pass state, without its DC, is the feedback.
class VintageFlanger : public X7Effect
{
public:
    explicit VintageFlanger(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'X7zz' limits the feedback to the range older patches were made with.
    bool setChunk(uint32_t id, const void* data, int size) override;

    float feedbackGain() const { return m_feedback; }
    float inputGainTarget() const { return m_inputTarget; }

private:
    void apply(int index);

    X7DelayBuffer m_line{2};
    int m_length = 0, m_write = 1;
    float m_phase = 0.0f, m_increment = 0.0f;
    float m_minimum = 0.0f, m_range = 0.0f, m_delay = 0.0f, m_k = 0.0f;
    float m_feedback = 0.0f, m_inputTarget = 1.0f, m_input = 1.0f;
    float m_floor = -0.05f;
    float m_bp = 0.0f, m_lp = 0.0f, m_h = 0.0f, m_dc = 0.0f;
    float m_mixTarget = 0.5f, m_mix = 0.5f;
};
