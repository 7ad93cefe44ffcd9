/*
 * Adds three signals to the input: a low band made from the sum of both channels, a high band per
 * channel, and harmonics made by rectifying each channel's upper band. Rows are applied at block
 * start after a change has been noted; gains reach the loop through ramps, while the low corner
 * switches directly and the high corner is recomputed by setCorner(). setStreamInfo() clears the
 * filters and sets everything without gliding, since the corners depend on the sample rate.
 */
#include "dsp/units/effects/Enhancer.h"

#include "dsp/units/blocks/DspFormulas.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/OnePole.h"

#include <cmath>

namespace {
enum Row
{
    LowGain,
    LowFreq,
    HighGain,
    HighFreq,
    Harmonics,
    HarmPhase,
    Output,
    Rows
};
} // namespace

Enhancer::Enhancer(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Enhancer);
    Enhancer::setStreamInfo(streamInfo);
}

void Enhancer::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case LowGain:
        m_low.target = 2.0f * x * x;
        break;
    case LowFreq:
        // Spans 40 to 640 Hz, as the exponent is ln 16.
        m_lowCoefficient = onePoleCoefficient(40.0f * std::exp(2.7725887f * x) * inverseSampleRate());
        break;
    case HighGain:
        m_high.target = 0.75f * x * x;
        break;
    case HighFreq:
        m_w = 1000.0f * std::exp(2.3025851f * x) * inverseSampleRate();
        // Only counted here; process() compares the count with m_seen and calls setCorner() at
        // most once per block.
        ++m_changes;
        break;
    case Harmonics:
    case HarmPhase: {
        const float h = value(Harmonics);
        // HarmPhase only picks the sign, so crossing 0.5 ramps the harmonics through zero to the
        // opposite polarity instead of flipping them at once.
        m_harm.target = 2.0f * h * h * (value(HarmPhase) < 0.5f ? 2.0f : -2.0f);
        break;
    }
    case Output:
        m_output.target = x * x;
        break;
    default:
        break;
    }
    m_ramp = true;
}

void Enhancer::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        noteParameterChange();
}

// HighFreq moves both the harmonics' band filters and the high band in process(), so they are set
// together. m_y is derived from m_b and must be renewed with it.
void Enhancer::setCorner()
{
    for (X7CrossoverFilter& f : m_band)
        f.setFrequency(2.0 * static_cast<double>(m_w));
    m_b = dspWarpPolynomial(m_w);
    m_y = 2.16f - 0.9f * m_b * m_b;
}

bool Enhancer::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    for (int c = 0; c < 2; ++c) {
        m_source[c].reset();
        m_band[c].reset();
        m_source[c].setFrequency(1500.0 * static_cast<double>(inverseSampleRate()));
        m_bp[c] = m_lp[c] = 0.0f;
    }
    m_a = m_p = 0.0f;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    setCorner();
    // Applying the rows has just raised the count and the ramp flag. Both are reset because the
    // corner is already set and the ramps are snapped.
    m_changes = m_seen = 0;
    m_ramp = false;
    for (Ramp* r : {&m_low, &m_high, &m_harm, &m_output})
        r->snap();
    return true;
}

void Enhancer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // Nothing is heard in a skipped block, so the gains jump to their targets. A changed
        // corner stays counted and is set when processing resumes.
        for (Ramp* r : {&m_low, &m_high, &m_harm, &m_output})
            r->snap();
        m_ramp = false;
        return;
    }
    if (m_changes != m_seen) {
        m_seen = m_changes;
        setCorner();
    }
    bool moving = false;
    if (m_ramp) {
        for (Ramp* r : {&m_low, &m_high, &m_harm, &m_output})
            moving |= r->begin(smoothingStep());
        m_ramp = moving;
    }
    const float c = m_lowCoefficient, b = m_b, y = m_y;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        if (moving)
            for (Ramp* r : {&m_low, &m_high, &m_harm, &m_output})
                r->next();
        const float v = inL[i] + 1e-8f;
        const float u = inR[i] + 1e-8f;
        // The gain sits ahead of the two smoothing stages, so they soften gain changes as well.
        // With 0.1 steady in both channels and a gain of 2, m_a and m_p settle at 0.4 and the low
        // signal at 0.34.
        m_a += c * ((v + u) * m_low.current - m_a);
        m_p += c * (m_a - m_p);
        const float low = m_p - 0.15f * m_a;
        float out[2];
        const float x2[2] = {v, u};
        for (int ch = 0; ch < 2; ++ch) {
            const float x = x2[ch];
            m_source[ch].process(x);
            const float band = m_source[ch].high();
            // Keeping only the positive half creates the harmonics: a band value of 0.2 with
            // m_harm at 4 gives 0.4. The other half gets a tiny constant instead of zero, and the
            // filter below keeps just the upper part.
            const float rectified = band > 1e-8f ? band * m_harm.current * 0.5f : 5e-9f;
            m_band[ch].process(rectified);
            const float harm = m_band[ch].high();
            // hp uses the state of the previous sample, and m_lp then integrates the updated m_bp;
            // swapping these lines would change the filter.
            const float hp = y * (y * x - m_bp[ch]) - m_lp[ch];
            m_bp[ch] += b * hp;
            m_lp[ch] += b * m_bp[ch];
            const float high = (hp - m_bp[ch]) * m_high.current;
            // The low signal is the same for both channels, while the dry, high and harmonic parts
            // stay separate. Output scales the whole sum, dry signal included.
            out[ch] = (x + low + high + harm) * m_output.current;
        }
        outL[i] = out[0];
        outR[i] = out[1];
    }
}
