/*
 * Ties the opened devices to the screens built on them and offers the result as one process-wide
 * object. Opening scans the card for plans, from which the screen set is built; the pointer
 * position is then passed to those screens, while flip and accelerator events are handled against
 * the set's registry. GetInstance makes the object through an installed factory, and shutdown
 * empties the screen set before the devices close.
 */
#include "QFFramework/DisplayPort/DrmDevice.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace QF {
namespace Port {

DrmDevice::DrmDevice(DeviceApi& device, DrmApi& drm, FlipApi& flips, DumbBufferApi& buffers, RgaApi& rga,
                     CursorBufferApi& cursors)
    : mDevice(device), mDrm(drm), mFlips(flips), mRga(rga), mScreens(flips, buffers, nullptr, cursors)
{
}

bool DrmDevice::Open()
{
    const bool opened = mDevice.Open([this] {
        // Whether the accelerator opened is known only now, and the screens must have it before
        // the scan builds them.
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
    // When the scan returns false, the present screens stay as they are.
    if (!Port::ScanScreens(mDrm, mDevice.GetRgaFd() >= 0, mPlans))
        return;
    mScreens.Build(mPlans);
    // Sent again so that the rebuilt screens learn where the pointer is.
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

void DrmDevice::UpdateCursor()
{
    FrameScreen* under = nullptr;
    for (FrameScreen* screen : mScreens.Screens()) {
        const RectT<int>& b = screen->GetBounds();
        // Screens are told apart by x alone. The right edge is exclusive, so a pointer exactly on
        // it falls to a neighbour starting there.
        if (mMouseX >= b.x && mMouseX < b.Right()) {
            under = screen;
            break;
        }
    }
    if (!under)
        return;
    juce::Component* window = juce::Desktop::getInstance().findComponentAt({mMouseX, mMouseY});
    auto* peer = window ? dynamic_cast<LinuxFbComponentPeer*>(window->getPeer()) : nullptr;
    // Only a changed cursor is handed over; without a window of this peer type the screen keeps
    // its own.
    if (peer && peer->GetCursor() != under->GetCursor())
        under->SetCursor(peer->GetCursor());
}

bool DrmDevice::HandleDrmEvents()
{
    return mFlips.HandleEvents(mDevice.GetDrmFd(), mScreens.Registry());
}

bool DrmDevice::HandleRgaEvents()
{
    return mDevice.GetRgaFd() >= 0 && ReadRgaEvents(mDevice.GetRgaFd(), mScreens.Registry());
}

namespace {

struct Instance
{
    std::recursive_mutex lock; // the factory may ask for the instance itself
    std::atomic<DrmDevice*> device{nullptr};
    bool creating = false;
    DrmDevice::Factory factory;
};

Instance& TheInstance()
{
    static Instance* instance = new Instance; // outlives every static user
    return *instance;
}

} // namespace

void DrmDevice::SetInstanceFactory(Factory factory)
{
    Instance& i = TheInstance();
    std::lock_guard<std::recursive_mutex> guard(i.lock);
    i.factory = std::move(factory);
}

bool DrmDevice::HasInstanceFactory()
{
    Instance& i = TheInstance();
    std::lock_guard<std::recursive_mutex> guard(i.lock);
    return static_cast<bool>(i.factory);
}

DrmDevice* DrmDevice::GetInstanceWithoutCreating()
{
    return TheInstance().device.load();
}

DrmDevice* DrmDevice::GetInstance()
{
    Instance& i = TheInstance();
    if (DrmDevice* device = i.device.load())
        return device;
    std::lock_guard<std::recursive_mutex> guard(i.lock);
    // Checked again under the lock, as another thread may have made the device while this one
    // waited.
    if (DrmDevice* device = i.device.load())
        return device;
    // The lock is recursive, so only the thread running the factory can get here with the flag
    // set.
    if (i.creating) {
        QF_ASSERT_LINE(1699);
        return nullptr;
    }
    if (!i.factory)
        return nullptr;
    i.creating = true;
    std::unique_ptr<DrmDevice> made = i.factory();
    i.creating = false;
    // A factory that returns null leaves the pointer null, and the next request runs it again.
    i.device = made.release();
    return i.device.load();
}

void DrmDevice::ShutdownInstance()
{
    Instance& i = TheInstance();
    std::lock_guard<std::recursive_mutex> guard(i.lock);
    // Cleared before the teardown, so GetInstanceWithoutCreating gives null while the device shuts
    // down.
    DrmDevice* device = i.device.exchange(nullptr);
    if (device) {
        device->Shutdown();
        delete device;
    }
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
