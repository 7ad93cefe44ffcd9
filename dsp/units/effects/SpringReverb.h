#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// A spring tank: a pre-delay with a second tap 38 ms later, a stored spring response run at a
// third of the rate between two low-pass filters, a low shelf, four allpass sections sharing
// the input line, and a four-line feedback network whose two short taps spread the sides.
class SpringReverb : public X7Effect
{
public:
    static constexpr int HistoryLength = 1000;

    explicit SpringReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;
    // 'PTCC': this unit and every later one start fully wet.
    bool setChunk(uint32_t id, const void* data, int size) override;

    // The spring responses: 266 values for rates above 46 kHz (after halving), else 244.
    static const float* kernel(int length);

    int kernelLength() const { return m_kernelLength; }
    int decimation() const { return m_factor; }
    int preDelayFrames() const { return m_preDelay; }
    float wetGain() const { return m_wet; }
    float dryGain() const { return m_dry; }
    float wetTarget() const { return m_wetTarget.load(std::memory_order_relaxed); }
    float shelfAmount() const { return m_amountTarget.load(std::memory_order_relaxed); }

private:
    void applyPreDelay();

    wzParameterDescription m_wetMixRow;
    FloatBuffer m_I;
    FloatBuffer m_L[4];
    int m_M = 0;
    int m_i = 0;
    int m_w = 0;
    int m_preDelay = 0;
    X7CrossoverFilter m_antiAlias, m_interpolation;
    float m_history[HistoryLength] = {};
    int m_historyIndex = 1;
    const float* m_kernel = nullptr;
    int m_kernelLength = 0;
    int m_factor = 3;
    int m_countdown = 1;
    float m_held = 0.0f;
    float m_shelf = 0.0f;
    float m_s[4] = {};
    float m_damp = 0.0f;
    float m_A = 0.0f, m_B = 0.0f, m_f = 0.0f, m_coef = 0.0f, m_amount = 0.0f;
    float m_wet = 0.0f, m_dry = 1.0f, m_width = 0.5f;

    // Written by the control side.
    std::atomic<float> m_ATarget{0.5f}, m_BTarget{0.5f}, m_fTarget{0.5f}, m_coefTarget{0.0f},
        m_amountTarget{0.0f};
    std::atomic<float> m_wetTarget{0.0f}, m_dryTarget{1.0f}, m_widthTarget{0.5f};
    std::atomic<bool> m_pending{false};
    std::atomic<int> m_hold{0};
};
