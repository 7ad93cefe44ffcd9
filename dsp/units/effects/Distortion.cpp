/*
 * Each chain runs its input through a two-stage pre-filter, drive and bias, slope-dependent gain
 * reduction, the clipper, optional folding, DC removal and the high cut; process() then mixes the
 * result with the dry input. Parameter changes are only noted when they arrive: process() turns
 * them into ramp targets through apply() at the start of a block, and the ramps move once per
 * sample. setStreamInfo() derives the rate-dependent factors and clears the chains, and the first
 * block that runs afterwards primes them with the bias.
 */
#include "dsp/units/effects/Distortion.h"

#include "dsp/tables/UnitTables.h"
#include "dsp/units/blocks/OnePole.h"

#include <cmath>

namespace {
enum Row
{
    Mode,
    PreShape,
    Drive,
    Headroom,
    Bias,
    HighCut,
    Output,
    Stereo,
    Mix,
    Rows
};
} // namespace

Distortion::Distortion(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::Distortion);
    Distortion::setStreamInfo(streamInfo);
}

void Distortion::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case Mode:
        m_mode.target = 220.0f * x;
        break;
    case PreShape:
        m_pre.target = x;
        break;
    case Drive:
    case Headroom:
    case Output: {
        // Headroom trades gain before the clipper for gain after it. At 1, b is 0 and nothing
        // shifts; at 0, b is -2.3, so the drive grows about tenfold and the output gain falls to a
        // tenth.
        const float b = 2.3f * (value(Headroom) - 1.0f);
        const float d = value(Drive);
        const float o = value(Output);
        m_drive.target = std::exp(6.9f * d * d - b);
        m_output.target = 2.0f * o * o * std::exp(b) + 0.00001f;
        break;
    }
    case Bias:
        m_bias.target = 1e-8f - 0.25f * x;
        break;
    case HighCut: {
        const float hz = 1000.0f * std::exp(2.9957323f * x);
        const float a = onePoleCoefficient(hz * inverseSampleRate());
        // Up to 0.75 this is a plain one-pole coefficient. Above that it blends towards 1.5,
        // reached at x = 1, where the filter overshoots yet stays stable (its pole is at -0.5) and
        // lifts the top: the gain is 1 at DC and 3 at half the sample rate.
        m_highCut.target = x <= 0.75f ? a : a + 4.0f * (x - 0.75f) * (1.5f - a);
        break;
    }
    case Stereo:
        m_stereo = x >= 0.5f;
        break;
    case Mix:
        m_mix.target = x * x;
        break;
    default:
        break;
    }
    m_changed = true;
}

void Distortion::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < Rows)
        noteParameterChange();
}

bool Distortion::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    for (Chain& c : m_chain) {
        c = Chain{};
        c.clipper.reset(0.25f);
    }
    const float fs = sampleRate();
    m_k600 = onePoleCoefficient(600.0f / fs);
    m_envRate = 300.0f / fs;
    m_slope = 0.00013f * fs;
    m_dcRate = 100.0f / fs;
    markParameterChangesTaken();
    for (int i = 0; i < Rows; ++i)
        apply(i);
    // Fresh state has nothing to glide from, so the ramps land on their targets, and the flag that
    // apply() raised is dropped again.
    for (Ramp* r : {&m_mix, &m_pre, &m_bias, &m_drive, &m_mode, &m_output, &m_highCut})
        r->snap();
    m_changed = false;
    m_reset = true;
    return true;
}

// Adds an odd polynomial scaled by j, so positive and negative input fold alike and j = 0 returns
// c unchanged. The bracket changes sign at |c| of about 0.45: smaller values are pulled in and
// larger ones pushed out. With c = 1 and j = 1 the first line gives 1.4 and the second 1.4084.
float Distortion::fold(float c, float j) const
{
    c += j * c * c * c * (0.5f * c * c - 0.1f);
    return c + 0.006f * j * c;
}

