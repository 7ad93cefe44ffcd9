/*
 * Builds a five-by-five speaker matrix plus an LFE gain and mixes frames through it. applyOwn()
 * stores the unit's own rows; the base class calls targets() at control rate, ramps m_gain towards
 * the result and calls mixFrame() for each frame.
 */
#include "dsp/units/effects/SurroundPan.h"

#include "dsp/tables/UnitTables.h"

namespace {
enum Row
{
    LRCmix,
    FrontDivergence,
    RearDivergence,
    FrontRearDivergence,
    Center,
    MasterDivergence,
    RearOrder,
};
enum Channel
{
    L,
    R,
    Ls,
    Rs,
    C,
};
// Circle positions of the channels: L 0, Ls 1, Rs 2, R 3, C 4.
constexpr int kPosition[5] = {0, 3, 1, 2, 4};
} // namespace

SurroundPan::SurroundPan(vey::INode* parent, wzStreamInfo* streamInfo)
    : SurroundPanner(parent, streamInfo, UnitTables::SurroundPan, RearOrder, 26)
{
    // Only the unit's own rows are loaded here; the shared ones get their derived values in the
    // base's setStreamInfo().
    for (int i = 0; i < RearOrder; ++i)
        applyOwn(i);
}

void SurroundPan::applyOwn(int index)
{
    const float x = value(index);
    switch (index) {
    case LRCmix:
        m_lrc = x;
        break;
    case FrontDivergence:
        m_c = x;
        break;
    case RearDivergence:
        m_d = x;
        break;
    case FrontRearDivergence:
        m_e = x;
        break;
    case Center:
        m_centre = 100.0f * x;
        break;
    case MasterDivergence:
        m_master = x;
        break;
    default:
        break;
    }
}

void SurroundPan::targets(float* out)
{
    const float o = rotationOffset();
    float r[5];
    rotation(o, 1.0f, r);
    const float lrc = m_lrc, c = m_c, d = m_d, e = m_e;
    // At lrc = 1 lambda is 1 and mu is 0, so no centre reaches the front pair by this path; at lrc
    // = 0 lambda is 0 and mu about 0.5.
    const float lambda = crossfade((1.0f - lrc) * (1.0f - lrc));
    const float m1 = 1.0f - 0.333332f * (1.0f - lrc);
    const float mu = crossfade(m1 * m1);
    const float u = (lambda + mu) * (1.0f - c);
    const float A = u / 3.0f + lambda * c;
    const float M = (1.0f - c) / 3.0f;
    const float d1 = (1.0f + d) * 0.5f, d0 = (1.0f - d) * 0.5f;
    const float ep = (1.0f + e) * 0.5f, em = (1.0f - e) * 0.5f;
    const float z = 1.0f - 0.01f * m_centre;
    // A centre level of 100 gives q = 1 and n = 0. At 0 the centre speaker is muted and n is about
    // 0.709, which feeds its mix to both front speakers.
    const float q = crossfade(z * z);
    const float nz = 1.0f - 0.5008f * z;
    const float n = crossfade(nz * nz);
    // w[s][i]: weight of input i at speaker s.
    float w[5][5];
    for (int i = 0; i < 5; ++i) {
        float v[5];
        // Looks up the circular distance from speaker to input; the added 5 keeps the index
        // positive. An offset of 0.2 moves each input one position down, so Ls (1) sounds at L
        // (0).
        for (int s = 0; s < 5; ++s)
            v[s] = r[((kPosition[i] - kPosition[s]) % 5 + 5) % 5];
        w[L][i] = A * ep * v[L] + (u / 3.0f) * ep * v[R] + A * em * v[Ls] + (u / 3.0f) * em * v[Rs] +
                  (u / 3.0f + mu * c) * v[C];
        w[R][i] = (u / 3.0f) * ep * v[L] + A * ep * v[R] + (u / 3.0f) * em * v[Ls] + A * em * v[Rs] +
                  (u / 3.0f + mu * c) * v[C];
        w[Ls][i] = d1 * em * v[L] + d0 * em * v[R] + d1 * ep * v[Ls] + d0 * ep * v[Rs];
        w[Rs][i] = d0 * em * v[L] + d1 * em * v[R] + d0 * ep * v[Ls] + d1 * ep * v[Rs];
        w[C][i] = M * ep * (v[L] + v[R]) + M * em * (v[Ls] + v[Rs]) + (M + c) * v[C];
        // The phantom centre takes the unscaled centre mix, so it must be added before q reduces
        // that row.
        w[L][i] += n * w[C][i];
        w[R][i] += n * w[C][i];
        w[C][i] *= q;
    }
    for (int s = 0; s < 5; ++s) {
        // Swapping changes only which rear speaker a finished row of weights goes to.
        const int speaker = m_rearSwapped && s == Ls ? Rs : m_rearSwapped && s == Rs ? Ls : s;
        for (int i = 0; i < 5; ++i)
            out[speaker * 5 + i] = 0.2f * (1.0f - m_master) + m_master * w[s][i];
    }
    out[25] = m_lfeGain;
}

void SurroundPan::mixFrame(float** in, float** out, int k)
{
    // The frame is copied first because each output needs several inputs, which an in-place write
    // would overwrite.
    const float x[6] = {in[0][k], in[1][k], in[2][k], in[3][k], in[4][k], in[5][k]};
    for (int s = 0; s < 5; ++s) {
        const float* g = m_gain + s * 5;
        out[s][k] = g[0] * x[0] + g[1] * x[1] + g[2] * x[2] + g[3] * x[3] + g[4] * x[4];
    }
    out[5][k] = x[5] + (x[0] + x[1]) * m_gain[25];
}
