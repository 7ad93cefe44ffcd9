/*
 * Mixes each channel with a swept read of one delay line that both channels feed.
 * setParameterValue() only stores a value and notes the change; process() picks it up at the next
 * block, where apply() derives new targets. Gains, phase offset and delay times then ramp toward
 * those targets per sample, while the LFO's speed and wave switch at once. setStreamInfo() has to
 * come first, because it sizes the line and process() returns while the length is zero.
 */
#include "dsp/units/effects/Chorus.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/BufferLevel.h"

#include <dsp/framework/wzParameterType.h>

#include <cmath>

namespace {
// These index both value() and descriptors(), so their order has to match the installed table.
enum Row
{
    Rate,
    DepthRow,
    PreDelay,
    FeedbackRow,
    LfoWave,
    LfoPhase,
    Mix,
    Rows
};
constexpr uint32_t kLfoTag = 0x6c666f20; // 'lfo '
} // namespace

Chorus::Chorus(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Chorus);
}

void Chorus::apply(int index)
{
    const float x = value(index);
    const float fs = sampleRate();
    auto physical = [this](int row) { return descriptors()[row].type->fromNormalized(value(row)); };
    switch (index) {
    case Rate:
        // One LFO cycle spans 0 to 2 in phase, hence the factor 2. The early return leaves
        // m_changed alone because the increment is not ramped.
        m_increment = 2.0f * inverseSampleRate() * physical(Rate);
        return;
    case DepthRow:
        m_target[Depth] = physical(DepthRow) * 0.001f * fs;
        break;
    case PreDelay:
        m_target[Delay] = physical(PreDelay) * 0.001f * fs;
        break;
    case FeedbackRow:
        // Each tap sums two reads, so both taps together return up to four times the line's level;
        // 0.245 holds the loop gain to 0.98 with this row at 1.
        m_target[Feedback] = value(Mix) < 0.01f ? 0.0f : 0.245f * x;
        break;
    case LfoWave:
        m_sine = descriptors()[LfoWave].type->toIndex(x) != 0;
        break;
    case LfoPhase:
        m_target[Offset] = 2.0f * x + 1.0f;
        break;
    case Mix:
        m_target[Dry] = 1.0f - x * x;
        m_target[Wet] = 0.5f * x - 0.25f * x * x;
        // Feedback is cut below 1 % Mix, so a Mix change has to derive it again.
        apply(FeedbackRow);
        break;
    default:
        return;
    }
    m_changed = true;
}

void Chorus::applyAll()
{
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

void Chorus::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows && descriptors())
        noteParameterChange();
}

bool Chorus::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    markParameterChangesTaken();
    applyAll();
    m_length = static_cast<int>(0.05f * sampleRate());
    // The three extra samples let tap() read past the end without wrapping each index.
    m_line.allocate(m_length, 3);
    m_write = 0;
    m_yL = m_yR = 0.0f;
    m_phase = 0.0f;
    for (int i = 0; i < Count; ++i) {
        m_value[i] = m_target[i];
        m_step[i] = 0.0f;
    }
    // The wet path fades in, so that a new stream never starts with a click from the line.
    m_value[Wet] = 0.0f;
    m_value[Feedback] = 0.0f;
    m_changed = true;
    return true;
}

float Chorus::tap(float phase) const
{
    // Folds the 0 to 2 phase into a triangle; the cubic below rounds it, e.g. 0.25 becomes 0.156.
    float t = phase > 1.0f ? 2.0f - phase : phase;
    if (m_sine)
        t = (3.0f - 2.0f * t) * t * t;
    const float q = m_value[Delay] + t * m_value[Depth];
    const int k = static_cast<int>(q);
    const float f = q - static_cast<float>(k);
    int j = k + m_write;
    // One subtraction is enough only while Delay plus Depth stays below m_length.
    if (j >= m_length)
        j -= m_length;
    const float* line = m_line.data();
    const float a = line[j] + f * (line[j + 1] - line[j]);
    float f2 = f + 0.5f;
    float b;
    if (f2 > 1.0f) {
        f2 -= 1.0f;
        b = line[j + 1] + f2 * (line[j + 2] - line[j + 1]);
    } else {
        b = line[j] + f2 * (line[j + 1] - line[j]);
    }
    return a + b;
}

void Chorus::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0 || m_length <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, m_changed) == Tail::Skip)
        return;
    *flags &= ~OutputSilent;

    if (m_changed) {
        m_changed = false;
        const float g = smoothingStep();
        for (int i = 0; i < Count; ++i) {
            float d = (m_target[i] - m_value[i]) * g;
            if (std::fabs(d) < 1e-6f) {
                m_value[i] = m_target[i];
                d = 0.0f;
            } else if (i < Depth) {
                m_changed = true;
            }
            // Delay times move more slowly than gains, since a moving tap bends the pitch.
            m_step[i] = i == Depth ? d * 0.5f : i == Delay ? d * 0.25f : d;
        }
        // A small remaining error is accepted: at a depth of 100 samples the ramp may stop within
        // 0.2 of the target.
        if (std::fabs(m_target[Depth] - m_value[Depth]) > 0.1f + 0.001f * m_value[Depth] ||
            std::fabs(m_target[Delay] - m_value[Delay]) > 0.1f + 0.001f * m_value[Delay])
            m_changed = true;
    }
    const bool ramp = m_changed;

    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    float* line = m_line.data();
    for (int i = 0; i < frames; ++i) {
        const float l = inL[i];
        const float r = inR[i];
        if (ramp)
            for (int s = 0; s < Count; ++s)
                m_value[s] += m_step[s];
        m_phase += m_increment;
        float pL = m_phase + m_value[Offset];
        while (pL > 2.0f)
            pL -= 2.0f;
        while (m_phase > 2.0f)
            m_phase -= 2.0f;
        m_leftPhase = pL;
        const float sL = tap(pL);
        // A coefficient above 1 lifts the treble that the interpolation dulls; the pole at -0.46
        // keeps it stable.
        m_yL += 1.46f * (sL - m_yL);
        float pR = pL + m_value[Offset];
        while (pR > 2.0f)
            pR -= 2.0f;
        const float sR = tap(pR);
        m_yR += 1.46f * (sR - m_yR);
        if (--m_write < 0) {
            m_write = m_length - 1;
            // Refreshes the copies of the first three samples each time the write index wraps, so
            // reads across the end stay continuous.
            line[m_length] = line[0];
            line[m_length + 1] = line[1];
            line[m_length + 2] = line[2];
        }
        outL[i] = m_yL + m_value[Dry] * l;
        outR[i] = m_yR + m_value[Dry] * r;
        // Feeds back the raw taps, not m_yL and m_yR, whose treble lift would push the loop gain
        // above 1. The tiny constant keeps the line out of denormals.
        line[m_write] = m_value[Feedback] * (sL + sR) + m_value[Wet] * (l + r) + 1e-8f;
    }
    if ((*flags & InputSilent) && !bufferIsBelowThreshold(outputs, frames, offset, 1e-6f))
        reloadTail();
}

const void* Chorus::getChunk(uint32_t id, int& size)
{
    if (id == kLfoTag) {
        m_indicator = m_leftPhase > 1.0f ? 1.0f : 0.0f;
        size = 4;
        return &m_indicator;
    }
    size = 0;
    return nullptr;
}
