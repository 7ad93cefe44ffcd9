#include "tests/window/XClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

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
