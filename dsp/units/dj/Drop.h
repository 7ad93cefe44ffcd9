#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

#include <atomic>

// The tape stop that ends a riser: once started it records its input and plays the recording
// back ever slower, through a closing low pass, at a decaying level, until it has died away.
// Its riser runs it in place on its own output, resets it at every start and asks chunk 4
// whether it has finished.
class Drop : public X7Effect
{
public:
    enum State
    {
        Passing = 0,
        Dropping = 1,
        Finished = 2,
    };
    enum Param
    {
        VolumeDropSpeed = 0,
        FilterDropSpeed = 1,
        PitchDropSpeed = 2,
    };
    static constexpr uint32_t DoneChunk = 4;

    explicit Drop(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    const void* getChunk(uint32_t id, int& size) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void tempoChanged(unsigned) override {}
    // In place on the two channels of outputs from offset; inputs and flags are not read.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Four-byte MIDI: a note-on starts, a note-off resets.
    int midiEvent(const uint8_t* message);
    bool processMidi(const X7MidiEvent* event, int) override;
    void setParameterValue(int index, float value) override;

    int state() const { return m_state.load(std::memory_order_relaxed); }
    int capacity() const { return m_capacity; }
    float gain() const { return m_gain; }
    float readRate() const { return m_readRate; }
    float filterCoefficient() const { return m_filterCoeff; }

private:
    void reset();

    std::atomic<int> m_state{Passing};
    std::atomic<int> m_lastState{Passing};
    float m_rate = 44100.0f;
    float m_volumeDecay = 1.0f;
    float m_filterDecay = 1.0f;
    float m_pitchDecay = 1.0f;
    float m_gain = 1.0f;
    float m_readRate = 1.0f;
    float m_filterCoeff = 1.0f;
    FloatBuffer m_recordL{1};
    FloatBuffer m_recordR{1};
    int m_capacity = 0;
    std::atomic<int> m_writeIndex{0};
    double m_readPos = 0.0;
    float m_filterL = 0.0f, m_filterR = 0.0f;
    float m_lastL = 0.0f, m_lastR = 0.0f;
    uint8_t m_doneFlag = 0;
};
