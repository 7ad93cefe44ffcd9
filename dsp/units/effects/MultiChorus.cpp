#include "dsp/units/effects/MultiChorus.h"

#include "dsp/units/blocks/DspFormulas.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>
#include <cstring>

namespace {
enum Row
{
    Rate,
    DepthRow,
    PreDelay,
    WidthRow,
    LowCut,
    Mode,
    LfoWave,
    Mix,
    Rows
};
enum Setting
{
    Three,
    Four,
    Six
};

inline float wrap(float u)
{
    while (u > 1.0f)
        u -= 2.0f;
    return u;
}
} // namespace

MultiChorus::MultiChorus(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::MultiChorus);
}

void MultiChorus::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    auto listIndex = [this, x](int row) {
        const wzParameterType* t = descriptors()[row].type;
        return t ? t->toIndex(x) - t->indexOffset() : 0;
    };
    switch (index) {
    case Rate:
        m_increment = 64.0f * physical(Rate) * inverseSampleRate();
        return;
    case DepthRow:
        m_depthTarget = physical(DepthRow) * 0.001f * fs;
        break;
    case PreDelay: {
        const float d = physical(PreDelay) * 0.001f * fs;
        m_delayTarget = d > 1.01f ? d : 1.01f;
        break;
    }
    case WidthRow:
        m_target[Width] = 0.5f - 0.5f * x;
        apply(Mix);
        break;
    case LowCut: {
        const float a =
            x < 0.01f ? 5.0f * inverseSampleRate() : 2.0f * physical(LowCut) * inverseSampleRate();
        m_cutTarget = dspWarpPolynomial(a);
        break;
    }
    case Mode: {
        const int i = listIndex(Mode);
        m_voicesSetting = i < 0 ? 0 : i > 2 ? 2 : i;
        static const float spacing[3][2] = {{0.5f, 0.33333334f}, {1.0f, 0.4f}, {1.0f, 0.2857143f}};
        m_spacing = spacing[m_voicesSetting][m_sine ? 1 : 0];
        m_gain34 = m_voicesSetting == Three ? 0.5f : 1.0f;
        break;
    }
    case LfoWave:
        m_sine = listIndex(LfoWave) != 0;
        apply(Mode);
        break;
    case Mix: {
        const float m = value(Mix);
        const float c = m - m * m;
        m_target[Dry] = 1.0f - m + 0.8284f * c;
        m_target[Wet] = 0.33f * (m + 0.8284f * c) * (1.0f - 0.293f * value(WidthRow));
        break;
    }
    default:
        return;
    }
    m_changed = true;
}

void MultiChorus::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool MultiChorus::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    m_n = static_cast<int>(0.055f * sampleRate());
    m_lineA.allocate(m_n + 1, 4);
    m_lineB.allocate(m_n + 1, 4);
    m_write = 0;
    for (Voice& v : m_voices)
        v = Voice();
    m_countdown = 1;
    m_phase = 0.0f;
    m_yL = m_yR = 0.0f;
    std::memset(m_band, 0, sizeof m_band);
    std::memset(m_low, 0, sizeof m_low);
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    m_depth = m_depthTarget;
    m_delay = m_delayTarget;
    m_cut = m_cutTarget;
    m_appliedVoices = m_voicesSetting;
    m_appliedSine = m_sine;
    m_target[Fade] = 1.0f;
    for (int i = 0; i < Count; ++i) {
        m_value[i] = m_target[i];
        m_step[i] = 0.0f;
    }
    // The lines fade in, so a new stream never starts with a click.
    m_value[Fade] = 0.0f;
    m_changed = true;
    return true;
}

float MultiChorus::shape(float u) const
{
    const float a = std::fabs(u);
    return m_sine ? a * a * (3.0f - 2.0f * a) : a;
}

float MultiChorus::voiceDelay(int k) const
{
    int dist = m_voices[k].index - m_write;
    if (dist < 1)
        dist += m_n + 1;
    return static_cast<float>(dist) + m_voices[k].fraction;
}

void MultiChorus::aim(Voice& v, float target) const
{
    int dist = v.index - m_write;
    if (dist < 1)
        dist += m_n + 1;
    const float inc = (target - v.fraction - static_cast<float>(dist)) / 32.0f - 1.0f;
    v.increment = inc < 0.0f ? inc : 0.0f;
}

float MultiChorus::read(const float* line, Voice& v) const
{
    v.fraction += v.increment;
    while (v.fraction < 0.0f) {
        v.fraction += 1.0f;
        if (--v.index < 0)
            v.index = m_n;
    }
    const float f = v.fraction;
    const float a = line[v.index], b = line[v.index + 1], c = line[v.index + 2];
    if (f <= 0.5f)
        return 2.0f * (a + (f + 0.25f) * (b - a));
    return (1.0f - f) * a + 1.5f * b + (f - 0.5f) * c;
}

