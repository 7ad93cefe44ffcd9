#pragma once

// Key codes of the framework: one code word carries a character or a virtual
// key with its modifiers; the stored text form ("Ctrl+Alt+VKEY_F1", "[97]")
// is what string tables bind hot keys with.

#include "QFFramework/Utilities/Storage/StringT.h"

#include <cstdint>

namespace QF {

constexpr int32_t kKeyCtrl = 1 << 24;
constexpr int32_t kKeyShift = 1 << 25;
constexpr int32_t kKeyAlt = 1 << 26;
constexpr int32_t kKeyCmd = 1 << 27;
constexpr int32_t kKeyVirtual = 1 << 29;
constexpr int32_t kNoKey = static_cast<int32_t>(0x80000000u);
constexpr int kVKeyTab = 9;

// Modifier flags as the window reports them.
constexpr uint32_t kModifierCtrl = 0x1;
constexpr uint32_t kModifierShift = 0x8;
constexpr uint32_t kModifierAlt = 0x40;
constexpr uint32_t kModifierCmd = 0x200;
constexpr uint32_t kModifierFifth = 0x1000;

struct KeyCode
{
    int32_t code = kNoKey;
    uint32_t modifierSides = 0; // not compared
    uint8_t repeat = 0;         // not compared

    static KeyCode FromVirtualKey(int keyNumber, uint32_t modifierFlags);
    static KeyCode FromCharacter(uint32_t character, uint32_t modifierFlags);

    int VirtualKey() const { return (code >> 16) & 0xFF; }
    bool IsPlain() const { return code >= 0 && VirtualKey() == 0; }
    bool IsVirtual() const { return code >= 0 && VirtualKey() != 0; }
    // Plain keys ignore Ctrl and Shift (they are part of the character).
    bool operator==(const KeyCode& other) const;
    bool operator!=(const KeyCode& other) const { return !(*this == other); }
};

int GetVirtualKeyNumber(const String& identifier); // 0 when unknown
String GetVirtualKeyName(int keyNumber);
String GetVirtualKeyDisplayName(int keyNumber);
String KeyCodeToString(const KeyCode& key);
String KeyCodeToDisplayString(const KeyCode& key);
KeyCode StringToKeyCode(const String& text);

} // namespace QF
