#pragma once

#include "dsp/units/X7MidiPart.h"

#include <cstdint>

// Turns the movements of the sustain, sostenuto and soft pedals and of one user controller
// into notes (pedal noises), with a velocity from the speed of the pedal.
class ControllerToNote : public X7MidiPart
{
public:
    static constexpr int NoNote = -1;

    explicit ControllerToNote(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    int value(int index) const { return m_values[index]; }

private:
    void sendNote(int note, int velocity, bool onRelease);
    void sendOff(int note);

    int32_t m_values[10] = {};
    int32_t m_lastValue[4] = {};
    int32_t m_stamp[4] = {};
    int32_t m_samples = 0;
    bool m_trigger = false;
    bool m_mappingChanged = false;
    double m_sampleRate = 44100.0;
};
