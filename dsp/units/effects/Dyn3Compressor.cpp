/*
 * Computes one gain per sample from the louder channel and applies it to both. The level goes
 * through an attack/release follower, a log2 table and a three-part curve; makeup is added in the
 * log domain before the result is turned back into a factor. Changes are noted by
 * setParameterValue() and worked out by applyAll() in process(), which then glides the m_s copies
 * towards the new targets. The deepest gain reduction is handed to getChunk() through an atomic
 * minimum.
 */
#include "dsp/units/effects/Dyn3Compressor.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>
#include <cmath>

namespace {

enum Row
{
    Threshold,
    Ratio,
    Knee,
    Attack,
    Release,
    Output,
};

constexpr float kLn2 = 0.6931472f;

// A failed exchange reloads m, so the loop tests v against the newest value and ends once v is
// stored or something at least as low is there. A plain load and store could overwrite a reset
// made by getChunk() in between.
void lowerTo(std::atomic<float>& minimum, float v)
{
    float m = minimum.load(std::memory_order_relaxed);
    while (v < m && !minimum.compare_exchange_weak(m, v, std::memory_order_relaxed)) {
    }
}

} // namespace

Dyn3Compressor::Dyn3Compressor(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    // Stands in for log2(0), whose minus infinity would spoil the interpolation in the first
    // segment.
    m_log2[0] = -10.0f;
    for (int i = 1; i <= LogSize; ++i)
        m_log2[i] = static_cast<float>(std::log2(static_cast<double>(i) / LogSize));
    installUnitTable(*this, UnitTables::Dyn3Compressor);
    applyAll();
    std::copy(m_tri, m_tri + 9, m_sTri);
    m_sMakeup = m_makeup;
    m_sH = m_h;
    m_sKneeWidth = m_kneeWidth;
    m_lastReading = m_meterFactor;
    // At the default rate until the stream is set, so that changes glide in meanwhile too.
    m_glide = 265.0f / sampleRate();
}

void Dyn3Compressor::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
}

// Builds the curve as three quadratics: zero below the knee, -e * (L - h)^2 inside it and (c - 1)
// * (L - t) above. The last two are expanded around the upper edge u, so x must be measured from
// there. With t = -2, w = 2 and ratio 4, e is 0.1875 and the knee runs from -3 to -1; at -1 both
// forms give -0.75, so the pieces join without a step.
void Dyn3Compressor::computeKnee()
{
    const double t = m_threshold, w = m_width;
    const double c = 1.0 / m_ratio;
    // A zero width makes a hard knee; the test avoids dividing by it.
    const double e = w > 0.0 ? (1.0 - c) / (2.0 * w) : 0.0;
    const double h = t - w / 2.0;
    const double u = t + w / 2.0;
    const double eps = 1e-14;
    m_h = static_cast<float>(h + eps);
    m_kneeWidth = static_cast<float>(u - h + eps);
    const double tri[9] = {
        0.0, 0.0, 0.0, -e, -2.0 * e * (u - h), -e * (u - h) * (u - h), 0.0, c - 1.0, (u - t) * (c - 1.0)};
    for (int i = 0; i < 9; ++i)
        m_tri[i] = static_cast<float>(tri[i] + eps);
}

void Dyn3Compressor::applyAll()
{
    // Levels are kept in log2 units, where a doubling is 6.0206 dB, so a value of 1 means -60 dB
    // or about -9.97. The ratio below runs from 1 to 100, as the 0.99 keeps the divisor above
    // zero.
    m_threshold = value(Threshold) * -60.0 / 6.0206;
    m_ratio = 1.0 / (1.0 - 0.99 * value(Ratio));
    m_width = value(Knee) * 1.5 / 0.30103;
    const float rate = sampleRate();
    auto coefficient = [&](int row) {
        const float s = descriptors()[row].type->fromNormalized(value(row));
        // 2.3025851 is ln 10, so s is the time to close about 90% of a gap. With 0.01 s at 48 kHz
        // the coefficient is about 0.0048, and a time of zero gives 1, an immediate jump.
        return 2.3025851f / (s * rate + 2.3025851f);
    };
    m_attack = coefficient(Attack);
    m_release = coefficient(Release);
    const float x = value(Output);
    // The small offset keeps the logarithm finite at x = 0, where the makeup comes out near 0; at
    // x = 1 it is about 3.5, or 21 dB.
    m_makeup = 3.5f + 0.4f * std::log2(x * x + 0.00233f + 1e-14f);
    computeKnee();
}

