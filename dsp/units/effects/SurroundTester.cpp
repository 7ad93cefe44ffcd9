/*
 * Adds a soft tone to one channel at a time, moving on once per second of processed frames. The
 * counter carries its remainder over block borders.
 */
#include "dsp/units/effects/SurroundTester.h"

SurroundTester::SurroundTester(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    m_period = static_cast<int>(sampleRate());
}

bool SurroundTester::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    m_counter = 0;
    m_step = 0;
    m_phase = 0.0f;
    m_period = static_cast<int>(sampleRate());
    return true;
}

void SurroundTester::process(float**, float** outputs, int frames, int* flags, int offset)
{
    if (!outputs || !flags || frames <= 0)
        return;
    *flags = (*flags & ~OutputSilent) | 0xF00000;
    m_counter += frames;
    if (m_counter > m_period) {
        m_counter -= m_period;
        m_step = m_step >= 8 ? 0 : m_step + 1;
    }
    // Step 8 is the pause; the phase restarts at zero for channel 0.
    if (m_step >= 8) {
        m_phase = 0.0f;
        return;
    }
    // One cycle spans 2.0 in phase, from -1 to 1, so step 0 gives 250 Hz.
    const float increment = static_cast<float>(m_step + 1) * 500.0f * inverseSampleRate();
    float* out = outputs[m_step];
    if (!out)
        return;
    out += offset;
    float phase = m_phase;
    for (int i = 0; i < frames; ++i) {
        phase += increment;
        if (phase > 1.0f)
            phase -= 2.0f;
        // The cubic peaks at 0.385, so the tone reaches about 0.125.
        out[i] += 0.326f * (phase - phase * phase * phase);
    }
    m_phase = phase;
}
