/*
 * Measures the louder of the two high bands and derives one gain from it, which is applied to the
 * high band of both channels before the low bands are added back. Parameter changes are only noted
 * by the setter; process() derives the new factors and retunes the filters between blocks. The
 * lowest gain reaches the meter through an atomic that getChunk() resets.
 */
#include "dsp/units/effects/DeEsser.h"

#include "dsp/tables/UnitTables.h"

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    Mode,
    Freq,
    Thresh,
    Pressure,
};

// Lowers the shared minimum by compare and exchange, so that a reset by the reader in between is
// not overwritten with a stale value.
void lowerTo(std::atomic<float>& minimum, float v)
{
    float m = minimum.load(std::memory_order_relaxed);
    while (v < m && !minimum.compare_exchange_weak(m, v, std::memory_order_relaxed)) {
    }
}

} // namespace

const wzParameterTypeExp DeEsser::AttackTime("s", nullptr, 0.00001f, 0.1f);
const wzParameterTypeExp DeEsser::ReleaseTime("s", nullptr, 0.001f, 1.0f);

DeEsser::DeEsser(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::DeEsser);
    applyAll();
    const float rate = sampleRate();
    // Each sample closes this share of the gap to the target, about 63 % of it after one attack
    // time.
    m_attack = 1.0f - std::exp(-1.0f / (AttackTime.fromNormalized(0.25f) * rate));
    m_release = 1.0f - std::exp(-1.0f / (ReleaseTime.fromNormalized(0.5f) * rate));
}

void DeEsser::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
}

void DeEsser::applyAll()
{
    // 1 is normal output and 2 sends out the high band alone.
    m_listen = descriptors()[Mode].type->toIndex(value(Mode)) + 1;
    const float f = descriptors()[Freq].type->fromNormalized(value(Freq));
    m_frequency = 1.5 * f / sampleRate();
    // Spans 60 dB: 0.5 gives about 31.6, a threshold of -30 dB. Pressure below spans a gain of 1
    // to 10.
    m_thresholdFactor = std::exp((1.0f - value(Thresh)) * 6.9078f);
    m_pressure = std::exp(value(Pressure) * 2.3026f);
}

bool DeEsser::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    markParameterChangesTaken();
    applyAll();
    const float rate = sampleRate();
    m_attack = 1.0f - std::exp(-1.0f / (AttackTime.fromNormalized(0.25f) * rate));
    m_release = 1.0f - std::exp(-1.0f / (ReleaseTime.fromNormalized(0.5f) * rate));
    m_g = 1.0f;
    m_lastReading = 1.0f;
    m_minGain.store(2.0f, std::memory_order_relaxed);
    // No real frequency is negative, so the next processed block has to tune the filters.
    m_frequencyApplied = -1.0;
    return true;
}

void DeEsser::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // Silence ends the gain reduction at once instead of running out the release.
        m_g = 1.0f;
        lowerTo(m_minGain, 1.0f);
        return;
    }
    if (m_frequency != m_frequencyApplied) {
        m_cross[0].setFrequency(m_frequency);
        m_cross[1].setFrequency(m_frequency);
        m_frequencyApplied = m_frequency;
    }
    float* inL = inputs[0] + offset;
    float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    // Including Pressure makes the threshold apply to the lifted band, not to the input.
    const float k = m_thresholdFactor * m_pressure;
    float g = m_g, lowest = 2.0f;
    for (int i = 0; i < frames; ++i) {
        const float lowL = m_cross[0].process(inL[i] + 1e-8f);
        // high() belongs to the process() call just made, so the order matters.
        const float highL = m_cross[0].high();
        const float lowR = m_cross[1].process(inR[i] + 1e-8f);
        const float highR = m_cross[1].high();
        const float level = k * std::max(std::fabs(highL), std::fabs(highR));
        // With Thresh 0.5 and Pressure 0, a high band of 0.1 gives level 3.16 and gain 0.316, so
        // it settles at 0.0316, the threshold.
        const float target = level < 1.0f ? 1.0f : 1.0f / level;
        g += (g > target ? m_attack : m_release) * (target - g);
        lowest = std::min(lowest, g);
        if (m_listen == 2) {
            outL[i] = highL;
            outR[i] = highR;
        } else {
            const float h = m_pressure * g;
            outL[i] = lowL + h * highL;
            outR[i] = lowR + h * highR;
        }
    }
    m_g = g;
    lowerTo(m_minGain, lowest);
}

const void* DeEsser::getChunk(uint32_t id, int& size)
{
    if (id == 5) {
        // Takes the minimum and resets it in one step; 2.0 means nothing new, and the previous
        // reading stands.
        const float m = m_minGain.exchange(2.0f, std::memory_order_relaxed);
        if (m < 2.0f)
            m_lastReading = m;
        size = static_cast<int>(sizeof m_lastReading);
        return &m_lastReading;
    }
    size = 0;
    return nullptr;
}
