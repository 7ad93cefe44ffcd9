#pragma once

#include "engine/cores/DspBufferPair.h"
#include "engine/cores/ParameterSmoother.h"
#include "engine/cores/SmoothedDelayLine.h"
#include "engine/nodes/Dsp.h"

#include <atomic>

// The wash of the sweep effect: a tempo-synced feedback echo over a long stereo memory, mixed
// under the dry signal. The control thread only writes targets; the audio thread takes them at
// the start of its next block, so nothing here locks. It keeps recording while neutral, so the
// echo picks up the music the moment the knob leaves the centre.
class ChannelWash : public vey::Dsp
{
public:
    ChannelWash();

    void process(int inputChannels, float** inputs, int outputChannels, float** outputs, int frames,
                 int* blockValue, float** extraChannels) override;
    void processEvents() override {}
    void processTempo(int, double) override {}
    bool setStreamInfo(wzStreamInfo* info) override;

    struct Targets
    {
        float feedback = 0.25118864f; // -12 dB
        float wet = 0.0f;
        float second = 0.0f; // the delay line's own input mix
        float dry = 1.0f;
        float beatFactor = 0.0f; // 0 keeps the delay length
        bool neutral = true;
    };
    // Control side.
    void setTargets(const Targets& targets);
    // Ignores tempi that are not positive and finite.
    void setTempo(double bpm);
    double tempo() const { return m_tempo.load(std::memory_order_relaxed); }
    // Silences the tail: done by the audio thread at the start of its next block, after the node
    // has been bypassed by the control, so the buffer is never cleared while it is read.
    void requestClear() { m_clearRequested.store(true, std::memory_order_release); }

    // Audio side, for tests and benchmarks.
    int delayFrames() const { return m_delay.targetDelay(); }
    bool neutral() const { return m_neutral != 0; }
    float sampleRate() const { return m_rate; }

private:
    void prepare(float rate);
    void takeTargets();
    void clearTail();

    DspBufferPair m_buffer;
    SmoothedDelayLine m_delay;
    ParameterSmoother m_dryGain;
    ParameterSmoother m_wetGain;
    float m_gainFactor = 1.0f;
    float m_rate = 44100.0f;
    uint8_t m_neutral = 1;
    float m_beatFactor = 0.0f;
    double m_appliedTempo = 120.0;

    std::atomic<double> m_tempo{120.0};
    std::atomic<float> m_feedbackTarget{0.25118864f}, m_wetTarget{0.0f}, m_secondTarget{0.0f},
        m_dryTarget{1.0f}, m_beatFactorTarget{0.0f};
    std::atomic<bool> m_neutralTarget{true};
    std::atomic<unsigned> m_generation{0};
    unsigned m_takenGeneration = 0;
    std::atomic<bool> m_clearRequested{false};
};