void MultiChorus::controlStep()
{
    const float k = 32.0f * smoothingStep();
    m_depth += k * (m_depthTarget - m_depth);
    m_delay += k * (m_delayTarget - m_delay);
    m_cut += k * (m_cutTarget - m_cut);
    m_phase = wrap(m_phase + m_increment);
    const float d5 = 0.005f * sampleRate();
    const float p = m_phase;
    const float depth = m_depth, delay = m_delay;
    float t[6];
    if (m_voicesSetting == Six && !m_sine) {
        const float p3 = wrap(p + m_spacing), p5 = wrap(p + 2.0f * m_spacing);
        t[0] = delay + depth * std::fabs(p);
        t[1] = delay + d5 + depth * (1.0f - std::fabs(p));
        t[2] = 0.5f * delay + 1.0f + depth * std::fabs(p3);
        t[3] = 0.5f * delay + d5 + depth * (1.0f - std::fabs(p3));
        t[4] = d5 + 0.5f * depth * std::fabs(p5);
        t[5] = d5 + 0.5f * depth * (1.0f - std::fabs(p5));
    } else {
        const float depth1 = m_voicesSetting == Four && m_sine ? depth * 0.8695652f : depth;
        const float p3 = wrap(p + m_spacing), p5 = wrap(p + 2.0f * m_spacing);
        t[0] = delay + depth1 * shape(p);
        t[1] = m_voicesSetting == Three ? delay + depth1 * shape(p5) : delay + depth1 * (1.0f - shape(p));
        const float delay3 = m_voicesSetting == Four && !m_sine ? 0.5f * delay + d5 : delay;
        const float depth3 = m_voicesSetting == Six && m_sine ? depth * 0.82608694f : depth;
        t[2] = delay3 + depth3 * shape(p3);
        t[3] = m_voicesSetting == Three ? t[2] : delay3 + depth3 * (1.0f - shape(p3));
        t[4] = delay + 0.73913044f * depth * shape(p5);
        t[5] = delay + 0.73913044f * depth * (1.0f - shape(p5));
    }
    for (int v = 0; v < 6; ++v)
        aim(m_voices[v], t[v]);
}

void MultiChorus::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_n <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (!m_changed && beginTail(frames, flags, false) == Tail::Skip) {
        m_phase += static_cast<float>(frames) / 32.0f * m_increment;
        while (m_phase > 1.0f)
            m_phase -= 2.0f;
        return;
    }
    *flags &= ~OutputSilent;

    bool force = false;
    if (m_voicesSetting != m_appliedVoices || m_sine != m_appliedSine) {
        m_appliedVoices = m_voicesSetting;
        m_appliedSine = m_sine;
        // A new voicing restarts the wet fade rather than jumping between read positions.
        m_value[Wet] = 0.0f;
        force = true;
    }
    bool ramp = false;
    if (m_changed || force) {
        m_changed = false;
        const float g = smoothingStep();
        for (int i = 0; i < Count; ++i) {
            float d = (m_target[i] - m_value[i]) * g;
            if (std::fabs(d) < 1e-6f) {
                m_value[i] = m_target[i];
                d = 0.0f;
            } else {
                m_changed = true;
            }
            m_step[i] = d;
        }
        ramp = m_changed;
    }

    const bool cascade = m_appliedVoices == Six && !m_appliedSine;
    const bool six = m_appliedVoices == Six;
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* a = m_lineA.data();
    float* b = m_lineB.data();
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        if (ramp)
            for (int s = 0; s < Count; ++s)
                m_value[s] += m_step[s];
        if (--m_countdown <= 0) {
            m_countdown = 32;
            controlStep();
        }
        const float x[2] = {l, r};
        float h[2];
        for (int c = 0; c < 2; ++c) {
            h[c] = x[c] + 1e-8f - 2.0f * m_band[c] - m_low[c];
            m_band[c] += m_cut * h[c];
            m_low[c] += m_cut * m_band[c];
        }
        const float fade = m_value[Fade];
        float left, right;
        if (cascade) {
            a[m_write] = fade * 0.5f * (h[0] + h[1]);
            const float e5 = read(a, m_voices[4]);
            const float e6 = read(a, m_voices[5]);
            b[m_write] = fade * 0.3535f * (h[0] + h[1] + e5 + e6);
        } else {
            a[m_write] = fade * h[0];
            b[m_write] = fade * h[1];
        }
        if (--m_write < 0) {
            m_write = m_n;
            std::memcpy(a + m_n + 1, a, 4 * sizeof(float));
            std::memcpy(b + m_n + 1, b, 4 * sizeof(float));
        }
        if (cascade) {
            const float e1 = read(b, m_voices[0]);
            const float e2 = read(b, m_voices[1]);
            const float e3 = read(b, m_voices[2]);
            const float e4 = read(b, m_voices[3]);
            left = e1 + e3;
            right = e2 + e4;
        } else {
            left = read(a, m_voices[0]) + m_gain34 * read(a, m_voices[2]);
            right = read(b, m_voices[1]) + m_gain34 * read(b, m_voices[3]);
            if (six) {
                left += read(a, m_voices[4]);
                right += read(b, m_voices[5]);
            }
        }
        m_yL += 1.45f * (left + 1e-8f - m_yL);
        m_yR += 1.45f * (right + 1e-8f - m_yR);
        const float W = m_value[Width];
        outL[i] = m_low[0] + m_value[Dry] * (l - m_low[0]) + m_value[Wet] * (m_yL - W * (m_yL - m_yR));
        outR[i] = m_low[1] + m_value[Dry] * (r - m_low[1]) + m_value[Wet] * (m_yR + W * (m_yL - m_yR));
    }
}
