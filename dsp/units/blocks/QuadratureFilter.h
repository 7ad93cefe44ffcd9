#pragma once

// Two six-stage all-pass chains around a quarter-rate sign carrier: two outputs of one input,
// 90 degrees apart over the audio band. Shared by the frequency shifter and the instruments.
class QuadratureFilter
{
public:
    QuadratureFilter() { reset(); }

    // Coefficients, carrier and offset loaded, every state and output cleared.
    void reset();
    void initHilbertNetwork() { reset(); }

    // The tiny offset keeps the chains out of denormals; flipping it each block keeps the
    // output free of a DC step.
    void flipOffset() { m_offset = m_offset > 0.0f ? -1e-10f : 1e-10f; }

    void process(float x);

    float outputA() const { return m_outA; }
    float outputB() const { return m_outB; }

private:
    float m_offset = -1e-10f;
    float m_c[4] = {1.0f, -1.0f, -1.0f, 1.0f};
    float m_x[2] = {};    // input of the two previous samples
    float m_a[6][2] = {}; // chain A: outputs of the two previous samples per stage
    float m_b[6][2] = {}; // chain B likewise
    float m_lastB = 0.0f; // chain B result of the previous sample
    float m_outA = 0.0f, m_outB = 0.0f;
};
