#pragma once

// Turning libinput keyboard and touch input into JUCE key codes, modifier
// flags and mouse events, kept apart from the port's JUCE glue so that it is
// tested with a real xkb keymap and synthetic touches.

#include <bitset>
#include <cstdint>
#include <map>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace QF {
namespace Input {

// JUCE ModifierKeys flags shared by keyboard and touch.
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;
constexpr int kLeftButton = 16;
constexpr int kRightButton = 32;
constexpr int kMiddleButton = 64;
constexpr int kButtons = 0x70;

struct KeyResult
{
    uint32_t keysym = 0;
    uint32_t character = 0; // first code point of the key's text, 0 when none
    int keyCode = 0;        // the JUCE key code
    bool keyPress = false;  // a key press is dispatched
    bool systemKey = false; // a power key: goes to the window's system key handler
    bool keyDownChange = false;
    int modifiersBefore = 0;
    int modifiersAfter = 0;
};

// xkb keyboard with model "pc105" and the library's defaults.
class Keyboard
{
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool IsValid() const { return mState != nullptr; }
    // A libinput key event (evdev key code).
    KeyResult HandleKey(uint32_t libinputKey, bool pressed, int& modifiers);
    bool IsKeyCurrentlyDown(int juceKeyCode) const;

private:
    xkb_context* mContext = nullptr;
    xkb_keymap* mKeymap = nullptr;
    xkb_state* mState = nullptr;
    std::bitset<65536> mDown;
};

struct Point
{
    float x = 0;
    float y = 0;
};

// The device's normalised position (0..1 on each axis) rotated onto a screen
// of w × h by the touch rotation (0..3, quarter turns), limited to w−1, h−1.
Point RotateTouch(int rotation, float fx, float fy, int w, int h);

// A wheel event's deltas: the horizontal axis as it is, the vertical one
// negated; an axis the event lacks gives 0. Unscaled, never smoothed.
struct WheelDeltas
{
    float x = 0;
    float y = 0;
};
WheelDeltas WheelFromAxes(bool hasHorizontal, double horizontal, bool hasVertical, double vertical);

// An absolute pointer's position on the desktop: the device's coordinates
// transformed over the first screen's size, truncated.
Point AbsolutePointerPosition(double xOverWidth, double yOverHeight);

struct TouchEvent
{
    int source = 0; // JUCE mouse source = the touch slot
    Point position;
    int modifiers = 0;
};

// Touch slots onto mouse sources: the left button is held while any finger is
// down; slot 0 drives the shared mouse position.
class TouchTracker
{
public:
    enum Kind
    {
        Down,
        Up,
        Motion,
        Cancel
    };
    // Returns the mouse events to send; nothing before the first frame.
    std::vector<TouchEvent> Handle(Kind kind, int slot, Point position, bool firstFrameShown, int& modifiers);
    bool HasMousePosition() const { return mMouseSet; }
    Point GetMousePosition() const { return mMouse; }
    int ActiveSlots() const { return static_cast<int>(mActive.size()); }

private:
    std::map<int, Point> mLast;
    std::map<int, bool> mActive;
    Point mMouse;
    bool mMouseSet = false;
};

} // namespace Input
} // namespace QF
