/*
 * Drives a program from outside over its own X connection: it looks up the program's windows among
 * the root window's children, closes them, fakes input through XTest and reads back pixels and
 * damage. Counting, closing, locating and measuring share ForEachClosable, which picks windows by
 * the close protocol they announce. Pointer input comes down to Drag and key input to HoldKey,
 * both paced by Settle. Callers check IsOpen first, since the other methods need an open display.
 */
#include "tests/window/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <chrono>
#include <thread>

namespace {
Display* D(void* display)
{
    return static_cast<Display*>(display);
}

// A window may go between the tree query and the property read (the
// program's windows come and go while the test looks): Xlib's default
// handler would end the test process for that.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

XClient::XClient() : mDisplay(XOpenDisplay(nullptr))
{
    if (!mDisplay)
        return;
    // The handler is process-wide, not per connection: it also covers errors on other Xlib
    // connections in the test process.
    XSetErrorHandler(&IgnoreXError);
    mProtocols = XInternAtom(D(mDisplay), "WM_PROTOCOLS", False);
    mDeleteWindow = XInternAtom(D(mDisplay), "WM_DELETE_WINDOW", False);
    XInternAtom(D(mDisplay), "WM_TAKE_FOCUS", False);
    XFlush(D(mDisplay));
}

XClient::~XClient()
{
    if (mDisplay)
        XCloseDisplay(D(mDisplay));
}

// Calls f once for each direct child of the root window that lists WM_DELETE_WINDOW among its
// protocols. The child list is a snapshot in stacking order, lowest window first, so a window may
// be gone when f gets it.
template <class F> void XClient::ForEachClosable(F f)
{
    Display* display = D(mDisplay);
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; ++i) {
        Atom* protocols = nullptr;
        int n = 0;
        if (XGetWMProtocols(display, children[i], &protocols, &n)) {
            for (int k = 0; k < n; ++k)
                if (protocols[k] == mDeleteWindow) {
                    f(children[i]);
                    break;
                }
            XFree(protocols);
        }
    }
    if (children)
        XFree(children);
}

int XClient::CountClosableWindows()
{
    int count = 0;
    ForEachClosable([&count](Window) { ++count; });
    return count;
}

void XClient::CloseAll()
{
    Display* display = D(mDisplay);
    ForEachClosable([this, display](Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = mProtocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(mDeleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    });
    // Sending waits for no reply, so the last message could otherwise stay in the output buffer.
    // This doesn't wait for the windows to close.
    XFlush(display);
}

bool XClient::FindWindowOrigin(int& x, int& y)
{
    Display* display = D(mDisplay);
    bool found = false;
    // Only a window on the screen: a toolkit may keep unmapped top-level
    // windows of its own, and places its main window after making it.
    ForEachClosable([&](Window window) {
        XWindowAttributes attributes{};
        Window child = 0;
        // Testing found first keeps x and y at the first match, since the walk goes on through the
        // remaining windows.
        if (!found && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            found = true;
    });
    return found;
}

bool XClient::HasTestExtension() const
{
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(D(mDisplay), &event, &error, &major, &minor);
}

// Each step reaches the program on its own, as a finger's would.
void XClient::Settle(int milliseconds)
{
    // XSync returns once the server has handled the faked event; the sleep then gives the program
    // time to react.
    XSync(D(mDisplay), False);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// With 0 steps the move loop in Drag is skipped, and with it the division by steps.
bool XClient::Click(int x, int y)
{
    // A finger lands, rests and lifts.
    return Drag(x, y, x, y, 0);
}

bool XClient::PressKey(const char* keysym)
{
    return HoldKey(keysym, true) && HoldKey(keysym, false);
}

// "Ab" becomes Shift down, A down, A up, Shift up, b down, b up. A character that isn't its own
// keysym name, such as a space, ends the typing with false; the ones before it are already sent.
bool XClient::Type(const char* text)
{
    for (const char* c = text; *c; ++c) {
        const bool capital = *c >= 'A' && *c <= 'Z';
        const char name[2] = {*c, 0};
        if ((capital && !HoldKey("Shift_L", true)) || !PressKey(name) ||
            (capital && !HoldKey("Shift_L", false)))
            return false;
    }
    return true;
}

bool XClient::HoldKey(const char* keysym, bool down)
{
    Display* display = D(mDisplay);
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysym));
    if (!code || !HasTestExtension())
        return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    Settle(60);
    return true;
}

bool XClient::Drag(int x, int y, int toX, int toY, int steps)
{
    Display* display = D(mDisplay);
    if (!HasTestExtension())
        return false;
    // XTest takes its last argument as a delay in milliseconds; CurrentTime is 0, so there is
    // none. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    Settle(60);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    for (int step = 1; step <= steps; ++step) {
        Settle(30);
        // Multiplying before dividing makes the last step land exactly on the target: from 10 to
        // 110 in 10 steps gives 20, 30 and so on to 110.
        XTestFakeMotionEvent(display, -1, x + (toX - x) * step / steps, y + (toY - y) * step / steps,
                             CurrentTime);
    }
    Settle(60);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return true;
}

// The pixel at (column, row) ends up at index row * width + column. When the server can't deliver
// the image, as for a rectangle reaching off the screen, the result is empty.
std::vector<uint32_t> XClient::Grab(int x, int y, int width, int height)
{
    Display* display = D(mDisplay);
    std::vector<uint32_t> pixels;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFFu);
    XDestroyImage(image);
    return pixels;
}

// Blocks for the whole given time. Overlapping reports add up: the same 100 x 50 area reported
// twice counts as 10000.
long XClient::DrawnArea(int milliseconds)
{
    Display* display = D(mDisplay);
    int event = 0, error = 0;
    if (!XDamageQueryExtension(display, &event, &error))
        return -1;
    std::vector<Damage> damages;
    ForEachClosable([&](Window window) {
        damages.push_back(XDamageCreate(display, window, XDamageReportRawRectangles));
    });
    // A new report first covers what the window holds already: not drawn now.
    XSync(display, False);
    for (Damage damage : damages)
        XDamageSubtract(display, damage, None, None);
    XSync(display, False);
    // Throws away the reports queued so far; the XSync before it made sure they had arrived.
    for (XEvent e; XCheckTypedEvent(display, event + XDamageNotify, &e);) {
    }
    long area = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == event + XDamageNotify) {
                const auto& report = reinterpret_cast<const XDamageNotifyEvent&>(e);
                area += long(report.area.width) * report.area.height;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (Damage damage : damages)
        XDamageDestroy(display, damage);
    XSync(display, False);
    return area;
}
