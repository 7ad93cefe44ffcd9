#include "tests/window/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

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
        if (!found && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state == IsViewable &&
            XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            found = true;
    });
    return found;
}

bool XClient::Click(int x, int y)
{
    Display* display = D(mDisplay);
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        return false;
    // A finger lands, rests and lifts: each step reaches the program on its own.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return true;
}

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
