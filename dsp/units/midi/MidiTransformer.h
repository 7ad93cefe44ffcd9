#pragma once

#include "dsp/units/X7MidiPart.h"

// Reads one kind of value from the events passing through (note pitch or velocity, bend,
// aftertouch or a controller), bends it through a four-point curve with a random offset and
// optional smoothing, and rewrites the event or sends another kind from it. Audio thread; no
// allocation, no lock (its random generator is its own).
class MidiTransformer : public X7MidiPart
{
public:
    // Type codes of the nine choices of "Input" and "Output".
    enum Code
    {
        NotePitch = 200,
        NoteVelocity = 201,
        PitchBend = 202,
        Aftertouch = 203
    };
    enum Convert
    {
        ConvertOff = 0,
        ConvertOn = 1,
        ConvertReplace = 2,
        ConvertOffset = 3
    };
    static constexpr uint32_t MeterChunk = 14;
    static constexpr uint32_t LastEventChunk = 15;

    explicit MidiTransformer(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    void setParameterValue(int index, float value) override;
    bool setStreamInfo(wzStreamInfo* info) override;
    using X7MidiPart::setStreamInfo;
    const void* getChunk(uint32_t id, int& size) override;
    int midiEvent(const uint8_t* event) override;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;

    float target() const { return m_target; }
    float smoothed() const { return m_smoothed; }

private:
    float curve(float v) const;
    float randomOffset();
    // Passes on a copy of the event with the value written as type t.
    int passWritten(const uint8_t* event, int size, int t, float w);
    // Sends type t with value s to the children.
    void emit(int t, float s);

    int m_inputCode = NoteVelocity;
    int m_outputCode = 1;
    int m_convert = ConvertOff;
    float m_randomDepth = 0.0f;
    bool m_smoothOn = false;
    float m_smoothStep = 1.0f;
    float m_x[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    float m_y[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    float m_target = 0.0f;
    float m_smoothed = 0.0f;
    float m_meter[2] = {0.0f, 0.0f}; // in, out
    uint32_t m_random = 0x12345678u;
    float m_sampleRate = 44100.0f;

    // The last event, for the text read-out.
    uint8_t m_lastStatus = 0;
    uint8_t m_lastData1 = 0;
    uint8_t m_lastData2 = 0;
    int32_t m_lastOffset = 0;
    float m_lastBend = 0.0f;
    uint32_t m_lastWord = 0;
    char m_text[64] = {};
};
