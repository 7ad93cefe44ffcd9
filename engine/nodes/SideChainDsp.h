#pragma once

#include "engine/nodes/AudioBuffer.h"
#include "engine/nodes/Dsp.h"

#include <atomic>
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
    AudioBuffer& input(int index) { return *m_inputs[index]; }

private:
    std::vector<std::unique_ptr<AudioBuffer>> m_inputs;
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

    // index must be below the receiver's input count; null turns the sender off.
    void setReceiver(SideChainDsp* receiver, int inputIndex);
    // Starts a glide to gain (the owner's gain change).
    void setTargetGain(float gain);
    float currentGain() const { return m_currentGain; }
    bool isRamping() const { return m_ramping.load(std::memory_order_relaxed) != 0; }

private:
    refptr<SideChainDsp> m_receiver;
    int m_inputIndex = 0;
    AudioBuffer m_send;
    std::atomic<float> m_targetGain{0.0f};
    float m_currentGain = 0.0f;
    std::atomic<uint8_t> m_ramping{0};
};

} // namespace vey
