/*
 * Drives the input, turns it down according to its peaks and scales the result to a ceiling. Each
 * block is first written whole into two delay lines, with the low frequencies taken out of the
 * side signal. The write index is then rewound, and a second pass works out the gain and reads the
 * delayed output. Without look-ahead the gain follows an envelope taken inside the block;
 * otherwise it follows a ramp planned from segment peaks. Two atomics carry the meter values from
 * process to getChunk.
 */
#include "dsp/units/effects/Maximizer.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/X7MidiPart.h"
#include "dsp/units/blocks/OnePole.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Row
{
    Threshold,
    Ceiling,
    LookAhead,
    Release,
    Knee,
    LowMono,
};

const float kWindow[8] = {0.0553936f, 0.1982507f, 0.3935861f, 0.6064140f, 0.8017492f, 0.9446064f, 1.0f, 1.0f};

// A failed exchange reloads m, so the loop ends once v is stored or the current minimum is already
// as low.
void lowerTo(std::atomic<float>& minimum, float v)
{
    float m = minimum.load(std::memory_order_relaxed);
    while (v < m && !minimum.compare_exchange_weak(m, v, std::memory_order_relaxed)) {
    }
}

void raiseTo(std::atomic<float>& maximum, float v)
{
    float m = maximum.load(std::memory_order_relaxed);
    while (v > m && !maximum.compare_exchange_weak(m, v, std::memory_order_relaxed)) {
    }
}

} // namespace

Maximizer::Maximizer(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Maximizer);
    applyAll();
}

void Maximizer::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    noteParameterChange();
}

void Maximizer::applyAll()
{
    const float rate = sampleRate();
    // The ceiling runs from 0.099 at 0 to 0.99 at 1; the drive runs the other way, from 100 at
    // Threshold 0 down to 1.
    m_ceilingTarget = 0.99f * std::exp((1.0f - value(Ceiling)) * -2.3026f);
    m_driveTarget = std::exp((1.0f - value(Threshold)) * 4.60517f);
    const float x = value(LookAhead);
    m_noLookAhead = x < 0.1f;
    // At 48000 Hz a setting of 0.5 gives b = 240, so 30 samples per segment and a delay of 240.
    // The delay is kept a multiple of eight because the gain plan has eight segments.
    const int b = static_cast<int>(rate * 0.02f * x * x);
    m_n = b > 7 ? b / 8 : 1;
    m_L = 8 * m_n;
    // Per-sample coefficient: the time constant goes from about 11 ms at Release 0 to 1 s at 1.
    m_release = 1.0f - std::exp(-(1.0f / rate) * std::exp(4.5f - 4.5f * value(Release)));
    m_knee = descriptors()[Knee].type->toIndex(value(Knee)) == 1 ? 1.0f : 0.0f;
    const float m = value(LowMono);
    const float f = m < 0.01f ? 1.0f : descriptors()[LowMono].type->fromNormalized(m);
    m_lowMono = onePoleCoefficient(f / rate);
}

bool Maximizer::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!info)
        return true;
    // The longest look-ahead is 0.02 s, so this length holds a full block plus the delay. Process
    // writes the whole block before reading, and a shorter line would overwrite delayed samples
    // not yet read.
    const int length = std::max(1, info->blockSize()) + static_cast<int>(0.022f * sampleRate());
    m_bufL.resizeAndClear(length);
    m_bufR.resizeAndClear(length);
    m_write = m_segment = 0;
    m_fraction = m_prevMid = m_peak = m_s1 = m_s2 = 0.0f;
    m_ramp = 1.0f;
    m_rampStep = 0.0f;
    m_gain = 1.0f;
    std::copy(kWindow, kWindow + 8, m_W);
    std::fill(m_H, m_H + 8, 0.0f);
    m_envDecay = 1.0f - std::exp(-4447.065f / sampleRate());
    markParameterChangesTaken();
    applyAll();
    // Needs the buffers sized and m_L derived first. The write index runs downwards, so a sample
    // written m_L steps ago lies at write + m_L.
    m_A = m_B = wrap(m_L);
    m_currentRelease = m_release;
    m_drive = m_driveTarget;
    m_ceiling = m_ceilingTarget;
    m_inputPeak.store(0.0f, std::memory_order_relaxed);
    m_peakReading = 0.0f;
    m_minGain.store(1.0f, std::memory_order_relaxed);
    m_gainReading = 1.0f;
    return true;
}

