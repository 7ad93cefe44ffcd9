#pragma once

#include "dsp/units/X7Effect.h"

// A reference tone of a chosen note and reference pitch added to both front channels: a
// rounded triangle that turns into a sine as the pitch rises, so high notes do not alias.
class TuningReference : public X7Effect
{
public:
    explicit TuningReference(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'X7zz' turns the tone off (it glides to silence).
    bool setChunk(uint32_t id, const void* data, int size) override;

    float increment() const { return m_increment; }
    float targetAmplitude() const { return m_target; }

private:
    void apply(int index);

    float m_phase = 0.0f;
    float m_increment = 0.0f;
    float m_target = 0.0f;
    float m_amplitude = 0.0f;
};
