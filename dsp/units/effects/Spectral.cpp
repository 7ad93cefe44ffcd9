/*
 * Shapes a mono signal in the frequency domain, with one smoothed gain per bin. process() feeds
 * the left input sample by sample to processSample() and copies the result to both outputs;
 * processSpectrum() does the work on a frame's bins. There a bin's gain depends on its frequency,
 * its power and a random mask that is redrawn at a set pace. apply() turns stored values into
 * limits and rates, at set-up and at the start of a block after a change.
 */
#include "dsp/units/effects/Spectral.h"

#include "dsp/tables/UnitTables.h"

#include <cmath>

namespace {
enum Row
{
    MinFreq,
    MaxFreq,
    MinLev,
    MaxLev,
    Attack,
    Release,
    Dissolve,
    Sync,
    Rate,
    Rows
};
} // namespace

Spectral::Spectral(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Spectral);
    for (int k = 0; k < FrameSize / 2; ++k)
        m_power[k] = m_gain[k] = 1.0f;
}

float Spectral::randomUnit()
{
    return m_random.unit();
}

void Spectral::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case MinFreq:
    case MaxFreq: {
        // Maps x to 20 Hz up to 20 kHz, as a bin number of a 4096-point frame. At 44.1 kHz, x =
        // 0.5 is 632 Hz and gives 59.
        const int l =
            static_cast<int>(std::floor(4096.0 * 20.0 * std::pow(1000.0, x) * inverseSampleRate() + 0.5));
        (index == MinFreq ? m_lmin : m_lmax) = l;
        break;
    }
    case MinLev:
    case MaxLev:
        (index == MinLev ? m_tmin : m_tmax) = x < 0.01f ? 0.0f : std::exp(23.0f * (x - 1.0f));
        break;
    case Attack:
        // The share of the distance to the target covered per frame: all of it at x = 0, about 1 %
        // at x = 1.
        m_attack = std::exp(-4.6f * x);
        break;
    case Release:
        m_release = std::exp(-4.6f * x);
        break;
    case Dissolve:
        m_dissolve = x < 0.01f ? 0.0f : 1.0f - std::exp(-6.9f * x);
        break;
    case Sync:
        m_sync = x >= 0.5f;
        break;
    case Rate:
        // Phase advance per frame: a new mask each frame at x = 0, one in about 860 frames at x =
        // 1.
        m_redraw = std::exp(-6.76f * x);
        break;
    default:
        break;
    }
}

void Spectral::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool Spectral::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    prepareFrames(FrameSize, 3);
    for (int k = 0; k < FrameSize / 2; ++k)
        m_power[k] = m_gain[k] = 1.0f;
    m_redrawPhase = 0.0f;
    if (descriptors()) {
        markParameterChangesTaken();
        for (int i = 0; i < Rows; ++i)
            apply(i);
    }
    return true;
}

void Spectral::processSpectrum(float* bins, int n)
{
    const int half = n / 2;
    for (int k = 0; k < half; ++k)
        m_power[k] = bins[2 * k] * bins[2 * k] + bins[2 * k + 1] * bins[2 * k + 1];
    // The mask changes only when the phase passes 1, so a new Dissolve value shows at the next
    // redraw.
    const float phase = m_redrawPhase + m_redraw;
    if (phase > 1.0f) {
        m_redrawPhase = phase - 1.0f;
        for (int k = 0; k < half; ++k)
            m_mask[k] = m_dissolve > randomUnit() ? 1 : 0;
    } else {
        m_redrawPhase = phase;
    }
    const bool pass = m_lmax >= m_lmin;
    for (int k = 0; k < half; ++k) {
        const int j = 2 * k;
        // With the limits crossed over, the band between them is cut instead: m_lmin = 200 and
        // m_lmax = 100 remove k = 51 to 99. Bins count double here to match the 4096-point scale
        // of the limits.
        const bool cut = pass ? (j < m_lmin || j > m_lmax) : (j > m_lmax && j < m_lmin);
        float g = 0.0f;
        if (!cut) {
            float target = 1.0f;
            if (m_power[k] < m_tmin)
                target = 1e-8f;
            else if (m_power[k] > m_tmax)
                target = m_tmax / m_power[k];
            if (m_mask[k])
                target = 1e-8f;
            float& s = m_gain[k];
            s += (target - s) * (s < target ? m_attack : m_release);
            g = s;
        }
        // A real frame's bin k mirrors bin n - k: scaling both alike keeps the frame real.
        // The Nyquist bin follows the last band bin, so that every bin is covered.
        bins[2 * k] *= g;
        bins[2 * k + 1] *= g;
        if (k > 0) {
            bins[2 * (n - k)] *= g;
            bins[2 * (n - k) + 1] *= g;
        }
        if (k == half - 1) {
            bins[2 * half] *= g;
            bins[2 * half + 1] *= g;
        }
    }
}

void Spectral::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || frameSize() <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, false) == Tail::Skip)
        return;
    const float* in = inputs[0] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    for (int i = 0; i < frames; ++i) {
        const float y = processSample(in[i]);
        outL[i] = y;
        outR[i] = y;
    }
}
