#include "root/TesselEngine.h"

TesselEngine::~TesselEngine() = default;

void TesselEngine::setAudioInfo(const TesselAudioInfo& info)
{
    if (double(info.sampleRate) == m_sampleRate && m_largestBlock >= info.bufferSize)
        return;
    m_sampleRate = info.sampleRate;
    m_largestBlock = 512;
}

void TesselEngine::processBlock(const ChannelPair&, float* const*, const ChannelPair&, const ChannelPair&,
                                const ChannelPair&, float* const*, float* const*, uint32_t frames)
{
    if (frames > m_largestBlock)
        m_largestBlock = frames;
}
