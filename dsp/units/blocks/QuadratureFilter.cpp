/*
 * Multiplies the input by a quarter-rate sign carrier, runs both all-pass chains on it and
 * multiplies their results by carrier signs again; chains, carrier and delays advance together,
 * one step per process() call.
 */
#include "dsp/units/blocks/QuadratureFilter.h"

#include <cstring>

namespace {
constexpr float kA[6] = {0.06383595f, 0.42210123f, 0.73875016f, 0.89827627f, 0.96340972f, 0.98931813f};
constexpr float kB[6] = {0.22562177f, 0.60083312f, 0.83503032f, 0.93838328f, 0.97909510f, 0.99672395f};

// One chain of (a + z^-2) / (1 + a z^-2) stages. in2 is the chain input two samples back.
float chain(const float* k, float (*state)[2], float in, float in2)
{
    float s = in, s2 = in2;
    for (int i = 0; i < 6; ++i) {
        const float y = k[i] * (s - state[i][1]) + s2;
        // This stage's output from two samples back is the next stage's delayed input, so no stage
        // stores an input history.
        s2 = state[i][1];
        state[i][1] = state[i][0];
        state[i][0] = y;
        s = y;
    }
    return s;
}
} // namespace

void QuadratureFilter::reset()
{
    m_offset = -1e-10f;
    m_c[0] = 1.0f;
    m_c[1] = -1.0f;
    m_c[2] = -1.0f;
    m_c[3] = 1.0f;
    std::memset(m_x, 0, sizeof m_x);
    std::memset(m_a, 0, sizeof m_a);
    std::memset(m_b, 0, sizeof m_b);
    m_lastB = m_outA = m_outB = 0.0f;
}

void QuadratureFilter::process(float x)
{
    const float in = (x + m_offset) * m_c[0];
    const float in2 = m_x[1];
    const float a = chain(kA, m_a, in, in2);
    const float b = chain(kB, m_b, in, in2);
    m_x[1] = m_x[0];
    m_x[0] = in;
    m_outA = m_c[0] * a;
    m_outB = m_c[3] * m_lastB;
    m_lastB = b;
    // Rotating the four signs makes m_c[0] run 1, 1, -1, -1 and m_c[3] run 1, -1, -1, 1.
    const float c3 = m_c[3];
    m_c[3] = m_c[2];
    m_c[2] = m_c[1];
    m_c[1] = m_c[0];
    m_c[0] = c3;
}
