#pragma once

#include "dsp/units/effects/reverb/ReverbLaws.h"
#include "dsp/units/effects/reverb/X7GuardedSwitch.h"
#include "dsp/units/effects/reverb/X7ReverbDelayLines.h"

#include <atomic>

namespace reverb {

// The control side and the state of a late network of N allpass chains, shared by the
// reverbs: size and density change delay lengths and coefficients, so they go through the
// section's switch; decay, crossovers and ambience act at once. A network adds only its own
// feedback mix and routing in process().
template <int N> class ReverbDiffuserNetwork
{
public:
    static constexpr int Chains = N;

    // Sizes and zeroes the chains for the rate (allocates), resets every value to its rate-
    // change default, then marks the section initialised.
    void setSampleRate(float rate);

    // Control side.
    void setSize(float x);
    void setDensity(float x);
    // Normalised decay values; the split is recomputed at once.
    void setDecay(float main, float low, float high);
    void setLowCrossover(FirstOrder pair);
    void setHighCrossover(FirstOrder pair);
    void setAmbience(float x);

    // Silences the chains, the crossover states and the chain outputs.
    void clearSound();

    X7GuardedSwitch& guard() { return m_switch; }
    const X7GuardedSwitch& guard() const { return m_switch; }
    const X7ReverbDelayLines& chain(int i) const { return m_chains[i]; }
    Decay decay() const
    {
        return {m_main.load(std::memory_order_relaxed), m_low.load(std::memory_order_relaxed),
                m_high.load(std::memory_order_relaxed)};
    }

protected:
    // longest[i] is chain i's longest stage at 48 kHz, bases[i] its stage lengths at full size.
    ReverbDiffuserNetwork(const int* longest, const int (*bases)[X7ReverbDelayLines::Stages])
        : m_longest(longest), m_bases(bases)
    {
    }

    // One block's settings, read once.
    struct Block
    {
        float main, low, high;
        float a1, a2;
        float lk, lq, hk, hq;
        bool fading;
    };
    struct Bands
    {
        float lp, hp;
    };

    Block beginBlock() const;
    // Chain i's low and high crossover of its feedback signal v.
    Bands cross(int i, float v, const Block& b)
    {
        const float lp = b.lk * m_ly[i] + b.lq * (v + m_lx[i]);
        const float hp = b.hk * m_hy[i] + b.hq * (v - m_hx[i]);
        m_lx[i] = m_hx[i] = v;
        m_ly[i] = lp;
        m_hy[i] = hp;
        return {lp, hp};
    }
    // Flushes the filter states, then runs the size/density switch.
    void endBlock();

    X7ReverbDelayLines m_chains[Chains];
    float m_out[Chains] = {};
    X7GuardedSwitch m_switch;

private:
    void updateLengths(float size);
    void updateGains(float density);

    const int* m_longest;
    const int (*m_bases)[X7ReverbDelayLines::Stages];
    float m_rate = 44100.0f;
    std::atomic<float> m_pendingSize{1.0f};
    std::atomic<float> m_pendingDensity{1.0f};
    std::atomic<float> m_main{0.35f};
    std::atomic<float> m_low{0.0f};
    std::atomic<float> m_high{0.0f};
    std::atomic<float> m_ambience1{0.70625f};
    std::atomic<float> m_ambience2{0.70625f};
    std::atomic<float> m_lowK{0.9690674f}, m_lowQ{0.015466303f};
    std::atomic<float> m_highK{-0.7265425f}, m_highQ{0.13672873f};
    // One low-pass and one high-pass per feedback signal: previous input and output.
    float m_lx[Chains] = {}, m_ly[Chains] = {};
    float m_hx[Chains] = {}, m_hy[Chains] = {};
};

} // namespace reverb
