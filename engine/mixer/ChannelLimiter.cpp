/*
 * Lowers both channels by one shared gain as their louder peak nears a ceiling, and delays the
 * sound so the gain can fall before that peak leaves. The control side only stores targets and
 * flags; process() takes the flags first, moves the current values, then runs each frame through
 * gainUpdate() and the delay line. The knee edges and the ceiling are kept as linear gains, so
 * computeDerived() has to follow any change of threshold, knee or make-up.
 */
#include "engine/mixer/ChannelLimiter.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// Counts the bits up to the highest one set: 1323 gives 11, and zero or less gives 0.
int bitsOf(int value)
{
    int bits = 0;
    while (value > 0) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

} // namespace

ChannelLimiter::ChannelLimiter() : m_decibels(DecibelEntries)
{
    for (int i = 0; i < DecibelEntries; ++i)
        m_decibels[size_t(i)] =
            float(20.0 * std::log10(double(Low) + double(i) * 3.051944e-5 * double(High - Low)));
    for (int j = 0; j < GainEntries; ++j)
        m_gains[size_t(j)] = float(std::pow(10.0, -5.0 + double(j) * 0.009784736));
    for (auto& line : m_delay)
        line.assign(MaxLookahead, 0.0f);
    m_sampleRate = 44100.0f;
    // The order matters: the release target is taken from the coefficient made here, and
    // computeDerived() reads the gain table filled above.
    computeCoefficients();
    m_releaseTarget.store(1.0f - m_releaseKeep);
    computeDerived();
}

float ChannelLimiter::decibelsOf(float amplitude) const
{
    // Scaled to 32766, not 32767, so that the entry after the highest index still exists for the
    // interpolation.
    const float position = (amplitude - Low) * Reciprocal * 32766.0f;
    // Amplitudes under -61 dB (or 0) would index before the table.
    const float p = std::clamp(position, 0.0f, 32766.0f);
    const int i = int(p);
    return m_decibels[size_t(i)] + (m_decibels[size_t(i) + 1] - m_decibels[size_t(i)]) * (p - float(i));
}

float ChannelLimiter::gainOfDecibels(float decibels) const
{
    // The table has 5.11 entries per dB from -100 dB, so 0 dB falls on entry 511, which holds a
    // gain of 1.
    const float p = decibels * 5.11f + 511.0f;
    const int i = std::clamp(int(p), 0, GainEntries - 2);
    const float fraction = p < 0.0f ? p : p - float(i);
    return m_gains[size_t(i)] + (m_gains[size_t(i) + 1] - m_gains[size_t(i)]) * fraction;
}

void ChannelLimiter::computeCoefficients()
{
    const float rate = m_sampleRate > 0.0f ? m_sampleRate : 44100.0f;
    // The upper bound keeps the index inside the allocated lines; the lower one keeps at least one
    // slot to write and read.
    m_lookahead = std::clamp(int(m_lookaheadMs * 0.001f * rate), 1, MaxLookahead);
    m_peakKeep = float(std::exp(-1000.0 / (double(m_peakDecayMs) * rate)));
    m_peakRelease = 1.0f - m_peakKeep;
    m_holdLimit = std::max(1, int(m_holdMs * 0.001f * rate));
    // The counter starts where the hold ends on a power of two: a limit of 1323 has 11 bits, so it
    // runs from 725 to 2048.
    m_holdStart = (1 << bitsOf(m_holdLimit)) - m_holdLimit;
    m_holdCounter = m_holdStart;
    m_attackKeep = float(std::exp(-1000.0 / (rate * double(m_attackMs))));
    m_releaseKeep = float(std::exp(-1000.0 / (double(m_releaseMs) * rate)));
}

void ChannelLimiter::computeDerived()
{
    m_ceiling = gainOfDecibels(m_threshold);
    m_makeUpFactor = gainOfDecibels(m_makeUp);
    m_lowerKnee = gainOfDecibels(m_threshold - m_knee);
    m_upperKnee = gainOfDecibels(m_threshold + m_knee);
    // Chosen so the curve meets the straight limit at the upper knee: with a knee of 2 dB, 4 dB
    // over the lower edge gives -0.125 * 16 = -2 dB, the same as ceiling / peak there.
    m_kneeCurvature = -0.25f / std::max(m_knee, 0.01f);
}

void ChannelLimiter::resetRunning()
{
    m_peak = 0.0f;
    m_threshold = 0.0f;
    m_knee = 0.1f;
    m_holdCounter = m_holdStart;
    computeDerived();
}

bool ChannelLimiter::setStreamInfo(wzStreamInfo* info)
{
    const bool result = vey::Dsp::setStreamInfo(info);
    if (info) {
        // A stored release time becomes the current one at once here, and the target is set to
        // match below, so no glide follows.
        m_releaseMs = m_releaseTime.load();
        computeCoefficients();
        m_peak = 0.0f;
        m_gain = 1.0f;
        m_writeIndex = 0;
        m_silentRun = 0;
        for (auto& line : m_delay)
            std::fill(line.begin(), line.end(), 0.0f);
        m_releaseTarget.store(1.0f - m_releaseKeep);
    }
    return result;
}

