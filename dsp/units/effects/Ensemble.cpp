/*
 * Renders three moving reads over one mono delay line into a stereo output. setParameterValue()
 * merely notes a change; process() picks it up, recomputes the targets with apply() and glides
 * towards them. Width, dry and wet levels move per sample, while depth, delay and shimmer move in
 * controlStep(), once per 64 samples. The line is written downwards, so positions above the writer
 * hold older samples. setStreamInfo() has to size the line before process() renders anything.
 */
#include "dsp/units/effects/Ensemble.h"

#include "dsp/tables/UnitTables.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace {
enum Row
{
    Rate,
    DepthRow,
    DelayRow,
    ShimmerRow,
    WidthRow,
    Mix,
    Rows
};
// Offsets within an LFO cycle that spans 2, so 0.64 and 1.27 place the voices roughly a third of a
// cycle apart.
constexpr float kOffset[3] = {0.0f, 0.64f, 1.27f};
constexpr float kMultiplier[3] = {5.0f, 6.0f, 7.0f};
constexpr float kBase[3] = {0.45f, 0.40f, 0.35f};
constexpr float kDelayFactor[3] = {1.0f, 0.9f, 1.1f};
} // namespace

Ensemble::Ensemble(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Ensemble);
}

void Ensemble::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    switch (index) {
    case Rate:
        // The phase covers 2 per cycle and moves once per 64 samples: a rate of 1 at 48000 Hz
        // gives 128 / 48000, so 750 control steps complete a cycle.
        m_increment = 2.0f * physical(Rate) * 64.0f * inverseSampleRate();
        return;
    case DepthRow:
        m_target[Depth] = physical(DepthRow) * 0.001f * fs;
        break;
    case DelayRow:
        m_target[Delay] = physical(DelayRow) * 0.001f * fs + 0.001f;
        break;
    case ShimmerRow:
        m_target[Shimmer] = 0.1f * x;
        break;
    case WidthRow:
        m_target[Width] = 1.5f * x;
        break;
    case Mix:
        m_target[Dry] = 1.0f - x * x;
        m_target[Wet] = 0.3f * x - 0.15f * x * x;
        break;
    default:
        return;
    }
    m_changed = true;
}

void Ensemble::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool Ensemble::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    m_length = static_cast<int>(0.05f * sampleRate());
    m_line.resizeAndClear(m_length);
    for (Voice& v : m_voices)
        v = Voice();
    m_phase = 0.0f;
    // A count of 1 makes the first sample run controlStep(), so the voices get increments from the
    // current targets before they move.
    m_countdown = 1;
    m_write = 0;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    for (int i = 0; i < Count; ++i) {
        m_value[i] = m_target[i];
        m_step[i] = 0.0f;
    }
    // The wet path fades in, so a new stream never starts with a click from the line.
    m_value[Wet] = 0.0f;
    m_changed = true;
    return true;
}

float Ensemble::voiceDelay(int k) const
{
    int dist = m_voices[k].index - m_write;
    if (dist < 0)
        dist += m_length;
    return static_cast<float>(dist) + m_voices[k].fraction;
}

void Ensemble::controlStep()
{
    const float g = 10.0f * smoothingStep();
    for (int i = Depth; i <= Shimmer; ++i)
        m_value[i] += g * (m_target[i] - m_value[i]);
    m_phase += m_increment;
    if (m_phase > 1.0f)
        m_phase -= 2.0f;
    for (int k = 0; k < 3; ++k) {
        float d = m_phase + kOffset[k];
        if (d > 1.0f)
            d -= 2.0f;
        // The parabola reaches -0.25 and 0.25 at d = -0.5 and 0.5; as kBase is at least 0.35, the
        // bracket stays positive throughout the sweep.
        const float target =
            m_value[Depth] *
                ((1.0f - std::fabs(d)) * d +
                 (std::sin(kMultiplier[k] * 3.14159265f * d) + 1.0f) * m_value[Shimmer] + kBase[k]) +
            kDelayFactor[k] * m_value[Delay];
        Voice& v = m_voices[k];
        int dist = v.index - m_write;
        if (dist < 0)
            dist += m_length;
        // An increment of -1 follows the writer and keeps the delay constant; the remaining error
        // is spread over 64 samples. A target 32 samples longer gives 0.5 - 1 = -0.5. The clamp at
        // zero keeps a read from running back towards older samples.
        const float inc = (target - static_cast<float>(dist) - v.fraction) / 64.0f - 1.0f;
        v.increment = inc < 0.0f ? inc : 0.0f;
    }
}

void Ensemble::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (beginTail(frames, flags, m_changed) == Tail::Skip)
        return;
    *flags &= ~OutputSilent;
    bool ramp = false;
    if (m_changed) {
        m_changed = false;
        const float g = smoothingStep();
        for (int i = Width; i <= Wet; ++i) {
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
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* line = m_line.data();
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        if (ramp)
            for (int s = Width; s <= Wet; ++s)
                m_value[s] += m_step[s];
        if (--m_countdown <= 0) {
            m_countdown = 64;
            controlStep();
        }
        float e[3];
        for (int k = 0; k < 3; ++k) {
            Voice& v = m_voices[k];
            e[k] = line[v.index] + v.fraction * (line[v.index + 1] - line[v.index]);
            v.fraction += v.increment;
            while (v.fraction < 0.0f) {
                v.fraction += 1.0f;
                if (--v.index < 0)
                    v.index = m_length - 1;
            }
        }
        const float sum = e[0] + e[1] + e[2];
        const float diff = e[0] - e[1];
        outL[i] = sum + m_value[Dry] * l + m_value[Width] * diff;
        outR[i] = sum + m_value[Dry] * r - m_value[Width] * diff;
        // On wrapping, the first sample is repeated behind the last one, so interpolation at index
        // m_length - 1 can read its neighbour without a wrap test.
        if (--m_write < 0) {
            m_write = m_length - 1;
            line[m_length] = line[0];
        }
        // Written after the reads. Three voices fed back at 0.2 make a loop gain of at most 0.6,
        // so echoes die away; the tiny constant keeps the line off denormals.
        line[m_write] = m_value[Wet] * (l + r) + 0.2f * sum + 1e-8f;
    }
}
