#pragma once

#include "ReverbLaws.h"
#include "X7GuardedSwitch.h"
#include "X7ReverbDelayLines.h"

#include <atomic>

// The late network of the surround reverb: five allpass chains, one per channel in the order
// L, R, C, Ls, Rs. The first four feed back through the stereo network's orthogonal mix; the
// fifth takes the front pair's sum and is not fed back, so the loop keeps its gain below one.
class SurroundReverbDiffuser
{
public:
    static constexpr int Chains = 5;

    void setSampleRate(float rate);

    // Control side.
    void setSize(float x);
    void setDensity(float x);
    void setDecay(float main, float low, float high);
    void setLowCrossover(reverb::FirstOrder pair);
    void setHighCrossover(reverb::FirstOrder pair);
    void setAmbience(float x);

    // Audio side: the feeds become the late outputs; then the filter flush and the switch.
    void process(float* const feeds[Chains], int n);
    void clearSound();

    X7GuardedSwitch& guard() { return m_switch; }
    const X7GuardedSwitch& guard() const { return m_switch; }
    const X7ReverbDelayLines& chain(int i) const { return m_chains[i]; }
    reverb::Decay decay() const
    {
        return {m_main.load(std::memory_order_relaxed), m_low.load(std::memory_order_relaxed),
                m_high.load(std::memory_order_relaxed)};
    }

private:
    void updateLengths(float size);
    void updateGains(float density);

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
    X7GuardedSwitch m_switch;
    X7ReverbDelayLines m_chains[Chains];
    float m_lx[Chains] = {}, m_ly[Chains] = {};
    float m_hx[Chains] = {}, m_hy[Chains] = {};
    float m_out[Chains] = {};
};
