#pragma once

#include "dsp/units/blocks/X7SampleBuffer.h"

// Six Schroeder allpass stages in series, sharing one circular length and write index, with a
// tap after the third stage: one chain of a reverb's late network.
class X7ReverbDelayLines
{
public:
    static constexpr int Stages = 6;
    // Keeps the recursive stages out of subnormal numbers.
    static constexpr float Bias = 1.0e-18f;

    X7ReverbDelayLines() = default;
    X7ReverbDelayLines(const X7ReverbDelayLines&) = delete;
    X7ReverbDelayLines& operator=(const X7ReverbDelayLines&) = delete;

    // Stores n and sizes the six stage buffers to it, zeroed; the write index stays.
    void resize(int n);
    // Zeroes the six buffers at the current length and rewinds the write index.
    void clear();

    void setCoefficient(int stage, float g) { m_g[stage] = g; }
    // Held between 1 and n - 1.
    void setDelay(int stage, int d);
    float coefficient(int stage) const { return m_g[stage]; }
    int delay(int stage) const { return m_d[stage]; }
    int length() const { return m_n; }
    float tap() const { return m_tap; }

    float process(float x)
    {
        float v = x + Bias;
        float y = 0.0f;
        for (int k = 0; k < Stages; ++k) {
            float* b = m_buffers[k].data();
            y = b[read(m_d[k])] - m_g[k] * v;
            b[m_write] = v + m_g[k] * y;
            v = y;
            if (k == 2)
                m_tap = y;
        }
        step();
        return y;
    }
    // The same with every read and the input scaled by c: c = 1 is the lossless chain, a small
    // c drains what the stages hold while a switch is faded out.
    float processDamped(float x, float c)
    {
        float v = c * x + Bias;
        float y = 0.0f;
        for (int k = 0; k < Stages; ++k) {
            float* b = m_buffers[k].data();
            y = c * b[read(m_d[k])] - m_g[k] * v;
            b[m_write] = v + m_g[k] * y;
            v = y;
            if (k == 2)
                m_tap = y;
        }
        step();
        return y;
    }

private:
    int read(int d) const
    {
        const int i = m_write + d;
        return i >= m_n ? i - m_n : i;
    }
    void step() { m_write = m_write == 0 ? m_last : m_write - 1; }

    float m_g[Stages] = {};
    int m_d[Stages] = {};
    float m_tap = 0.0f;
    DelayBuffer m_buffers[Stages];
    int m_n = 0;
    int m_last = 0;
    int m_write = 0;
};
