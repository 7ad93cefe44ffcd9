#pragma once

#include "engine/cores/ParameterSmoother.h"
#include "engine/nodes/Dsp.h"

#include <atomic>
#include <cstdint>

namespace djfx {

// Gain of a position (0 to 127) for each kind of fader.
struct TrimCurveProvider
{
    static float curveGain(int curveByte, int position);
};
struct ChannelFaderCurveProvider
{
    static float curveGain(int curveByte, int position);
};
struct CrossfaderCurveProvider
{
    static float curveGain(int curveByte, int position);
};

// The gain stage of trim, channel fader and crossfader. The control side only stores a target
// (curve gain × gain factor); the audio thread hands it to its smoother at the next block and
// multiplies both channels by the smoothed gain, one step per frame.
class FaderBase : public vey::Dsp
{
public:
    virtual void setPosition(int position) = 0;

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;
    // A gain at rest: silence stays silence.
    bool isSettled() const override
    {
        return m_smoother.isSettled() && m_target.load(std::memory_order_relaxed) == m_smoother.target();
    }

    // The gain the smoother is moving to (control side view).
    float targetGain() const { return m_target.load(std::memory_order_relaxed); }
    float curveGain() const { return m_curveGain.load(std::memory_order_relaxed); }
    float gainFactor() const { return m_gainFactor; }
    void setGainFactor(float factor) { m_gainFactor = factor; }
    uint8_t curveByte() const { return m_curveByte.load(std::memory_order_relaxed); }
    void setCurveByte(int curve) { m_curveByte.store(uint8_t(curve), std::memory_order_relaxed); }
    uint8_t positionByte() const { return m_position.load(std::memory_order_relaxed); }
    // Audio side.
    const ParameterSmoother& smoother() const { return m_smoother; }

protected:
    void applyGain(float curveGain);
    void processGain(float** inputs, float** outputs, int frames);

    std::atomic<uint8_t> m_curveByte{64};
    std::atomic<uint8_t> m_position{127};

private:
    ParameterSmoother m_smoother;
    std::atomic<float> m_target{0.0f};
    std::atomic<float> m_curveGain{1.0f};
    float m_gainFactor = 1.0f;
};

template <class Provider> class Fader : public FaderBase
{
public:
    void setPosition(int position) override
    {
        m_position.store(uint8_t(position), std::memory_order_relaxed);
        applyGain(Provider::curveGain(curveByte(), position));
    }
};

using TrimFader = Fader<TrimCurveProvider>;
using ChannelFader = Fader<ChannelFaderCurveProvider>;

} // namespace djfx

// A channel's crossfader assignment: plain copy while the channel is on neither side, else the
// crossfader gain, mirrored for a channel on the left side.
class ChannelCrossfader : public djfx::Fader<djfx::CrossfaderCurveProvider>
{
public:
    ChannelCrossfader();

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    // Position 0 to 127, mirrored when reverse is set; remembered as the last position.
    void setPosition(int position) override;
    // Recomputes the gain at the stored position (after a curve change or a side flip).
    void refreshGain();
    // Moves the channel to the other side at the standing crossfader: the mirrored position,
    // without mirroring again.
    void flipSide(bool newReverse);

    bool gainStage() const { return m_gainStage.load(std::memory_order_relaxed) != 0; }
    void setGainStage(bool on) { m_gainStage.store(on ? 1 : 0, std::memory_order_relaxed); }
    uint8_t sendLeft = 0;
    uint8_t sendRight = 0;
    uint8_t reverse = 0;
    uint8_t lastPosition = 64;

private:
    std::atomic<uint8_t> m_gainStage{0};
};

// The fixed -4 dB output stage of player channels and the preview.
class ChannelPad : public vey::Dsp
{
public:
    static constexpr float Gain = 0.630957f;
    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    // A fixed gain.
    bool isSettled() const override { return true; }
};
