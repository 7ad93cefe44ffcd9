/*
 * Decides at block ends when a section fades out, takes its pending values over and fades back in.
 */
#include "dsp/units/effects/reverb/X7GuardedSwitch.h"

void X7GuardedSwitch::configure(float rate, Pair out, Pair in)
{
    const float r = rate < 32000.0f ? 32000.0f : rate;
    // step heads for -0.2, so t falls from 1 to 0 in ln(6) / speed samples: about 20 ms, or 962
    // samples at 48000.
    m_speed = 89.37601f / r;
    m_out = out;
    m_in = in;
    m_pair = out;
    m_t = 0.0f;
    m_fading = false;
    m_switchPending = false;
    m_busy.store(false, std::memory_order_relaxed);
    m_changes.store(0, std::memory_order_relaxed);
    m_applied = 0;
    m_initialised.store(false, std::memory_order_release);
}

bool X7GuardedSwitch::endBlock()
{
    if (!m_fading) {
        if (m_changes.load(std::memory_order_acquire) != m_applied &&
            !m_busy.load(std::memory_order_acquire)) {
            m_fading = true;
            m_switchPending = true;
            m_t = 1.0f;
            m_pair = m_out;
        }
        return false;
    }
    if (m_t > 0.0f)
        return false;
    if (!m_switchPending) {
        m_fading = false;
        return false;
    }
    if (m_busy.load(std::memory_order_acquire))
        return false;
    // Noted before the caller copies, so switched can tell whether a change came in meanwhile.
    m_applied = m_changes.load(std::memory_order_acquire);
    return true;
}

void X7GuardedSwitch::switched()
{
    if (m_busy.load(std::memory_order_acquire) || m_changes.load(std::memory_order_acquire) != m_applied)
        return;
    m_t = 1.0f;
    m_pair = m_in;
    m_switchPending = false;
}
