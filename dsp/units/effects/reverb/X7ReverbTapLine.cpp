/*
 * Moves a line's taps from pending to in force. The control side stores offsets and gains with
 * setReflections, and applyTaps later turns them into positions that process and delay read.
 */
#include "dsp/units/effects/reverb/X7ReverbTapLine.h"

void X7ReverbTapLine::attach(DelayBuffer* buffer, int length)
{
    m_buffer = buffer;
    m_length = length;
    m_last = length - 1;
    m_write = 0;
}

void X7ReverbTapLine::clear()
{
    if (m_buffer)
        m_buffer->clear();
    m_reflectionSum = 0.0f;
    m_write = 0;
}

void X7ReverbTapLine::setReflections(const int32_t offsets[Reflections], const float gains[Reflections],
                                     bool active)
{
    for (int k = 0; k < Reflections; ++k) {
        m_pendingOffsets[k].store(offsets[k], std::memory_order_relaxed);
        m_pendingGains[k].store(gains[k], std::memory_order_relaxed);
    }
    m_pendingActive.store(active, std::memory_order_relaxed);
}

void X7ReverbTapLine::applyTaps()
{
    const int32_t base = baseOffset();
    // The sum is formed in 64 bits, so two large offsets cannot overflow before they are held
    // between 0 and the last index. An empty line gives position 0.
    auto held = [this](int64_t p) {
        if (p < 0)
            return 0;
        return p >= m_length ? (m_length > 0 ? m_last : 0) : static_cast<int>(p);
    };
    m_positions[0] = held(int64_t(base) + mainOffset());
    for (int k = 0; k < Reflections; ++k) {
        m_positions[k + 1] = held(int64_t(base) + m_pendingOffsets[k].load(std::memory_order_relaxed));
        m_gains[k] = m_pendingGains[k].load(std::memory_order_relaxed);
    }
    m_active = m_pendingActive.load(std::memory_order_relaxed);
    m_reflectionSum = 0.0f;
}
