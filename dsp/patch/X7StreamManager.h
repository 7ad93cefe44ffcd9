#pragma once

#include "dsp/units/X7Effect.h"

#include <cstdint>
#include <vector>

class wzStreamInfo;

// The channel buffers and buses of one instance, shared by its patches and routers: the work
// channels patches render into, their dry copies for crossfades, the pre-master bus, four aux
// send buses and 32 output buses (0 the main bus). Buffers are sized by prepare, off the audio
// thread; the render step only points slots and mixes.
class X7StreamManager : public X7Surround
{
public:
    static constexpr int Channels = 8;
    static constexpr int AuxBuses = 4;
    static constexpr int OutputBuses = 32;
    // Logical slot order of a bus.
    enum Slot
    {
        L,
        R,
        Ls,
        Rs,
        C,
        LFE,
        Lc,
        Rc
    };

    struct Bus
    {
        float* routes[Channels] = {};
        std::vector<float> own[Channels];
        bool connected = false;
        int channelsWritten = 0;
        void resetSlots();
    };
    struct AuxBus
    {
        std::vector<float> buffers[Channels];
        float* channels[Channels] = {};
        int channelsUsed = 0;
    };

    X7StreamManager();

    void prepare(int blockSize, int inputCount, int outputCount);
    // The slots of a bus: 0 the main bus (the pre-master bus while pre-master is active), a
    // negative index the main bus always, 1..31 the output buses; null outside. Its channels
    // written rises to `channels`.
    float** outputBus(int index, int channels);

    // The render step's bus set-up and downmix of one block.
    void beginBlock(float** hostOutputs, int frames, int offset);
    void endBlock(int frames, int offset);
    // The host output channels (bit c: channel c) that the next block start clears, so that a
    // host clears only the others itself.
    uint32_t hostChannelsCleared() const;

    // Host channel of each slot of the main bus in surround mode (-1 unmapped), by main
    // channel count 3..8; row 0 is the fixed layout.
    static const int kSurroundSlots[7][Channels];

    int blockSize = 0;
    int inputCount = 2;
    int outputCount = 2;
    int mainChannels = 2;
    bool surround = false;
    bool fixedLayout = false;
    bool preMasterActive = false;
    float** hostOutputs = nullptr;
    AuxBus aux[AuxBuses];
    Bus buses[OutputBuses];
    std::vector<float> bank[3][Channels];
    float* work[Channels] = {};
    float* dry[Channels] = {};
    float* preMaster[Channels] = {};
    int preMasterChannels = 0;
    // The device input of the block being rendered (device order; null without one) and one
    // block of silence for the slots a device does not fill.
    float** deviceInputs = nullptr;
    int deviceInputCount = 0;
    std::vector<float> zeros;

private:
    // What the next block start has to clear or reset: the main bus' own buffers handed out
    // since the last clear (a slot no host channel carries), and the output buses written.
    uint8_t m_mainOwnDirty = 0;
    uint32_t m_busesWritten = 0;
};
