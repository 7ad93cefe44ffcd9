/*
 * Turns the louder channel's power into one gain for both channels. An envelope with an adaptive
 * floor is scaled by the threshold, looked up in a gain table with one entry per doubling of
 * power, smoothed by attack and release, and multiplied by the output level. Parameter changes are
 * stored and noted, then process() derives all coefficients before the first sample of a block.
 * The meter minimum is the one value handed back through an atomic: process() lowers it and
 * getChunk() resets it.
 */
#include "dsp/units/effects/Compressor.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Row
{
    Mode,
    Knee,
    Threshold,
    Ratio,
    Attack,
    Release,
    LowSens,
    HighSens,
    Output,
    Punch,
    Adapt,
    AdaptRate,
};

// Output levels in dB for inputs -18..+30 dB about the threshold, from knee -100 % to +100 %.
const float kCurves[5][Compressor::CurvePoints] = {
    {-18, -15.5f, -13.1f, -11.1f, -9, -7.3f, -5.6f, -4.2f, -3, -2, -1.3f, -0.7f, -0.4f, -0.2f, 0, 0, 0},
    {-18, -15, -12, -9, -6.3f, -4.2f, -2.7f, -1.4f, -0.6f, -0.2f, 0, 0, 0, 0, 0, 0, 0},
    {-18, -15, -12, -9, -6, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {-18, -15, -12, -9, -6, -3, 0, 2.2f, 3.2f, 3, 2.1f, 1.2f, 0.7f, 0.3f, 0.2f, 0, 0},
    {-18, -15, -12, -9, -6, -3, 0, 1.8f, 2.5f, 2.5f, 2.2f, 2.8f, 4.1f, 6.3f, 9, 12, 15},
};

float timeCoefficient(float rate, float exponent)
{
    // The exponent is the logarithm of a rate per second, so the time constant is exp(-exponent)
    // seconds: 7 gives about 0.9 ms.
    return 1.0f - std::exp(-(1.0f / rate) * std::exp(exponent));
}

// Lowers the shared minimum to v unless it is lower already.
void lowerTo(std::atomic<float>& minimum, float v)
{
    float m = minimum.load(std::memory_order_relaxed);
    // A failed exchange reloads m, so the test is repeated against whatever the other thread has
    // just stored.
    while (v < m && !minimum.compare_exchange_weak(m, v, std::memory_order_relaxed)) {
    }
}

} // namespace

Compressor::Compressor(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Compressor);
    buildCurve(value(Knee), value(Ratio), m_curve, m_G);
    applyAll();
    m_lastReading = 1.0f;
}

void Compressor::buildCurve(float knee, float ratio, float* curve, float* gains)
{
    // 3.999 rather than 4 keeps row + 1 inside the five curves when knee is 1.
    const float K = knee * 3.999f;
    const int row = std::min(3, std::max(0, static_cast<int>(K)));
    const float f = K - static_cast<float>(row);
    for (int k = 0; k < CurvePoints; ++k) {
        const float in = -18.0f + 3.0f * static_cast<float>(k);
        const float c = kCurves[row][k] + f * (kCurves[row + 1][k] - kCurves[row][k]);
        // Ratio blends between no change at 0 and the full table curve at 1.
        curve[k] = in + (c - in) * ratio;
        // The factor is ln 2 / 6, so 6 dB counts as exactly a factor of 2: an input of 12 brought
        // down to 0 gives a gain of 0.25.
        gains[k] = std::exp((curve[k] - in) * 0.1155245f);
    }
    // Beyond the last curve point the gain goes on with the slope of the final 3 dB step.
    const float q = gains[16] / gains[15];
    for (int k = CurvePoints; k < GainSteps; ++k)
        gains[k] = gains[k - 1] * q;
}

void Compressor::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index == Mode) {
        // A mode is a preset of the envelope: choosing it rewrites Punch and Adapt.
        static const float punch[3] = {0.0f, 0.4f, 0.1f};
        static const float adapt[3] = {0.75f, 0.0f, 0.25f};
        // The parameter hides the value() method, hence this->.
        int mode = descriptors()[Mode].type->toIndex(this->value(Mode));
        mode = std::min(2, std::max(0, mode));
        X7Effect::setParameterValue(Punch, punch[mode]);
        X7Effect::setParameterValue(Adapt, adapt[mode]);
    }
    // Noted once, after the stores, so that one update covers the mode and both values it
    // rewrites.
    noteParameterChange();
}

void Compressor::applyMode(int mode)
{
    m_opto = mode == 2;
    // Mode 1 averages the power over about 1 ms (a coefficient of 0.021 at 48 kHz); with 1.0 the
    // detector follows each sample.
    m_detector = mode == 1 ? 1000.0f / sampleRate() : 1.0f;
}

void Compressor::applyTilt()
{
    m_tilt = std::fabs(m_lowGain) + std::fabs(m_highGain) > 0.05f;
}

