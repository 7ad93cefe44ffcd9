#include "engine/nodes/SideChainDsp.h"

#include "dsp/framework/wzStreamInfo.h"

#include <cmath>

namespace vey {

SideChainDsp::SideChainDsp(int inputCount) : m_inputCount(inputCount < 1 ? 1 : inputCount)
{
    for (int i = 0; i < m_inputCount; ++i)
        m_inputs.push_back(std::make_unique<AudioBuffer>(2, 1024));
}

SideChainDsp::~SideChainDsp() = default;

void SideChainDsp::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                           int*, float**)
{
    if (inputChannels == 2 && outputChannels == 2) {
        float** sum = m_inputs[0]->channels();
        for (int i = 1; i < m_inputCount; ++i)
            AudioBuffer::addStereoBuffers(sum, m_inputs[i]->channels(), frames);
        for (int c = 0; c < 2; ++c) {
            // In a chain the node runs in place: the signal passes once, plus the sum.
            if (inputs[c] == outputs[c]) {
                for (int i = 0; i < frames; ++i)
                    outputs[c][i] += sum[c][i];
                continue;
            }
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = (inputs[c][i] + sum[c][i]) + outputs[c][i];
        }
    }
    // Ready for the senders of the next block. They add only within a block, and each block's
    // frames are cleared after it, so the rest of the capacity stays zero.
    for (auto& input : m_inputs)
        input->clear(frames);
}

bool SideChainDsp::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        for (auto& input : m_inputs)
            input->setMaxFrames(info->blockSize());
    return Dsp::setStreamInfo(info);
}

SideChainSenderDsp::SideChainSenderDsp() : m_send(2, 1024) {}

SideChainSenderDsp::~SideChainSenderDsp() = default;

void SideChainSenderDsp::setReceiver(SideChainDsp* receiver, int inputIndex)
{
    m_receiver = receiver;
    m_inputIndex = inputIndex;
}

void SideChainSenderDsp::setTargetGain(float gain)
{
    m_targetGain.store(gain, std::memory_order_relaxed);
    m_ramping.store(1, std::memory_order_relaxed);
}

void SideChainSenderDsp::process(int, float** inputs, int, float**, int frames, int*, float**)
{
    if (!m_receiver)
        return;
    float* send0 = m_send.channel(0);
    float* send1 = m_send.channel(1);
    if (m_ramping.load(std::memory_order_relaxed)) {
        const float target = m_targetGain.load(std::memory_order_relaxed);
        float d = (target - m_currentGain) * m_smoothingStep;
        if (std::fabs(d) < 1e-6f) {
            m_currentGain = target;
            d = 0.0f;
            m_ramping.store(0, std::memory_order_relaxed);
        }
        for (int i = 0; i < frames; ++i) {
            m_currentGain += d;
            send0[i] = m_currentGain * inputs[0][i];
            send1[i] = m_currentGain * inputs[1][i];
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            send0[i] = m_currentGain * inputs[0][i];
            send1[i] = m_currentGain * inputs[1][i];
        }
    }
    AudioBuffer::addStereoBuffers(m_receiver->input(m_inputIndex).channels(), m_send.channels(), frames);
}

bool SideChainSenderDsp::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        m_send.setMaxFrames(info->blockSize());
    return Dsp::setStreamInfo(info);
}

} // namespace vey
