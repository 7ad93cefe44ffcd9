#pragma once

#include "dsp/units/X7Effect.h"
#include "dsp/units/blocks/X7SampleBuffer.h"

// Keeps the last 250 ms of the mono sum and draws the 20 ms before the last rising zero
// crossing as min/max pairs for a display. It never changes the audio or the flags.
class Oscilloscope : public X7Effect
{
public:
    static constexpr int MaxPoints = 1000;

    // The caller's draw record: the point count and room for that many (minimum, maximum).
    struct DrawRecord
    {
        int32_t count;
        int16_t* points;
    };

    explicit Oscilloscope(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);

    bool setStreamInfo(wzStreamInfo* info) override;
    using X7Effect::setStreamInfo;
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // Tag 0 with a draw record: draws at most 1000 points; a count of 0 or below draws nothing.
    bool setChunk(uint32_t id, const void* data, int size) override;

private:
    FloatBuffer m_ring;
    int m_write = 0;
    float m_previous = 0.0f;
    float m_crossing = 0.0f;
    float m_store[MaxPoints][2] = {};
};
