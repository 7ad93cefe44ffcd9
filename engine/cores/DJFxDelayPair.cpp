/*
 * Prepares two delay lines and moves six gains through a repeating table of four target rows,
 * counting samples to time the changes.
 */
#include "engine/cores/DJFxDelayPair.h"

namespace {

constexpr float InitialGains[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

void DJFxDelayPair::prepare(float sampleRate)
{
    m_sampleRate = sampleRate;
    lineA.prepare(sampleRate);
    lineB.prepare(sampleRate);
    for (int i = 0; i < 6; ++i) {
        gains[i].prepare(sampleRate);
        gains[i].resetTo(InitialGains[i]);
    }
    m_level = 1.0f;
    m_step = 0;
    m_counter = 0;
    // Half a second, rounded to the nearest sample: 11025 Hz gives 5513.
    m_stepLength = static_cast<int>(sampleRate * 0.5f + 0.5f);
}

void DJFxDelayPair::stepSequence()
{
    for (int i = 1; i < 6; ++i)
        gains[i].invokeCallback();
    if (++m_counter < m_stepLength)
        return;

    // The level is read only when a row is applied, so a new level waits for the next row that
    // uses it.
    const float l = m_level;
    const float rows[4][6] = {
        {1, 1, 0, 0, 1, 1},
        {1, 0, 1, 0, 1, l},
        {1, 0, 0, 1, l, 1},
        {0, 0, 0, 1, 1, 1},
    };
    if (m_step >= 0 && m_step < 4)
        for (int i = 0; i < 6; ++i)
            gains[i].setTarget(rows[m_step][i]);
    // m_step names the row to apply next, not the one in force.
    m_step = (m_step + 1) % 4;
    m_counter = 0;
}
