#pragma once

#include <cstdint>
#include <vector>

// A plain connection to the tests' X server, kept apart from the test files:
// Xlib's macros clash with GoogleTest's names.

class XClient
{
public:
    // Also makes the window-manager atoms exist, as a desktop's window
    // manager does: JUCE only takes the close message when they exist.
    XClient();
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool IsOpen() const { return mDisplay != nullptr; }
    // Top-level windows that take the close message.
    int CountClosableWindows();
    // What a window manager's close button sends, to each of them.
    void CloseAll();
    // Where the first of them shows on the screen; false when there is none.
    bool FindWindowOrigin(int& x, int& y);
    // A left click as the pointer device makes it (XTest): a move there, a
    // press and a release.
    bool Click(int x, int y);
    // The screen's pixels in a rectangle, 0xRRGGBB each, row by row.
    std::vector<uint32_t> Grab(int x, int y, int width, int height);

private:
    template <class F> void ForEachClosable(F f);

    void* mDisplay = nullptr;
    unsigned long mProtocols = 0;
    unsigned long mDeleteWindow = 0;
};
