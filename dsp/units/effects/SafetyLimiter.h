#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// Last-stage brick-wall limiter without latency: it anticipates peaks inside the block only
// (a backward pass) and holds every output sample within +-1.0.
class SafetyLimiter : public X7Effect
{
public:
    explicit SafetyLimiter(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Control side: arms the overshoot tracking and logs the largest envelope since the last
    // report when it went above full scale.
    void idle();

private:
    void applyAll();

    FloatBuffer m_envelope;
    float m_e = 0.0f;
    float m_anticipation = 0.0f;
    float m_release = 0.0f;
    std::atomic<float> m_eMax{1.0f};
    std::atomic<bool> m_armed{false};
};
