/*
 * Feeds keyboard, pointer and touch events from libinput, and notices of DRM changes from udev, to
 * the port through InputSource. OpenSeatInputSource hands out a source only after every step of
 * Open has succeeded, so the other methods use the contexts without checking them. A caller waits
 * on the two descriptors: when libinput's is readable, Dispatch has to run first, because it reads
 * the devices and fills the queue that NextEvent then empties one event at a time.
 * ReceiveDisplayChange does the same for the udev monitor.
 */
#include "QFFramework/DisplayPort/InputSource.h"

#include <libinput.h>
#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace QF {
namespace Port {

namespace {

// libinput opens the devices udev lists for the seat (these are the
// player's own /dev/input nodes: no sysroot applies, only the device build
// reaches this code).
int OpenRestricted(const char* path, int flags, void*)
{
    // Close-on-exec keeps the input device from leaking into programs the process starts.
    const int fd = ::open(path, flags | O_CLOEXEC);
    // libinput expects a descriptor or a negative errno: a missing node gives -2 (ENOENT), not the
    // plain -1 of open.
    return fd < 0 ? -errno : fd;
}

void CloseRestricted(int fd, void*)
{
    ::close(fd);
}

// libinput keeps a pointer to this table and calls it whenever a device comes or goes, so it has
// to outlive the context.
const libinput_interface kInterface = {OpenRestricted, CloseRestricted};

class SeatInputSource : public InputSource
{
public:
    // Releases in the reverse order of Open. The checks are needed because Open can stop halfway
    // and leave the later pointers null.
    ~SeatInputSource() override
    {
        if (mMonitor)
            udev_monitor_unref(mMonitor);
        if (mLibinput)
            libinput_unref(mLibinput);
        if (mUdev)
            udev_unref(mUdev);
    }

    // Stops at the first failing step with one line in errors; what was acquired until then stays
    // in the members for the destructor.
    bool Open(std::ostream& errors)
    {
        mUdev = udev_new();
        if (!mUdev) {
            errors << "udev_new failed\n";
            return false;
        }
        mLibinput = libinput_udev_create_context(&kInterface, nullptr, mUdev);
        if (!mLibinput) {
            errors << "libinput_udev_create_context failed\n";
            return false;
        }
        // The context has no devices until a seat is assigned; this call is what opens them
        // through OpenRestricted.
        if (libinput_udev_assign_seat(mLibinput, "seat0") != 0) {
            errors << "libinput_udev_assign_seat failed\n";
            return false;
        }
        // The "udev" source reports a device after udev has processed its rules, unlike the raw
        // "kernel" source.
        mMonitor = udev_monitor_new_from_netlink(mUdev, "udev");
        if (!mMonitor) {
            errors << "udev_monitor_new_from_netlink failed\n";
            return false;
        }
        // The filter is set before receiving starts, so that events of other subsystems don't
        // queue up. The null device type lets every drm type through.
        if (udev_monitor_filter_add_match_subsystem_devtype(mMonitor, "drm", nullptr) < 0 ||
            udev_monitor_enable_receiving(mMonitor) < 0) {
            errors << "udev monitor set-up failed\n";
            return false;
        }
        return true;
    }

    int LibinputFd() const override { return libinput_get_fd(mLibinput); }
    void Dispatch() override { libinput_dispatch(mLibinput); }

