/*
 * Scales and re-widens six channels and can fold the rear pair, centre and LFE into the front
 * pair. Every row passes through apply(), which sets ramp targets or fold switches and raises
 * m_changed. process() then starts the ramps and steps them once per frame until none moves.
 * Construction and stream set-up recompute all rows and snap the ramps.
 */
#include "dsp/units/effects/SurroundDownmix.h"

#include "dsp/tables/UnitTables.h"

#include <cmath>

namespace {

enum Row
{
    LevelL,
    LevelR,
    WidthLR,
    LevelLs,
    LevelRs,
    WidthLsRs,
    DownmixLsRs,
    LevelC,
    DownmixC,
    LevelLFE,
    DownmixLFE,
    Output,
};
enum Value
{
    GL,
    GR,
    FW,
    GLs,
    GRs,
    RW,
    GC,
    GE,
};

// Layout bits of the block flags; process() clears the bit of each group it has folded away.
constexpr int SurroundPair = 0x100000;
constexpr int Centre = 0x200000;
constexpr int Lfe = 0x400000;

} // namespace

SurroundDownmix::SurroundDownmix(vey::INode* parent, wzStreamInfo* streamInfo) : X7Effect(parent, streamInfo)
{
    installUnitTable(*this, UnitTables::SurroundDownmix);
    // Output is the last row and recomputes the six levels, so they end up with the final m_output
    // whatever it was before.
    for (int i = 0; i < 12; ++i)
        apply(i);
    for (Ramp& v : m_v)
        v.snap();
}

void SurroundDownmix::apply(int index)
{
    const float x = value(index);
    switch (index) {
    case LevelL:
        m_v[GL].target = x * x * m_output;
        break;
    case LevelR:
        m_v[GR].target = x * x * m_output;
        break;
    case WidthLR:
        // Centre is neutral. At x = 0 the factor is 0.5 and both sides become the mean; at x = 1
        // it is -0.5 and the left becomes 1.5 L - 0.5 R.
        m_v[FW].target = 0.5f - x;
        break;
    case LevelLs:
        m_v[GLs].target = x * x * m_output;
        break;
    case LevelRs:
        m_v[GRs].target = x * x * m_output;
        break;
    case WidthLsRs:
        m_v[RW].target = 0.5f - x;
        break;
    case DownmixLsRs:
        m_rearDown = x >= 0.5f;
        break;
    case LevelC:
        m_v[GC].target = x * x * m_output;
        break;
    case DownmixC:
        m_centreDown = x >= 0.5f;
        break;
    case LevelLFE:
        m_v[GE].target = x * x * m_output;
        break;
    case DownmixLFE:
        m_lfeDown = x >= 0.5f;
        break;
    case Output:
        // Exponential trim: about 0.1 at x = 0, exactly 1 at 0.5 and about 10 at 1.
        m_output = std::exp((x - 0.5f) * 4.605f);
        // The trim is part of the six level targets, so each is rebuilt here. None of these rows
        // leads back to Output, so the recursion ends after one level.
        for (int row : {LevelL, LevelR, LevelLs, LevelRs, LevelC, LevelLFE})
            apply(row);
        break;
    default:
        break;
    }
    m_changed = true;
}

void SurroundDownmix::setParameterValue(int index, float value)
{
    X7Effect::setParameterValue(index, value);
    if (index >= 0 && index < 12)
        apply(index);
}

bool SurroundDownmix::setStreamInfo(wzStreamInfo* info)
{
    X7Effect::setStreamInfo(info);
    for (int i = 0; i < 12; ++i)
        apply(i);
    for (Ramp& v : m_v)
        v.snap();
    return true;
}

void SurroundDownmix::process(float** inputs, float** outputs, int frames, int* flags, int offset)
{
    if (!inputs || !outputs || !flags || frames <= 0)
        return;
    if (beginTail(frames, flags, m_changed) == Tail::Skip)
        return;
    bool moving = false;
    if (m_changed) {
        // The |= does not short-circuit, so each ramp gets its begin(). While one still moves,
        // m_changed stays set and the next block begins them again.
        for (Ramp& v : m_v)
            moving |= v.begin(smoothingStep());
        m_changed = moving;
    }
    // A patch of fewer channels leaves the missing ones null: they read as silence.
    static const float zero = 0.0f;
    float* out[6];
    const float* in[6];
    int stride[6];
    for (int c = 0; c < 6; ++c) {
        out[c] = outputs[c] ? outputs[c] + offset : nullptr;
        in[c] = inputs[c] ? inputs[c] + offset : &zero;
        // A stride of 0 rereads the single zero on each frame, which spares the inner loop a null
        // test.
        stride[c] = inputs[c] ? 1 : 0;
    }
    for (int i = 0; i < frames; ++i) {
        if (moving)
            for (Ramp& v : m_v)
                v.next();
        const int k = i;
        // The whole frame is read before an output is written, so inputs and outputs may share
        // buffers.
        const float L = in[0][k * stride[0]], R = in[1][k * stride[1]], Ls = in[2][k * stride[2]];
        const float Rs = in[3][k * stride[3]], C = in[4][k * stride[4]], E = in[5][k * stride[5]];
        const float c = m_v[GC].current * C;
        float a = 0.0f;
        if (m_centreDown)
            a = c;
        if (out[4])
            out[4][k] = m_centreDown ? 0.0f : c;
        const float e = m_v[GE].current * E;
        if (m_lfeDown)
            a += e;
        if (out[5])
            out[5][k] = m_lfeDown ? 0.0f : e;
        const float f = m_v[FW].current;
        float outL = a + m_v[GL].current * (L + f * (R - L));
        float outR = a + m_v[GR].current * (R - f * (R - L));
        const float s = (Rs - Ls) * m_v[RW].current;
        if (m_rearDown) {
            outL += m_v[GLs].current * (Ls + s);
            outR += m_v[GRs].current * (Rs - s);
        } else {
            if (out[2])
                out[2][k] = m_v[GLs].current * (Ls + s);
            if (out[3])
                out[3][k] = m_v[GRs].current * (Rs - s);
        }
        out[0][k] = outL;
        out[1][k] = outR;
    }
    if (m_lfeDown)
        *flags &= ~Lfe;
    if (m_centreDown)
        *flags &= ~Centre;
    if (m_rearDown) {
        *flags &= ~SurroundPair;
        // The frame loop leaves the rear outputs alone while they are folded, so old samples would
        // remain without this clearing.
        for (int c = 2; c < 4; ++c)
            if (out[c])
                for (int i = 0; i < frames; ++i)
                    out[c][i] = 0.0f;
    }
}