void Compressor::applyAll()
{
    const float rate = sampleRate();
    applyMode(std::min(2, std::max(0, descriptors()[Mode].type->toIndex(value(Mode)))));
    // The Threshold row spans 40 dB. At 1, full-scale power gives a level of about 126 (outside
    // mode 2), next to the 128 that stands for 0 dB in the gain table.
    m_T = (m_opto ? 4.0f : 2.0f) * std::exp((1.45f - value(Threshold)) * 9.21034f);
    buildCurve(value(Knee), value(Ratio), m_curve, m_G);
    const float a = value(Attack);
    m_attack = a < 0.01f ? 1.0f : timeCoefficient(rate, 12.0f - 10.0f * a);
    m_release = timeCoefficient(rate, 4.5f - 6.7f * value(Release));
    const float lo = value(LowSens);
    // Neutral at 0.5; 0 gives -1, which takes the band out of the detector signal, and 1 gives 3,
    // which makes it four times as strong.
    m_lowGain = 4.0f * lo * lo - 1.0f;
    m_lowCoef = onePoleCoefficient((lo > 0.5f ? 100.0f : 250.0f) / rate);
    const float hi = value(HighSens);
    m_highGain = 4.0f * hi * hi - 1.0f;
    m_highCoef = onePoleCoefficient((hi > 0.5f ? 2500.0f : 800.0f) / rate);
    applyTilt();
    // Spans -20 to +20 dB, with unity at 0.5.
    m_outTarget = std::exp((value(Output) - 0.5f) * 4.60517f);
    m_punch = timeCoefficient(rate, 8.0f - 8.0f * value(Punch));
    m_adapt = value(Adapt);
    m_adaptRate = timeCoefficient(rate, 10.0f - 12.0f * value(AdaptRate));
}

bool Compressor::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    m_lowL = m_lowR = m_highL = m_highR = 0.0f;
    markParameterChangesTaken();
    applyAll();
    m_P = m_E = m_A = 0.0f;
    m_g = 1.0f;
    m_minGain.store(1.0f, std::memory_order_relaxed);
    m_lastReading = 1.0f;
    m_out = m_outTarget;
    return true;
}

void Compressor::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // The release goes on over the silent block, so the gain is where it would be.
        m_P = m_E = m_A = 0.0f;
        // Closed form of one release step per frame: from 0.5 with a release of 0.01, 100 frames
        // leave about 0.82.
        m_g =
            m_g > 0.99f ? 1.0f : 1.0f - (1.0f - m_g) * std::pow(1.0f - m_release, static_cast<float>(frames));
        lowerTo(m_minGain, m_g);
        return;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const float step = smoothingStep();
    // 2.0 lies above any gain the curves can give, so the first sample always replaces it.
    float P = m_P, E = m_E, A = m_A, g = m_g, out = m_out, lowest = 2.0f;
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        float sl = l, sr = r;
        if (m_tilt) {
            const float xl = l + 1e-8f, xr = r + 1e-8f;
            m_lowL += m_lowCoef * (xl - m_lowL);
            m_lowR += m_lowCoef * (xr - m_lowR);
            m_highL += m_highCoef * (xl - m_highL);
            m_highR += m_highCoef * (xr - m_highR);
            sl = xl + m_lowGain * m_lowL + m_highGain * (xl - m_highL);
            sr = xr + m_lowGain * m_lowR + m_highGain * (xr - m_highR);
        }
        const float p = std::max(sl * sl, sr * sr);
        P += m_detector * (p - P);
        // A is the floor that E falls back to; a larger Adapt keeps E up after sustained loud
        // passages, so the gain recovers later.
        A += m_adaptRate * (P * m_adapt + 1e-8f - A);
        if (P > E)
            E = P;
        else
            E += m_punch * (A - E);
        float level = E * m_T;
        // Feeding the previous gain back into the level makes mode 2 a feedback compressor.
        if (m_opto)
            level *= g;
        float target = 1.0f;
        // Below this the gain is 1, which is also the first table entry, so there is no jump. It
        // also guarantees an exponent of at least 1 and so a valid idx.
        if (level > 2.0f) {
            // The octave comes from the float's exponent: no logarithm per sample.
            uint32_t bits;
            std::memcpy(&bits, &level, sizeof bits);
            const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;
            const int idx = std::min(30, exponent - 1);
            const float t = std::min(1.0f, level / std::ldexp(1.0f, idx + 1) - 1.0f);
            const float d = 1.0f - t;
            const float w = (d * d + d) * 0.5f;
            // Level 6 has exponent 2, so idx is 1, t 0.5 and w 0.375: the target lies 0.625 of the
            // way from m_G[1] to m_G[2], close to the logarithmic position of 0.585.
            target = m_G[idx + 1] + w * (m_G[idx] - m_G[idx + 1]);
        }
        g += (target < g ? m_attack : m_release) * (target - g);
        lowest = std::min(lowest, g);
        out += step * (m_outTarget - out);
        const float k = g * out;
        outL[i] = l * k;
        outR[i] = r * k;
    }
    // Parks the unused filters near zero, so that a later tilt does not start from old signal.
    if (!m_tilt)
        m_lowL = m_lowR = m_highL = m_highR = 1e-8f;
    // Unflagged digital silence would otherwise walk the detector into denormals.
    if (P < 1e-30f)
        P = 0.0f;
    m_P = P;
    m_E = E;
    m_A = A;
    m_g = g;
    m_out = out;
    lowerTo(m_minGain, lowest);
}

const void* Compressor::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("KNEE") || id == 13) {
        float gains[GainSteps];
        // Built from the stored values into a separate array, because m_curve belongs to the audio
        // side.
        buildCurve(value(Knee), value(Ratio), m_shownCurve, gains);
        size = static_cast<int>(sizeof m_shownCurve);
        return m_shownCurve;
    }
    if (id == x7Tag("metr")) {
        // Reading and resetting in one step loses no minimum; 2.0 means no block has run since,
        // and the last reading is then repeated.
        const float m = m_minGain.exchange(2.0f, std::memory_order_relaxed);
        if (m < 2.0f)
            m_lastReading = m;
        size = static_cast<int>(sizeof m_lastReading);
        return &m_lastReading;
    }
    size = 0;
    return nullptr;
}
