/*
 * Scales two channels by gains that follow one phase running from 0 to 1 per cycle, advanced
 * freely or read from the song position at each block. A parameter change only stores the value
 * and leaves a note; the next process call takes the note and derives every setting again before
 * rendering. The second channel reads the phase shifted by m_modeOffset, so 0 moves both together
 * and 0.5 pans between them. Phase, gains and smoothed depth carry over from block to block.
 */
#include "dsp/units/effects/VintageTremolo.h"

#include "dsp/units/NoteValueTypes.h"

#include <dsp/framework/wzParameterType.h>
#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

namespace {
// Sync and Rate must stay at 1 and 2, the values of SyncRow and RateRow in the header.
enum Row
{
    Depth,
    Sync,
    Rate,
    Shape,
    SyncPhase,
    Mode,
    Rows
};
constexpr float kCyclesPerBeat[16] = {0.125f, 1.0f / 6.0f, 0.2f,  0.25f, 1.0f / 3.0f, 0.375f,
                                      0.5f,   2.0f / 3.0f, 0.75f, 1.0f,  4.0f / 3.0f, 1.5f,
                                      2.0f,   8.0f / 3.0f, 3.0f,  4.0f};
} // namespace

VintageTremolo::VintageTremolo(vey::INode* parent, wzStreamInfo* streamInfo)
    : X7Effect(parent, streamInfo), m_row2(UnitTables::VintageTremolo, RateRow, &NoteValues::longestFirst)
{
    installUnitTable(*this, UnitTables::VintageTremolo);
}

const wzParameterDescription* VintageTremolo::parameterInfo(int index)
{
    // Asks the stored value, not m_sync, which lags until the rows are next applied.
    if (index == RateRow)
        return m_row2.show(value(SyncRow) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

void VintageTremolo::tempoChanged(unsigned)
{
    const float x = value(Rate);
    // Rounds to the nearest of the 16 entries: 0.6 gives 9.5, cut to 9, so one cycle per beat.
    int i = static_cast<int>(15.0f * x + 0.5f);
    i = i < 0 ? 0 : i > 15 ? 15 : i;
    m_cyclesPerBeat = kCyclesPerBeat[i];
    const wzStreamInfo* s = streamInfo();
    if (m_sync)
        m_increment = static_cast<float>(s ? s->beatsPerSample() : 0.0) * m_cyclesPerBeat;
    else
        m_increment = descriptors()[Rate].type->fromNormalized(x) * inverseSampleRate();
}

void VintageTremolo::recomputeRate()
{
    tempoChanged(0);
    const float x = value(Rate);
    const float fs = sampleRate();
    if (m_modeOffset > 0.0f) {
        // With the channels half a cycle apart the gate speeds up with the rate: the opening time
        // constant shrinks from about 27 ms at 0 to 5.5 ms at 1.
        m_rise = 1.0f - std::exp(-std::exp(1.6f * x + 3.6f) / fs);
        m_duty = 0.57f + 0.15f * x * x;
        m_fall = 1.0f - std::exp(-std::exp(2.0f * x + 2.8f) / fs);
    } else {
        m_rise = 1.0f - std::exp(-60.3f / fs);
        m_duty = 0.58f;
        m_fall = 1.0f - std::exp(-16.4f / fs);
    }
}

void VintageTremolo::apply(int index)
{
    const float x = value(index);
    auto listIndex = [this, x](int row) {
        const wzParameterType* t = descriptors()[row].type;
        return t ? t->toIndex(x) - t->indexOffset() : 0;
    };
    switch (index) {
    case Depth:
        m_depth = x;
        break;
    case Sync:
        m_sync = x >= 0.5f;
        recomputeRate();
        break;
    case Rate:
        recomputeRate();
        break;
    case Shape:
        m_square = listIndex(Shape) != 0;
        break;
    case SyncPhase:
        // Equals 0.5 - x wrapped into one cycle; the middle setting gives 1.0, which the fmod in
        // process turns into no shift.
        m_syncPhase = x < 0.5f ? 0.5f - x : 1.5f - x;
        break;
    case Mode:
        m_modeOffset = listIndex(Mode) != 0 ? 0.5f : 0.0f;
        recomputeRate();
        break;
    default:
        break;
    }
}

void VintageTremolo::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= Rows || !descriptors())
        return;
    // The rate row reads differently with the sync: the view hears it from the control side.
    if (index == Sync)
        showRow(Rate);
    noteParameterChange();
}

