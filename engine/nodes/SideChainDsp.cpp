/*
 * Mixes side-chain audio into a chain: senders scale their input by a gliding gain and add it to a
 * receiver's buffers, and the receiver's process adds the gathered sum to its output and clears
 * the frames used. The two sides share the written flags, which input() sets and process resets,
 * so idle inputs are skipped. A sender has to run before the receiver's process for its audio to
 * come out in the same block.
 */
#include "engine/nodes/SideChainDsp.h"

#include "dsp/framework/wzStreamInfo.h"

#include <cmath>

namespace vey {

// A count below 1 becomes 1, because process gathers the sum in input 0 and needs it to exist.
SideChainDsp::SideChainDsp(int inputCount)
    : m_written(new std::atomic<uint8_t>[size_t(inputCount < 1 ? 1 : inputCount)]),
      m_inputCount(inputCount < 1 ? 1 : inputCount)
{
    for (int i = 0; i < m_inputCount; ++i) {
        m_inputs.push_back(std::make_unique<AudioBuffer>(2, 1024));
        m_written[size_t(i)].store(0, std::memory_order_relaxed);
    }
}

SideChainDsp::~SideChainDsp() = default;

void SideChainDsp::process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                           int*, float**)
{
    bool any = false;
    for (int i = 0; i < m_inputCount; ++i)
        any = any || m_written[size_t(i)].load(std::memory_order_relaxed);
    if (inputChannels == 2 && outputChannels == 2) {
        // Input 0 serves as the sum even when nobody wrote to it, since it is then all zero.
        float** sum = m_inputs[0]->channels();
        for (int i = 1; i < m_inputCount; ++i)
            if (m_written[size_t(i)].load(std::memory_order_relaxed))
                AudioBuffer::addStereoBuffers(sum, m_inputs[i]->channels(), frames);
        for (int c = 0; c < 2; ++c) {
            // In a chain the node runs in place: the signal passes once, plus the sum.
            if (inputs[c] == outputs[c]) {
                if (!any)
                    continue;
                for (int i = 0; i < frames; ++i)
                    outputs[c][i] += sum[c][i];
                continue;
            }
            // With separate buffers the output keeps what it held, and this runs even without
            // side-chain audio because the input still has to pass.
            for (int i = 0; i < frames; ++i)
                outputs[c][i] = (inputs[c][i] + sum[c][i]) + outputs[c][i];
        }
    }
    // Ready for the senders of the next block. They add only within a block, and each block's
    // frames are cleared after it, so the rest of the capacity stays zero.
    // The sum was gathered in the first input.
    if (any)
        m_written[0].store(1, std::memory_order_relaxed);
    for (int i = 0; i < m_inputCount; ++i)
        if (m_written[size_t(i)].exchange(0, std::memory_order_relaxed))
            m_inputs[size_t(i)]->clear(frames);
}

bool SideChainDsp::setStreamInfo(wzStreamInfo* info)
{
    if (info)
        for (auto& input : m_inputs)
            input->setMaxFrames(info->blockSize());
    return Dsp::setStreamInfo(info);
}

SideChainSenderDsp::SideChainSenderDsp() = default;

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
    send(inputs, frames, 0);
}

void SideChainSenderDsp::send(float** inputs, int frames, int offset)
{
    if (!m_receiver || frames <= 0)
        return;
    // At no gain the receiver would only add zeros.
    if (m_currentGain == 0.0f && !m_ramping.load(std::memory_order_relaxed))
        return;
    // Asking for the input marks it as written, so this comes after the early returns; otherwise a
    // silent sender would keep the receiver from being settled.
    float** target = m_receiver->input(m_inputIndex).channels();
    float* left = target[0] + offset;
    float* right = target[1] + offset;
    if (m_ramping.load(std::memory_order_relaxed)) {
        const float goal = m_targetGain.load(std::memory_order_relaxed);
        // The increment is fixed for the whole call: from gain 0 to goal 1 with a step of 0.001,
        // 100 frames reach about 0.1, and the next call adds only 0.0009 per frame.
        float d = (goal - m_currentGain) * m_smoothingStep;
        // The glide would only creep towards its goal, so a tiny increment ends it by jumping
        // there.
        if (std::fabs(d) < 1e-6f) {
            m_currentGain = goal;
            d = 0.0f;
            m_ramping.store(0, std::memory_order_relaxed);
        }
        for (int i = 0; i < frames; ++i) {
            m_currentGain += d;
            left[i] += m_currentGain * inputs[0][i];
            right[i] += m_currentGain * inputs[1][i];
        }
    } else {
        for (int i = 0; i < frames; ++i) {
            left[i] += m_currentGain * inputs[0][i];
            right[i] += m_currentGain * inputs[1][i];
        }
    }
}

bool SideChainSenderDsp::setStreamInfo(wzStreamInfo* info)
{
    return Dsp::setStreamInfo(info);
}

} // namespace vey