bool Dyn3Compressor::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    m_countdown = 1;
    m_env = 0.1f;
    // Glide steps come every 8 samples, so scaling by the rate keeps the time constant at 8/265 s,
    // about 30 ms, whatever the sample rate.
    m_glide = 265.0f / sampleRate();
    markParameterChangesTaken();
    applyAll();
    std::copy(m_tri, m_tri + 9, m_sTri);
    m_sMakeup = m_makeup;
    m_sH = m_h;
    m_sKneeWidth = m_kneeWidth;
    m_meterMin.store(1.0f, std::memory_order_relaxed);
    m_meterFactor = -0.15f;
    return true;
}

// Picks the triple by segment, as process() does with the gliding copies; the two must stay in
// step. In the example at computeKnee(), L = 0 gives x = 1 above the knee and a gain of -1.5.
float Dyn3Compressor::staticGain(float L) const
{
    float x = L - m_h;
    const float* t = m_tri;
    if (x >= 0.0f) {
        x -= m_kneeWidth;
        t = x < 0.0f ? m_tri + 3 : m_tri + 6;
    }
    return (t[0] * x + t[1]) * x + t[2];
}

void Dyn3Compressor::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // A skipped block empties the follower, so the next sound starts its attack from zero.
        m_env = 0.0f;
        m_sMakeup = m_makeup;
        m_sH = m_h;
        m_sKneeWidth = m_kneeWidth;
        return;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float env = m_env, lowest = 2.0f;
    for (int i = 0; i < frames; ++i) {
        if (--m_countdown <= 0) {
            m_countdown = 8;
            const float k = m_glide;
            m_sMakeup += k * (m_makeup - m_sMakeup);
            m_sH += k * (m_h - m_sH);
            m_sKneeWidth += k * (m_kneeWidth - m_sKneeWidth);
            for (int j = 0; j < 9; ++j)
                m_sTri[j] += k * (m_tri[j] - m_sTri[j]);
        }
        const float l = inL[i];
        const float r = inR[i];
        const float d = std::max(std::fabs(l), std::fabs(r)) + 1e-10f - env;
        // Attack closes part of the gap to the peak, while release decays towards zero regardless
        // of the current input.
        if (d >= 0.0f)
            env += m_attack * d;
        else
            env *= 1.0f - m_release;
        // A table in place of a logarithm per sample; above full scale the last segment goes on.
        const float pos = env * 4095.999f;
        // The clamp keeps idx + 1 within the table's last entry, 4096. At env = 2 idx stays 4095
        // and frac grows to about 4097.
        const int idx = pos < 4095.0f ? static_cast<int>(pos) : 4095;
        const float frac = pos - static_cast<float>(idx);
        const float L = m_log2[idx] + frac * (m_log2[idx + 1] - m_log2[idx]);
        float x = L - m_sH;
        const float* t = m_sTri;
        if (x >= 0.0f) {
            x -= m_sKneeWidth;
            t = x < 0.0f ? m_sTri + 3 : m_sTri + 6;
        }
        const float C = (t[0] * x + t[1]) * x + t[2];
        // The meter works on a scaled reduction: C = -2 gives 0.7, which getChunk() reports as
        // -0.105.
        lowest = std::min(lowest, 1.0f + 0.15f * C);
        const float gain = std::exp((C + m_sMakeup) * kLn2);
        outL[i] = l * gain;
        outR[i] = r * gain;
    }
    m_env = env;
    lowerTo(m_meterMin, lowest);
}

// The returned pointer refers to a member that the next 'metr' read overwrites. Unknown tags give
// null and size 0.
const void* Dyn3Compressor::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("metr")) {
        // Re-armed at the no-reduction value, so that each read reports the deepest reduction
        // since the one before.
        m_lastReading = m_meterMin.exchange(1.0f, std::memory_order_relaxed) * m_meterFactor;
        size = static_cast<int>(sizeof m_lastReading);
        return &m_lastReading;
    }
    size = 0;
    return nullptr;
}