    // False means the queue is empty. An event of a type not decoded here, such as a device being
    // added, still returns true with only its type set, so a draining loop doesn't end early.
    bool NextEvent(InputEvent& out) override
    {
        libinput_event* event = libinput_get_event(mLibinput);
        if (!event)
            return false;
        // Clears what the previous event left, so that fields the new type doesn't fill hold their
        // defaults.
        out = InputEvent();
        out.type = libinput_event_get_type(event);
        switch (libinput_event_get_type(event)) {
        case LIBINPUT_EVENT_KEYBOARD_KEY: {
            libinput_event_keyboard* key = libinput_event_get_keyboard_event(event);
            out.timeMs = libinput_event_keyboard_get_time(key);
            out.key = libinput_event_keyboard_get_key(key);
            out.pressed = libinput_event_keyboard_get_key_state(key) == LIBINPUT_KEY_STATE_PRESSED;
            break;
        }
        case LIBINPUT_EVENT_POINTER_MOTION_ABSOLUTE: {
            libinput_event_pointer* pointer = libinput_event_get_pointer_event(event);
            out.timeMs = libinput_event_pointer_get_time(pointer);
            // A width of 1 yields a position from 0 to 1: the middle of the device is 0.5. Scaling
            // to a screen is left to the consumer.
            out.x = libinput_event_pointer_get_absolute_x_transformed(pointer, 1);
            out.y = libinput_event_pointer_get_absolute_y_transformed(pointer, 1);
            break;
        }
        case LIBINPUT_EVENT_POINTER_AXIS: {
            libinput_event_pointer* pointer = libinput_event_get_pointer_event(event);
            out.timeMs = libinput_event_pointer_get_time(pointer);
            out.hasHorizontal =
                libinput_event_pointer_has_axis(pointer, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL) != 0;
            out.hasVertical =
                libinput_event_pointer_has_axis(pointer, LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL) != 0;
            // libinput allows the value to be read only for an axis the event has; the flag also
            // tells an absent axis from one whose value is 0.
            if (out.hasHorizontal)
                out.horizontal =
                    libinput_event_pointer_get_axis_value(pointer, LIBINPUT_POINTER_AXIS_SCROLL_HORIZONTAL);
            if (out.hasVertical)
                out.vertical =
                    libinput_event_pointer_get_axis_value(pointer, LIBINPUT_POINTER_AXIS_SCROLL_VERTICAL);
            break;
        }
        case LIBINPUT_EVENT_TOUCH_DOWN:
        case LIBINPUT_EVENT_TOUCH_MOTION:
        case LIBINPUT_EVENT_TOUCH_UP:
        case LIBINPUT_EVENT_TOUCH_CANCEL: {
            libinput_event_touch* touch = libinput_event_get_touch_event(event);
            out.timeMs = libinput_event_touch_get_time(touch);
            // A single-touch device reports slot -1: it is the first finger.
            out.slot = std::max(0, libinput_event_touch_get_slot(touch));
            // Up and cancel events carry no position, and libinput forbids asking them for one; x
            // and y keep their defaults.
            if (out.type == LIBINPUT_EVENT_TOUCH_DOWN || out.type == LIBINPUT_EVENT_TOUCH_MOTION) {
                out.x = libinput_event_touch_get_x_transformed(touch, 1);
                out.y = libinput_event_touch_get_y_transformed(touch, 1);
            }
            break;
        }
        default:
            break;
        }
        // The key, pointer and touch pointers above are views of this event and end with it, so
        // everything needed is copied out before.
        libinput_event_destroy(event);
        return true;
    }

    int UdevFd() const override { return udev_monitor_get_fd(mMonitor); }

    bool ReceiveDisplayChange() override
    {
        udev_device* device = udev_monitor_receive_device(mMonitor);
        if (!device)
            return false;
        // Just the arrival counts: the device isn't examined, but the reference received has to be
        // given back.
        udev_device_unref(device);
        return true;
    }

private:
    udev* mUdev = nullptr;
    libinput* mLibinput = nullptr;
    udev_monitor* mMonitor = nullptr;
};

} // namespace

std::unique_ptr<InputSource> OpenSeatInputSource(std::ostream& errors)
{
    // On failure the half-opened source is destroyed here, which frees whatever Open had acquired.
    auto source = std::make_unique<SeatInputSource>();
    if (!source->Open(errors))
        return nullptr;
    return source;
}

} // namespace Port
} // namespace QF
