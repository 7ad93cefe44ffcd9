// Key codes and their texts, hot-key tables and the parameter objects.

#include "tests/support/AssertionRecorder.h"

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/System/HotKeyManager.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;

// Checks how key codes turn into text and back, how hot keys are registered from a string table
// and posted as notifications, and how the control parameter objects print and recycle their
// memory. A key code packs a character or a virtual key number together with modifier flags, and
// the parser, the comparison and the hot-key lookup all work on that form. Where bad input is
// tolerated, the tests expect a recorded assertion along with a usable result.
TEST(KeyCode, TextsAndEquality)
{
    const KeyCode ctrlShiftA = KeyCode::FromVirtualKey(65, kModifierCtrl | kModifierShift);
    EXPECT_STREQ(KeyCodeToString(ctrlShiftA).GetCString(), "Ctrl+Shift+VKEY_A");
    EXPECT_STREQ(KeyCodeToDisplayString(ctrlShiftA).GetCString(), "Ctrl+Shift+A");
    const KeyCode altA = KeyCode::FromCharacter('a', kModifierAlt);
    EXPECT_STREQ(KeyCodeToString(altA).GetCString(), "Alt+[97]");
    EXPECT_STREQ(KeyCodeToDisplayString(altA).GetCString(), "Alt+a");
    // Virtual key 8 adds nothing to the display text, so only the modifier prefix remains. Control
    // character 3 goes the other way: it has no modifier flag but shows as Ctrl+C, since 3 + 64 is
    // 'C'.
    EXPECT_STREQ(KeyCodeToDisplayString(KeyCode::FromVirtualKey(8, kModifierCtrl)).GetCString(), "Ctrl+");
    EXPECT_STREQ(KeyCodeToDisplayString(KeyCode::FromCharacter(3, 0)).GetCString(), "Ctrl+C");
    EXPECT_STREQ(GetVirtualKeyName(21).GetCString(), "VKEY_HANGEUL")
        << "first identifier in identifier order";

    struct Parse
    {
        const char* text;
        int32_t code;
    };
    qm25ta::AssertionRecorder assertions;
    // Virtual key numbers sit above the low 16 bits (112 << 16), characters in the low bits. A
    // missing bracket or an unknown key name yields a virtual key numbered 0, and modifiers parsed
    // before it, such as Shift, are kept.
    for (const Parse& p : {Parse{"Ctrl+Alt+VKEY_F1", (112 << 16) | kKeyVirtual | kKeyCtrl | kKeyAlt},
                           Parse{"Alt+x", 'x' | kKeyAlt}, Parse{"[97]", 97}, Parse{"CTRL+[65]", 65},
                           Parse{"[65", kKeyVirtual}, Parse{"Shift+VKEY_FOO", kKeyVirtual | kKeyShift}})
        EXPECT_EQ(StringToKeyCode(String(p.text)).code, p.code) << p.text;
    EXPECT_TRUE(assertions.Has("System/KeyUtils", 60));

    // Shift makes no difference between character keys, but it does between virtual keys such as
    // 37.
    EXPECT_EQ(KeyCode::FromCharacter('a', 0), KeyCode::FromCharacter('a', kModifierShift)) << "plain keys";
    EXPECT_NE(KeyCode::FromVirtualKey(37, 0), KeyCode::FromVirtualKey(37, kModifierShift));
}

TEST(HotKeys, RegisteredFromTheStringTableAndPosted)
{
    qm25ta::AssertionRecorder assertions;
    RCPtr<LNotificationCenter> centre = LNotificationCenter::Create(String("keys"));
    RCPtr<LGlobalHotKeyManager> keys(new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(centre.Get())));
    // The notification name is the part after the last dot, so "GHK.a.b.NID_DEEP" gives NID_DEEP.
    // "GHK" alone has no name part, and "GHKX" merely begins with the same letters; neither may
    // register a hot key.
    auto table = LStringTable::Create({{"GHK.NID_EDIT_COPY_REQ", String("Ctrl+VKEY_C")},
                                       {"GHK.NID_SECOND", String("Ctrl+VKEY_C")},
                                       {"GHK.a.b.NID_DEEP", String("VKEY_F2")},
                                       {"GHK", String("VKEY_F3")},
                                       {"GHKX.NID_OTHER", String("VKEY_F4")}});
    EXPECT_EQ(keys->RegisterHotKeys(nullptr, "GHK"), QF_E_INVALIDARG);
    EXPECT_EQ(keys->RegisterHotKeys(table, "GHK"), 0);
    EXPECT_TRUE(keys->HasHotKey(String("NID_EDIT_COPY_REQ")));
    // Both rows ask for Ctrl+VKEY_C. The clash is recorded as an assertion and the second name is
    // skipped, while RegisterHotKeys still returns 0.
    EXPECT_FALSE(keys->HasHotKey(String("NID_SECOND"))) << "a key belongs to one name";
    EXPECT_TRUE(assertions.Has("System/HotKeyManager", 167));
    EXPECT_TRUE(keys->HasHotKey(String("NID_DEEP")));
    EXPECT_FALSE(keys->HasHotKey(String("NID_OTHER")));
    EXPECT_FALSE(keys->HasHotKey(String("")));
    EXPECT_TRUE(keys->GetKeyCodes(String("absent")).empty());

    // Returns 0 for a registered key and 1 for an unknown one. The queue count of 1 confirms that
    // the unknown key posted nothing.
    EXPECT_EQ(keys->ProcessKey(KeyCode::FromVirtualKey(67, kModifierCtrl)), 0);
    EXPECT_EQ(keys->ProcessKey(KeyCode::FromVirtualKey(68, kModifierCtrl)), 1);
    EXPECT_EQ(centre->GetQueuedCount(), 1);
}

TEST(ControlParams, TextsAndPools)
{
    auto move = LPointWithModifiersParam::Create({10, -3}, 5, 0);
    EXPECT_STREQ(move->ToString().GetCString(), "point(10, -3)  modifiers: 0x00000005");
    RCPtr<LValueParam> value(new LValueParam(0.25, 25));
    EXPECT_STREQ(value->ToString().GetCString(), "ValueParam = 0.250000");
    RCPtr<LMouseWheelParam> wheel(new LMouseWheelParam({1, 2}, 0, 0));
    EXPECT_STREQ(wheel->ToString().GetCString(), "point(1, 2)  modifiers: 0x00000000  direction: down");
    RCPtr<LMouseWheelParam> sideways(new LMouseWheelParam({1, 2}, 0, 2));
    EXPECT_STREQ(sideways->ToString().GetCString(), "point(1, 2)  modifiers: 0x00000000  direction: up")
        << "every code but 0 reads up";
    RCPtr<LControl> control = LControl::CreateInstance<LControl>(nullptr, nullptr);
    ASSERT_TRUE(control->GetConditionsParam());
    EXPECT_STREQ(control->GetConditionsParam()->ToString().GetCString(), "(0, 0)");

    // The last release gives the slot back; the next object reuses it.
    const void* storage = move.Get();
    // The saved address is compared and never dereferenced. The release has to come before the
    // next Create, or the slot would still be in use.
    move = nullptr;
    auto again = LPointWithModifiersParam::Create({0, 0}, 0, 0);
    EXPECT_EQ(static_cast<const void*>(again.Get()), storage);

    EXPECT_EQ(LSiblingKeyParam(KeyCode::FromCharacter('a', 0), nullptr).result, -1);
    EXPECT_TRUE(LKeyParam::Create(KeyCode::FromCharacter('a', 0), true)->path.empty());
}

} // namespace
