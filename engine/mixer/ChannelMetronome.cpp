/*
 * Adds a square-wave click to the output of its chain whenever the beat position enters a new
 * whole beat. The setters turn positions into a decay factor and periods in samples, which need a
 * sample rate; until one arrives they are only stored, and setStreamInfo() computes them.
 * process() fixes level and period at the beat, then lets the click die away.
 */
#include "engine/mixer/ChannelMetronome.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cmath>

ChannelMetronome::ChannelMetronome() = default;

void ChannelMetronome::recompute()
{
    const double r = m_rate.load();
    if (r <= 0.0)
        return;
    // At position 0.5 the exponent is 4.75, about 116 per second, so the click falls to 1/e in
    // some 8.6 ms.
    m_decayCoefficient.store(float(std::exp(-std::exp(7.0 - 4.5 * double(m_decayPosition.load())) / r)));
    // The factor is 16 to the power of the position. At 0.5 and 44100 Hz the period is 44.1
    // samples; it spans half a wave, so the tone is 500 Hz.
    const double base = r / (250.0 * std::exp(2.7725887 * double(m_pitchPosition.load())));
    m_basePeriod.store(float(base));
    // Four to the power of minus the position: 0.5 halves the period, an octave up.
    m_accentPeriod.store(float(base * std::exp(-1.3863 * double(m_accentPitchPosition.load()))));
}

void ChannelMetronome::setDecayPosition(float p)
{
    m_decayPosition.store(p);
    recompute();
}

void ChannelMetronome::setPitchPosition(float p)
{
    m_pitchPosition.store(p);
    recompute();
}

void ChannelMetronome::setAccentPitchPosition(float p)
{
    m_accentPitchPosition.store(p);
    if (m_basePeriod.load() > 0.0f)
        m_accentPeriod.store(float(std::exp(-1.3863 * double(p)) * double(m_basePeriod.load())));
}

bool ChannelMetronome::setStreamInfo(wzStreamInfo* info)
{
    const bool result = vey::SyncableDspChain::setStreamInfo(info);
    if (info && info->sampleRate() > 0.0f) {
        m_rate.store(info->sampleRate());
        recompute();
    }
    return result;
}

void ChannelMetronome::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                               int frames, int* blockValue, float** extraChannels)
{
    vey::SyncableDspChain::process(inputChannels, inputs, outputChannels, outputs, frames, blockValue,
                                   extraChannels);
    if (outputChannels < 2 || !outputs)
        return;
    const float level = m_level.load(std::memory_order_relaxed);
    if (!on() || level < 0.0001f) {
        m_amplitude = 0.0f;
        return;
    }
    const wzStreamInfo* info = ownStreamInfo();
    const double beat0 = info->beatPosition();
    const double perSample = info->beatsPerSample();
    const float decay = m_decayCoefficient.load(std::memory_order_relaxed);
    const float accent = m_accent.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        const double beat = std::floor(beat0 + perSample * double(i));
        // The first beat seen is only noted, and a jump backwards makes no click.
        if (m_lastBeat >= 0.0 && beat > m_lastBeat) {
            const bool barStart = std::fmod(beat, 4.0) == 0.0;
            // With level 0.5 and accent 0.2, beats 0, 4 and 8 start at 0.6 and the others at 0.4.
            m_amplitude = level * (barStart ? 1.0f + accent : 1.0f - accent);
            m_period = std::max(1.0f, barStart ? m_accentPeriod.load() : m_basePeriod.load());
            m_phase = 0.0f;
            m_sign = 1.0f;
        }
        m_lastBeat = beat;
        if (m_amplitude < 1e-6f)
            continue;
        outputs[0][i] += m_sign * m_amplitude;
        outputs[1][i] += m_sign * m_amplitude;
        m_amplitude *= decay;
        if (++m_phase >= m_period) {
            // Keeping the remainder holds the pitch for fractional periods: 44.1 flips after 45
            // samples, then after 44.
            m_phase -= m_period;
            m_sign = -m_sign;
        }
    }
}
