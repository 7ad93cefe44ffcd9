/*
 * Adds a swept, linearly interpolated delay tap to each channel and feeds a filtered mono sum of
 * both taps back into the line. Parameter calls note a change that process applies at block start;
 * input gain and mix then ramp per sample, while the delay follows its target through a one-pole.
 * Each sample writes a frame before reading, so the taps can see the newest input, and the
 * feedback comes from the filter state of the sample before. setStreamInfo allocates the line and
 * must come before process can render.
 */
#include "dsp/units/effects/VintageFlanger.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/BufferLevel.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace {
enum Row
{
    Rate,
    Depth,
    Feedback,
    Headroom,
    Mix,
    Rows
};
constexpr uint32_t kRestoreTag = 0x58377a7a; // 'X7zz'
} // namespace

VintageFlanger::VintageFlanger(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageFlanger);
}

void VintageFlanger::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case Rate:
        m_increment = descriptors()[Rate].type->fromNormalized(x) * inverseSampleRate();
        break;
    case Depth: {
        // At full depth the delay runs from 0.1 ms to 0.1 + 13.5 / 2 = 6.85 ms, because the
        // triangle peaks at 0.5. That is well inside the 15 ms line, so one wrap of the read index
        // is enough.
        const float y = (1.0f - x) * (1.0f - x);
        m_minimum = (0.0001f + 0.0007f * y) * fs;
        m_range = (0.0135f - 0.0134f * y) * fs;
        break;
    }
    case Feedback:
        // Above about 0.91 the gain passes 1 and reaches 1.135, where the clipped filter state has
        // to hold the loop. The input gain drops to 0.5 at full feedback to make room.
        m_feedback = x <= 0.91f ? 1.1f * x : 1.0f + 1.5f * (x - 0.91f);
        m_inputTarget = x < 0.6f ? 1.0f : 1.0f - 3.125f * (x - 0.6f) * (x - 0.6f);
        break;
    case Headroom:
        // The limit is negative, from about -0.016 at 0 to -0.19 at 1, and clips just the lower
        // side of the band-pass state.
        m_floor = -std::exp(2.5f * x - 4.15f);
        break;
    case Mix:
        m_mixTarget = x;
        break;
    default:
        break;
    }
}

void VintageFlanger::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool VintageFlanger::setChunk(uint32_t id, const void*, int)
{
    if (id != kRestoreTag)
        return false;
    if (m_feedback > 0.85f)
        m_feedback = 0.85f;
    return true;
}

bool VintageFlanger::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    const float fs = sampleRate();
    m_dc = m_bp = m_lp = 0.0f;
    m_h = 16000.0f / fs;
    // Counts values, two per frame, so it is always even. The write index starts at 1 and stays
    // odd: it marks the right sample, with the left one below it.
    m_length = 2 * static_cast<int>(0.015f * fs);
    m_line.allocate(m_length, 2);
    m_write = 1;
    m_delay = m_minimum;
    m_input = m_inputTarget;
    m_mix = m_mixTarget;
    m_phase = 0.0f;
    m_k = 25.0f / fs;
    return true;
}

void VintageFlanger::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, false) == Tail::Skip) {
        m_phase = std::fmod(m_phase + static_cast<float>(frames) * m_increment, 1.0f);
        m_input = m_inputTarget;
        m_mix = m_mixTarget;
        // Placed directly on the triangle, so the first rendered block does not slide in from an
        // old delay.
        m_delay = m_minimum + m_range * (m_phase > 0.5f ? 1.0f - m_phase : m_phase);
        return;
    }
    const float g = smoothingStep();
    float mixStep = (m_mixTarget - m_mix) * g;
    if (std::fabs(mixStep) < 1e-6f) {
        m_mix = m_mixTarget;
        mixStep = 0.0f;
    }
    float inputStep = (m_inputTarget - m_input) * g;
    if (std::fabs(inputStep) < 1e-6f) {
        m_input = m_inputTarget;
        inputStep = 0.0f;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* line = m_line.data();
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        // The one-sided clipping gives the feedback a DC part; this slow average is subtracted so
        // that it does not build up in the line.
        m_dc += m_k * (m_feedback * m_bp - m_dc);
        const float s = m_feedback * m_bp - m_dc;
        line[m_write] = r * m_input + s;
        line[m_write - 1] = l * m_input + s;
        m_input += inputStep;
        m_phase += m_increment;
        if (m_phase > 1.0f)
            m_phase -= 1.0f;
        const float t = m_phase > 0.5f ? 1.0f - m_phase : m_phase;
        m_delay += m_k * (m_minimum + m_range * t - m_delay);
        // The guard frame is refreshed before the read, so a read across the end sees the
        // frame just written.
        const int written = m_write;
        m_write -= 2;
        if (m_write < 0) {
            m_write = m_length - 1;
            line[m_length] = line[0];
            line[m_length + 1] = line[1];
        }
        const int k = static_cast<int>(m_delay);
        const float f = m_delay - static_cast<float>(k);
        // The index falls with time, so older frames lie above. Stepping by 2 * k keeps j on a
        // left sample.
        int j = (written - 1) + 2 * k;
        if (j >= m_length)
            j -= m_length;
        const float left = line[j] + f * (line[j + 2] - line[j]);
        const float right = line[j + 1] + f * (line[j + 3] - line[j + 1]);
        // Clipped before the update, so the limited value enters both the damping term and the
        // next feedback.
        if (m_bp < m_floor)
            m_bp = m_floor;
        m_bp += m_h * (left + right + 1e-8f - m_lp - 2.0f * m_bp);
        m_lp += m_h * m_bp;
        outL[i] = l + m_mix * (left - l);
        outR[i] = r + m_mix * (right - r);
        m_mix += mixStep;
    }
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}
