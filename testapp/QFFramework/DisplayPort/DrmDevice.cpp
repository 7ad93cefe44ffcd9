#include "DisplayPort/DrmDevice.h"

namespace QF {
namespace Port {

DrmDevice::DrmDevice(DeviceApi& device, DrmApi& drm, FlipApi& flips, DumbBufferApi& buffers, RgaApi& rga,
                     CursorBufferApi& cursors)
    : mDevice(device), mDrm(drm), mRga(rga), mScreens(flips, buffers, nullptr, cursors)
{
}

bool DrmDevice::Open()
{
    const bool opened = mDevice.Open([this] {
        mScreens.SetAccelerator(mDevice.GetRgaFd() >= 0 ? &mRga : nullptr);
        ScanScreens();
    });
    if (!opened)
        return false;
    if (mScreens.Size() > 0) {
        const RectT<int>& first = mScreens.Screen(0).GetBounds();
        SetMousePosition(first.width / 2, first.height / 2);
    }
    return true;
}

void DrmDevice::ScanScreens()
{
    if (!Port::ScanScreens(mDrm, mDevice.GetRgaFd() >= 0, mPlans))
        return;
    mScreens.Build(mPlans);
    SetMousePosition(mMouseX, mMouseY);
}

void DrmDevice::SetMousePosition(int x, int y)
{
    mMouseX = x;
    mMouseY = y;
    Port::SetMousePosition(mScreens.Screens(), x, y, mPointerDevices);
}

void DrmDevice::SetPointerDevicesPresent(bool present)
{
    mPointerDevices = present;
    SetMousePosition(mMouseX, mMouseY);
}

void DrmDevice::Shutdown()
{
    // Buffers go back while the card is still open.
    mPlans.clear();
    mScreens.Build(mPlans);
    mDevice.Shutdown();
}

} // namespace Port
} // namespace QF
