#pragma once

#include "reverb/StereoReverbCore.h"
#include "reverb/StereoReverbDiffuser.h"
#include "units/X7Effect.h"
#include "units/blocks/X7SampleBuffer.h"

#include <atomic>

// The stereo algorithmic reverb, last part of the riser patch: input width, pre-delay and
// early reflections, the late network, reflection/tail mix, high cut, output width and the
// dry/wet mix. No latency: the dry path is not delayed.
class StereoReverb : public X7Effect
{
public:
    explicit StereoReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'PTCC': fully wet from now on; 'X7zz': limits the decay; 'rset': clears the sound.
    bool setChunk(uint32_t id, const void* data, int size) override;
    void setParameterValue(int index, float value) override;
    const wzParameterDescription* parameterInfo(int index) override;

    // Whether 'PTCC' made every StereoReverb fully wet by default (class-wide).
    static bool fullyWetByDefault();
    static void setFullyWetByDefault(bool on);

    int capacity() const { return m_capacity; }
    const StereoReverbCore& core() const { return m_core; }
    const StereoReverbDiffuser& diffuser() const { return m_diffuser; }
    float dryGain() const { return m_dry; }
    float wetGain() const { return m_wet; }

private:
    void apply(int index);
    float frequency(int index) const;
    void updateDecay();

    wzParameterDescription m_wetMixRow;
    DelayBuffer m_feedL, m_feedR, m_reflL, m_reflR;
    int m_capacity = 0;
    StereoReverbCore m_core;
    StereoReverbDiffuser m_diffuser;

    // Written by the control side, read once per block.
    std::atomic<float> m_dryTarget{1.0f}, m_wetTarget{0.0f};
    std::atomic<float> m_reflTarget{0.0f}, m_tailTarget{0.0f};
    std::atomic<float> m_inE{1.0f}, m_inD{0.0f};
    std::atomic<float> m_outE{1.0f}, m_outD{0.0f};
    std::atomic<float> m_cutK{0.0f}, m_cutQ{0.0f};
    std::atomic<float> m_timeMain{0.5f}, m_timeLow{0.5f}, m_timeHigh{0.5f};

    // Audio side.
    float m_dry = 1.0f, m_wet = 0.0f, m_refl = 0.0f, m_tail = 0.0f;
    float m_x1L = 0.0f, m_y1L = 0.0f, m_x1R = 0.0f, m_y1R = 0.0f;
};
