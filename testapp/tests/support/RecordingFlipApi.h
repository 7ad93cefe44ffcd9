#pragma once

// Records what the flippers and screens ask of the DRM device: CRTC sets,
// page flips and cursor-plane calls.

#include "QFFramework/DisplayPort/FrameCycle.h"

#include <cstdint>
#include <vector>

namespace qm25ta {

struct RecordingFlipApi : QF::Port::FlipApi
{
    std::vector<uint32_t> crtcSets, flips;
    std::vector<std::vector<int>> cursorCalls;
    int cursorResult = 0;
    int SetCursor(uint32_t crtc, uint32_t handle, uint32_t w, uint32_t h, int32_t hx, int32_t hy) override
    {
        cursorCalls.push_back({int(crtc), int(handle), int(w), int(h), hx, hy});
        return cursorResult;
    }
    int MoveCursor(uint32_t crtc, int x, int y) override
    {
        cursorCalls.push_back({int(crtc), x, y});
        return 0;
    }
    int SetCrtc(uint32_t, uint32_t fb) override
    {
        crtcSets.push_back(fb);
        return 0;
    }
    int PageFlip(uint32_t, uint32_t fb, uint32_t) override
    {
        flips.push_back(fb);
        return 0;
    }
};

} // namespace qm25ta
