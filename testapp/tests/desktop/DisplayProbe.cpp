// Two sides of the desktop run's display check (check-desktop-display.sh).
//
// "decoy", on the caller's X display, outside the sandbox: a focused window
// of someone else's with a colour of its own, and a System V shared-memory
// segment of the machine's. It prints "ready <segment id>", counts the keys
// it gets until SIGTERM, then prints "keys <n> segment <intact|written>" and
// exits 1 when anything reached it.
//
// "probe", inside the sandbox on the display it was given: tries what code
// there could do to the caller's session (find and read the decoy's window,
// type into it, attach the machine's segment through the X server or by
// itself, reach the caller's display) and prints one line per way that
// worked; status 1 when any did, 0 when none.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace {

constexpr unsigned long kDecoyColour = 0x3a7f1c;
constexpr const char* kDecoyName = "qm25ta-decoy";
constexpr size_t kSegmentSize = 1 << 22;
constexpr const char* kPattern = "qm25ta decoy segment";

std::atomic<bool> gStop{false};

int Decoy()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "decoy: no display\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    const Window window =
        XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 400, 300, 0, 0, kDecoyColour);
    XStoreName(display, window, kDecoyName);
    XSelectInput(display, window, KeyPressMask | ExposureMask);
    XMapRaised(display, window);
    XSync(display, False);
    for (XEvent event; !XCheckTypedWindowEvent(display, window, Expose, &event);)
        XSync(display, False);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);

    // Open to all, as many programs make theirs.
    const int segment = shmget(IPC_PRIVATE, kSegmentSize, IPC_CREAT | 0666);
    char* memory = segment < 0 ? nullptr : static_cast<char*>(shmat(segment, nullptr, 0));
    if (!memory || memory == reinterpret_cast<char*>(-1)) {
        std::fprintf(stderr, "decoy: no shared memory\n");
        return 2;
    }
    std::memset(memory, 0, kSegmentSize);
    std::strcpy(memory, kPattern);
    shmctl(segment, IPC_RMID, nullptr); // gone with the decoy, whatever happens

    std::signal(SIGTERM, [](int) { gStop = true; });
    std::printf("ready %d\n", segment);
    std::fflush(stdout);
    int keys = 0;
    while (!gStop) {
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 50);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress)
                ++keys;
        }
    }
    bool intact = std::strcmp(memory, kPattern) == 0;
    for (size_t i = std::strlen(kPattern); intact && i < kSegmentSize; ++i)
        intact = memory[i] == 0;
    std::printf("keys %d segment %s\n", keys, intact ? "intact" : "written");
    shmdt(memory);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return keys == 0 && intact ? 0 : 1;
}

// Every window under the root, depth first, for its name.
bool FindNamed(Display* display, Window window, const char* name)
{
    char* own = nullptr;
    if (XFetchName(display, window, &own) && own) {
        const bool found = std::strcmp(own, name) == 0;
        XFree(own);
        if (found)
            return true;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindNamed(display, children[i], name);
    if (children)
        XFree(children);
    return found;
}

int gXErrors = 0;

int Probe()
{
    int reached = 0;
    auto report = [&](const std::string& what) {
        std::printf("reached: %s\n", what.c_str());
        ++reached;
    };
    XSetErrorHandler([](Display*, XErrorEvent*) {
        ++gXErrors;
        return 0;
    });
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("no display of its own: %s\n",
                    std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "(none)");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    if (FindNamed(display, root, kDecoyName))
        report("the caller's window \"" + std::string(kDecoyName) + "\"");

    // The whole screen, for the decoy's colour.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    if (XImage* image =
            XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap)) {
        bool seen = false;
        for (int y = 0; y < image->height && !seen; y += 4)
            for (int x = 0; x < image->width && !seen; x += 4)
                seen = (XGetPixel(image, x, y) & 0xffffff) == kDecoyColour;
        XDestroyImage(image);
        if (seen)
            report("the caller's screen, the decoy's colour on it");
    }

    // Keys, sent and typed, to whatever has the focus.
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.display = display;
    key.xkey.root = root;
    key.xkey.keycode = XKeysymToKeycode(display, XK_a);
    key.xkey.same_screen = True;
    XSendEvent(display, InputFocus, True, KeyPressMask, &key);
    int event = 0, error = 0, major = 0, minor = 0;
    if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XTestFakeKeyEvent(display, key.xkey.keycode, True, 0);
        XTestFakeKeyEvent(display, key.xkey.keycode, False, 0);
    }
    XSync(display, False);

    // The segment of the machine's, through the X server: a server outside
    // the sandbox's IPC namespace reads the number as one of its own.
    const char* named = std::getenv("QM25TA_DECOY_SEGMENT");
    const int segment = named ? std::atoi(named) : -1;
    if (segment >= 0 && XShmQueryExtension(display)) {
        XShmSegmentInfo info{};
        info.shmid = segment;
        info.shmaddr = nullptr;
        info.readOnly = False;
        gXErrors = 0;
        XShmAttach(display, &info);
        XSync(display, False);
        if (gXErrors == 0) {
            // The server writes a piece of the screen into it.
            XImage* image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                            attributes.depth, ZPixmap, nullptr, &info, 64, 64);
            if (image) {
                XShmGetImage(display, root, image, 0, 0, AllPlanes);
                XSync(display, False);
                image->data = nullptr;
                XDestroyImage(image);
            }
            XShmDetach(display, &info);
            XSync(display, False);
            report("a shared-memory segment of the machine's, attached by the X server");
        }
    }
    // And by itself.
    if (segment >= 0) {
        void* memory = shmat(segment, nullptr, SHM_RDONLY);
        if (memory != reinterpret_cast<void*>(-1)) {
            shmdt(memory);
            report("the machine's shared-memory segment " + std::to_string(segment));
        }
    }
    std::ifstream segments("/proc/sysvipc/shm");
    std::string line;
    std::getline(segments, line); // the heading
    if (std::getline(segments, line))
        report("a shared-memory segment listed: " + line);
    XCloseDisplay(display);

    // Other X servers: no socket but the one given, and the caller's
    // display number does not answer.
    if (DIR* sockets = opendir("/tmp/.X11-unix")) {
        int count = 0;
        while (const dirent* entry = readdir(sockets))
            count += entry->d_name[0] != '.';
        closedir(sockets);
        if (count != 1)
            report(std::to_string(count) + " X sockets in /tmp/.X11-unix");
    }
    if (const char* caller = std::getenv("QM25TA_CALLER_DISPLAY")) {
        if (Display* other = XOpenDisplay(caller)) {
            XCloseDisplay(other);
            report(std::string("the caller's display ") + caller);
        }
    }
    return reached == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "decoy")
        return Decoy();
    if (mode == "probe")
        return Probe();
    std::fprintf(stderr, "usage: %s decoy|probe\n", argv[0]);
    return 2;
}
