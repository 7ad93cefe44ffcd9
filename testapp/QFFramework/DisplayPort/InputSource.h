#pragma once

// Where the port's input comes from: libinput on the seat's devices and the
// udev monitor that reports display hot-plugs, behind one interface so that
// tests feed events of their own and never touch the machine's devices.

#include <cstdint>
#include <memory>
#include <ostream>

namespace QF {
namespace Port {

// One input event, in the numbering of libinput's event types.
struct InputEvent
{
    enum Type : int
    {
        KeyboardKey = 300,
        PointerMotionAbsolute = 401,
        PointerAxis = 403,
        TouchDown = 500,
        TouchUp = 501,
        TouchMotion = 502,
        TouchCancel = 503,
    };
    int type = 0; // other libinput types pass through and are ignored
    int64_t timeMs = 0;
    uint32_t key = 0; // evdev key code
    bool pressed = false;
    int slot = 0;
    // Absolute pointer and touch: the device's position transformed over 1,
    // so that multiplying by a screen's width and height places it.
    double x = 0;
    double y = 0;
    bool hasHorizontal = false;
    bool hasVertical = false;
    double horizontal = 0;
    double vertical = 0;
};

class InputSource
{
public:
    virtual ~InputSource() = default;
    virtual int LibinputFd() const = 0;
    // System event thread, under the libinput lock: reads the devices.
    virtual void Dispatch() = 0;
    // Message thread, under the libinput lock: the next pending event.
    virtual bool NextEvent(InputEvent& event) = 0;
    virtual int UdevFd() const = 0;
    // Message thread: true when a display device arrived (or changed).
    virtual bool ReceiveDisplayChange() = 0;
};

// The player's input: libinput through udev on seat "seat0", and a netlink
// monitor of the "drm" subsystem. Null, with the failing step written to
// errors, when any step fails.
std::unique_ptr<InputSource> OpenSeatInputSource(std::ostream& errors);

} // namespace Port
} // namespace QF
