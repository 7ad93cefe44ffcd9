/*
 * Brings the display up in steps: the DRM card and its mastership, the optional accelerator, the
 * graphics console, the cursor driver, then the caller's screen scan. A failing step returns false
 * with the earlier descriptors still held in members, so Shutdown can release just what was
 * acquired.
 */
#include "QFFramework/DisplayPort/DisplayDevice.h"

#include <cstdio>

namespace QF {
namespace Port {

bool DisplayDevice::Open(const std::function<void()>& scanScreens)
{
    mDrmFd = mApi.Open("/dev/dri/card0", false);
    if (mDrmFd < 0)
        return false;
    uint64_t dumb = 0;
    if (mApi.GetDumbBufferCap(mDrmFd, dumb) != 0 || dumb == 0)
        return false;
    if (mApi.SetMaster(mDrmFd) != 0)
        return false;
    mRgaFd = mApi.Open("/dev/rga2", true);
    if (mRgaFd < 0)
        std::fprintf(stderr, "Raster graphics accelerator is not available.\n");
    mTtyFd = mApi.Open("/dev/tty0", false);
    if (mTtyFd < 0)
        return false;
    if (mApi.GetConsoleMode(mTtyFd, mSavedMode) != 0)
        return false;
    // A console found in graphics mode is not recorded as switched, so RestoreConsole leaves it
    // alone.
    if (mSavedMode != kConsoleGraphics) {
        if (mApi.SetConsoleMode(mTtyFd, kConsoleGraphics) != 0)
            return false;
        mConsoleSwitched = true;
    }
    if (mApi.CreateCursorDriver(mDrmFd) != 0) {
        // The process ends next: leave the console readable.
        RestoreConsole();
        return false;
    }
    mCursorDriver = true;
    // The scan comes last: DrmDevice's callback reads GetRgaFd, so the accelerator must have been
    // tried by now.
    if (scanScreens)
        scanScreens();
    return true;
}

void DisplayDevice::RestoreConsole()
{
    if (mConsoleSwitched && mTtyFd >= 0)
        mApi.SetConsoleMode(mTtyFd, mSavedMode);
    mConsoleSwitched = false;
}

void DisplayDevice::Shutdown()
{
    if (mDrmFd >= 0) {
        mApi.DropMaster(mDrmFd);
        mApi.Close(mDrmFd);
        mDrmFd = -1;
    }
    if (mRgaFd >= 0) {
        mApi.Close(mRgaFd);
        mRgaFd = -1;
    }
    if (mCursorDriver) {
        mApi.DestroyCursorDriver();
        mCursorDriver = false;
    }
    if (mTtyFd >= 0) {
        // Must precede the Close, since RestoreConsole needs the descriptor.
        RestoreConsole();
        mApi.Close(mTtyFd);
        mTtyFd = -1;
    }
}

} // namespace Port
} // namespace QF
