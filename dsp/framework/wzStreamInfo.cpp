/*
 * Keeps the derived timing values of a stream in step with its inputs: a sample rate change reruns
 * setTempo to renew both beat ratios, and each move of the beat position ends by renewing the bar
 * phase.
 */
#include "dsp/framework/wzStreamInfo.h"

#include <cmath>
#include <limits>
#include <stdexcept>

wzStreamInfo::~wzStreamInfo()
{
    delete[] m_bufferA;
    delete[] m_bufferB;
}

bool wzStreamInfo::setTempo(double bpm)
{
    const bool changed = bpm != m_tempo;
    m_tempo = bpm;
    m_beatsPerSample = bpm / (static_cast<double>(m_sampleRate) * 60.0);
    // At 120 bpm and 44100 Hz this gives 22050; a zero or negative tempo gives infinity.
    m_samplesPerBeat =
        m_beatsPerSample > 0.0 ? 1.0 / m_beatsPerSample : std::numeric_limits<double>::infinity();
    return changed;
}

void wzStreamInfo::advance(int frames)
{
    m_beatPosition = std::fma(m_beatsPerSample, static_cast<double>(frames), m_beatPosition);
    updateBarPhase();
}

void wzStreamInfo::setSampleRate(const float& rate)
{
    m_sampleRate = rate;
    // Through the virtual table so that an overriding stream sees the change.
    setTempo(tempo());
}

void wzStreamInfo::setBeatPosition(const double& beat)
{
    m_beatPosition = beat;
    updateBarPhase();
}

void wzStreamInfo::setBarLength(const double& beats)
{
    // Negated so that NaN is refused as well.
    if (!(beats > 0.0))
        throw std::runtime_error("Bad Value!");
    m_barLength = beats;
}

void wzStreamInfo::updateBarPhase()
{
    m_barPhase = std::fmod(m_beatPosition, m_numerator / m_denominator * 4.0);
}
