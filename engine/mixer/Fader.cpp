#include "engine/mixer/Fader.h"

#include "engine/mixer/FaderCurves.h"

#include "dsp/framework/wzStreamInfo.h"

#include <algorithm>
#include <cstring>

namespace djfx {

float TrimCurveProvider::curveGain(int, int position)
{
    return trimTable()[size_t(std::clamp(position, 0, 127))] * TrimStageFactor;
}

float ChannelFaderCurveProvider::curveGain(int curveByte, int position)
{
    const int p = std::clamp(position, 0, 127);
    return channelFaderCurves().gain(FaderCurveMap::curveForByte(curveByte), p <= 1 ? 0 : p);
}

float CrossfaderCurveProvider::curveGain(int curveByte, int position)
{
    return crossfaderCurves().gain(FaderCurveTable::curveForByte(curveByte), std::clamp(position, 0, 127));
}

void FaderBase::applyGain(float curveGain)
{
    m_curveGain.store(curveGain, std::memory_order_relaxed);
    m_target.store(curveGain * m_gainFactor, std::memory_order_relaxed);
}

bool FaderBase::setStreamInfo(wzStreamInfo* info)
{
    if (info && info->sampleRate() > 0.0f)
        m_smoother.prepare(info->sampleRate());
    return vey::Dsp::setStreamInfo(info);
}

void FaderBase::processGain(float** inputs, float** outputs, int frames)
{
    const float target = m_target.load(std::memory_order_relaxed);
    if (target != m_smoother.target())
        m_smoother.setTarget(target);
    if (m_smoother.isSettled()) {
        const float g = m_smoother.value();
        for (int i = 0; i < frames; ++i) {
            outputs[0][i] = inputs[0][i] * g;
            outputs[1][i] = inputs[1][i] * g;
        }
        return;
    }
    for (int i = 0; i < frames; ++i) {
        m_smoother.invokeCallback();
        const float g = m_smoother.value();
        outputs[0][i] = inputs[0][i] * g;
        outputs[1][i] = inputs[1][i] * g;
    }
}

void FaderBase::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                        int*, float**)
{
    if (inputChannels < 2 || outputChannels < 2 || !inputs)
        return;
    processGain(inputs, outputs, frames);
}

} // namespace djfx

ChannelCrossfader::ChannelCrossfader()
{
    m_curveByte.store(64);
    m_position.store(127);
}

void ChannelCrossfader::setPosition(int position)
{
    int p = std::clamp(position, 0, 127);
    if (reverse)
        p = 127 - p;
    lastPosition = uint8_t(p);
    m_position.store(uint8_t(p), std::memory_order_relaxed);
    applyGain(djfx::CrossfaderCurveProvider::curveGain(curveByte(), p));
}

void ChannelCrossfader::refreshGain()
{
    applyGain(djfx::CrossfaderCurveProvider::curveGain(curveByte(), positionByte()));
}

void ChannelCrossfader::flipSide(bool newReverse)
{
    reverse = newReverse ? 1 : 0;
    lastPosition = uint8_t(127 - lastPosition);
    m_position.store(lastPosition, std::memory_order_relaxed);
    refreshGain();
}

void ChannelCrossfader::process(int inputChannels, float** inputs, int outputChannels, float** outputs,
                                int frames, int*, float**)
{
    if (inputChannels < 2 || outputChannels < 2 || !inputs)
        return;
    if (gainStage()) {
        processGain(inputs, outputs, frames);
        return;
    }
    for (int c = 0; c < 2; ++c)
        if (outputs[c] != inputs[c])
            std::memcpy(outputs[c], inputs[c], size_t(frames) * sizeof(float));
}

void ChannelPad::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                         int*, float**)
{
    if (!inputs)
        return;
    const int channels = std::min(inputChannels, outputChannels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            outputs[c][i] = inputs[c][i] * Gain;
}
