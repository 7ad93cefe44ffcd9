#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The low-cost stereo reverb: mono input, band-limited, six allpass sections and a pre-delay
// on one diffusion line, then a four-line feedback network with Householder mixing and
// damping in every line; two difference taps give the sides. Size and pre-delay changes mute
// the wet path, rebuild the diffusion on the audio side and fade back in.
class EconomyReverb : public X7Effect
{
public:
    static constexpr int Positions = 8;

    explicit EconomyReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;
    // 'PTCC': this unit and every later one start fully wet.
    bool setChunk(uint32_t id, const void* data, int size) override;

    int position(int i) const { return m_P[i]; }
    int diffusionLength() const { return m_D.length(); }
    int networkLength() const { return m_N; }
    float networkSize() const { return m_S; }
    float feedback() const { return m_c.load(std::memory_order_relaxed); }
    float highCut() const { return m_h.load(std::memory_order_relaxed); }
    float damping() const { return m_dmp.load(std::memory_order_relaxed); }
    float wetGain() const { return m_wet; }
    float dryGain() const { return m_dry; }
    float wetTarget() const { return m_wetTarget.load(std::memory_order_relaxed); }
    float widthTarget() const { return m_widthTarget.load(std::memory_order_relaxed); }

private:
    void rebuild();

    wzParameterDescription m_wetMixRow;
    FloatBuffer m_D;
    FloatBuffer m_L[4];
    int m_N = 0;
    int m_f = 0;
    float m_S = 0.0f;
    int m_P[Positions] = {};
    int m_next = 0;
    float m_s[4] = {};
    float m_H = 0.0f, m_C = 0.0f;
    float m_wet = 0.0f, m_dry = 1.0f, m_width = 0.25f;

    // Written by the control side.
    std::atomic<float> m_h{1.0f}, m_l{0.0f}, m_dmp{1.0f}, m_c{0.0f}, m_q5{0.5f}, m_q6{0.5f};
    std::atomic<float> m_wetTarget{0.0f}, m_dryTarget{1.0f}, m_widthTarget{0.25f};
    std::atomic<bool> m_rebuildPending{false};
    std::atomic<int> m_hold{0};
};
