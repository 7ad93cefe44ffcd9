/*
 * Connects a unit to fixed buffers and recorders: FakePatch hands out its context and play target
 * through the service calls, and a test then reads what was noted. Granted bus requests collect in
 * asked and accepted messages in told, both in call order and not cleared here. Raw pointers lead
 * into the vectors, so resizing those afterwards would leave the pointers stale.
 */
#pragma once

// A patch stand-in for the units that use the patch's services: a render context with
// auxiliary buses and a device input, and a play target that records what it was told.

#include "dsp/units/X7PatchServices.h"

#include <dsp/framework/wzStreamInfo.h>

#include <cstring>
#include <vector>

namespace effects {

struct FakeRenderContext : X7RenderContext
{
    explicit FakeRenderContext(int frames)
    {
        for (auto& bus : buses)
            for (auto& ch : bus)
                ch.assign(frames, 0.0f);
        zeroBlock.assign(frames, 0.0f);
        zeros = zeroBlock.data();
    }
    float** outputBus(int bus, int channels) override
    {
        // A negative bus is served and recorded as bus 0, while 16 or above gives null and leaves
        // asked unchanged.
        if (bus < 0)
            bus = 0;
        if (bus >= 16)
            return nullptr;
        asked.push_back({bus, channels});
        for (int c = 0; c < 2; ++c)
            pointers[bus][c] = buses[bus][c].data();
        return pointers[bus];
    }
    void setDevice(int count, int frames)
    {
        device.assign(count, std::vector<float>(frames, 0.0f));
        // The assignment above can free the old blocks, so the pointers are rebuilt before
        // deviceInputs takes their address.
        devicePointers.clear();
        for (auto& d : device)
            devicePointers.push_back(d.data());
        deviceInputCount = count;
        deviceInputs = devicePointers.data();
    }
    struct Ask
    {
        int bus, channels;
    };
    std::vector<float> buses[16][2];
    float* pointers[16][2] = {};
    std::vector<float> zeroBlock;
    std::vector<std::vector<float>> device;
    std::vector<float*> devicePointers;
    std::vector<Ask> asked;
};

struct PlayTarget : wzDSP
{
    PlayTarget() : wzDSP(nullptr, nullptr) {}
    bool setChunk(uint32_t id, const void* data, int size) override
    {
        if (id != 0x706c6179 || size != 1)
            return false;
        told.push_back(*static_cast<const uint8_t*>(data));
        return true;
    }
    std::vector<int> told;
};

struct FakePatch : wzDSP, X7PatchServices
{
    explicit FakePatch(int frames, bool withTarget = true) : wzDSP(nullptr, nullptr), context(frames)
    {
        // With withTarget false, playTarget() returns null, though play still exists.
        target = withTarget ? &play : nullptr;
    }
    X7RenderContext* renderContext() override { return &context; }
    veyPlugin::IDSPInterface* playTarget() override { return target; }

    FakeRenderContext context;
    PlayTarget play;
    PlayTarget* target;
};

} // namespace effects
