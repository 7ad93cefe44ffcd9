#include "SurroundReverbDiffuser.h"

#include <cmath>

namespace {

const int kLongest[5] = {3407, 3607, 4603, 5179, 5227};
const int kBases[5][6] = {
    {479, 719, 1061, 1567, 2309, 3407},  {503, 761, 1123, 1657, 2447, 3607},
    {659, 971, 1433, 2113, 3119, 4603},  {739, 1093, 1613, 2381, 3511, 5179},
    {751, 1103, 1627, 2399, 3541, 5227},
};
const float kStageGains[6] = {0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f};

const X7GuardedSwitch::Pair kFadeOut{1.0e-5f, 0.99999f};
const X7GuardedSwitch::Pair kFadeIn{1.0f, -0.99999f};

} // namespace

void SurroundReverbDiffuser::setSampleRate(float rate)
{
    m_rate = reverb::sectionRate(rate);
    for (int i = 0; i < Chains; ++i) {
        m_chains[i].resize(static_cast<int>(m_rate / 48000.0f * static_cast<float>(kLongest[i])) + 2);
        m_chains[i].clear();
        m_out[i] = m_lx[i] = m_ly[i] = m_hx[i] = m_hy[i] = 0.0f;
    }
    m_switch.configure(m_rate, kFadeOut, kFadeIn);
    m_pendingSize.store(1.0f, std::memory_order_relaxed);
    m_pendingDensity.store(1.0f, std::memory_order_relaxed);
    updateGains(1.0f);
    updateLengths(1.0f);
    m_main.store(0.35f, std::memory_order_relaxed);
    m_low.store(0.0f, std::memory_order_relaxed);
    m_high.store(0.0f, std::memory_order_relaxed);
    m_ambience1.store(0.70625f, std::memory_order_relaxed);
    m_ambience2.store(0.70625f, std::memory_order_relaxed);
    m_lowK.store(0.9690674f, std::memory_order_relaxed);
    m_lowQ.store(0.015466303f, std::memory_order_relaxed);
    m_highK.store(-0.7265425f, std::memory_order_relaxed);
    m_highQ.store(0.13672873f, std::memory_order_relaxed);
    m_switch.setInitialised(true);
}

void SurroundReverbDiffuser::updateLengths(float size)
{
    const float x = (0.99f * size + 0.01f) * m_rate * (1.0f / 48000.0f);
    for (int i = 0; i < Chains; ++i)
        for (int k = 0; k < X7ReverbDelayLines::Stages; ++k)
            m_chains[i].setDelay(k, static_cast<int>(x * static_cast<float>(kBases[i][k])) + 1);
}

void SurroundReverbDiffuser::updateGains(float density)
{
    for (X7ReverbDelayLines& chain : m_chains)
        for (int k = 0; k < X7ReverbDelayLines::Stages; ++k)
            chain.setCoefficient(k, density * kStageGains[k]);
}

void SurroundReverbDiffuser::setSize(float x)
{
    m_pendingSize.store(x, std::memory_order_relaxed);
    if (!m_switch.initialised())
        updateLengths(x);
    else
        m_switch.endChange();
}

void SurroundReverbDiffuser::setDensity(float x)
{
    m_pendingDensity.store(x, std::memory_order_relaxed);
    if (!m_switch.initialised())
        updateGains(x);
    else
        m_switch.endChange();
}

void SurroundReverbDiffuser::setDecay(float main, float low, float high)
{
    const reverb::Decay d = reverb::decaySplit(main, low, high);
    m_main.store(d.main, std::memory_order_relaxed);
    m_low.store(d.low, std::memory_order_relaxed);
    m_high.store(d.high, std::memory_order_relaxed);
}

void SurroundReverbDiffuser::setLowCrossover(reverb::FirstOrder pair)
{
    m_lowK.store(pair.k, std::memory_order_relaxed);
    m_lowQ.store(pair.q, std::memory_order_relaxed);
}

void SurroundReverbDiffuser::setHighCrossover(reverb::FirstOrder pair)
{
    m_highK.store(pair.k, std::memory_order_relaxed);
    m_highQ.store(pair.q, std::memory_order_relaxed);
}

void SurroundReverbDiffuser::setAmbience(float x)
{
    m_ambience1.store(reverb::mixLaw(x), std::memory_order_relaxed);
    m_ambience2.store(reverb::mixLaw(1.0f - x), std::memory_order_relaxed);
}

void SurroundReverbDiffuser::process(float* const feeds[Chains], int n)
{
    if (m_chains[0].length() < 2)
        return;
    const float main = m_main.load(std::memory_order_relaxed);
    const float low = m_low.load(std::memory_order_relaxed);
    const float high = m_high.load(std::memory_order_relaxed);
    const float a1 = m_ambience1.load(std::memory_order_relaxed);
    const float a2 = m_ambience2.load(std::memory_order_relaxed);
    const float lk = m_lowK.load(std::memory_order_relaxed), lq = m_lowQ.load(std::memory_order_relaxed);
    const float hk = m_highK.load(std::memory_order_relaxed), hq = m_highQ.load(std::memory_order_relaxed);
    const bool fading = m_switch.fading();
    float* o = m_out;
    for (int s = 0; s < n; ++s) {
        const float c = fading ? m_switch.step() : 1.0f;
        const float v[Chains] = {o[0] - o[1], o[2] - o[3], -o[2] - o[3], o[0] + o[1], -o[0] - o[1]};
        float next[Chains];
        for (int i = 0; i < Chains; ++i) {
            const float lp = lk * m_ly[i] + lq * (v[i] + m_lx[i]);
            const float hp = hk * m_hy[i] + hq * (v[i] - m_hx[i]);
            m_lx[i] = m_hx[i] = v[i];
            m_ly[i] = lp;
            m_hy[i] = hp;
            const float in = feeds[i][s] + main * v[i] + low * lp + high * hp;
            next[i] = fading ? m_chains[i].processDamped(in, c) : m_chains[i].process(in);
        }
        for (int i = 0; i < Chains; ++i) {
            feeds[i][s] = a1 * m_chains[i].tap() + a2 * o[i];
            o[i] = next[i];
        }
    }
    for (int i = 0; i < Chains; ++i) {
        if (std::fabs(m_ly[i]) < 1.0e-15f)
            m_ly[i] = 0.0f;
        if (std::fabs(m_hy[i]) < 1.0e-15f)
            m_hy[i] = 0.0f;
    }
    if (m_switch.endBlock()) {
        // Density first, then size, as the lengths were tuned against the new gains.
        updateGains(m_pendingDensity.load(std::memory_order_relaxed));
        updateLengths(m_pendingSize.load(std::memory_order_relaxed));
        m_switch.switched();
    }
}

void SurroundReverbDiffuser::clearSound()
{
    for (int i = 0; i < Chains; ++i) {
        m_chains[i].clear();
        m_out[i] = m_lx[i] = m_ly[i] = m_hx[i] = m_hy[i] = 0.0f;
    }
}
