/*
 * Splits each channel into three bands and sums them again with a separate gain per band. The
 * parameter setter only stores a value and flags it; the next processed block turns the stored
 * values into target gains and crossover points. Gains then approach their targets over several
 * blocks, while new crossover points go to the filters in one step. Setting a stream clears the
 * filters and starts the gains at their targets.
 */
#include "dsp/units/effects/KillEQ.h"

#include "dsp/tables/UnitTables.h"

#include <algorithm>
#include <cmath>

namespace {
enum Row
{
    Low,
    Mid,
    High,
    LowGain,
    LowFreq,
    MidGain,
    HighFreq,
    HighGain,
    FreqOffset,
    Output,
};
} // namespace

KillEQ::KillEQ(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::KillEQ);
    applyAll();
    std::copy(m_target, m_target + 3, m_gain);
}

void KillEQ::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
}

void KillEQ::applyAll()
{
    // Output at 0, 0.5 and 1 gives a factor of 0.4, 4 and 40. The band gain is squared, so 0.5
    // with Output at 0 gives 0.25 * 0.4 = 0.1.
    const float F = 0.4f * std::exp(4.60517f * value(Output));
    const int switches[3] = {Low, Mid, High};
    const int gains[3] = {LowGain, MidGain, HighGain};
    for (int b = 0; b < 3; ++b) {
        const float x = value(gains[b]);
        m_target[b] = value(switches[b]) > 0.5f ? 0.0f : x * x * F;
    }
    // The offset moves both points by up to two whole ranges; the crossover stays below 0.9.
    const float o = value(FreqOffset);
    const double fs = sampleRate();
    // An offset of 0.5 cancels the -2, which leaves 50 to 800 Hz here and 500 to 8000 Hz below.
    const double low = 50.0 * std::pow(16.0, value(LowFreq) + 4.0 * o - 2.0);
    const double high = 500.0 * std::pow(16.0, value(HighFreq) + 4.0 * o - 2.0);
    m_low = std::min(0.9, 2.0 * low / fs);
    m_high = std::min(0.9, 2.0 * high / fs);
    m_smoothing = true;
}

bool KillEQ::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    for (int c = 0; c < 2; ++c) {
        m_highCross[c].reset();
        m_lowCross[c].reset();
    }
    // Clear the flag before reading the values, so that a change arriving during applyAll is still
    // picked up by the next block.
    markParameterChangesTaken();
    applyAll();
    for (int c = 0; c < 2; ++c) {
        m_highCross[c].setFrequency(m_high);
        m_lowCross[c].setFrequency(m_low);
    }
    m_highSet = m_high;
    m_lowSet = m_low;
    std::copy(m_target, m_target + 3, m_gain);
    m_smoothing = false;
    return true;
}

void KillEQ::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        std::copy(m_target, m_target + 3, m_gain);
        m_smoothing = false;
        return;
    }
    if (m_high != m_highSet || m_low != m_lowSet) {
        for (int c = 0; c < 2; ++c) {
            m_highCross[c].setFrequency(m_high);
            m_lowCross[c].setFrequency(m_low);
        }
        m_highSet = m_high;
        m_lowSet = m_low;
    }
    float step[3] = {0.0f, 0.0f, 0.0f};
    if (m_smoothing) {
        m_smoothing = false;
        for (int b = 0; b < 3; ++b) {
            // The step is fixed for the block and worked out afresh in the next, so the glide
            // slows as it nears the target; the 1e-6 limit ends it.
            step[b] = (m_target[b] - m_gain[b]) * smoothingStep();
            if (std::fabs(step[b]) < 1e-6f) {
                m_gain[b] = m_target[b];
                step[b] = 0.0f;
            } else {
                m_smoothing = true;
            }
        }
    }
    for (int c = 0; c < 2; ++c) {
        const float* in = inputs[c] + offset;
        float* out = outputs[c] + offset;
        float g0 = m_gain[0], g1 = m_gain[1], g2 = m_gain[2];
        for (int i = 0; i < frames; ++i) {
            // The upper crossover comes first; its low part feeds the lower one, whose high part
            // is the mid band.
            const float s1 = m_highCross[c].process(in[i] + 1e-8f);
            const float d1 = m_highCross[c].high();
            const float s2 = m_lowCross[c].process(s1);
            const float d2 = m_lowCross[c].high();
            out[i] = g0 * s2 + g1 * d2 + g2 * d1;
            g0 += step[0];
            g1 += step[1];
            g2 += step[2];
        }
        // Both channels must ramp from the same starting gains, so the end values are stored only
        // after the second.
        if (c == 1) {
            m_gain[0] = g0;
            m_gain[1] = g1;
            m_gain[2] = g2;
        }
    }
}
