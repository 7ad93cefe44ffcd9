/*
 * Computes how loudly each of two stereo sources plays from five speakers, then mixes them there.
 * applyOwn() scales the parameters, targets() turns them into eleven gains, and mixFrame() applies
 * the current gains frame by frame. The gain layout is shared by the last two: five for the left
 * source, five for the right, then one for the LFE channel.
 */
#include "dsp/units/effects/StereoSurroundPan.h"

#include "dsp/tables/UnitTables.h"

#include <cmath>

namespace {
enum Row
{
    InputWidth,
    LeftRight,
    FrontRear,
    Center,
    Divergence,
    RearOrder,
};
// Channel of each index of the four rotation sets (all follow L, C, R, Rs, Ls round the circle).
constexpr int kSet[4][5] = {{0, 4, 1, 3, 2}, {2, 0, 4, 1, 3}, {1, 3, 2, 0, 4}, {3, 2, 0, 4, 1}};
constexpr float kK = 6.2166061f;

// Maps 0 to 0.5 and kK to 1, since exp(kK) is about 501 and 500 * 0.002 adds one before halving.
float level(float e)
{
    return (1.0f + (std::exp(e) - 1.0f) * 0.002f) * 0.5f;
}
} // namespace

StereoSurroundPan::StereoSurroundPan(vey::INode* parent, wzStreamInfo* streamInfo)
    : SurroundPanner(parent, streamInfo, UnitTables::StereoSurroundPan, RearOrder, 11)
{
    for (int i = 0; i < RearOrder; ++i)
        applyOwn(i);
}

void StereoSurroundPan::applyOwn(int index)
{
    const float x = value(index);
    switch (index) {
    case InputWidth:
        m_W = 100.0f * x;
        break;
    case LeftRight:
        m_P = (x - 0.5f) * 200.0f;
        break;
    case FrontRear:
        m_F = (x - 0.5f) * 200.0f;
        break;
    case Center:
        m_centre = 100.0f * x;
        break;
    case Divergence:
        m_Y = x;
        break;
    default:
        break;
    }
}

void StereoSurroundPan::targets(float* out)
{
    const float W = m_W, P = m_P;
    float m0, m1;
    // The branches meet at the limit. W = 60 and P = 40 give m0 = 40 and m1 = 0 here, the same as
    // the other branch, so the sources do not jump.
    if (W + std::fabs(P) <= 100.0f) {
        m0 = 50.0f - (W - P) * 0.5f;
        m1 = 50.0f - (W + P) * 0.5f;
    } else {
        m0 = P > 0.0f ? P : 0.0f;
        m1 = -P > 0.0f ? -P : 0.0f;
    }
    const float g = m0 + m1;
    float l = kK * (1.0f - 0.01f * g);
    l = l < 0.0f ? 0.0f : l;
    const float t0 = level(l);
    const float h = g < 50.0f ? kK : g > 100.0f ? 0.0f : kK * (1.0f - 0.02f * (g - 50.0f));
    const float t1 = level(h);
    const float rho = 0.5f + 0.005f * m_F;
    const float phiA = crossfade(rho * rho);
    const float phiB = crossfade((1.0f - rho) * (1.0f - rho));
    float tw = (t1 * level(0.062166061f * W) + t0) * 0.5f;
    tw = tw < 0.5f ? 0.5f : tw > 1.0f ? 1.0f : tw;
    const float g1 = phiB * tw;
    const float g0 = phiA * t0;
    const float o = rotationOffset();
    float sets[4][5];
    rotation(o + 0.004f * m0, g1, sets[0]);
    rotation(o - 0.002f * m0, g0, sets[1]);
    rotation(o - 0.004f * m1, g1, sets[2]);
    rotation(o + 0.002f * m1, g0, sets[3]);
    const float z = 1.0f - 0.01f * m_centre;
    const float q = crossfade(z * z);
    const float nz = 1.0f - 0.5008f * z;
    const float n = crossfade(nz * nz);
    for (int source = 0; source < 2; ++source) {
        float gain[5] = {};
        for (int s = 0; s < 2; ++s) {
            const int set = source * 2 + s;
            for (int i = 0; i < 5; ++i)
                gain[kSet[set][i]] += sets[set][i];
        }
        // The front pair takes its share of the centre before the centre itself is scaled; the
        // reverse order would change that share.
        gain[0] += n * gain[4];
        gain[1] += n * gain[4];
        gain[4] *= q;
        if (m_rearSwapped) {
            const float t = gain[2];
            gain[2] = gain[3];
            gain[3] = t;
        }
        // At zero divergence every speaker gets 0.5 regardless of position; at one, the panned
        // gain alone remains.
        for (int c = 0; c < 5; ++c)
            out[source * 5 + c] = 0.5f * (1.0f - m_Y) + m_Y * gain[c];
    }
    out[10] = m_lfeGain;
}

void StereoSurroundPan::mixFrame(float** in, float** out, int k)
{
    // Read first, because the front outputs are replaced and may share memory with the inputs. The
    // other channels add to their own input.
    const float iL = in[0][k], iR = in[1][k];
    const float* gl = m_gain;
    const float* gr = m_gain + 5;
    out[0][k] = gl[0] * iL + gr[0] * iR;
    out[1][k] = gl[1] * iL + gr[1] * iR;
    for (int c = 2; c < 5; ++c)
        out[c][k] = in[c][k] + gl[c] * iL + gr[c] * iR;
    out[5][k] = in[5][k] + (iL + iR) * m_gain[10];
}
