#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The gated and the reverse reverb: a stereo line for the delayed dry signal and the
// pre-delayed reverb input, and one mono line on which every allpass section and comb tap of
// the layout moves together. Time, pre-delay and shape changes fade the wet path out,
// rebuild the layout on the audio side and fade back in; a dry-delay change does the same
// with the dry path.
class NonLinearReverb : public X7Effect
{
public:
    static constexpr int Positions = 18;

    explicit NonLinearReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;
    // 'PTCC': this unit and every later one start fully wet.
    bool setChunk(uint32_t id, const void* data, int size) override;

    static bool fullyWetByDefault();

    // The layout in force: positions on the mono line and its length (n + 1).
    int position(int i) const { return m_P[i]; }
    int monoLength() const { return m_B.length(); }
    bool reverse() const { return m_reverse; }
    bool gateOpen() const { return m_gateOpen; }
    float wetGain() const { return m_wet; }
    float dryGain() const { return m_dry; }
    float wetTarget() const { return m_wetTarget.load(std::memory_order_relaxed); }

private:
    void rebuild();
    void applyDryDelay();
    template <bool Reverse> void render(const float* inL, const float* inR, float* outL, float* outR, int n);

    wzParameterDescription m_wetMixRow;
    FloatBuffer m_A;
    FloatBuffer m_B;
    int m_n = 0;
    int m_m = 1;
    int m_dryDelay = 0;
    int m_preDelay = 0;
    int m_P[Positions] = {};
    int m_next = 0;
    bool m_reverse = false;
    bool m_gateOpen = true;
    float m_R1 = 0.0f, m_R2 = 0.0f, m_C = 0.0f;
    float m_wet = 0.0f, m_dry = 1.0f, m_width = 0.25f;

    // Written by the control side.
    std::atomic<float> m_h{1.0f}, m_l{0.0f};
    std::atomic<float> m_wetTarget{0.0f}, m_dryTarget{1.0f}, m_widthTarget{0.25f};
    std::atomic<bool> m_rebuildPending{false}, m_dryPending{false};
    std::atomic<int> m_hold{0};
};
