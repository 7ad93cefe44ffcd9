/*
 * Sizes and clears the six stage buffers and holds the stage delays inside them.
 */
#include "dsp/units/effects/reverb/X7ReverbDelayLines.h"

void X7ReverbDelayLines::resize(int n)
{
    m_n = n < 1 ? 1 : n;
    m_last = m_n - 1;
    for (DelayBuffer& b : m_buffers)
        b.resizeAndClear(m_n);
    if (m_write > m_last)
        m_write = 0;
    // Delays set for the former length are held again inside the new one.
    for (int k = 0; k < Stages; ++k)
        setDelay(k, m_d[k]);
}

void X7ReverbDelayLines::clear()
{
    for (DelayBuffer& b : m_buffers)
        b.resizeAndClear(m_n);
    m_tap = 0.0f;
    m_write = 0;
}

void X7ReverbDelayLines::setDelay(int stage, int d)
{
    const int top = m_n > 1 ? m_n - 1 : 1;
    m_d[stage] = d < 1 ? 1 : d > top ? top : d;
}
