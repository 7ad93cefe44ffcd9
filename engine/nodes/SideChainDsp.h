#pragma once

#include "engine/nodes/AudioBuffer.h"
#include "engine/nodes/Dsp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vey {

// Sums its side-chain inputs, filled by senders during the block, into its output.
class SideChainDsp : public Dsp
{
public:
    explicit SideChainDsp(int inputCount = 1);
    ~SideChainDsp() override;

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    int inputCount() const { return m_inputCount; }
    // For a sender to add into during the block: the input counts as written from then on.
    // Nothing sent to it in this block: it would add nothing.
    bool isSettled() const override
    {
        for (int i = 0; i < m_inputCount; ++i)
            if (m_written[size_t(i)].load(std::memory_order_relaxed))
                return false;
        return true;
    }
    AudioBuffer& input(int index)
    {
        m_written[size_t(index)].store(1, std::memory_order_relaxed);
        return *m_inputs[size_t(index)];
    }

private:
    std::vector<std::unique_ptr<AudioBuffer>> m_inputs;
    // Inputs nobody asked for since the last block are still all zero: they are neither added
    // nor cleared, so that a side chain nobody sends to costs nothing.
    std::unique_ptr<std::atomic<uint8_t>[]> m_written;
    int m_inputCount;
};

// Adds a gain-scaled copy of its input into one side-chain input of a receiver; its
// own outputs stay untouched.
class SideChainSenderDsp : public Dsp
{
public:
    SideChainSenderDsp();
    ~SideChainSenderDsp() override;

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    // process for a piece of a block: adds frames of the inputs from `offset` on into the
    // receiver's input.
    void send(float** inputs, int frames, int offset);
    // index must be below the receiver's input count; null turns the sender off.
    void setReceiver(SideChainDsp* receiver, int inputIndex);
    // Starts a glide to gain (the owner's gain change).
    void setTargetGain(float gain);
    float currentGain() const { return m_currentGain; }
    bool isRamping() const { return m_ramping.load(std::memory_order_relaxed) != 0; }
    // Silence sent at a steady gain adds nothing to the receiver.
    bool isSettled() const override { return !m_receiver || !isRamping(); }
    // A sender without a receiver sends nothing and its glide does not move.
    bool hasReceiver() const { return bool(m_receiver); }

private:
    refptr<SideChainDsp> m_receiver;
    int m_inputIndex = 0;
    std::atomic<float> m_targetGain{0.0f};
    float m_currentGain = 0.0f;
    std::atomic<uint8_t> m_ramping{0};
};

} // namespace vey
