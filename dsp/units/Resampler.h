#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vey {

// Converts a multichannel float stream to another sample rate by interpolation, pulling its
// input on demand: each conversion call produces a fixed number of output frames and asks the
// pull function for just the input frames it needs. Everything is allocated at construction,
// so conversions may run on the audio thread.
class Resampler
{
public:
    // Fills `frames` input frames after each channel pointer.
    using PullFunction = std::function<void(float** channels, unsigned frames)>;

    enum Mode
    {
        Linear = 0,
        FourPoint = 1,
        FourPointClamped = 2,
        Nearest = 4,
    };

    // Fewer output than input channels ends the program; an unknown mode throws
    // std::runtime_error("Unknown interpolation mode selected!").
    Resampler(unsigned outputChannels, unsigned inputChannels, unsigned framesPerCall, float inputRate,
              float outputRate, PullFunction pull, int mode);
    virtual ~Resampler();

    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // One call's frames, planar, into each output channel.
    void process(float* const* outputs);
    // One call's frames, interleaved 24-bit values in 32-bit integers (output channel count as
    // the stride). Throws std::runtime_error("not implemented!") in the nearest-sample mode.
    void process24(int32_t* output);

    unsigned framesPerCall() const { return m_framesPerCall; }
    float step() const { return m_step; }
    float readPosition() const { return m_position; }
    // Input frames the last call pulled.
    unsigned lastPulled() const { return m_consumed; }

private:
    // Steps 1 to 4 of a call: history, pull; the read position the interpolation starts at.
    float pull();
    double interpolate(const float* buffer, float t) const;

    unsigned m_outputChannels;
    unsigned m_inputChannels;
    unsigned m_framesPerCall;
    float m_inputRate;
    float m_outputRate;
    float m_step;
    float m_position = 1.0f;
    unsigned m_consumed = 0;
    unsigned m_history;
    int m_mode;
    std::vector<std::vector<float>> m_buffers;
    std::vector<float*> m_writePointers;
    PullFunction m_pull;
};

} // namespace vey
