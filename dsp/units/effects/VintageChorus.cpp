/*
 * Runs the sum of both inputs through one short delay line and mixes a single swept tap back into
 * left and right with separate gains. Control calls just note a change; process takes it, apply
 * turns the table values into targets, and the smoothed gains and depth walk there block by block.
 * Within a sample the tap is read first, then the write index steps, the outputs are formed, and
 * the filtered sum with feedback goes into the line. setStreamInfo must size the line first, since
 * process returns while its length is zero.
 */
#include "dsp/units/effects/VintageChorus.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace {
// The order is the parameter index order. DepthRow and FeedbackRow need their suffix because
// inside methods the class enum's Depth and Feedback would win.
enum Row
{
    Rate,
    DepthRow,
    Mix,
    FeedbackRow,
    Rows
};
constexpr uint32_t kLfoTag = 0x6c666f20; // 'lfo '
} // namespace

VintageChorus::VintageChorus(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::VintageChorus);
}

void VintageChorus::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    switch (index) {
    case Rate:
        m_increment = 2.0f * descriptors()[Rate].type->fromNormalized(x) * inverseSampleRate();
        return;
    case DepthRow:
        // Depth is kept in samples, at most 9.8 ms. With the 1.75 ms base delay the longest tap is
        // 11.55 ms, just inside the 12 ms line, so these three numbers must change together.
        m_target[Depth] = x * x * 0.0098f * fs;
        break;
    case Mix: {
        const float F = m_target[Feedback];
        // Both halves meet at x = 0.5 with dry gains of 0.71, wet gains near 0.2175 * (1 - F) and
        // no echo, so crossing the middle makes no jump. At x = 1 the left has dry plus echo and
        // the right has wet alone.
        if (x < 0.5f) {
            m_target[Echo] = 0.0f;
            m_target[DryL] = m_target[DryR] = 1.0f - 0.58f * x;
            m_target[WetL] = m_target[WetR] = (1.0f - F) * 0.435f * x;
        } else {
            const float c = 1.42f * (1.0f - x);
            m_target[DryL] = 0.58f * x + 0.42f;
            m_target[DryR] = c;
            m_target[Echo] = (x - 0.5f) * F;
            m_target[WetL] = (1.0f - F) * 0.3063f * c;
            m_target[WetR] = (0.215f * x + 0.11f) * (1.0f - F);
        }
        break;
    }
    case FeedbackRow:
        // Peaks at 0.44. At DC the line filter has a gain of 2 and the tap gain is at most 1, so
        // the loop gain there stays within 0.88.
        m_target[Feedback] = 0.44f * (2.0f * x - x * x);
        // The wet and echo gains contain the feedback amount, so they are worked out again.
        apply(Mix);
        break;
    default:
        return;
    }
    m_changed = true;
}

void VintageChorus::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool VintageChorus::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    for (float& s : m_s)
        s = 0.0f;
    const float fs = sampleRate();
    m_p = fs > 64000.0f ? 33290.0f / fs + 0.029f : 19051.0f / fs + 0.24f;
    m_phase = 0.0f;
    m_lfoCoefficient = 200.0f / fs;
    m_length = static_cast<int>(0.012f * fs);
    m_line.allocate(m_length, 3);
    m_write = 0;
    // Starts 5 ms above the write index and steps down with it, which keeps the distance fixed.
    // The modulo has a fallback divisor for a zero length.
    m_echo = static_cast<int>(0.005f * fs) % (m_length > 0 ? m_length : 1);
    for (int i = 0; i < Count; ++i) {
        m_value[i] = m_target[i];
        m_step[i] = 0.0f;
    }
    m_lfo = 0.0f;
    m_baseDelay = 0.00175f * fs;
    m_changed = false;
    return true;
}

void VintageChorus::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, m_changed) == Tail::Skip) {
        m_phase = std::fmod(m_phase + static_cast<float>(frames) * m_increment, 2.0f);
        return;
    }
    *flags &= ~OutputSilent;
    bool ramp = false;
    if (m_changed) {
        m_changed = false;
        const float g = smoothingStep();
        for (int i = 0; i < Count; ++i) {
            float d = (m_target[i] - m_value[i]) * g;
            if (std::fabs(d) < 1e-6f) {
                m_value[i] = m_target[i];
                d = 0.0f;
            } else if (i != Depth) {
                m_changed = true;
            }
            m_step[i] = d;
        }
        // Depth is in samples, much larger numbers than the gains, so it counts as settled within
        // 0.1 sample plus 0.1 percent.
        if (std::fabs(m_target[Depth] - m_value[Depth]) > 0.1f + 0.001f * m_value[Depth])
            m_changed = true;
        ramp = m_changed;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* line = m_line.data();
    const float P = m_p;
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        if (ramp)
            for (int s = 0; s < Count; ++s)
                m_value[s] += m_step[s];
        m_phase += m_increment;
        if (m_phase > 2.0f)
            m_phase -= 2.0f;
        const float t = m_phase > 1.0f ? 2.0f - m_phase : m_phase;
        m_lfo += m_lfoCoefficient * (t + 0.1f * (t * t - t) - m_lfo);
        const float q = m_baseDelay + m_lfo * m_value[Depth];
        const int k = static_cast<int>(q);
        const float f = q - static_cast<float>(k);
        int j = m_write + k;
        if (j >= m_length)
            j -= m_length;
        // j can be the last index of the line, so these reads may reach three samples past the
        // end, into the guard copied when the write index wraps.
        const float D = line[j], E = line[j + 1], F = line[j + 2], H = line[j + 3];
        const float cr = E + 0.5f * f * (F - D) + 0.5f * f * f * (2.0f * D - 5.0f * E + 4.0f * F - H) +
                         0.5f * f * f * f * (3.0f * (E - F) + H - D);
        const float T = 2.0f * cr * (0.455f + 0.045f * m_lfo);
        if (--m_write < 0) {
            m_write = m_length - 1;
            line[m_length] = line[0];
            line[m_length + 1] = line[1];
            line[m_length + 2] = line[2];
        }
        if (--m_echo < 0)
            m_echo = m_length - 1;
        outL[i] = m_value[Echo] * line[m_echo] + m_value[DryL] * l + m_value[WetL] * T;
        outR[i] = m_value[DryR] * r + m_value[WetR] * T;
        const float x = l + r + m_value[Feedback] * T + 1e-8f;
        // The last two states form a resonant low-pass fed with the old plus the new m_s[1], so
        // the old value is saved before it is overwritten.
        const float previous = m_s[1];
        m_s[0] += P * (x - m_s[0]);
        m_s[1] += P * (m_s[0] - m_s[1]);
        m_s[2] += P * (m_s[1] + previous - m_s[3] - m_s[2]);
        m_s[3] += P * m_s[2];
        line[m_write] = m_s[3];
    }
}

const void* VintageChorus::getChunk(uint32_t id, int& size)
{
    if (id == kLfoTag) {
        m_indicator = m_phase > 1.0f ? 1.0f : 0.0f;
        size = 4;
        // The result points into this object and changes with the next call for this tag.
        return &m_indicator;
    }
    size = 0;
    return nullptr;
}
