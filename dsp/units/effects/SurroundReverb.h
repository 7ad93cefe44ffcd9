#pragma once

#include "dsp/units/effects/reverb/ReverbUnit.h"
#include "dsp/units/effects/reverb/SurroundReverbCore.h"
#include "dsp/units/effects/reverb/SurroundReverbDiffuser.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The five-channel algorithmic reverb (channels L, R, Ls, Rs, C): a ring-neighbour input
// spread, five pre-delay and reflection lines, five allpass chains, the reflection/tail mix,
// high cut, a two-way output width with its level correction (the centre bypasses it) and the
// dry/wet mix. No latency.
class SurroundReverb : public reverb::ReverbUnit<SurroundReverbCore, SurroundReverbDiffuser>
{
public:
    static constexpr int Channels = 5;

    explicit SurroundReverb(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Only 'X7zz', which limits the decay in force.
    bool setChunk(uint32_t id, const void* data, int size) override;

    // Input spread (own, neighbours, common) and output width (e, d) with its level.
    float spreadOwn() const { return m_own.load(std::memory_order_relaxed); }
    float spreadNeighbours() const { return m_neighbours.load(std::memory_order_relaxed); }
    float spreadCommon() const { return m_common.load(std::memory_order_relaxed); }
    float widthE() const { return m_outE.load(std::memory_order_relaxed); }
    float widthD() const { return m_outD.load(std::memory_order_relaxed); }
    float widthLevel() const { return m_outLevel.load(std::memory_order_relaxed); }

private:
    void applyOwn(int index, float x) override;

    // Scratch per channel in the order L, R, C, Ls, Rs.
    DelayBuffer m_feeds[Channels];
    DelayBuffer m_reflections[Channels];
    std::atomic<float> m_own{1.0f}, m_neighbours{0.0f}, m_common{0.0f};
    std::atomic<float> m_outLevel{1.0f};
    float m_x1[Channels] = {}, m_y1[Channels] = {};
};
