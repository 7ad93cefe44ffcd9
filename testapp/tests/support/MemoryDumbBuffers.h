#pragma once

// Dumb buffers in memory (32-bit words), for the screen and flipper tests:
// handles count from 1, framebuffer ids are 100 + handle.

#include "QFFramework/DisplayPort/DrmBuffers.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qm25ta {

struct MemoryDumbBuffers : QF::Port::DumbBufferApi
{
    uint32_t next = 1;
    std::vector<std::unique_ptr<std::vector<uint32_t>>> memory; // one per mapping

    int CreateDumb(uint32_t w, uint32_t h, uint32_t bpp, uint32_t& handle, uint32_t& pitch,
                   uint64_t& size) override
    {
        handle = next++;
        pitch = w * bpp / 8;
        size = uint64_t(pitch) * h;
        return 0;
    }
    int DestroyDumb(uint32_t) override { return 0; }
    int AddFramebuffer(uint32_t, uint32_t, uint8_t, uint8_t, uint32_t, uint32_t handle, uint32_t& fb) override
    {
        fb = 100 + handle;
        return 0;
    }
    int RemoveFramebuffer(uint32_t) override { return 0; }
    void* MapDumb(uint32_t, uint64_t size) override
    {
        memory.push_back(std::make_unique<std::vector<uint32_t>>(size / 4));
        return memory.back()->data();
    }
    void Unmap(void*, uint64_t) override {}
};

} // namespace qm25ta
