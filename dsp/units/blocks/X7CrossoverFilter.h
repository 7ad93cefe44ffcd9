#pragma once

// A complementary crossover from two allpass paths: the low band at unit gain at DC, and the
// high band (input minus low) left readable after each step. State and coefficients are kept in
// double precision so that low crossover points stay stable over long runs.
class X7CrossoverFilter
{
public:
    X7CrossoverFilter() { reset(); }

    // Clears the state and loads the coefficients of the middle of the band.
    void reset();
    // x: crossover frequency as a fraction of half the sample rate (2 * Hz / rate). Leaves the
    // state as it is, so a sweep does not click.
    void setFrequency(double x);
    // One step; returns the low band.
    float process(float x);
    // The high band of the last step.
    float high() const { return static_cast<float>(m_high); }

    double c() const { return m_c; }
    double e() const { return m_e; }
    double bA() const { return m_bA; }
    double d() const { return m_d; }
    double aB() const { return m_aB; }

private:
    double m_u1 = 0.0, m_u2 = 0.0;
    double m_a1 = 0.0, m_a2 = 0.0;
    double m_b1 = 0.0, m_b2 = 0.0;
    double m_z1 = 0.0;
    double m_high = 0.0;
    double m_c = 0.0, m_e = 0.0, m_bA = 0.0, m_d = 0.0, m_aB = 0.0;
};
