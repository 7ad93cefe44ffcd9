/*
 * Turns key codes, wheel axes and touch positions into the key codes, deltas and events that are
 * delivered to windows. Keyboard and TouchTracker both edit a modifiers value owned by the caller,
 * so key and button flags combine when the same variable is passed to both. Keyboard reads each
 * key against the xkb state and then updates that state, so presses and releases must arrive in
 * order. TouchTracker keeps the last position of each slot, because a lift is reported at that
 * place.
 */
#include "QFFramework/DisplayPort/InputTranslation.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

namespace QF {
namespace Input {

Keyboard::Keyboard()
{
    mContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!mContext)
        return;
    // Fields left null take xkbcommon's defaults. If a step fails, mState stays null, which
    // HandleKey checks before using it.
    xkb_rule_names names{};
    names.model = "pc105";
    mKeymap = xkb_keymap_new_from_names(mContext, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (mKeymap)
        mState = xkb_state_new(mKeymap);
}

Keyboard::~Keyboard()
{
    if (mState)
        xkb_state_unref(mState);
    if (mKeymap)
        xkb_keymap_unref(mKeymap);
    if (mContext)
        xkb_context_unref(mContext);
}

namespace {

uint32_t FirstCodePoint(const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (!s[0])
        return 0;
    if (s[0] < 0x80)
        return s[0];
    // The first byte gives the number of bytes that follow and how many of its own bits count. For
    // C3 A9, extra is 1, the mask 0x1F leaves 3, and (3 << 6) | 0x29 is 0xE9.
    const int extra = s[0] >= 0xF0 ? 3 : s[0] >= 0xE0 ? 2 : 1;
    uint32_t cp = s[0] & (0x3F >> extra);
    // Stops at the terminator too, so a sequence cut short is not read past its end.
    for (int i = 1; i <= extra && s[i]; ++i)
        cp = (cp << 6) | (s[i] & 0x3F);
    return cp;
}

uint32_t KeypadToPlain(uint32_t keysym)
{
    switch (keysym) {
    case 0xFF8D:
        return 0xFF0D; // KP_Enter → Return
    case 0xFF95:
        return 0xFF50; // KP_Home
    case 0xFF96:
        return 0xFF51; // KP_Left
    case 0xFF97:
        return 0xFF52; // KP_Up
    case 0xFF98:
        return 0xFF53; // KP_Right
    case 0xFF99:
        return 0xFF54; // KP_Down
    case 0xFF9A:
        return 0xFF55; // KP_Prior
    case 0xFF9B:
        return 0xFF56; // KP_Next
    case 0xFF9C:
        return 0xFF57; // KP_End
    case 0xFF9E:
        return 0xFF63; // KP_Insert
    case 0xFF9F:
        return 0xFFFF; // KP_Delete
    default:
        // Other keysyms come back unchanged, so HandleKey can use one set of tests for keypad and
        // plain keys.
        return keysym;
    }
}

} // namespace

KeyResult Keyboard::HandleKey(uint32_t libinputKey, bool pressed, int& modifiers)
{
    KeyResult r;
    r.modifiersBefore = modifiers;
    if (!mState)
        return r;
    // XKB key codes are evdev codes plus 8: evdev 30 is looked up as 38.
    const xkb_keycode_t code = libinputKey + 8;
    // Symbol and text are read before xkb_state_update_key below, so a key is judged by the state
    // that held before it.
    r.keysym = xkb_state_key_get_one_sym(mState, code);
    char text[64] = {};
    xkb_state_key_get_utf8(mState, code, text, sizeof text);
    r.character = FirstCodePoint(text);
    // Control characters fall back to the keysym here: Return has character 13, gets 0xFF0D, and
    // becomes 13 further down.
    r.keyCode = r.character >= 0x20 ? static_cast<int>(r.character) : static_cast<int>(r.keysym);

    int flag = 0;
    bool modifierKey = true;
    switch (r.keysym) {
    case 0xFFE1:
    case 0xFFE2:
        flag = kShift;
        break;
    case 0xFFE3:
    case 0xFFE4:
        flag = kCtrl;
        break;
    case 0xFFE9:
    case 0xFFEA:
        flag = kAlt;
        break;
    // These count as modifier keys but have no flag, so they change no modifiers and report no
    // keyDownChange.
    case 0xFF14:
    case 0xFF7F:
    case 0xFFE5:
        break;
    default:
        modifierKey = false;
    }
    if (flag)
        modifiers = pressed ? (modifiers | flag) : (modifiers & ~flag);
    r.keyDownChange = r.keysym != 0 && !modifierKey;
    xkb_state_update_key(mState, code, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // Larger keysyms are not recorded; the limit keeps the index within 16 bits.
    if (r.keysym < 0x10000)
        mDown[r.keysym] = pressed;
    r.modifiersAfter = modifiers;
    // A release reports only modifier and key state changes; the rest works out the key press.
    if (!pressed)
        return r;

    uint32_t sym = r.keysym;
    if ((sym & 0xFF00) == 0xFF00 || r.keyCode == 0xFE20 || sym == 0xFE20) {
        // Keypad keys first become their plain keys or characters.
        if (sym == 0xFFAF || sym == 0xFFAA || sym == 0xFFAB || (sym >= 0xFFB0 && sym <= 0xFFB9)) {
            // Digits count up from the keysym of zero: 0xFFB7 gives '0' + 7, which is '7'.
            r.keyCode = sym == 0xFFAF   ? '/'
                        : sym == 0xFFAA ? '*'
                        : sym == 0xFFAB ? '+'
                                        : '0' + (sym - 0xFFB0);
            r.keyPress = r.character != 0 || (sym > 7 && sym < 0x100);
            return r;
        }
        if (sym == 0xFFAD) {
            r.keyCode = 0xAD;
            r.keyPress = r.character != 0;
            return r;
        }
        sym = KeypadToPlain(sym);
        if ((sym >= 0xFF50 && sym <= 0xFF57) || sym == 0xFF63 || sym == 0xFFFF ||
            (sym >= 0xFFBE && sym <= 0xFFCD)) {
            // The high bit keeps these codes apart from characters: 0xFF51 becomes 0x10000051,
            // while plain 0x51 is 'Q'. IsKeyCurrentlyDown reverses this.
            r.keyCode = 0x10000000 | (sym & 0xFF);
            r.keyPress = true;
            return r;
        }
        if (sym == 0xFF08 || sym == 0xFF09 || sym == 0xFF0D || sym == 0xFF1B) {
            r.keyCode = static_cast<int>(sym & 0xFF);
            r.keyPress = true;
            return r;
        }
        // Yields the same code 9 as 0xFF09 does above, so both arrive as one key.
        if (sym == 0xFE20) {
            r.keyCode = 9;
            r.keyPress = true;
            return r;
        }
    }
    // These also pass the mask test above, which looks at one byte only, but the comparisons
    // inside use the whole keysym, so they fall through to here.
    if (r.keysym == 0x1008FF2A || r.keysym == 0x1008FF21 || r.keysym == 0x1005FF76 ||
        r.keysym == 0x1005FF7D) {
        r.systemKey = true;
        r.keyPress = false; // the window's system key handler gets it, not the peer
        return r;
    }
    r.keyPress = r.character != 0 || (r.keysym > 7 && r.keysym < 0x100);
    return r;
}

bool Keyboard::IsKeyCurrentlyDown(int code) const
{
    uint32_t sym;
    // Rebuilds the keysym that HandleKey recorded: 0x10000051 becomes 0xFF51, 13 becomes 0xFF0D,
    // and an ordinary character is its own index.
    if (code & 0x10000000)
        sym = 0xFF00 | (code & 0xFF);
    else if (code == 8 || code == 9 || code == 13 || code == 27)
        sym = 0xFF00 | code;
    else if (code >= 0x10000 || code < 0)
        return false;
    else
        sym = static_cast<uint32_t>(code);
    return mDown[sym];
}

WheelDeltas WheelFromAxes(bool hasHorizontal, double horizontal, bool hasVertical, double vertical)
{
    WheelDeltas deltas;
    deltas.x = hasHorizontal ? static_cast<float>(horizontal) : 0.0f;
    // Negated because libinput counts scrolling down as positive and JUCE counts scrolling up.
    deltas.y = hasVertical ? static_cast<float>(-vertical) : 0.0f;
    return deltas;
}

Point AbsolutePointerPosition(double xOverWidth, double yOverHeight)
{
    Point p;
    // The cast drops the fraction, so 812.7 becomes 812 and the pointer sits on a whole pixel.
    p.x = static_cast<float>(static_cast<int>(xOverWidth));
    p.y = static_cast<float>(static_cast<int>(yOverHeight));
    return p;
}

Point RotateTouch(int rotation, float fx, float fy, int w, int h)
{
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    Point p;
    // fx and fy are fractions of the unrotated panel, w and h the size after rotation. Rotation 1
    // on 1920 by 1080 takes (0.25, 0.5) to (960, 810).
    switch (rotation) {
    case 1:
        p = {fy * W, H - fx * H};
        break;
    case 2:
        p = {W - fx * W, H - fy * H};
        break;
    case 3:
        p = {W - fy * W, fx * H};
        break;
    default:
        p = {fx * W, fy * H};
    }
    // A fraction of 1 would land one past the last pixel: 1920 is cut to 1919.
    p.x = std::min(p.x, W - 1);
    p.y = std::min(p.y, H - 1);
    return p;
}

std::vector<TouchEvent> TouchTracker::Handle(Kind kind, int slot, Point position, bool firstFrameShown,
                                             int& modifiers)
{
    std::vector<TouchEvent> events;
    // Touches before the first frame leave no trace, so a later motion or lift of that finger is
    // dropped as well.
    if (!firstFrameShown)
        return events;
    // The position passed with a lift is ignored in favour of the slot's last one, or the origin
    // if the slot is unknown.
    if (kind == Up || kind == Cancel) {
        auto it = mLast.find(slot);
        position = it != mLast.end() ? it->second : Point{};
    }
    mLast[slot] = position;
    // Only slot 0 moves the shared mouse position; other fingers leave it alone.
    if (slot == 0) {
        mMouse = position;
        mMouseSet = true;
    }
    const Point at{static_cast<float>(static_cast<int>(position.x)),
                   static_cast<float>(static_cast<int>(position.y))};
    switch (kind) {
    case Down:
        mActive[slot] = true;
        // Buttons are masked out so that the pointer arrives before the press instead of dragging
        // from its old place.
        events.push_back({slot, at, modifiers & ~kButtons}); // the move to the touch point
        modifiers |= kLeftButton;
        events.push_back({slot, at, modifiers}); // the press
        break;
    case Motion:
        if (!mActive.count(slot))
            return {};
        events.push_back({slot, at, modifiers});
        break;
    case Up:
    case Cancel:
        if (!mActive.count(slot))
            return {};
        mActive.erase(slot);
        mLast.erase(slot);
        // The shared button flag stays until the last finger lifts: with two down, lifting one
        // must not end the other's drag. The event below still reports this finger without
        // buttons.
        if (mActive.empty())
            modifiers &= ~kButtons;
        events.push_back({slot, at, modifiers & ~kButtons});
        break;
    }
    return events;
}

} // namespace Input
} // namespace QF
