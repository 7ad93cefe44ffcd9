#pragma once

#include "engine/nodes/AudioBuffer.h"

#include <core/refcount/Refcounted.h>

#include <atomic>
#include <memory>

namespace vey {

// A send whose buffer a chain mixes into its output with a smoothed gain per channel.
class AudioDelegate : public virtual refcounted
{
public:
    AudioDelegate();
    ~AudioDelegate() override;

    AudioBuffer& buffer() { return m_buffer; }

    // Target gains may be set from any thread; the audio thread glides towards them.
    void setTargetGain(int channel, float gain)
    {
        m_targetGains[channel].store(gain, std::memory_order_relaxed);
    }
    float targetGain(int channel) const { return m_targetGains[channel].load(std::memory_order_relaxed); }
    float currentGain(int channel) const { return m_currentGains[channel]; }
    void setCurrentGain(int channel, float gain) { m_currentGains[channel] = gain; }
    float step() const { return m_step; }
    void setStep(float step) { m_step = step; }

    // destination[c] += buffer[c] × gain for the first channelCount channels.
    void mixInto(int channelCount, float** destination, int frames);

private:
    AudioBuffer m_buffer;
    int m_gainCount;
    std::unique_ptr<std::atomic<float>[]> m_targetGains;
    std::unique_ptr<float[]> m_currentGains;
    float m_step = 0.0f;
};

} // namespace vey
