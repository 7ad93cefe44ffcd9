/*
 * Sweeps chains of first-order allpass stages and mixes them with the dry signal, with the sweep
 * range, curve and feedback depending on the chosen model. Parameter calls note a change and
 * process applies the rows at block start. Once per 64 samples controlStep moves both LFO phases
 * and sets coefficient steps, which the sample loops add up until the next call. Tron has its own
 * loop of six equal stages; the other models share one of four stages in two coefficient sets.
 * Filter states and coefficients are shared by both loops.
 */
#include "dsp/units/effects/VintagePhaser.h"

#include <dsp/types/UnitParameterTypes.h>

#include <cmath>
#include <cstring>

namespace {
wzParameterTypeExp rateOffset("%", "%.0f", 25.0f, 400.0f);
constexpr int RateOffset = 1; // "Phase|Rate"

enum Row
{
    Rate,
    Depth,
    Feedback,
    Offset,
    OffsetType,
    Model,
    Mix,
    Rows
};
// The order matters: the clamped list index is used as the model, and the first three values index
// kSecondSet. Tron has no entry there and must not reach that lookup.
enum Models
{
    Vibe,
    Stone,
    Ninety,
    Tron
};
constexpr float kLn100 = 4.6051702f;
constexpr float kSecondSet[3] = {0.03f, 1.0f, 0.39f};

// Passes all frequencies at equal level and shifts just their phase. With k = w - 1 the turning
// point lies near the angular frequency w when w is small.
inline float allPass(float x, float k, float& z)
{
    const float y = z + k * x;
    z = x - k * y;
    return y;
}
} // namespace

VintagePhaser::VintagePhaser(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_offset(UnitTables::VintagePhaser, 3, &rateOffset)
{
    installUnitTable(*this, UnitTables::VintagePhaser);
}

const wzParameterDescription* VintagePhaser::parameterInfo(int index)
{
    // Rows 3 and 4 are Offset and OffsetType. The offset reads as a rate percentage or as a phase
    // depending on the type this instance has set.
    if (index == 3) {
        const wzParameterType* offsetType = UnitTables::VintagePhaser.rows[4].type;
        const bool rate = offsetType && offsetType->toIndex(value(4)) == RateOffset;
        return m_offset.show(rate);
    }
    return X7Effect::parameterInfo(index);
}

float VintagePhaser::classicTarget() const
{
    return m_model == Stone ? m_classicTargetValue : 0.6f * m_classicTargetValue - 0.1f;
}

void VintagePhaser::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto listIndex = [this, x](int row) {
        const wzParameterType* t = descriptors()[row].type;
        return t ? t->toIndex(x) - t->indexOffset() : 0;
    };
    switch (index) {
    case Rate:
        // A control step covers 64 samples and the phase spans 2 per cycle, hence 128. The right
        // channel's increment is derived from this one, so Offset is applied again.
        m_increment = 128.0f * descriptors()[Rate].type->fromNormalized(x) / fs;
        apply(Offset);
        break;
    case Depth:
        switch (m_model) {
        case Vibe:
            m_b0 = 0.69f + 0.287f * (x + 0.4f * (x - x * x));
            m_b1 = 0.69f - 0.44f * x;
            break;
        case Stone:
            m_b0 = 0.34f + 0.58f * x;
            m_b1 = 0.34f - 0.34f * x;
            break;
        case Ninety:
            m_b0 = 0.5f + 0.42f * x;
            m_b1 = 0.5f - 0.4f * x;
            break;
        default:
            m_b0 = 0.77f + 0.14f * (2.0f * x - x * x);
            m_b1 = 0.77f - 0.56f * x;
            break;
        }
        // m_b0 and m_b1 are the ends of the sweep as powers of 100, giving 100 * 100^b Hz. Ninety
        // at full depth has 0.92 and 0.1, so it sweeps between about 6900 and 160 Hz; at zero
        // depth both are 0.5 and it rests at 1000 Hz.
        m_width = kLn100 * (m_b0 - m_b1);
        m_base = kLn100 * m_b0 + std::log(6.2831855f / fs) + kLn100;
        break;
    case Feedback:
        m_tronTarget = 0.4f * (x * x + x);
        m_classicTargetValue = -0.9f * (2.0f * x - x * x);
        break;
    case Offset:
        // In phase units of 2 per cycle this spans half a cycle either way: x = 0.5 gives 2, a
        // whole cycle, so both channels run together.
        m_offsetTarget = 2.0f * x + 1.0f;
        m_rightIncrement = m_increment * 0.01f * rateOffset.fromNormalized(x);
        break;
    case OffsetType:
        m_rateMode = listIndex(OffsetType) != 0;
        break;
    case Model: {
        const int i = listIndex(Model);
        m_model = i < 0 ? 0 : i > 3 ? 3 : i;
        // The sweep ends differ per model, and Depth comes before Model in the row loop, so it is
        // worked out again here.
        apply(Depth);
        break;
    }
    case Mix:
        m_mixTarget = x;
        break;
    default:
        break;
    }
}

void VintagePhaser::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

void VintagePhaser::reset()
{
    const float m = value(Mix);
    m_mixTarget = m;
    // Both curves give 0.75 at the middle, and the ends are fully dry and fully wet. process ramps
    // towards the same formulas.
    m_wet = 2.0f * m - m * m;
    m_dry = 1.0f - m * m;
    m_tron = m_tronTarget;
    m_classic = classicTarget();
    m_offsetValue = m_offsetTarget;
}

