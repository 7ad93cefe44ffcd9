/*
 * Adds the envelope rows to the plain delay. Each is turned into a coefficient and published
 * through relaxed atomics, while the other rows go on to applyDelayRow().
 */
#include "dsp/units/effects/DynamicDelay.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"

#include <cmath>

namespace {
enum Row
{
    Time = 2,
    Feedback = 3,
    Ratio = 4,
    EnvFbk = 8,
    EnvMix = 9,
    EnvRate = 10,
    Mix = 11,
};

} // namespace

DynamicDelay::DynamicDelay(vey::INode* parent, wzStreamInfo* streamInfo)
    : Delay(parent, streamInfo, UnitTables::DynamicDelay, Mix)
{
    // While the base constructor runs, virtual calls cannot reach this class's applyRow(), so the
    // envelope rows are applied here.
    m_enveloped = true;
    for (int i = EnvFbk; i <= EnvRate; ++i)
        applyRow(i);
}

bool DynamicDelay::applyRow(int index)
{
    const float x = value(index);
    const float c = x - 0.5f;
    switch (index) {
    case Time:
    case Ratio:
        // The first stream set-up applies every row again; until then the taps wait.
        if (!streamInfo()) {
            if (index == Ratio)
                applyDelayRow(Feedback);
            return false;
        }
        return applyDelayRow(index);
    case EnvFbk:
        // A signed square gives fine control around the centre: x = 0.75 yields 2.5, and the ends
        // yield -10 and 10. The base below starts at 1 in the centre and falls to -0.1 at x = 1.
        m_dF.store(40.0f * c * std::fabs(c), std::memory_order_relaxed);
        m_bF.store(c > 0.0f ? 1.0f - 2.2f * c : 1.0f, std::memory_order_relaxed);
        return true;
    case EnvMix:
        m_dM.store(40.0f * c * std::fabs(c), std::memory_order_relaxed);
        m_bM.store(c > 0.0f ? 1.0f - 2.2f * c : 1.0f, std::memory_order_relaxed);
        return true;
    case EnvRate:
        // The follower's rate runs from e^5, about 148 per second, down to e, about 2.7, giving
        // time constants from roughly 7 to 370 ms.
        m_a.store(1.0f - std::exp(-std::exp(5.0f - 4.0f * x) / sampleRate()), std::memory_order_relaxed);
        return true;
    default:
        return applyDelayRow(index);
    }
}

bool DynamicDelay::setChunk(uint32_t id, const void*, int)
{
    if (id != x7Tag("PTCC"))
        return false;
    setParameterValue(1, 0.0f);
    return true;
}
