/*
 * Serves cursor buffers from memory, so that a test can create, map and inspect a cursor without a
 * graphics device. A buffer object is the address of an array in the list: Create hands it out,
 * and the other calls find the pixels through it.
 */
#pragma once

// Cursor buffers in memory, each 64×64 ARGB words, for the cursor tests.

#include "QFFramework/DisplayPort/DrmBuffers.h"

#include <array>
#include <cstdint>
#include <list>

namespace qm25ta {

struct FakeCursorApi : QF::Port::CursorBufferApi
{
    using Pixels = std::array<uint32_t, QF::Port::kCursorSize * QF::Port::kCursorSize>;
    bool createFails = false;
    int mapError = 0;
    int live = 0;
    // A list leaves its elements where they are as it grows, so earlier buffer pointers stay
    // valid.
    std::list<Pixels> buffers;

    int Create(void*& bo) override
    {
        if (createFails)
            return -1;
        ++live;
        buffers.emplace_back();
        // Makes words that nobody wrote stand out from written zeros.
        buffers.back().fill(0xDEADBEEFu);
        bo = &buffers.back();
        return 0;
    }
    int GetHandle(void* bo, uint32_t& handle) override
    {
        handle = 1;
        for (auto& b : buffers) {
            if (&b == bo)
                return 0;
            ++handle;
        }
        return -1;
    }
    int Map(void* bo, void*& out) override
    {
        out = mapError ? nullptr : static_cast<Pixels*>(bo)->data();
        return mapError;
    }
    void Unmap(void*) override {}
    // Only the count drops; the pixels stay readable through Of.
    void Destroy(void*) override { --live; }
    static Pixels& Of(void* bo) { return *static_cast<Pixels*>(bo); }
};

} // namespace qm25ta
