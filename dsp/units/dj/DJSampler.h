#pragma once

#include "dsp/units/X7MidiPart.h"

#include <array>
#include <atomic>
#include <vector>

class DJDualFilter;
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
        BusCutoff = 5,
        BusReso = 9,
        BusOrder = 13,
        BusFXOn = 17,
        BusCue = 21,
        BusExclusive = 25,
        GlobalQuantize = 26,
        Play = 27,
        Level = 43,
        Silent = 59,
        Pitch = 75,
        Loop = 91,
        TempoSync = 107,
        BeatAlign = 123,
        OneshotQuant = 139,
        VeloSens = 155,
        StartMode = 171,
        StopMode = 187,
        Algo = 203,
        Tempo = 219,
        BarLength = 235,
        Length = 251,
        Running = 267,
        PlayPosition = 283,
    };
    enum Chunk : uint32_t
    {
        LoadKeep = 300,
        LoadFresh = 316,
        TriggerPad = 332,
        StopPad = 348,
        PadPath = 300,
        PadPending = 364,
        PadHasSample = 380,
        PadMayLoop = 396,
        PadPathGiven = 412,
        CancelStart = 428,
        BusPeak = 444,
        RowStart = 448,
    };
    static constexpr float DefaultLevel = 0.501187f;
    // The render flag that tells the patch six channels were written.
    static constexpr int SixChannels = 0x400000;

    explicit DJSampler(vey::INode* parent = nullptr, wzStreamInfo* streamInfo = nullptr);
    ~DJSampler() override;

    // The pads and buses are parts of the sampler's patch; the patch (or a test) names them.
    void setPad(int index, DJStretcher* pad);
    DJStretcher* pad(int index) const { return index >= 0 && index < Pads ? m_pads[index] : nullptr; }
    // The bus filters, found with the pads (parts 17..20 of the patch); a test may name them.
    void setBus(int index, DJDualFilter* bus);
    DJDualFilter* bus(int index) const { return index >= 0 && index < Buses ? m_buses[index] : nullptr; }

    bool setStreamInfo(wzStreamInfo* info) override;
    void setParameterValue(int index, float value) override;
    bool setChunk(uint32_t id, const void* data, int size) override;
    const void* getChunk(uint32_t id, int& size) override;
    // outputs: six channels; overwritten.
    void process(float** inputs, float** outputs, int frames, int* flags, int offset) override;
    float getParameterValue(int index) const override;
    // The control side's pass: mirrors the pads' running state into Running1..16.
    void idle();

private:
    // The pad into the bus pairs: FX pair (fxOn) or dry pair, half of it into the cue pair.
    // False when the pad was silent.
    bool renderPad(int pad, float** pairs, int frames, bool fxOn, bool cue);
    void findPads();
    void forward(int index, float value);

    std::array<DJStretcher*, Pads> m_pads{};
    std::array<DJDualFilter*, Buses> m_buses{};
    std::atomic<bool> m_anyRunning{false}; // some pad ran at the last idle
    bool m_wasRunning = false;
    std::atomic<bool> m_startLatch{false}; // the sampler went from silent to running
    std::atomic<float> m_startBeatInBar{0.0f};
    std::array<std::atomic<bool>, Buses> m_rowStart{};
    std::array<int32_t, Pads> m_padStartOffset{};
    std::array<std::atomic<float>, Buses> m_busPeak{};
    std::array<float, Buses> m_peakCopy{};
    float m_peakDecay = 0.99985f;
    float m_crPsAnswer = -1.0f;
    uint8_t m_pdplAnswer = 0;
    std::vector<float> m_padL, m_padR;     // sized at stream set-up, never on the audio thread
    std::vector<float> m_mix[Channels];    // one bus's FX, dry and cue pairs; sized with the above
    std::array<float, Buses> m_busLevel{}; // the smoothed bus gains applied
    float m_rampFactor = 32.0f / 44100.0f;
};
