/*
 * Renders the late tail of the surround reverb, one allpass chain per channel. The previous chain
 * outputs are mixed, scaled in three bands and added to the feeds, between beginBlock and
 * endBlock.
 */
#include "dsp/units/effects/reverb/SurroundReverbDiffuser.h"

namespace {

const int kLongest[5] = {3407, 3607, 4603, 5179, 5227};
const int kBases[5][6] = {
    {479, 719, 1061, 1567, 2309, 3407},  {503, 761, 1123, 1657, 2447, 3607},
    {659, 971, 1433, 2113, 3119, 4603},  {739, 1093, 1613, 2381, 3511, 5179},
    {751, 1103, 1627, 2399, 3541, 5227},
};

} // namespace

SurroundReverbDiffuser::SurroundReverbDiffuser() : ReverbDiffuserNetwork(kLongest, kBases) {}

void SurroundReverbDiffuser::process(float* const feeds[Chains], int n)
{
    if (m_chains[0].length() < 2)
        return;
    const Block b = beginBlock();
    float* o = m_out;
    for (int s = 0; s < n; ++s) {
        const float c = b.fading ? m_switch.step() : 1.0f;
        const float v[Chains] = {o[0] - o[1], o[2] - o[3], -o[2] - o[3], o[0] + o[1], -o[0] - o[1]};
        float next[Chains];
        for (int i = 0; i < Chains; ++i) {
            const Bands x = cross(i, v[i], b);
            const float in = feeds[i][s] + b.main * v[i] + b.low * x.lp + b.high * x.hp;
            next[i] = b.fading ? m_chains[i].processDamped(in, c) : m_chains[i].process(in);
        }
        for (int i = 0; i < Chains; ++i) {
            // The feed was read as input above, so the output can replace it in place. o[i] still
            // holds the previous sample here and is renewed afterwards.
            feeds[i][s] = b.a1 * m_chains[i].tap() + b.a2 * o[i];
            o[i] = next[i];
        }
    }
    endBlock();
}
