#pragma once

// The player's display device as a whole: opened once at start, its screens
// found and made, rescanned at hot-plug, the pointer's cursor placed on the
// screen under it, and shut down at the end.

#include "QFFramework/DisplayPort/DisplayDevice.h"
#include "QFFramework/DisplayPort/ScreenSet.h"

#include <functional>
#include <memory>
#include <vector>

namespace QF {
namespace Port {

class DrmDevice
{
public:
    // rga is used only when the accelerator's device opened.
    DrmDevice(DeviceApi& device, DrmApi& drm, FlipApi& flips, DumbBufferApi& buffers, RgaApi& rga,
              CursorBufferApi& cursors);
    virtual ~DrmDevice() { Shutdown(); }

    // False on failure (the caller ends the process). The pointer starts at
    // the centre of the first screen.
    bool Open();
    // A hot-plug: screens found again, unchanged ones kept.
    void ScanScreens();
    void SetMousePosition(int x, int y);
    void SetPointerDevicesPresent(bool present);
    // The platform shutdown: no pointer devices any more, the cursor hides.
    void ForgetPointerDevices() { SetPointerDevicesPresent(false); }
    // The screen under the pointer takes the cursor of the window there.
    void UpdateCursor();
    void Shutdown();

    // The descriptors the system event thread polls (-1: absent) and their
    // handlers on the message thread; each returns whether it handled
    // something.
    int GetDrmFd() const { return mDevice.GetDrmFd(); }
    int GetRgaFd() const { return mDevice.GetRgaFd(); }
    bool HandleDrmEvents();
    bool HandleRgaEvents();

    ScreenSet& Screens() { return mScreens; }

    // The process-wide device, made on first use by the installed factory
    // (the platform start installs the one over the real card). A request
    // made while it is being made asserts and gets null.
    using Factory = std::function<std::unique_ptr<DrmDevice>()>;
    static void SetInstanceFactory(Factory factory);
    static bool HasInstanceFactory();
    static DrmDevice* GetInstance();
    static DrmDevice* GetInstanceWithoutCreating();
    // The platform shutdown: the instance is cleared, shut down and deleted.
    static void ShutdownInstance();
    int GetMouseX() const { return mMouseX; }
    int GetMouseY() const { return mMouseY; }

private:
    DisplayDevice mDevice;
    DrmApi& mDrm;
    FlipApi& mFlips;
    RgaApi& mRga;
    ScreenSet mScreens;
    std::vector<ScreenPlan> mPlans;
    int mMouseX = 0;
    int mMouseY = 0;
    bool mPointerDevices = false;
};

} // namespace Port
} // namespace QF
