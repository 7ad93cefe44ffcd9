#pragma once

#include "dsp/units/X7Effect.h"

#include <atomic>

class X7RenderContext;

// Mixes the device's audio input into the patch's buffers at a set level, removes DC from the
// result and keeps a level meter for the screen. The device input comes through the patch's
// render context; without one the buffers stay as they are.
class AudioInput : public X7Effect
{
public:
    explicit AudioInput(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void setParameterValue(int index, float value) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 2: the meter (float 0..1) since the last read; the same value again without new audio.
    const void* getChunk(uint32_t id, int& size) override;

private:
    X7RenderContext* m_context = nullptr;
    // The level a controller sets on the control side; the block ramps to it.
    std::atomic<float> m_target{1.0f};
    float m_level = 1.0f;
    float m_dc = 0.0f;
    float m_states[8] = {};
    std::atomic<float> m_peak{0.0f};
    float m_meter = 0.0f;
};
