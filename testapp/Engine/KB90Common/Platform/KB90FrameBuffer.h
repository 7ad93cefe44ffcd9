#pragma once

// Direct drawing into the Linux framebuffer, for the panel shown while the
// board powers off.

#include "Engine/KB90Common/Board/BoardDevices.h"

#include <cstddef>

namespace QF {

class LBitmap;

namespace KB90 {

// Opens and maps "/dev/fb0" for its lifetime; drawing does nothing when the
// mapping failed.
class FrameBuffer
{
public:
    FrameBuffer();
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    bool IsMapped() const { return mAddress != nullptr; }
    const FrameBufferGeometry& GetGeometry() const { return mGeometry; }
    unsigned char* GetAddress() const { return static_cast<unsigned char*>(mAddress); }
    size_t GetMappedSize() const { return mLength; }

private:
    FrameBufferGeometry mGeometry;
    void* mAddress = nullptr;
    size_t mLength = 0;
    int mFd = -1;
};

void ClearFrameBuffer();
// A 1280 × 800 image, turned onto the upright 800 × 1280 panel as the model
// needs; any other size, model or framebuffer geometry draws nothing.
void DrawImageToFrameBuffer(const LBitmap& image);

} // namespace KB90
} // namespace QF
