#pragma once

#include "engine/nodes/SideChainDsp.h"

#include <array>
#include <atomic>
#include <cstdint>

// The headphone mix: the main mix (at half level) blended with the sum of the channels' cue
// sends, which arrive in its side-chain inputs (one per deck).
class CueMix : public vey::SideChainDsp
{
public:
    enum Gain
    {
        MainLeft,
        MainRight,
        CueLeft,
        CueRight,
        CueLevel,
        GainCount,
    };

    explicit CueMix(int deckCount);

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    // It mixes the decks' cue sends with its own rules, every block.
    bool isSettled() const override { return false; }

    // Control side: the mixing parameters, then the gain law.
    void setBlend(float x) { m_blend.store(x, std::memory_order_relaxed); }
    void setSplit(bool split) { m_split.store(split ? 1 : 0, std::memory_order_relaxed); }
    void setInvert(bool invert) { m_invert.store(invert ? 1 : 0, std::memory_order_relaxed); }
    float blend() const { return m_blend.load(std::memory_order_relaxed); }
    bool split() const { return m_split.load(std::memory_order_relaxed) != 0; }
    bool invert() const { return m_invert.load(std::memory_order_relaxed) != 0; }
    // x = 0 is the main mix alone, x = 1 the cue alone; split sends each to one ear.
    void updateGains();

    float target(Gain gain) const { return m_targets[gain].load(std::memory_order_relaxed); }
    // Audio side.
    float current(Gain gain) const { return m_current[gain]; }
    bool ramping() const { return m_ramp.load(std::memory_order_relaxed) != 0; }

private:
    std::array<std::atomic<float>, GainCount> m_targets;
    std::array<float, GainCount> m_current{};
    std::array<float, GainCount> m_steps{};
    std::atomic<float> m_blend{0.0f};
    std::atomic<uint8_t> m_split{0};
    std::atomic<uint8_t> m_invert{0};
    std::atomic<uint8_t> m_ramp{0};
};
