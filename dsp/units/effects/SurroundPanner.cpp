/*
 * Runs the rotation and the gain ramps for the panners derived from it. setParameterValue() only
 * notes a change; process() takes it, recomputes all rows and then advances the phase once per
 * control period. Each such tick asks the subclass for targets() and spreads the difference over
 * the period, while mixFrame() uses the moving gains. setStreamInfo() has to come first, as it
 * derives the period and loads the shared rows.
 */
#include "dsp/units/effects/SurroundPanner.h"

#include "dsp/units/NoteValueTypes.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cmath>

namespace {

enum Shared
{
    RearOrder,
    LfeLevel,
    Rotate,
    Auto,
    Sync,
    Rate,
};

// Indexed by note value, longest first: entry 0 takes eight beats for a turn, entry 15 makes four
// turns per beat.
constexpr float kCyclesPerBeat[16] = {0.125f, 1.0f / 6.0f, 0.2f,  0.25f, 1.0f / 3.0f, 0.375f,
                                      0.5f,   2.0f / 3.0f, 0.75f, 1.0f,  4.0f / 3.0f, 1.5f,
                                      2.0f,   8.0f / 3.0f, 3.0f,  4.0f};

// Free rate in turns per second: 0.01 at x = 0, 1 at 0.5 and 10 at 1. The cubic term acts only
// above the centre.
float lfoRate(float x)
{
    const float t = x - 0.5f;
    return t < 0.0f ? 1.0f + 1.98f * t : 1.0f + 1.98f * t + 64.08f * t * t * t;
}

} // namespace

SurroundPanner::SurroundPanner(vey::INode* parent, wzStreamInfo* streamInfo, const wzUnitTable& table,
                               int rearOrderRow, int gainCount)
    : X7Effect(parent, streamInfo), m_rate(table, rearOrderRow + Rate, &NoteValues::longestFirst),
      m_first(rearOrderRow), m_gainCount(gainCount < MaxGains ? gainCount : MaxGains)
{
    installUnitTable(*this, table);
}

const wzParameterDescription* SurroundPanner::parameterInfo(int index)
{
    if (index == m_first + Rate && totalCount() > index)
        return m_rate.show(value(m_first + Sync) >= 0.5f);
    return X7Effect::parameterInfo(index);
}

// Only the two positions around p get a real gain. For p = 0.1, k is 0 and t is 0.5, so positions
// 0 and 1 both get about 0.708 g. floor() also wraps negative p: -0.1 becomes 0.9, between
// positions 4 and 0.
void SurroundPanner::rotation(float p, float g, float* out)
{
    for (int i = 0; i < 5; ++i)
        out[i] = 1e-15f;
    const float f = p - std::floor(p);
    const int k = f < 0.2f ? 0 : f < 0.4f ? 1 : f < 0.6f ? 2 : f < 0.8f ? 3 : 4;
    const float t = 5.0f * (f - 0.2f * static_cast<float>(k));
    out[k] = g * crossfade(t * t) + 1e-15f;
    out[(k + 1) % 5] = g * crossfade((t - 1.0f) * (t - 1.0f)) + 1e-15f;
}

float SurroundPanner::rotationOffset()
{
    float o = m_rotate * 0.01f;
    // Resting at phase 1 makes the automatic part a whole turn when auto is switched on, so the
    // rotation starts from the angle set by hand.
    if (m_auto == 0.0f)
        m_phase = 1.0f;
    else
        o += m_auto * (m_phase + 1.0f);
    return o;
}

void SurroundPanner::apply(int index)
{
    const int shared = index - m_first;
    const float x = value(index);
    switch (shared) {
    case RearOrder:
        m_rearSwapped = x >= 0.5f;
        break;
    case LfeLevel:
        m_lfeGain = 2.0f * x * x;
        break;
    case Rotate:
        m_rotate = (x - 0.5f) * 200.0f;
        break;
    case Auto: {
        // Rounds to three settings: off below 0.25, one direction from 0.25 and the other from
        // 0.75. The factor of 0.5 turns the phase span of 2 into one full circle.
        const int i = static_cast<int>(std::floor(2.0f * x + 0.5f));
        m_auto = i == 1 ? -0.5f : i >= 2 ? 0.5f : 0.0f;
        break;
    }
    case Sync:
        m_sync = x >= 0.5f;
        apply(m_first + Rate);
        break;
    case Rate: {
        int k = NoteValues::longestFirst.toIndex(x);
        k = k < 0 ? 0 : k > 15 ? 15 : k;
        // Doubled because one turn covers phases -1 to 1.
        m_cyclesTwice = 2.0f * kCyclesPerBeat[k];
        float c;
        if (m_sync) {
            const double bps = streamInfo() ? streamInfo()->beatsPerSample() : 0.0;
            c = static_cast<float>(m_cyclesTwice * bps);
        } else {
            c = 2.0f * lfoRate(x) * inverseSampleRate();
        }
        // c is the phase step per sample, and the phase moves once per control period. m_period
        // must therefore be set before this row is applied.
        m_increment = static_cast<float>(m_period) * c;
        break;
    }
    default:
        applyOwn(index);
        break;
    }
}