// Requires a non-empty line: with a length of 0 the second loop would not end.
int Maximizer::wrap(int i) const
{
    const int n = m_bufL.length();
    while (i < 0)
        i += n;
    while (i >= n)
        i -= n;
    return i;
}

void Maximizer::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        m_drive = m_driveTarget;
        m_ceiling = m_ceilingTarget;
        m_currentRelease = m_release;
        m_inputPeak.store(0.0f, std::memory_order_relaxed);
        m_minGain.store(1.0f, std::memory_order_relaxed);
        m_ramp = 1.0f;
        m_rampStep = 0.0f;
        return;
    }
    const int N = m_bufL.length();
    // Without a stream there is no delay line; a block longer than the line cannot be delayed
    // through it. Either way the dry signal passes rather than reading out of range.
    if (N <= 0 || frames > N - m_L) {
        for (int c = 0; c < 2; ++c)
            if (outputs[c] != inputs[c])
                std::memcpy(outputs[c] + offset, inputs[c] + offset,
                            sizeof(float) * static_cast<size_t>(frames));
        return;
    }
    float dDrive = (m_driveTarget - m_drive) * smoothingStep();
    if (std::fabs(dDrive) < 1e-6f) {
        m_drive = m_driveTarget;
        dDrive = 0.0f;
    }
    float dCeiling = (m_ceilingTarget - m_ceiling) * smoothingStep();
    if (std::fabs(dCeiling) < 1e-6f) {
        m_ceiling = m_ceilingTarget;
        dCeiling = 0.0f;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* bl = m_bufL.data();
    float* br = m_bufR.data();

    // This pass consumes all input before the outputs are touched, so input and output may share
    // buffers.
    const int start = m_write;
    float peak = 0.0f;
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        m_drive += dDrive;
        const float M = (l + r) * m_drive;
        const float S = (l - r) * m_drive;
        peak = std::max(peak, std::min(1.0f, std::max(std::fabs(l), std::fabs(r))));
        // Two one-pole states track the low part of the side signal and subtract it, leaving the
        // bass in mono. The 1e-8 keeps the state from decaying into denormals.
        m_s1 += m_lowMono * (S + 1e-8f - m_s1);
        const float s = S - (m_s2 + m_s1);
        m_s2 += m_lowMono * s;
        bl[m_write] = M + s;
        br[m_write] = M - s;
        if (--m_write < 0)
            m_write = N - 1;
    }
    raiseTo(m_inputPeak, peak);
    m_write = start;

    // Above any possible gain, so it marks a block in which no segment ended and the meter has
    // nothing to take.
    float lowest = 2.0f;
    if (m_noLookAhead) {
        // Backward over the block: each sample sees the largest peak still to come in it.
        float e = 0.0f;
        int w = wrap(start - (frames - 1));
        for (int i = frames - 1; i >= 0; --i) {
            e += m_envDecay * (1e-8f - e);
            e = std::max(e, std::max(std::fabs(bl[w]), std::fabs(br[w])));
            // The left output serves as scratch for the envelope; the next loop reads each value
            // before overwriting it with audio.
            outL[i] = e;
            if (++w >= N)
                w = 0;
        }
    }
    for (int i = 0; i < frames; ++i) {
        if (m_noLookAhead) {
            // With the knee at 0 only peaks above 1 are reduced, to exactly 1. With it at 1 the
            // gain is 1 / (1 + peak), so a peak of 1 is already halved.
            const float p = outL[i] + m_knee;
            const float target = p > 1.0f ? 1.0f / p : 1.0f;
            m_ramp = target;
            if (m_gain > target) {
                m_gain = target;
                m_currentRelease = m_release;
            } else {
                m_gain += m_currentRelease * (target - m_gain);
            }
            lowest = std::min(lowest, m_gain);
            if (--m_write < 0)
                m_write = N - 1;
        } else {
            const float a = bl[m_write];
            const float b = br[m_write];
            if (--m_write < 0)
                m_write = N - 1;
            ++m_segment;
            const float mid = a + b;
            // A sign change of the mid signal re-enables the release that the last gain drop
            // switched off.
            if (mid * m_prevMid < 0.0f)
                m_currentRelease = m_release;
            m_prevMid = mid;
            m_peak = std::max(m_peak, std::max(std::fabs(a), std::fabs(b)));
            if (m_segment >= m_n) {
                const float p = m_peak + m_knee;
                m_peak = 0.0f;
                m_segment = 0;
                // Reductions are negative, so min keeps the deeper one where plans overlap. A peak
                // of 2 without knee gives d = -0.5: the ramp first heads for 1 - 0.5 * 0.055 =
                // 0.972 and reaches 0.5 after seven segments. It holds there for the eighth, in
                // which the delayed peak comes out.
                const float d = p > 1.0f ? 1.0f / p - 1.0f : 0.0f;
                for (int k = 0; k < 7; ++k)
                    m_H[k] = std::min(d * m_W[k], m_H[k + 1]);
                m_H[7] = d;
                m_rampStep = (1.0f + m_H[0] - m_ramp) / static_cast<float>(m_n);
                lowest = std::min(lowest, m_gain);
            }
            m_ramp += m_rampStep;
            // The gain follows the ramp down at once, then holds until the next zero crossing.
            if (m_ramp < m_gain) {
                m_gain = m_ramp;
                m_currentRelease = 0.0f;
            } else {
                m_gain += m_currentRelease * (m_ramp - m_gain);
            }
        }
        m_ceiling += dCeiling;
        const float gain = m_ceiling * m_gain;
        outL[i] = (bl[m_A] + m_fraction * (bl[m_B] - bl[m_A])) * gain;
        outR[i] = (br[m_A] + m_fraction * (br[m_B] - br[m_A])) * gain;
        if (--m_A < 0)
            m_A = N - 1;
        if (--m_B < 0)
            m_B = N - 1;
        m_fraction += 0.001f;
        // After 1000 samples the older tap takes over the newer, and the newer picks up the
        // current m_L. A changed look-ahead therefore waits for this point before its crossfade
        // starts.
        if (m_fraction >= 1.0f) {
            m_fraction -= 1.0f;
            m_A = m_B;
            m_B = wrap(m_write + m_L);
        }
    }
    if (lowest < 2.0f)
        lowerTo(m_minGain, lowest);
}

const void* Maximizer::getChunk(uint32_t id, int& size)
{
    if (id == x7Tag("metr")) {
        // Each read lowers the stored peak by a tenth. If process raises it meanwhile, the
        // exchange fails and the reading is refreshed, so the new peak is not lost.
        float m = m_inputPeak.load(std::memory_order_relaxed);
        m_peakReading = m;
        while (!m_inputPeak.compare_exchange_weak(m, m + 0.1f * (1e-8f - m), std::memory_order_relaxed))
            m_peakReading = m;
        size = static_cast<int>(sizeof m_peakReading);
        return &m_peakReading;
    }
    if (id == x7Tag("met2")) {
        const float g = m_minGain.exchange(1.0f, std::memory_order_relaxed);
        // A gain of 1 reads 1, 0.1 reads 0.5, and 0.01 or less reads 0.
        m_gainReading = g > 0.01f ? 1.0f + 0.2171f * std::log(g) : 0.0f;
        size = static_cast<int>(sizeof m_gainReading);
        return &m_gainReading;
    }
    size = 0;
    return nullptr;
}