void VintageTremolo::applyAll()
{
    // Sync and Rate run before Mode has set its offset, but Mode recomputes the rate itself, so
    // the coefficients end up consistent.
    for (int i = 0; i < Rows; ++i)
        apply(i);
}

bool VintageTremolo::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    if (!descriptors())
        return true;
    markParameterChangesTaken();
    applyAll();
    showRow(Rate);
    m_phase = 1.0f;
    m_gain[0] = m_gain[1] = 1.0f;
    m_sineDepth = 1.3f * m_depth;
    return true;
}

void VintageTremolo::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // A free phase keeps running through silence; a synced one is read from the song again at
        // the next rendered block.
        if (!m_sync)
            m_phase = std::fmod(m_phase + static_cast<float>(frames) * m_increment, 1.0f);
        m_gain[0] = m_gain[1] = 1.0f;
        return;
    }
    if (m_sync) {
        const wzStreamInfo* s = streamInfo();
        const double d = s ? s->beatPosition() - s->startBeat() : 0.0;
        // fmod keeps the sign, so a negative position needs the added cycle: -1.25 becomes -0.25,
        // then 0.75.
        double p = std::fmod(d * m_cyclesPerBeat + m_syncPhase, 1.0);
        if (p < 0.0)
            p += 1.0;
        m_phase = static_cast<float>(p);
    }
    float* in[2] = {inputs[0] + offset, inputs[1] + offset};
    float* out[2] = {outputs[0] + offset, outputs[1] + offset};
    if (m_square) {
        // The gain is squared on output, so depth 0.75 closes towards 0.4375 and passes about
        // 0.19. The floor keeps a full-depth gain from sinking into denormals.
        float h = 1.0f - m_depth * m_depth;
        if (h < 1e-8f)
            h = 1e-8f;
        for (int i = 0; i < frames; ++i) {
            m_phase += m_increment;
            if (m_phase > 1.0f)
                m_phase -= 1.0f;
            float p2 = m_phase + m_modeOffset;
            if (p2 > 1.0f)
                p2 -= 1.0f;
            const float u[2] = {m_phase, p2};
            for (int c = 0; c < 2; ++c) {
                float& g = m_gain[c];
                if (u[c] < m_duty)
                    g += (1.0f - g) * m_rise;
                else
                    g += (h - g) * m_fall;
                out[c][i] = g * g * in[c][i];
            }
        }
        return;
    }
    const float target = 1.3f * m_depth;
    float step = (target - m_sineDepth) * smoothingStep();
    if (std::fabs(step) < 1e-6f) {
        m_sineDepth = target;
        step = 0.0f;
    }
    for (int i = 0; i < frames; ++i) {
        m_sineDepth += step;
        m_phase += m_increment;
        if (m_phase > 1.0f)
            m_phase -= 1.0f;
        float p2 = m_phase + m_modeOffset;
        if (p2 > 1.0f)
            p2 -= 1.0f;
        const float u[2] = {m_phase, p2};
        for (int c = 0; c < 2; ++c) {
            const float v = 2.0f * u[c] - 1.0f;
            // v - v^3 stays within 0.3849 either way and is zero at both ends, so the wrap makes
            // no jump. With the offset and the factor 1.3 the target dips from 1 to about 1 -
            // depth.
            const float t = 1.0f - m_sineDepth * (v - v * v * v + 0.3849f);
            m_gain[c] += 0.003f * (t - m_gain[c]);
            out[c][i] = m_gain[c] * in[c][i];
        }
    }
}
