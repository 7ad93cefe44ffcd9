/*
 * Holds the settings and delay memory of N allpass chains and decides when a change may reach
 * them. Decay, crossover and ambience values sit in relaxed atomics that beginBlock() copies, so a
 * block works with one set of them. Size and density differ: once the section is initialised, a
 * new value waits in a pending field until endBlock() finds the switch ready and writes it into
 * the chains. Each block therefore needs beginBlock() before its samples and endBlock() after
 * them.
 */
#include "dsp/units/effects/reverb/ReverbDiffuserNetwork.h"

#include <cmath>

namespace reverb {

namespace {

const float kStageGains[X7ReverbDelayLines::Stages] = {0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f};

// The allpass contents are attenuated on every read while faded, so the tail drains instead
// of being cut when the lengths jump.
const X7GuardedSwitch::Pair kFadeOut{1.0e-5f, 0.99999f};
const X7GuardedSwitch::Pair kFadeIn{1.0f, -0.99999f};

} // namespace

template <int N> void ReverbDiffuserNetwork<N>::setSampleRate(float rate)
{
    m_rate = sectionRate(rate);
    for (int i = 0; i < Chains; ++i) {
        // The 2 spare samples cover the 1 that updateLengths() adds after truncating: a stage of
        // 1000 at 96 kHz uses up to 2001 of 2002.
        m_chains[i].resize(static_cast<int>(m_rate / 48000.0f * static_cast<float>(m_longest[i])) + 2);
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
    // Set last, so that later setters go through the switch instead of writing to the chains
    // directly.
    m_switch.setInitialised(true);
}

template <int N> void ReverbDiffuserNetwork<N>::updateLengths(float size)
{
    // Size 0 still keeps 1 % of each length, and the added sample keeps a delay from becoming
    // zero: a base of 1050 at 48 kHz gives 10 + 1 = 11.
    const float x = (0.99f * size + 0.01f) * m_rate * (1.0f / 48000.0f);
    for (int i = 0; i < Chains; ++i)
        for (int k = 0; k < X7ReverbDelayLines::Stages; ++k)
            m_chains[i].setDelay(k, static_cast<int>(x * static_cast<float>(m_bases[i][k])) + 1);
}

template <int N> void ReverbDiffuserNetwork<N>::updateGains(float density)
{
    for (X7ReverbDelayLines& chain : m_chains)
        for (int k = 0; k < X7ReverbDelayLines::Stages; ++k)
            chain.setCoefficient(k, density * kStageGains[k]);
}

template <int N> void ReverbDiffuserNetwork<N>::setSize(float x)
{
    // Stored even when applied at once, because a later density change makes endBlock() write the
    // size again from this field.
    m_pendingSize.store(x, std::memory_order_relaxed);
    if (!m_switch.initialised())
        updateLengths(x);
    else
        m_switch.endChange();
}

template <int N> void ReverbDiffuserNetwork<N>::setDensity(float x)
{
    m_pendingDensity.store(x, std::memory_order_relaxed);
    if (!m_switch.initialised())
        updateGains(x);
    else
        m_switch.endChange();
}

template <int N> void ReverbDiffuserNetwork<N>::setDecay(float main, float low, float high)
{
    // Low and high become offsets relative to main: main 0.5 and low 0.75 give 0.35 and 0.175,
    // while a low of 0.5 gives 0.
    const Decay d = decaySplit(main, low, high);
    m_main.store(d.main, std::memory_order_relaxed);
    m_low.store(d.low, std::memory_order_relaxed);
    m_high.store(d.high, std::memory_order_relaxed);
}

template <int N> void ReverbDiffuserNetwork<N>::setLowCrossover(FirstOrder pair)
{
    m_lowK.store(pair.k, std::memory_order_relaxed);
    m_lowQ.store(pair.q, std::memory_order_relaxed);
}

template <int N> void ReverbDiffuserNetwork<N>::setHighCrossover(FirstOrder pair)
{
    m_highK.store(pair.k, std::memory_order_relaxed);
    m_highQ.store(pair.q, std::memory_order_relaxed);
}

template <int N> void ReverbDiffuserNetwork<N>::setAmbience(float x)
{
    m_ambience1.store(mixLaw(x), std::memory_order_relaxed);
    m_ambience2.store(mixLaw(1.0f - x), std::memory_order_relaxed);
}

template <int N> typename ReverbDiffuserNetwork<N>::Block ReverbDiffuserNetwork<N>::beginBlock() const
{
    // The values are listed in the field order of Block, so reorder both together.
    return {m_main.load(std::memory_order_relaxed),      m_low.load(std::memory_order_relaxed),
            m_high.load(std::memory_order_relaxed),      m_ambience1.load(std::memory_order_relaxed),
            m_ambience2.load(std::memory_order_relaxed), m_lowK.load(std::memory_order_relaxed),
            m_lowQ.load(std::memory_order_relaxed),      m_highK.load(std::memory_order_relaxed),
            m_highQ.load(std::memory_order_relaxed),     m_switch.fading()};
}

template <int N> void ReverbDiffuserNetwork<N>::endBlock()
{
    for (int i = 0; i < Chains; ++i) {
        // The outputs feed back into cross(), so a fading tail is cut to zero before it shrinks
        // into slow denormal numbers.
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

template <int N> void ReverbDiffuserNetwork<N>::clearSound()
{
    for (int i = 0; i < Chains; ++i) {
        m_chains[i].clear();
        m_out[i] = m_lx[i] = m_ly[i] = m_hx[i] = m_hy[i] = 0.0f;
    }
}

// The member definitions are visible only here, so another chain count needs its own line.
template class ReverbDiffuserNetwork<4>;
template class ReverbDiffuserNetwork<5>;

} // namespace reverb
