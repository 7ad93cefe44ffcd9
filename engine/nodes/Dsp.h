#pragma once

#include <core/refcount/Refcounted.h>

#include <atomic>
#include <cstdint>

class wzStreamInfo;

namespace vey {

// Base of the engine's own audio nodes. A node is prepared once per stream format
// (setStreamInfo) and then processes one block per call on the audio thread.
class Dsp : public virtual refcounted
{
public:
    Dsp() = default;
    ~Dsp() override = default;

    virtual void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                         int* blockValue, float** extraChannels) = 0;
    // The per-block event step, run before process.
    virtual void processEvents() = 0;
    // flags: 8 position jump, 32 tempo change, 40 both.
    virtual void processTempo(int flags, double beatOffset) = 0;
    // Takes over rate, smoothing step and the pointer; null keeps the old ones.
    virtual bool setStreamInfo(wzStreamInfo* info);
    // Clears running state when the owner switches the node off; nothing by default.
    virtual void resetState() {}
    // A settled node, fed silence, gives silence and keeps its state as it is: its delay lines
    // are empty, its filters and envelopes under the noise floor, its ramps at rest and nothing
    // is pending. A chain whose signal is silent skips it, so a resting channel costs next to
    // nothing, and since skipping it changes nothing, nothing clicks when the signal returns.
    // Audio thread. False unless the node's kind knows better.
    virtual bool isSettled() const { return false; }

    wzStreamInfo* streamInfo() const { return m_streamInfo; }
    float sampleRate() const { return m_sampleRate; }
    float reciprocalRate() const { return m_reciprocalRate; }
    float smoothingStep() const { return m_smoothingStep; }
    int samplesIn200ms() const { return m_samplesIn200ms; }

    // The flags are written by the owner on a control thread and read by the chain
    // on the audio thread.
    bool isActive() const { return m_active.load(std::memory_order_relaxed) != 0; }
    void setActive(bool active) { m_active.store(active ? 1 : 0, std::memory_order_relaxed); }
    bool bypassRequested() const { return m_bypassRequested.load(std::memory_order_relaxed) != 0; }
    void setBypassRequested(bool bypass)
    {
        m_bypassRequested.store(bypass ? 1 : 0, std::memory_order_relaxed);
    }
    // The bypass state the chain last applied.
    bool bypassAcknowledged() const { return m_bypassAcknowledged.load(std::memory_order_relaxed) != 0; }
    void setBypassAcknowledged(bool bypass)
    {
        m_bypassAcknowledged.store(bypass ? 1 : 0, std::memory_order_relaxed);
    }

protected:
    int m_counter = 0;
    int m_samplesIn200ms = 0;
    float m_smoothingStep = 0.0f;
    float m_sampleRate = 0.0f;
    float m_reciprocalRate = 0.0f;
    wzStreamInfo* m_streamInfo = nullptr;

private:
    std::atomic<uint8_t> m_active{1};
    std::atomic<uint8_t> m_bypassAcknowledged{0};
    std::atomic<uint8_t> m_bypassRequested{0};
};

} // namespace vey
