#pragma once

#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>
#include <cstdint>

// One channel's pre-delay line of an algorithmic reverb: a main tap that feeds the late network
// and eight weighted reflection taps. The control side writes the pending offsets and gains;
// the audio side takes them over with applyTaps, at a block boundary where the reverb has faded
// the section out.
class X7ReverbTapLine
{
public:
    static constexpr int Reflections = 8;

    // Owner's memory of length + 1 floats; the line reads and writes inside length.
    void attach(DelayBuffer* buffer, int length);
    // Zeroes the memory, the reflection sum and the write index.
    void clear();

    void setBaseOffset(int32_t offset) { m_baseOffset.store(offset, std::memory_order_relaxed); }
    void setMainOffset(int32_t offset) { m_mainOffset.store(offset, std::memory_order_relaxed); }
    int32_t baseOffset() const { return m_baseOffset.load(std::memory_order_relaxed); }
    int32_t mainOffset() const { return m_mainOffset.load(std::memory_order_relaxed); }
    // Pending reflections; the base and main offsets stay, nothing is applied.
    void setReflections(const int32_t offsets[Reflections], const float gains[Reflections], bool active);

    // Positions from the pending offsets, held inside the line; pending gains and flag in force.
    void applyTaps();

    // One sample: written first, so an offset of 0 gives back the sample just written.
    float process(float x)
    {
        float* b = m_buffer->data();
        b[m_write] = x;
        const float main = b[at(m_positions[0])];
        float sum = 0.0f;
        for (int k = 0; k < Reflections; ++k)
            sum += m_gains[k] * b[at(m_positions[k + 1])];
        m_reflectionSum = sum;
        step();
        return main;
    }
    // The main tap alone, while the reflections are off.
    float delay(float x)
    {
        float* b = m_buffer->data();
        b[m_write] = x;
        const float main = b[at(m_positions[0])];
        step();
        return main;
    }

    float reflectionSum() const { return m_reflectionSum; }
    bool active() const { return m_active; }
    int position(int tap) const { return m_positions[tap]; }
    float gain(int k) const { return m_gains[k]; }
    int length() const { return m_length; }
    bool ready() const { return m_buffer && m_length > 0; }

private:
    int at(int position) const
    {
        const int i = m_write + position;
        return i > m_last ? i - m_length : i;
    }
    void step() { m_write = m_write == 0 ? m_last : m_write - 1; }

    std::atomic<int32_t> m_baseOffset{0};
    std::atomic<int32_t> m_mainOffset{0};
    std::atomic<int32_t> m_pendingOffsets[Reflections] = {};
    std::atomic<float> m_pendingGains[Reflections] = {};
    std::atomic<bool> m_pendingActive{false};

    bool m_active = false;
    int m_positions[Reflections + 1] = {};
    float m_gains[Reflections] = {};
    float m_reflectionSum = 0.0f;
    DelayBuffer* m_buffer = nullptr;
    int m_length = 0;
    int m_last = 0;
    int m_write = 0;
};
