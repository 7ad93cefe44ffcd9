/*
 * Gathers the peak of each channel over blocks until a window is full, then publishes it and
 * updates a held peak that waits and falls in a straight line. The running values belong to
 * measure(), while the display reads only the atomics.
 */
#include "engine/mixer/ChannelMeter.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace djfx {

std::atomic<int> StereoMeter::holdLength{44100};
std::atomic<int> StereoMeter::windowLength{706};

void StereoMeter::setLengths(int hold, int window)
{
    holdLength.store(hold, std::memory_order_relaxed);
    windowLength.store(window, std::memory_order_relaxed);
}

void StereoMeter::measure(float** inputs, int frames)
{
    for (int c = 0; c < 2; ++c) {
        float peak = 0.0f;
        for (int i = 0; i < frames; ++i)
            peak = std::max(peak, std::fabs(inputs[c][i]));
        // Tiny residue counts as zero, so that atRest() can become true.
        if (peak <= 1e-6f)
            peak = 0.0f;
        m_running[c] = std::max(m_running[c], peak);
    }
    m_windowCounter += frames;
    const int window = std::max(1, windowLength.load(std::memory_order_relaxed));
    // Checked once per block, so a window ends on a block edge: with 512 frames and a window of
    // 706 it closes after 1024.
    if (m_windowCounter < window)
        return;
    m_windowCounter = 0;
    for (int c = 0; c < 2; ++c) {
        const float peak = m_running[c];
        m_running[c] = 0.0f;
        m_windowPeak[c].store(peak, std::memory_order_relaxed);
        float held = m_heldPeak[c].load(std::memory_order_relaxed);
        if (peak >= held) {
            held = peak;
            m_holdCounter[c] = holdLength.load(std::memory_order_relaxed);
            // The fall per window is fixed at 1.75 % of the peak, reaching zero in about 58
            // windows. The floor lets very small peaks finish too.
            m_decay[c] = std::max(held * 0.0175f, 1e-6f);
        } else if (m_holdCounter[c] > 0) {
            // Counts in nominal windows: 44100 at 706 each takes 63.
            m_holdCounter[c] -= window;
        } else {
            held = std::max(0.0f, held - m_decay[c]);
        }
        m_heldPeak[c].store(held, std::memory_order_relaxed);
    }
}

} // namespace djfx

void ChannelMeter::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                           int*, float**)
{
    if (inputChannels < 2 || !inputs)
        return;
    measure(inputs, frames);
    if (outputs && outputChannels >= 2)
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != inputs[c])
                std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
}

bool ChannelMeter::setStreamInfo(wzStreamInfo* info)
{
    if (info) {
        const double rate = info->sampleRate();
        // 16 ms per window: 48000 Hz gives 768 frames.
        setLengths(int(std::lround(rate)), int(std::lround(rate * 0.016)));
    }
    return vey::Dsp::setStreamInfo(info);
}
