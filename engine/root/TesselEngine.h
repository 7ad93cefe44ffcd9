#pragma once

#include "refcount/Refcounted.h"
#include "root/TesselAudioInfo.h"

#include <array>
#include <cstdint>

// Two channel buffers, left and right; a null entry is not routed.
using ChannelPair = std::array<float*, 2>;

// The engine object. So far only the audio entry points exist: the per-block step the
// client calls on the audio thread and the audio information it adopts.
class TesselEngine : public vey::refcounted
{
public:
    ~TesselEngine() override;

    virtual void setAudioInfo(const TesselAudioInfo& info);
    // The deck tables hold two channel pointers per deck.
    virtual void processBlock(const ChannelPair& master, float* const* deckOutputs, const ChannelPair& cue,
                              const ChannelPair& zone, const ChannelPair& input, float* const* deckTableB,
                              float* const* deckTableC, uint32_t frames);

    double sampleRate() const { return m_sampleRate; }
    uint32_t largestBlock() const { return m_largestBlock; }

private:
    double m_sampleRate = 44100.0;
    uint32_t m_largestBlock = 0;
};
