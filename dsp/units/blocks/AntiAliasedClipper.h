#pragma once

// A hard clipper of the magnitude that outputs the mean of the clip curve over the step from
// the previous input (first-order antiderivative anti-aliasing): a hard edge without the
// aliasing a plain clamp folds back into the audible band.
class AntiAliasedClipper
{
public:
    AntiAliasedClipper(float threshold = 0.25f) : m_t(threshold) {}

    void reset(float threshold)
    {
        m_s = 1.0f;
        m_p = 0.0f;
        m_t = threshold;
    }
    void setPrevious(float p) { m_p = p; }
    // The side of the curve the clipper starts on (1 or -1).
    void setPolarity(float s) { m_s = s < 0.0f ? -1.0f : 1.0f; }

    float process(float x)
    {
        float u = m_s * x;
        if (u < 0.0f) {
            m_s = -m_s;
            u = m_s * x;
            m_p = m_t >= m_p ? -m_p : -m_t;
        }
        float y;
        if (u < m_t) {
            // Near-equal inputs inside the curve's bend would divide by almost nothing.
            if (m_p < m_t)
                y = (m_p + u) * 0.5f;
            else
                y = m_p - u > 1e-9f ? m_t - (u - m_t) * (u - m_t) / (2.0f * (m_p - u)) : u;
        } else {
            if (m_p >= m_t)
                y = m_t;
            else
                y = u - m_p > 1e-9f ? m_t - (m_t - m_p) * (m_t - m_p) / (2.0f * (u - m_p)) : m_t;
        }
        m_p = u;
        return y * m_s;
    }

    float threshold() const { return m_t; }

private:
    float m_s = 1.0f;
    float m_p = 0.0f;
    float m_t;
};
