#pragma once

#include "engine/cores/IsolatorFilter.h"
#include "engine/cores/ShelvingFilter.h"
#include "engine/nodes/Dsp.h"

#include <array>
#include <atomic>
#include <cstdint>

// Band gains and crossovers arrive from the control side as plain stores; the band set takes
// them on the audio thread at its next block, so its filters are never touched from two threads.
class ChannelEqualizerBands : public vey::Dsp
{
public:
    static constexpr int Bands = 4;

    void setBandGain(int band, float gain)
    {
        m_pendingGains[size_t(band)].store(gain, std::memory_order_relaxed);
    }
    float pendingBandGain(int band) const
    {
        return m_pendingGains[size_t(band)].load(std::memory_order_relaxed);
    }
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    // The band block over a block of frames (in place allowed).
    virtual void runBands(float** in, float** out, unsigned frames) = 0;
    void processEvents() override {}
    void processTempo(int, double) override {}
    // Stores the rate only: the coefficients stay those for 44100 Hz.
    bool setStreamInfo(wzStreamInfo* info) override;
    float bandSampleRate() const { return m_rate; }

protected:
    explicit ChannelEqualizerBands(float initialGain);
    // Audio thread: the gains stored since the last block become the smoothers' targets.
    template <class Filter> void takeGains(Filter& filter)
    {
        for (int b = 0; b < Bands; ++b) {
            const float gain = m_pendingGains[size_t(b)].load(std::memory_order_relaxed);
            if (gain != filter.gain(b).target())
                filter.gain(b).setTarget(gain);
        }
    }
    // Every gain at the one asked for and at rest, every filter state at zero: silence in,
    // silence out, and nothing moves.
    template <class Filter> bool bandsAtRest(const Filter& filter) const
    {
        for (int b = 0; b < Bands; ++b) {
            const ParameterSmoother& gain = filter.gain(b);
            if (m_pendingGains[size_t(b)].load(std::memory_order_relaxed) != gain.target() ||
                !gain.isSettled() || !filter.band(b).statesBelow(0.0f))
                return false;
        }
        return true;
    }
    std::array<std::atomic<float>, Bands> m_pendingGains;
    float m_rate = 44100.0f;
};

// The isolator: three bands split at two crossovers.
class ChannelEqualizerISO : public ChannelEqualizerBands
{
public:
    ChannelEqualizerISO();
    // Crossovers in Hz, each one of the 19 table frequencies of its range.
    void setCrossovers(uint32_t low, uint32_t high);
    void runBands(float** in, float** out, unsigned frames) override;
    IsolatorFilter& filter() { return m_filter; }
    bool isSettled() const override { return bandsAtRest(m_filter); }

private:
    IsolatorFilter m_filter;
    std::atomic<uint32_t> m_low{250};
    std::atomic<uint32_t> m_high{2500};
};

// The shelving equaliser: a low shelf and three high shelves, gains in dB.
class ChannelEqualizerNorm : public ChannelEqualizerBands
{
public:
    ChannelEqualizerNorm();
    void runBands(float** in, float** out, unsigned frames) override;
    ShelvingFilter& filter() { return m_filter; }
    bool isSettled() const override { return bandsAtRest(m_filter); }

private:
    ShelvingFilter m_filter;
};

// A channel's equaliser: runs one band set, or both with a crossfade while the type changes.
class ChannelEqualizer : public vey::Dsp
{
public:
    enum Selector
    {
        Crossfade,
        NormOnly,
        IsoOnly,
    };
    static constexpr int ScratchFrames = 512;

    ChannelEqualizer();

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;
    // One band set at rest and no change of type under way or asked for.
    bool isSettled() const override
    {
        const Selector s = selector();
        if (s == Crossfade || !m_type.isSettled() || (normSelected() ? 1.0f : 0.0f) != m_type.target())
            return false;
        return s == NormOnly ? m_norm->isSettled() : m_iso->isSettled();
    }

    // Control side: choose the shelving set (true) or the isolator (false).
    void selectNorm(bool norm);
    bool normSelected() const { return m_normSelected.load(std::memory_order_relaxed) != 0; }
    Selector selector() const { return Selector(m_selector.load(std::memory_order_relaxed)); }
    int changed() const { return m_changed.load(std::memory_order_relaxed); }
    float equalizerSampleRate() const { return m_rate; }

    ChannelEqualizerISO& iso() { return *m_iso; }
    ChannelEqualizerNorm& norm() { return *m_norm; }
    // Audio side view of the crossfade position (0 isolator, 1 shelving).
    const ParameterSmoother& typeSmoother() const { return m_type; }

private:
    void setSelector(Selector selector);
    void crossfade(float** inputs, float** outputs, int frames);

    std::atomic<int> m_selector{IsoOnly};
    std::atomic<int> m_changed{0};
    float m_rate = 44100.0f;
    std::atomic<uint8_t> m_normSelected{0};
    ParameterSmoother m_type;
    float m_normOut[2][ScratchFrames];
    float m_isoOut[2][ScratchFrames];
    vey::refptr<ChannelEqualizerISO> m_iso;
    vey::refptr<ChannelEqualizerNorm> m_norm;
};
