#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7CrossoverFilter.h"

#include <atomic>

// Detects the chord being played: the mono sum low-passed and decimated to about 8 kHz,
// 2048-point Hann-windowed frames at 50 % overlap, a 12-class chromagram from harmonic
// products and six triad templates. Each analysed frame gives a text line (twelve chroma
// digits and the chord name) for the debug output. The audio passes unchanged.
class ChordDisplay : public X7Effect
{
public:
    static constexpr int FrameSize = 2048;

    explicit ChordDisplay(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Prints the newest line off the audio thread: the audio thread never writes to a stream.
    void forwardToObserver() override;

    int decimation() const { return m_factor; }
    float effectiveRate() const { return m_rate; }
    int framesAnalysed() const { return m_frames.load(std::memory_order_relaxed); }
    // The newest line, or an empty text before the first analysed frame.
    const char* line() const { return m_line[m_lineReady.load(std::memory_order_acquire) & 1]; }

private:
    struct Frame
    {
        float data[2 * FrameSize];
        int position;
        float peak;
    };
    void analyse(Frame& frame);

    X7CrossoverFilter m_filter;
    int m_factor = 6;
    int m_countdown = 6;
    float m_rate = 7350.0f;
    float m_window[FrameSize];
    Frame m_a{}, m_b{};
    float m_chroma[12] = {};
    float m_magnitude[820] = {};
    std::atomic<int> m_frames{0};
    char m_line[2][48] = {};
    // The slot (low bit) of the newest line; the counter above it changes with every line.
    std::atomic<int> m_lineReady{0};
    int m_printed = 0;
};
