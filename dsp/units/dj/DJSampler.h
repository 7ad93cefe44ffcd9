#pragma once

#include "units/X7MidiPart.h"

#include <array>
#include <atomic>
#include <vector>

class DJStretcher;

// The DJ sampler's control surface and mix: sixteen pads in a 4 × 4 grid (column k feeds
// bus k), rendered one by one, levelled and summed into six channels: 1–2 the buses with
// their FX switch on, 3–4 those with it off, 5–6 the cue mix.
class DJSampler : public X7MidiPart
{
public:
    static constexpr int Pads = 16;
    static constexpr int Buses = 4;
    static constexpr int Channels = 6;
    enum Param
    {
        GlobalPlay = 0,
        BusLevel = 1,
        BusFXOn = 17,
        BusCue = 21,
        Play = 27,
        Level = 43,
        Silent = 59,
        Pitch = 75,
        Loop = 91,
        Tempo = 219,
        BarLength = 235,
        Length = 251,
        Running = 267,
    };
    enum Chunk : uint32_t
    {
        LoadKeep = 300,
        LoadFresh = 316,
        TriggerPad = 332,
        StopPad = 348,
        PadPath = 300,
        PadHasSample = 380,
        PadMayLoop = 396,
        PadPathGiven = 412,
    };
    static constexpr float DefaultLevel = 0.501187f;

    explicit DJSampler(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJSampler() override;

    // The pads and buses are parts of the sampler's patch; the patch (or a test) names them.
    void setPad(int index, DJStretcher* pad);
    DJStretcher* pad(int index) const { return index >= 0 && index < Pads ? m_pads[index] : nullptr; }

    bool setStreamInfo(wzStreamInfo* info) override;
    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    // outputs: six channels; overwritten.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    // The control side's pass: mirrors the pads' running state into Running1..16.
    void idle();

private:
    void renderPad(int pad, float** outputs, int frames);
    void findPads();
    void forward(int index, float value);

    std::array<DJStretcher*, Pads> m_pads{};
    std::atomic<bool> m_anyRunning{false}; // some pad ran at the last idle
    std::array<float, Buses> m_busGain{};
    std::vector<float> m_padL, m_padR; // sized at stream set-up, never on the audio thread
};
