/*
 * Derives a node's rate-dependent values from the stream format; the info pointer is kept, not
 * copied.
 */
#include "engine/nodes/Dsp.h"

#include "dsp/framework/wzStreamInfo.h"

namespace vey {

bool Dsp::setStreamInfo(wzStreamInfo* info)
{
    if (info) {
        m_sampleRate = info->sampleRate();
        m_reciprocalRate = 1.0f / m_sampleRate;
        // At 48000 Hz this is 1/1500 per frame, so blocks above 1500 frames get the cap below.
        m_smoothingStep = m_reciprocalRate * 32.0f;
        const float blockSize = static_cast<float>(info->blockSize());
        // Never overshoot within one block.
        if (blockSize * m_smoothingStep > 1.0f)
            m_smoothingStep = 1.0f / blockSize;
        m_streamInfo = info;
        m_samplesIn200ms = static_cast<int>(m_sampleRate * 0.2f);
    }
    m_counter = 0;
    return true;
}

} // namespace vey
