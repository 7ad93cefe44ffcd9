#pragma once

#include "dsp/units/blocks/X7SampleBuffer.h"

// An all-pole lattice filter run as several interleaved copies: each sample goes through the
// next state set in turn, so every copy runs at rate / sets and a coefficient set made for that
// lower rate keeps its resonances. The state memory is sized on the control side only.
class LatticeFilterBank
{
public:
    static constexpr int MaxStages = 20;

    // sets copies of stages stages, all state zero (allocates when the size changes).
    void resize(int sets, int stages);
    // Zeroes every state set and restarts the rotation; nothing when no storage was sized.
    void clear();

    void setCoefficient(int stage, float k) { m_k[stage] = k; }
    float coefficient(int stage) const { return m_k[stage]; }
    int sets() const { return m_sets; }
    int stages() const { return m_stages; }
    bool ready() const { return m_sets > 0 && !m_state.empty(); }

    // One sample through the next state set; the filter's output.
    float process(float x)
    {
        if (++m_phase >= m_sets)
            m_phase = 0;
        float* s = m_state.data() + m_phase * (m_stages + 1);
        for (int j = m_stages - 1; j >= 0; --j) {
            x -= m_k[j] * s[j];
            s[j + 1] = s[j] + m_k[j] * x;
        }
        s[0] = x;
        return x;
    }

private:
    X7SampleBuffer m_state;
    float m_k[MaxStages] = {};
    int m_sets = 0;
    int m_stages = 0;
    int m_phase = 0;
};