void ChannelLimiter::setReleaseTime(float ms)
{
    m_releaseTime.store(ms);
    const double rate = m_sampleRate > 0.0f ? m_sampleRate : 44100.0f;
    // Kept as 1 - c, the form moveParameters() moves. Nothing glides until markParametersChanged()
    // wakes the audio side.
    m_releaseTarget.store(float(1.0 - std::exp(-1000.0 / (double(ms) * rate))));
}

void ChannelLimiter::setActive(bool active)
{
    // Only a change from off to on asks for a reset; the old flag must be read before the new one
    // is stored.
    if (active && !m_active.load())
        m_resetPending.store(1);
    m_active.store(active ? 1 : 0);
}

bool ChannelLimiter::moveParameters(int frames)
{
    const float t = m_smoothingStep > 0.0f ? m_smoothingStep : 1.0f;
    bool moving = false;
    auto move = [&](float& current, float target, float tolerance) {
        // The step is for one frame, and the tolerance is tested against it, not against the
        // distance left.
        const float step = (target - current) * t;
        if (std::fabs(step) < tolerance) {
            current = target;
        } else {
            // The cap stops a long block from overshooting: with t = 1/1024, 512 frames go half
            // the way and 1024 or more go all of it.
            current += step * float(std::min(frames, int(1.0f / t)));
            moving = true;
        }
    };
    move(m_threshold, m_thresholdTarget.load(std::memory_order_relaxed), 7e-5f);
    move(m_knee, m_kneeTarget.load(std::memory_order_relaxed), 4e-5f);
    move(m_makeUp, m_makeUpTarget.load(std::memory_order_relaxed), 5e-5f);
    float release = 1.0f - m_releaseKeep;
    move(release, m_releaseTarget.load(std::memory_order_relaxed), 1e-6f);
    m_releaseKeep = 1.0f - release;
    computeDerived();
    return moving;
}

void ChannelLimiter::gainUpdate(float left, float right)
{
    // The louder channel drives both, so the stereo balance stays as it was.
    const float x = std::max(std::fabs(left), std::fabs(right));
    if (x >= m_peak) {
        m_peak = x;
        m_holdCounter = m_holdStart;
    } else if (m_holdCounter < m_holdStart + m_holdLimit) {
        ++m_holdCounter;
    } else {
        // Reached only after m_holdLimit frames without a new peak; the counter then stays at its
        // end, so the decay goes on until one arrives.
        m_peak = m_peak * m_peakKeep + x * m_peakRelease;
    }
    float target = 1.0f;
    if (m_peak >= m_upperKnee) {
        target = m_ceiling / m_peak;
    } else if (m_peak > m_lowerKnee) {
        // Decibels over the lower knee edge, from 0 up to twice the knee.
        const float over = decibelsOf(m_peak) - (m_threshold - m_knee);
        target = gainOfDecibels(m_kneeCurvature * over * over);
    }
    // A falling gain takes the fast attack. At 44100 Hz its 0.2 ms is about 9 frames against a
    // line of 61, so the gain has nearly arrived when the peak comes out.
    const float keep = target < m_gain ? m_attackKeep : m_releaseKeep;
    m_gain = target + (m_gain - target) * keep;
}

void ChannelLimiter::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                             int frames, int*, float**)
{
    if (inputChannels < 2 || outputChannels < 2 || !inputs)
        return;
    if (m_resetPending.exchange(0))
        resetRunning();
    if (m_parametersChanged.exchange(0))
        m_moving = true;
    const bool enabled = active();
    if (m_moving) {
        if (enabled) {
            m_moving = moveParameters(frames);
        } else {
            // While off, the gain returns to unity in steps; the bound below catches a long block
            // that would pass it.
            const float step = (1.0f - m_gain) * m_smoothingStep;
            m_moving = std::fabs(step) >= 1.3e-6f;
            m_gain = m_moving ? m_gain + step * float(frames) : 1.0f;
            m_gain = std::min(m_gain, 1.0f);
        }
    }
    // Counted before the block runs: in a chain it writes its output over its input.
    int silentTail = 0;
    while (silentTail < frames && inputs[0][frames - 1 - silentTail] == 0.0f &&
           inputs[1][frames - 1 - silentTail] == 0.0f)
        ++silentTail;
    float* delayL = m_delay[0].data();
    float* delayR = m_delay[1].data();
    for (int i = 0; i < frames; ++i) {
        const float l = inputs[0][i];
        const float r = inputs[1][i];
        if (enabled)
            gainUpdate(l, r);
        // Input is stored before any output is written, which allows in-place use. Reading after
        // the advance gives the oldest frame, m_lookahead - 1 frames back. The line also runs
        // while off, so the delay stays the same.
        delayL[m_writeIndex] = l;
        delayR[m_writeIndex] = r;
        if (++m_writeIndex >= m_lookahead)
            m_writeIndex = 0;
        const float g = enabled ? m_gain * m_makeUpFactor : m_gain;
        outputs[0][i] = delayL[m_writeIndex] * g;
        outputs[1][i] = delayR[m_writeIndex] * g;
    }
    m_publishedGain.store(m_gain, std::memory_order_relaxed);
    // A block with sound restarts the count at its silent tail. The cap keeps a long silence from
    // overflowing the int that isSettled() compares with the line's length.
    m_silentRun = silentTail == frames ? std::min(m_silentRun + frames, 1 << 30) : silentTail;
}
