#pragma once

#include "engine/nodes/Dsp.h"

#include <atomic>

namespace djfx {

// Peak meter of two channels: a window peak per window and a held peak that decays after its
// hold time. Values are written on the audio thread and read by the display without a lock.
class StereoMeter
{
public:
    // Shared by every meter of the program: the last rate any meter received decides them.
    static std::atomic<int> holdLength;
    static std::atomic<int> windowLength;
    static void setLengths(int hold, int window);

    float windowPeak(int channel) const { return m_windowPeak[channel].load(std::memory_order_relaxed); }
    float heldPeak(int channel) const { return m_heldPeak[channel].load(std::memory_order_relaxed); }

protected:
    void measure(float** inputs, int frames);
    bool atRest() const
    {
        for (int c = 0; c < 2; ++c)
            if (m_running[c] != 0.0f || windowPeak(c) != 0.0f || heldPeak(c) != 0.0f)
                return false;
        return true;
    }

private:
    std::atomic<float> m_windowPeak[2]{{0.0f}, {0.0f}};
    std::atomic<float> m_heldPeak[2]{{0.0f}, {0.0f}};
    float m_running[2] = {0.0f, 0.0f};
    float m_decay[2] = {0.0f, 0.0f};
    int m_holdCounter[2] = {0, 0};
    int m_windowCounter = 0;
};

} // namespace djfx

class ChannelMeter : public djfx::StereoMeter, public vey::Dsp
{
public:
    // Leaves the signal alone.
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;
    // Nothing on display and nothing gathered: silence leaves it as it is.
    bool isSettled() const override { return atRest(); }
};