void SurroundPanner::setParameterValue(int index, float value)
{
    const int sync = m_first + Sync;
    // Read before the base class stores the new value, or the change of sync could not be detected
    // below.
    const bool wasSynced = sync < totalCount() && this->value(sync) >= 0.5f;
    X7Effect::setParameterValue(index, value);
    if (index < 0 || index >= totalCount())
        return;
    // The rate row reads differently with the sync: the view hears it from the control side.
    if (index == sync && wasSynced != (this->value(sync) >= 0.5f))
        showRow(m_first + Rate);
    noteParameterChange();
}

void SurroundPanner::applyAll()
{
    for (int i = 0; i < publicCount(); ++i)
        apply(i);
}

void SurroundPanner::tempoChanged(unsigned)
{
    if (m_sync)
        apply(m_first + Rate);
}

// Jumps to the targets; the zero steps hold the gains there until the next control tick.
void SurroundPanner::setGainsDirectly()
{
    float t[MaxGains];
    targets(t);
    for (int i = 0; i < m_gainCount; ++i) {
        m_gain[i] = t[i];
        m_step[i] = 0.0f;
    }
}

bool SurroundPanner::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    m_cyclesTwice = 0.0f;
    m_phase = 1.0f;
    m_increment = 0.0f;
    m_sync = false;
    m_countdown = 1;
    // About 1.45 ms per control period: 48000 Hz gives 69 samples.
    m_period = static_cast<int>(sampleRate() * 0.0014512471f);
    if (m_period < 1)
        m_period = 1;
    m_controlStep = 1.0f / static_cast<float>(m_period);
    m_rearSwapped = true;
    markParameterChangesTaken();
    applyAll();
    if (m_sync)
        showRow(m_first + Rate); // the set-up started from free-running
    m_changed = false;
    setGainsDirectly();
    return true;
}

void SurroundPanner::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    for (int c = 0; c < 6; ++c)
        if (!inputs[c] || !outputs[c])
            return; // a panner needs the six channels of a surround patch
    if (takeParameterChanges())
        applyAll();
    if (beginTail(frames, flags, false) == Tail::Skip) {
        // Free-running rotation goes on while skipped, so it resumes at the right angle.
        if (!m_sync) {
            // The phase advances by the skipped frames' share of control periods; the loop allows
            // for more than one wrap in a long block.
            m_phase += static_cast<float>(frames) * m_increment / static_cast<float>(m_period);
            while (m_phase > 1.0f)
                m_phase -= 2.0f;
        }
        // The gains are out of date after a skip, so the next rendered block sets them directly
        // instead of ramping from old values.
        m_changed = true;
        return;
    }
    if (m_sync) {
        if (const wzStreamInfo* s = streamInfo()) {
            // The song position fixes the phase, so a jump in the song lands on the right angle.
            // fmod() keeps the sign of its first argument: -0.5 becomes 1.5, then phase 0.5.
            const double v = std::fmod((s->beatPosition() - s->startBeat()) * m_cyclesTwice + 1.0, 2.0);
            m_phase = static_cast<float>((v < 0.0 ? v + 2.0 : v) - 1.0);
        }
    }
    if (m_changed) {
        m_changed = false;
        setGainsDirectly();
        m_countdown = m_period;
    }
    *flags |= 0x700000;
    float t[MaxGains];
    for (int i = 0; i < frames; ++i) {
        if (--m_countdown <= 0) {
            m_countdown = m_period;
            m_phase += m_increment;
            if (m_phase > 1.0f)
                m_phase -= 2.0f;
            targets(t);
            // The step is measured from the gain actually reached, so rounding errors do not build
            // up from one period to the next.
            for (int g = 0; g < m_gainCount; ++g)
                m_step[g] = (t[g] - m_gain[g]) * m_controlStep;
        }
        for (int g = 0; g < m_gainCount; ++g)
            m_gain[g] += m_step[g];
        mixFrame(inputs, outputs, offset + i);
    }
}
