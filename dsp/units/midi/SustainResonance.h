#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>

// The damper pedal's ring: while it is up key presses only are remembered (when, how hard);
// pressing it re-sends every held key with velocity and level aged by the time since its
// strike, new keys pass while it is down, and lifting it sends all notes off.
class SustainResonance : public X7MidiPart
{
public:
    explicit SustainResonance(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    const HeldNotes& held() const { return m_held; }
    bool pedalDown() const { return m_pedal; }

private:
    struct Strike
    {
        uint32_t time = 0;
        int32_t velocity = 0;
        int32_t semitones = 0;
        float fine = 0.0f;
        float level = 0.0f;
    };
    void apply(int index);
    void pedalPressed();

    HeldNotes m_held;
    uint32_t m_clock = 0;
    float m_inverseRate = 1.0f / 44100.0f;
    bool m_pedal = false;
    float m_levelRate = 0.0f, m_velocityRate = 0.0f, m_keytrack = 0.0f, m_slowDelay = 0.0f,
          m_slowDecay = 0.0f;
    Strike m_strikes[128];
};
