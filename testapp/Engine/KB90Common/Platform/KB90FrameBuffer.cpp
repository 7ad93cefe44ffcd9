#include "Engine/KB90Common/Platform/KB90FrameBuffer.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "Engine/KB90Common/Platform/KB90Device.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Graphics/Bitmap.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <juce_graphics/juce_graphics.h>

namespace QF {
namespace KB90 {

namespace {
constexpr int kImageWidth = 1280;
constexpr int kImageHeight = 800;
constexpr size_t kPanelRowBytes = 800 * 4;
constexpr size_t kPanelRows = 1280;
} // namespace

FrameBuffer::FrameBuffer()
{
    IBoardDevices& devices = GetBoardDevices();
    mFd = devices.Open("/dev/fb0", O_RDWR);
    if (mFd < 0)
        gDebugTracer.TraceLine(-1, "ERROR: Failed to open /dev/fb0: ret=%d", mFd);
    int result = mFd < 0 ? -1 : devices.GetFrameBufferGeometry(mFd, mGeometry);
    if (result != 0)
        gDebugTracer.TraceLine(-1, "ERROR: FBIOGET_VSCREENINFO (1) ioctl failed: ret=%d", result);
    mLength = static_cast<size_t>(mGeometry.lineLength) * mGeometry.virtualHeight;
    if (mFd >= 0 && result == 0 && mLength > 0)
        mAddress = devices.Map(mFd, mLength);
    if (!mAddress) {
        mLength = 0;
        gDebugTracer.TraceLine(-1, "ERROR: Failed to mmap /dev/fb0");
    } else {
        gDebugTracer.TraceLine(-1, "INFO: Framebuffer device /dev/fb0 opened");
    }
}

FrameBuffer::~FrameBuffer()
{
    IBoardDevices& devices = GetBoardDevices();
    if (mAddress) {
        const int result = devices.Unmap(mAddress, mLength);
        if (result != 0)
            gDebugTracer.TraceLine(-1, "ERROR: Failed to munmap /dev/fb0: ret=%d", result);
    }
    if (mFd >= 0) {
        const int result = devices.Close(mFd);
        if (result != 0)
            gDebugTracer.TraceLine(-1, "ERROR: Failed to close /dev/fb0: ret= %d", result);
    }
    gDebugTracer.TraceLine(-1, "INFO: Framebuffer device /dev/fb0 closed");
}

void ClearFrameBuffer()
{
    FrameBuffer fb;
    if (!fb.IsMapped())
        return;
    const FrameBufferGeometry& g = fb.GetGeometry();
    const size_t rowBytes =
        std::min<size_t>(static_cast<size_t>(g.virtualWidth) * g.bitsPerPixel / 8, g.lineLength);
    for (uint32_t row = 0; row < g.virtualHeight; ++row)
        std::memset(fb.GetAddress() + static_cast<size_t>(row) * g.lineLength, 0, rowBytes);
}

void DrawImageToFrameBuffer(const LBitmap& image)
{
    if (image.GetWidth() != kImageWidth || image.GetHeight() != kImageHeight || !image.GetRootImage()) {
        AssertionFailure("Engine/KB90Common/Platform/KB90FrameBuffer", 111);
        return;
    }
    const DeviceType type = GetDeviceType();
    const bool turnedLeft = type == QT51;
    const bool turnedRight = type == QT52 || type == QM21 || type == QV64;
    FrameBuffer fb;
    gDebugTracer.TraceLine(-1, "dstPtr=%p", static_cast<void*>(fb.GetAddress()));
    if (!fb.IsMapped())
        return;
    // The panel's rows are written 3200 bytes apart from the mapping start:
    // only a framebuffer of that layout and size may take them.
    const FrameBufferGeometry& g = fb.GetGeometry();
    if (g.bitsPerPixel != 32 || g.virtualWidth < 800 || fb.GetMappedSize() < kPanelRows * kPanelRowBytes) {
        gDebugTracer.TraceLine(-1,
                               "ERROR: Framebuffer geometry %ux%u, %u bpp, %zu bytes cannot take the image",
                               g.virtualWidth, g.virtualHeight, g.bitsPerPixel, fb.GetMappedSize());
        return;
    }
    if (!turnedLeft && !turnedRight) {
        gDebugTracer.TraceLine(-1, "ERROR: Unknown KB90 device");
        return;
    }
    const RectT<int>& area = image.GetArea();
    const juce::Image::BitmapData pixels(*image.GetRootImage(), juce::Image::BitmapData::readOnly);
    unsigned char* out = fb.GetAddress();
    for (int i = 0; i < kImageWidth; ++i) {
        const int x = turnedLeft ? i : kImageWidth - 1 - i;
        for (int j = 0; j < kImageHeight; ++j) {
            const int y = turnedLeft ? kImageHeight - 1 - j : j;
            const uint32_t argb = pixels.getPixelColour(area.x + x, area.y + y).getARGB();
            out[0] = static_cast<unsigned char>(argb >> 16);
            out[1] = static_cast<unsigned char>(argb >> 8);
            out[2] = static_cast<unsigned char>(argb);
            out[3] = 0;
            out += 4;
        }
    }
}

} // namespace KB90
} // namespace QF
