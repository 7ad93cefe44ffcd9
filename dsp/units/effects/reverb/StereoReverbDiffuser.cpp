/*
 * Renders the late tail of the stereo reverb. The previous outputs of four allpass chains are
 * mixed, split into bands, scaled by the decay gains and added to the next inputs. The work runs
 * between beginBlock and endBlock, which bracket the block's settings and the switch.
 */
#include "dsp/units/effects/reverb/StereoReverbDiffuser.h"

namespace {

const int kLongest[4] = {3407, 3607, 4603, 5179};
const int kBases[4][6] = {
    {487, 719, 1069, 1567, 2309, 3407},
    {509, 761, 1123, 1657, 2447, 3607},
    {659, 971, 1433, 2113, 3119, 4603},
    {739, 1093, 1613, 2381, 3511, 5179},
};

} // namespace

StereoReverbDiffuser::StereoReverbDiffuser() : ReverbDiffuserNetwork(kLongest, kBases) {}

void StereoReverbDiffuser::process(float* fL, float* fR, int n)
{
    if (m_chains[0].length() < 2)
        return;
    const Block b = beginBlock();
    float* o = m_out;
    for (int s = 0; s < n; ++s) {
        const float c = b.fading ? m_switch.step() : 1.0f;
        const float v[4] = {o[0] - o[1], o[2] - o[3], -o[2] - o[3], o[0] + o[1]};
        float fb[4];
        for (int i = 0; i < 4; ++i) {
            const Bands x = cross(i, v[i], b);
            fb[i] = b.main * v[i] + b.low * x.lp + b.high * x.hp;
        }
        const float in[4] = {fL[s] + fb[0], fR[s] + fb[1], fL[s] + fb[2], fR[s] + fb[3]};
        float next[4];
        for (int i = 0; i < 4; ++i)
            next[i] = b.fading ? m_chains[i].processDamped(in[i], c) : m_chains[i].process(in[i]);
        // The taps belong to this sample, while o still holds the chains' previous outputs, so o
        // is overwritten after both sums.
        fL[s] = b.a1 * (m_chains[0].tap() + m_chains[2].tap()) + b.a2 * (o[0] + o[2]);
        fR[s] = b.a1 * (m_chains[1].tap() + m_chains[3].tap()) + b.a2 * (o[1] + o[3]);
        for (int i = 0; i < 4; ++i)
            o[i] = next[i];
    }
    endBlock();
}