bool VintagePhaser::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    m_countdown = 1;
    m_p = m_q = 0.0f;
    std::memset(m_k, 0, sizeof m_k);
    std::memset(m_dk, 0, sizeof m_dk);
    std::memset(m_z, 0, sizeof m_z);
    m_fb[0] = m_fb[1] = m_dc[0] = m_dc[1] = 0.0f;
    m_dcCoefficient = 750.0f / sampleRate();
    reset();
    return true;
}

// Bends the triangle while keeping 0 at 0 and 1 at 1, so the sweep ends hold. At 0.5 Vibe gives
// 0.425 and the default curve 0.4375; for Tron the bend grows with the sweep width.
float VintagePhaser::shape(float u) const
{
    const float a = std::fabs(u);
    switch (m_model) {
    case Vibe:
        return a + 0.3f * (u * u - a);
    case Tron:
        return a + (m_b0 - m_b1) * (u * u - a);
    default:
        return 2.0f * u * u - u * u * u * u;
    }
}

void VintagePhaser::controlStep()
{
    m_p += m_increment;
    if (m_p > 1.0f)
        m_p -= 2.0f;
    if (m_rateMode) {
        m_q += m_rightIncrement;
    } else {
        // Moves by a share of the LFO increment, so a new offset slides in at the speed of the
        // sweep and stands still when the rate is 0.
        m_offsetValue += m_increment * (m_offsetTarget - m_offsetValue);
        m_q = m_p + m_offsetValue;
    }
    // The offset can reach 3 on top of a phase of 1, so up to two turns have to come off.
    while (m_q > 1.0f)
        m_q -= 2.0f;
    const float phases[2] = {m_p, m_q};
    for (int c = 0; c < 2; ++c) {
        const float w = std::exp(m_base - m_width * shape(phases[c]));
        if (m_model == Tron) {
            // A 64th of the distance per sample brings the coefficient to w - 1 just as the next
            // control step is due.
            m_dk[c][0] = (w - 1.0f - m_k[c][0]) * (1.0f / 64.0f);
        } else {
            m_dk[c][0] = (w - 1.0f - m_k[c][0]) * (1.0f / 64.0f);
            m_dk[c][1] = (kSecondSet[m_model] * w - 1.0f - m_k[c][1]) * (1.0f / 64.0f);
        }
    }
}

void VintagePhaser::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, false) == Tail::Skip) {
        reset();
        return;
    }
    const float g = smoothingStep();
    auto stepTowards = [g](float target, float& v) {
        float d = (target - v) * g;
        if (std::fabs(d) < 1e-6f) {
            v = target;
            d = 0.0f;
        }
        return d;
    };
    const float m = m_mixTarget;
    const float dWet = stepTowards(2.0f * m - m * m, m_wet);
    const float dDry = stepTowards(1.0f - m * m, m_dry);
    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    if (m_model == Tron) {
        const float dFb = stepTowards(m_tronTarget, m_tron);
        for (int i = 0; i < frames; ++i) {
            if (--m_countdown <= 0) {
                m_countdown = 64;
                controlStep();
            }
            for (int c = 0; c < 2; ++c) {
                m_k[c][0] += m_dk[c][0];
                const float x = in[c][i];
                float v = x + 1e-8f + m_tron * m_fb[c];
                for (int s = 0; s < 6; ++s)
                    v = allPass(v, m_k[c][0], m_z[c][s]);
                // The slow average is taken out of the feedback alone; the output below keeps the
                // full chain signal.
                m_fb[c] = v - m_dc[c];
                m_dc[c] += m_dcCoefficient * (v - m_dc[c]);
                out[c][i] = m_dry * x + m_wet * v;
            }
            m_wet += dWet;
            m_dry += dDry;
            m_tron += dFb;
        }
        // The idle path's feedback gain is kept at its target, so a model switch starts from the
        // current setting.
        m_classic = classicTarget();
        return;
    }
    const float dFb = stepTowards(classicTarget(), m_classic);
    for (int i = 0; i < frames; ++i) {
        if (--m_countdown <= 0) {
            m_countdown = 64;
            controlStep();
        }
        for (int c = 0; c < 2; ++c) {
            m_k[c][0] += m_dk[c][0];
            m_k[c][1] += m_dk[c][1];
            const float x = in[c][i] + 1e-8f;
            float v = allPass(x, m_k[c][0], m_z[c][0]);
            v = allPass(v, m_k[c][1], m_z[c][1]);
            // Feedback enters after the second stage and is taken after the fourth, so the loop
            // encloses just the last two stages.
            v += m_classic * m_fb[c];
            v = allPass(v, m_k[c][0], m_z[c][2]);
            v = allPass(v, m_k[c][1], m_z[c][3]);
            m_fb[c] = v;
            out[c][i] = m_dry * x + m_wet * v;
        }
        m_wet += dWet;
        m_dry += dDry;
        m_classic += dFb;
    }
    // This loop does not use the DC averages; clearing them lets Tron start from zero.
    m_dc[0] = m_dc[1] = 0.0f;
    m_tron = m_tronTarget;
}
