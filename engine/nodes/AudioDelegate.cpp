/*
 * Adds the send's buffer to an output, with a gain per channel that glides to its target. Targets
 * are atomic, while current gains and the step are plain values. The step starts at 0, so gains
 * hold still until setStep is called.
 */
#include "engine/nodes/AudioDelegate.h"

#include <algorithm>
#include <cmath>

namespace vey {

AudioDelegate::AudioDelegate()
    : m_buffer(2, 1024), m_gainCount(m_buffer.channelCount()),
      m_targetGains(new std::atomic<float>[m_gainCount]), m_currentGains(new float[m_gainCount])
{
    for (int c = 0; c < m_gainCount; ++c) {
        m_targetGains[c].store(1.0f);
        m_currentGains[c] = 1.0f;
    }
}

AudioDelegate::~AudioDelegate() = default;

void AudioDelegate::mixInto(int channelCount, float** destination, int frames)
{
    const int channels = std::min(channelCount, m_gainCount);
    for (int c = 0; c < channels; ++c) {
        const float* src = m_buffer.channel(c);
        float* dst = destination[c];
        float g = m_currentGains[c];
        const float t = m_targetGains[c].load(std::memory_order_relaxed);
        // A settled gain needs no ramp, and at a target of 0 or below the channel adds nothing.
        if (g == t) {
            if (t > 0.0f)
                for (int i = 0; i < frames; ++i)
                    dst[i] += src[i] * t;
            continue;
        }
        // The increment is fixed for the block, so the gain approaches its target
        // block by block and never overshoots inside one.
        const float d = (t - g) * m_step;
        for (int i = 0; i < frames; ++i) {
            dst[i] += src[i] * g;
            g += d;
        }
        // Each block covers only a share of the remaining gap, so without this snap the ramp would
        // linger near its target instead of reaching the steady branch above.
        if (std::fabs(t - g) < 1e-4f)
            g = t;
        m_currentGains[c] = g;
    }
}

} // namespace vey
