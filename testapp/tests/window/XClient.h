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
    // A key pressed and let go (XTest), by its key symbol's name ("F12").
    bool PressKey(const char* keysym);
    // Each character typed as its key (letters, digits; capitals with Shift).
    bool Type(const char* text);
    // A key pressed or let go alone ("Control_L"), for the clicks in between.
    bool HoldKey(const char* keysym, bool down);
    // A press, a move in steps to the second point and a release there.
    bool Drag(int x, int y, int toX, int toY, int steps = 10);
    // The screen's pixels in a rectangle, 0xRRGGBB each, row by row.
    std::vector<uint32_t> Grab(int x, int y, int width, int height);
    // The pixels the closable windows drew over the given time, as their
    // damage reports count them (each report's area; -1 without the
    // server's damage extension).
    long DrawnArea(int milliseconds);

private:
    template <class F> void ForEachClosable(F f);
    bool HasTestExtension() const;
    void Settle(int milliseconds);

    void* mDisplay = nullptr;
    unsigned long mProtocols = 0;
    unsigned long mDeleteWindow = 0;
};