float Distortion::run(Chain& ch, float in, float j, bool folding)
{
    // s1 has to be updated before s2, which integrates the new value. In the sum below, m_pre at 0
    // leaves u - 0.5 * s2, the brighter mix, and at 1 leaves s1 + 0.5 * s2, the darker one.
    const float u = in - ch.s1 + 1e-8f;
    ch.s1 += m_k600 * (u - ch.s2);
    ch.s2 += m_k600 * ch.s1;
    const float y =
        ((ch.s1 + ch.s2 - u) * m_pre.current - 0.5f * ch.s2 + u) * m_drive.current + m_bias.current;
    // At rest env settles at 0.5, and gain is reduced only above 1, so slow signals pass
    // untouched. m_slope grows with the sample rate to make the step a slope in time: at 48 kHz it
    // is 6.24, and a sustained step above about 0.08 per sample is needed.
    ch.env += m_envRate * (m_slope * std::fabs(y - ch.prev) + 0.5f - ch.env);
    ch.prev = y;
    float c = ch.clipper.process(ch.env > 1.0f ? y / ch.env : y);
    if (folding)
        c = fold(c, j);
    ch.dc += m_dcRate * (c - ch.dc);
    ch.low += m_highCut.current * (m_output.current * (c - ch.dc) - ch.low);
    return ch.low;
}

void Distortion::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (takeParameterChanges())
        for (int i = 0; i < Rows; ++i)
            apply(i);
    if (m_changed)
        reloadTail();
    // A skipped block leaves m_changed set, so the ramps begin with the next block that runs.
    if (beginTail(frames, flags, false) == Tail::Skip)
        return;
    // Both ends of the ramp are tested, so folding stays on while the amount fades to zero.
    const bool folding = !(m_mode.current == 0.0f && m_mode.target == 0.0f);
    // Silent input still puts the bias into the clipper. Starting the clipper history and the DC
    // tracker from that resting value avoids a thump on the first block.
    if (m_reset) {
        m_reset = false;
        m_bias.snap();
        const float h = m_bias.target;
        for (Chain& c : m_chain) {
            c.clipper.setPrevious(h);
            c.dc = folding ? fold(h, m_mode.current) : h;
        }
    }
    bool moving = false;
    if (m_changed) {
        // The |= calls begin() on every ramp; a short-circuiting || would leave the later ones
        // unstarted.
        for (Ramp* r : {&m_mix, &m_pre, &m_bias, &m_drive, &m_mode, &m_output, &m_highCut})
            moving |= r->begin(smoothingStep());
        m_changed = moving;
    }
    const float* inL = inputs[0] + offset;
    const float* inR = inputs[1] + offset;
    float* outL = outputs[0] + offset;
    float* outR = outputs[1] + offset;
    const bool stereo = m_stereo;
    for (int i = 0; i < frames; ++i) {
        if (moving)
            for (Ramp* r : {&m_mix, &m_pre, &m_bias, &m_drive, &m_mode, &m_output, &m_highCut})
                r->next();
        // Both inputs are read before either output is written, so processing in place works.
        const float l = inL[i];
        const float r = inR[i];
        const float j = m_mode.current;
        if (stereo) {
            const float yl = run(m_chain[0], l, j, folding);
            const float yr = run(m_chain[1], r, j, folding);
            outL[i] = l + m_mix.current * (yl - l);
            outR[i] = r + m_mix.current * (yr - r);
        } else {
            const float y = run(m_chain[0], (l + r) * 0.5f, j, folding);
            outL[i] = l + m_mix.current * (y - l);
            outR[i] = r + m_mix.current * (y - r);
        }
    }
    // In mono the second chain is idle. It is put back to rest after each block so that a switch
    // to stereo does not start from stale filter state.
    if (!stereo) {
        m_chain[1] = Chain{};
        m_chain[1].clipper.reset(0.25f);
        m_chain[1].dc = m_bias.target;
    }
}
