#pragma once

#include "dsp/units/effects/reverb/ReverbUnit.h"
#include "dsp/units/effects/reverb/StereoReverbCore.h"
#include "dsp/units/effects/reverb/StereoReverbDiffuser.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The stereo algorithmic reverb, last part of the riser patch: input width, pre-delay and
// early reflections, the late network, reflection/tail mix, high cut, output width and the
// dry/wet mix. No latency: the dry path is not delayed.
class StereoReverb : public reverb::ReverbUnit<StereoReverbCore, StereoReverbDiffuser>
{
public:
    explicit StereoReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // 'PTCC': fully wet from now on; 'X7zz': limits the decay; 'rset': clears the sound.
    bool setChunk(uint32_t id, const void* data, int size) override;
    const wzParameterDescription* parameterInfo(int index) override;

    // Whether 'PTCC' made every StereoReverb fully wet by default (class-wide).
    static bool fullyWetByDefault();
    static void setFullyWetByDefault(bool on);

    float dryGain() const { return m_dry; }
    float wetGain() const { return m_wet; }

private:
    void applyOwn(int index, float x) override;

    wzParameterDescription m_wetMixRow;
    DelayBuffer m_feedL, m_feedR, m_reflL, m_reflR;
    std::atomic<float> m_inE{1.0f}, m_inD{0.0f};
    float m_x1L = 0.0f, m_y1L = 0.0f, m_x1R = 0.0f, m_y1R = 0.0f;
};
