/*
 * Converts keys between the packed KeyCode, an identifier text such as "Ctrl+VKEY_F5" and a text
 * for display. Tables supplies the names and numbers for all the virtual-key lookups.
 * FromVirtualKey and FromCharacter pack a code, with ModifierBits translating the flags, and
 * StringToKeyCode parses text and ends in one of these two. The two functions that produce text
 * start with Prefixes and differ in how they write the key itself.
 */
#include "QFFramework/System/KeyCode.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <cctype>
#include <map>
#include <string>

namespace QF {

namespace {

// numbers may hold several identifiers for one key number, while display has a single text for
// each number.
struct KeyTables
{
    std::map<std::string, int> numbers;
    std::map<int, std::string> display;
};

const KeyTables& Tables()
{
    // Built once, on the first call, and const afterwards; C++ makes other threads wait while the
    // first one builds it. References and iterators into the maps therefore stay valid until the
    // program ends.
    static const KeyTables tables = [] {
        KeyTables t;
        auto add = [&t](const std::string& id, int n) { t.numbers.emplace(id, n); };
        const std::pair<const char*, int> fixed[] = {
            {"BACK", 8},
            {"TAB", 9},
            {"CLEAR", 12},
            {"RETURN", 13},
            {"SHIFT", 16},
            {"CONTROL", 17},
            {"MENU", 18},
            {"PAUSE", 19},
            {"CAPITAL", 20},
            {"KANA", 21},
            {"HANGEUL", 21},
            {"HANGUL", 21},
            {"JUNJA", 23},
            {"FINAL", 24},
            {"HANJA", 25},
            {"KANJI", 25},
            {"ESCAPE", 27},
            {"CONVERT", 28},
            {"NONCONVERT", 29},
            {"ACCEPT", 30},
            {"MODECHANGE", 31},
            {"SPACE", 32},
            {"PAGEUP", 33},
            {"PAGEDN", 34},
            {"END", 35},
            {"HOME", 36},
            {"LEFT", 37},
            {"UP", 38},
            {"RIGHT", 39},
            {"DOWN", 40},
            {"SELECT", 41},
            {"PRINT", 42},
            {"EXECUTE", 43},
            {"SNAPSHOT", 44},
            {"INSERT", 45},
            {"DELETE", 46},
            {"HELP", 47},
            {"LWIN", 91},
            {"RWIN", 92},
            {"APPS", 93},
            {"SLEEP", 95},
            {"MULTIPLY", 106},
            {"ADD", 107},
            {"SEPARATOR", 108},
            {"SUBTRACT", 109},
            {"DECIMAL", 110},
            {"DIVIDE", 111},
            {"NUMLOCK", 144},
            {"SCROLL", 145},
            {"OEM_NEC_EQUAL", 146},
            {"OEM_FJ_JISHO", 146},
            {"OEM_FJ_MASSHOU", 147},
            {"OEM_FJ_TOUROKU", 148},
            {"OEM_FJ_LOYA", 149},
            {"OEM_FJ_ROYA", 150},
            {"LSHIFT", 160},
            {"RSHIFT", 161},
            {"LCONTROL", 162},
            {"RCONTROL", 163},
            {"LMENU", 164},
            {"RMENU", 165},
            {"BROWSER_BACK", 166},
            {"BROWSER_FORWARD", 167},
            {"BROWSER_REFRESH", 168},
            {"BROWSER_STOP", 169},
            {"BROWSER_SEARCH", 170},
            {"BROWSER_FAVORITES", 171},
            {"BROWSER_HOME", 172},
            {"VOLUME_MUTE", 173},
            {"VOLUME_DOWN", 174},
            {"VOLUME_UP", 175},
            {"MEDIA_NEXT_TRACK", 176},
            {"MEDIA_PREV_TRACK", 177},
            {"MEDIA_STOP", 178},
            {"MEDIA_PLAY_PAUSE", 179},
            {"LAUNCH_MAIL", 180},
            {"LAUNCH_MEDIA_SELECT", 181},
            {"LAUNCH_APP1", 182},
            {"LAUNCH_APP2", 183},
        };
        // Identifiers are stored with their prefix, "BACK" as "VKEY_BACK", which is the form
        // StringToKeyCode cuts out of its text.
        for (const auto& row : fixed)
            add(std::string("VKEY_") + row.first, row.second);
        // The digit 5 is 53 in the main row and 101 on the numpad, so the two keys have separate
        // identifiers and display texts.
        for (int i = 0; i <= 9; ++i) {
            add("VKEY_" + std::to_string(i), 48 + i);
            add("VKEY_NUMPAD" + std::to_string(i), 96 + i);
            t.display[48 + i] = std::to_string(i);
            t.display[96 + i] = "Numpad " + std::to_string(i);
        }
        for (int i = 0; i < 26; ++i) {
            // The letter numbers equal the upper-case ASCII codes: C has i = 2 and gets 67.
            add(std::string("VKEY_") + char('A' + i), 65 + i);
            t.display[65 + i] = std::string(1, char('A' + i));
        }
        for (int i = 1; i <= 24; ++i) {
            // F1 becomes 112 and F24 becomes 135.
            add("VKEY_F" + std::to_string(i), 111 + i);
            t.display[111 + i] = "F" + std::to_string(i);
        }
        const std::pair<int, const char*> names[] = {
            {12, "Clear"},
            {13, "Return"},
            {16, "Shift"},
            {17, "Control"},
            {18, "Menu"},
            {19, "Pause"},
            {20, "Capital"},
            {21, "Kana"},
            {23, "Junja"},
            {24, "Final"},
            {25, "Hanja"},
            {27, "Escape"},
            {28, "Convert"},
            {29, "Non-convert"},
            {30, "Accept"},
            {31, "Mode Change"},
            {32, "Space"},
            {33, "Page Up"},
            {34, "Page Down"},
            {35, "End"},
            {36, "Home"},
            {37, "Left Arrow"},
            {38, "Up Arrow"},
            {39, "Right Arrow"},
            {40, "Down Arrow"},
            {41, "Select"},
            {42, "Print"},
            {43, "Execute"},
            {44, "Snapshot"},
            {45, "Insert"},
            {46, "Del"},
            {47, "Help"},
            {91, "Left Win"},
            {92, "Right Win"},
            {93, "Apps"},
            {95, "Sleep"},
            {106, "*"},
            {107, "+"},
            {108, "Separator"},
            {109, "-"},
            {110, "."},
            {111, "/"},
            {144, "Numlock"},
            {145, "Scroll"},
            {146, "NEC Equal"},
            {147, "Masshou"},
            {148, "Touroku"},
            {149, "Loya"},
            {150, "Roya"},
            {160, "Left Shift"},
            {161, "Right Shift"},
            {162, "Left Control"},
            {163, "Right Control"},
            {164, "Left Menu"},
            {165, "Right Menu"},
            {166, "Browser Back"},
            {167, "Browser Forward"},
            {168, "Browser Refresh"},
            {169, "Browser Stop"},
            {170, "Browser Search"},
            {171, "Browser Favorites"},
            {172, "Browser Home"},
            {173, "Volume Mute"},
            {174, "Volume Down"},
            {175, "Volume Up"},
            {176, "Media Next Track"},
            {177, "Media Prev Track"},
            {178, "Media Stop"},
            {179, "Media Play Pause"},
            {180, "Launch Mail"},
            {181, "Launch Media Select"},
            {182, "Launch App 1"},
            {183, "Launch App 2"},
        };
        // Assignment would replace a text set by the loops above, but none of these numbers lies
        // in the loops' ranges 48 to 57, 65 to 90, 96 to 105 and 112 to 135.
        for (const auto& row : names)
            t.display[row.first] = row.second;
        return t;
    }();
    return tables;
}

// Translates modifier flags to the bits used inside a code; flags other than the five tested here
// are dropped.
int32_t ModifierBits(uint32_t flags)
{
    int32_t bits = 0;
    if (flags & kModifierCtrl)
        bits |= kKeyCtrl;
    if (flags & kModifierShift)
        bits |= kKeyShift;
    if (flags & kModifierAlt)
        bits |= kKeyAlt;
    if (flags & kModifierCmd)
        bits |= kKeyCmd;
    if (flags & kModifierFifth)
        bits |= 1 << 28;
    return bits;
}

// The order is fixed whatever the source text was: all four bits together give
// "Ctrl+Alt+Shift+Cmd+".
std::string Prefixes(int32_t code)
{
    std::string out;
    if (code & kKeyCtrl)
        out += "Ctrl+";
    if (code & kKeyAlt)
        out += "Alt+";
    if (code & kKeyShift)
        out += "Shift+";
    if (code & kKeyCmd)
        out += "Cmd+";
    return out;
}

} // namespace

KeyCode KeyCode::FromVirtualKey(int keyNumber, uint32_t modifierFlags)
{
    KeyCode k;
    // The key number keeps only its low byte and goes to bits 16 to 23: 65 is 0x41 and becomes
    // 0x410000, before kKeyVirtual and the modifier bits are added.
    k.code = ((keyNumber & 0xFF) << 16) | kKeyVirtual | ModifierBits(modifierFlags);
    // Keeps the flags as passed, including any that ModifierBits drops. operator== does not
    // compare them.
    k.modifierSides = modifierFlags;
    return k;
}

KeyCode KeyCode::FromCharacter(uint32_t character, uint32_t modifierFlags)
{
    KeyCode k;
    // The character fills bits 0 to 15, where FromVirtualKey has no key number.
    k.code = static_cast<int32_t>(character & 0xFFFF) | ModifierBits(modifierFlags);
    k.modifierSides = modifierFlags;
    return k;
}

bool KeyCode::operator==(const KeyCode& other) const
{
    // Between two plain codes Ctrl and Shift are ignored, while the other bits must agree: 'A'
    // with Shift equals 'A' without it, but not 'A' with Alt. If either code is not plain, every
    // bit counts. The hot-key table relies on this for matching and for refusing duplicates.
    if (IsPlain() && other.IsPlain())
        return (code & ~(kKeyCtrl | kKeyShift)) == (other.code & ~(kKeyCtrl | kKeyShift));
    return code == other.code;
}

// 0 means an unknown identifier, as no entry has that number. The match is exact and
// case-sensitive, so the text must be in upper case and include "VKEY_".
int GetVirtualKeyNumber(const String& identifier)
{
    const auto& numbers = Tables().numbers;
    auto it = numbers.find(identifier.GetCString());
    return it == numbers.end() ? 0 : it->second;
}

String GetVirtualKeyName(int keyNumber)
{
    // The map is sorted by identifier, so among several with the same number the first in that
    // order wins: 21 gives "VKEY_HANGEUL", not "VKEY_KANA".
    for (const auto& row : Tables().numbers)
        if (row.second == keyNumber)
            return String(row.first.c_str());
    return String();
}

String GetVirtualKeyDisplayName(int keyNumber)
{
    const auto& display = Tables().display;
    auto it = display.find(keyNumber);
    return it == display.end() ? String() : String(it->second.c_str());
}

// A plain character is written as its decimal code in brackets, 'A' as "[65]", a form that
// StringToKeyCode can read.
String KeyCodeToString(const KeyCode& key)
{
    std::string out = Prefixes(key.code);
    if (key.IsVirtual())
        out += GetVirtualKeyName(key.VirtualKey()).GetCString();
    else if (key.IsPlain())
        out += "[" + std::to_string(key.code & 0xFFFF) + "]";
    return String(out.c_str());
}

String KeyCodeToDisplayString(const KeyCode& key)
{
    std::string out = Prefixes(key.code);
    if (key.IsVirtual()) {
        out += GetVirtualKeyDisplayName(key.VirtualKey()).GetCString();
    } else if (key.IsPlain()) {
        const int c = key.code & 0xFFFF;
        // Codes 1 to 26 are control characters and are shown by letter: 1 + 64 is 65, so 1 gives
        // "Ctrl+A". 33 to 126 are the visible ASCII characters; others, such as the space at 32,
        // add no text.
        if (c >= 1 && c <= 26)
            out += "Ctrl+" + std::string(1, char(c + 64));
        else if (c >= 33 && c <= 126)
            out += char(c);
    }
    return String(out.c_str());
}

// Looks for a "VKEY_" identifier first, then for a number in brackets, and otherwise takes the
// last byte of the text as the character.
KeyCode StringToKeyCode(const String& text)
{
    const std::string original = text.GetCString();
    std::string upper = original;
    // Keywords are searched in the upper-case copy, so their case does not matter; the character
    // is taken from original, where its case is kept. The cast matters because toupper is
    // undefined for negative values other than EOF.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool ctrl = upper.find("CTRL") != std::string::npos;
    const bool alt = upper.find("ALT") != std::string::npos;
    const bool shift = upper.find("SHIFT") != std::string::npos;
    const bool command = upper.find("COMMAND") != std::string::npos;
    const size_t vkey = upper.find("VKEY_");
    // The answer for empty text and for a bracket that is never closed: virtual key 0 without
    // modifiers.
    KeyCode result = KeyCode::FromVirtualKey(0, 0);
    if (vkey != std::string::npos) {
        uint32_t flags = (ctrl ? kModifierCtrl : 0) | (alt ? kModifierAlt : 0) |
                         (shift ? kModifierShift : 0) | (command ? kModifierCmd : 0);
        // Everything from "VKEY_" to the end is the identifier, so modifiers have to stand before
        // it: "ctrl+vkey_f5" gives key 116 with Ctrl. An unknown identifier gives key 0 with the
        // modifiers kept.
        return KeyCode::FromVirtualKey(GetVirtualKeyNumber(String(upper.substr(vkey).c_str())), flags);
    }
    // Of the modifiers found, a character key keeps only Alt. Ctrl and Shift are reported and left
    // out of the code, which fits operator==, where they make no difference between plain codes.
    if (ctrl || shift)
        AssertionFailure("System/KeyUtils", 60);
    uint32_t character;
    const size_t open = original.find('[');
    if (open == std::string::npos) {
        if (original.empty())
            return result;
        character = static_cast<unsigned char>(original.back());
    } else {
        const size_t close = original.find(']', open);
        if (close == std::string::npos)
            return result;
        // In "Alt+[65]" open is 4 and close is 7, so the 7 - 4 - 1 = 2 characters "65" are parsed.
        // Text that does not start with a number gives 0.
        character = static_cast<uint32_t>(
            std::strtoul(original.substr(open + 1, close - open - 1).c_str(), nullptr, 10));
    }
    return KeyCode::FromCharacter(character, alt ? kModifierAlt : 0);
}

} // namespace QF
