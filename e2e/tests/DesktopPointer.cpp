/*
 * Drives the X server's own pointer through XTest, so clicks reach the player as desktop input.
 * open() must succeed first: it connects, checks for the extension and stores the window's
 * position on the root. onScreen() then turns scene points into the root coordinates that moveTo()
 * takes, while press() and release() act wherever the pointer is.
 */
#include "e2e/tests/DesktopPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

struct DesktopPointer::X
{
    Display* display = nullptr;
};

DesktopPointer::DesktopPointer() : m_x(std::make_unique<X>()) {}

DesktopPointer::~DesktopPointer()
{
    // Null when open() was never called or found no server; a later failure in open() leaves the
    // connection to be closed here.
    if (m_x->display)
        XCloseDisplay(m_x->display);
}

bool DesktopPointer::open(QString* error)
{
    m_x->display = XOpenDisplay(nullptr);
    if (!m_x->display) {
        *error = QStringLiteral("no X server to open");
        return false;
    }
    int event = 0, base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_x->display, &event, &base, &major, &minor)) {
        *error = QStringLiteral("the X server has no XTest");
        return false;
    }
    // No window manager here: the player's window is a child of the root, the largest shown.
    const Window root = DefaultRootWindow(m_x->display);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_x->display, root, &rootReturn, &parent, &children, &count)) {
        *error = QStringLiteral("the X server lists no windows");
        return false;
    }
    Window best = 0;
    long bestArea = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_x->display, children[i], &attributes) ||
            attributes.map_state != IsViewable || attributes.c_class != InputOutput)
            continue;
        // Widened before multiplying. On equal areas the strict comparison below keeps the window
        // listed first.
        const long area = long(attributes.width) * attributes.height;
        if (area > bestArea) {
            bestArea = area;
            best = children[i];
        }
    }
    if (children)
        XFree(children);
    if (!best) {
        *error = QStringLiteral("no window is shown on the X server");
        return false;
    }
    int x = 0, y = 0;
    Window child = 0;
    // Maps the window's own corner (0, 0) to root coordinates.
    XTranslateCoordinates(m_x->display, best, root, 0, 0, &x, &y, &child);
    m_origin = QPoint(x, y);
    return true;
}

QPoint DesktopPointer::onScreen(QPointF scenePoint) const
{
    // Rounds before adding: origin (100, 50) and scene point (10.6, 20.2) give (111, 70).
    return m_origin + scenePoint.toPoint();
}

void DesktopPointer::moveTo(QPoint screenPoint)
{
    XTestFakeMotionEvent(m_x->display, -1, screenPoint.x(), screenPoint.y(), CurrentTime);
    // Waits until the server has processed the motion, so a following press lands at the new
    // place; False keeps queued events.
    XSync(m_x->display, False);
}

void DesktopPointer::press()
{
    XTestFakeButtonEvent(m_x->display, 1, True, CurrentTime);
    XSync(m_x->display, False);
}

void DesktopPointer::release()
{
    XTestFakeButtonEvent(m_x->display, 1, False, CurrentTime);
    XSync(m_x->display, False);
}
