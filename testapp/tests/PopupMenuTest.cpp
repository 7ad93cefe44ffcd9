// The pop-up menu: content sizes and hot-key texts, item states asked from
// the owner, submenus by hover time and keys, placement beside the row, and
// activation delivering the command to the owner and closing the chain.

#include "tests/support/AssertionRecorder.h"
#include "tests/support/ControlTestSupport.h"
#include "tests/support/RecordingRenderer.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/Controls/ComboMenu.h"
#include "QFFramework/Controls/MainMenu.h"
#include "QFFramework/Controls/MenuListBoxItem.h"
#include "QFFramework/Controls/PopupMenu.h"
#include "QFFramework/System/KeyCode.h"

#include <gtest/gtest.h>

namespace {

using namespace QF;
using qm25ta::Trace;

// The control owning the menus: its own hot keys, its item states and the commands it got.
class Owner : public LControl
{
public:
    using LControl::LControl;
    void Bind(const KeyCode& key, const char* name) { mHotKeys.AddHotKey(key, String(name)); }
    // Splits notifications by name: a name that starts with "NID_CMD_" is recorded and goes no
    // further, and anything else takes the base class's normal handling. A recorded entry joins
    // the name and the item index, so activating item 2 of the file menu gives "NID_CMD_QUIT@2".
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& n) override
    {
        const std::string name = n->GetName();
        if (name.rfind("NID_CMD_", 0) != 0) {
            LControl::ReceiveNotification(source, n);
            return;
        }
        // The index comes from the activation payload. With another payload, or none, the cast
        // gives null and the entry ends in "@-99", which no expectation in these tests matches.
        auto* p = dynamic_cast<LMenuActivationParam*>(n->GetPayload().Get());
        commands.push_back(name + "@" + std::to_string(p ? p->itemIndex : -99));
    }
    // Disables the one command "NID_CMD_OFF" and leaves the state of any other item as it came in.
    // The 0 is returned in both cases, also when nothing was changed.
    QFRESULT UpdateMenuItem(const RCPtr<LMenuDescriptor>&, int32_t, const String& id, MenuItemState& state) override
    {
        if (id == String("NID_CMD_OFF"))
            state.mEnabled = false;
        return 0;
    }
    // Commands in order of arrival. Tests that activate more than once clear it between the steps,
    // because the comparisons are against the whole vector.
    std::vector<std::string> commands;
};

constexpr int kKeyLeft = 37, kKeyRight = 39, kKeyEscape = 27, kKeyReturn = 13, kKeyDown = 40;

// Holds the window, the owner control and the replaced application services for one test. The
// services are global, so what the constructor installs the destructor has to take out again.
struct PopupMenus : testing::Test
{
    PopupMenus()
    {
        RCPtr<LMeasurementRenderer> measurer(new qm25ta::RecordingRenderer); // 10 px a character
        // The lambda copies the counted pointer, so the one renderer outlives the constructor and
        // is handed out on each request, until the destructor replaces the provider.
        SetAppMeasurementRendererProvider([measurer] { return measurer; });
        // Captures this, so the provider must not outlive the fixture. Time stands still until a
        // test changes now.
        SetAppTickCountProvider([this] { return now; });
        appKeys = new LGlobalHotKeyManager(RCPtr<LNotificationQueue>(LNotificationCenter::Create(String("menus")).Get()));
        // Only a raw pointer is passed here; the appKeys member keeps the manager alive, and the
        // destructor resets the pointer before that member goes away.
        SetAppHotKeys(appKeys.Get());
        window = LRootWindow::Create();
        window->SetClientRect({0, 0, 1024, 768});
        top = qm25ta::MakeControl(nullptr, "top", {0, 0, true, 0, 0, 1024, 768});
        window->SetRootControl(top);
        // The owner covers the whole root from 0, 0, just as the root covers the window. A menu's
        // position within the owner therefore equals window coordinates, which lets the tests
        // compare GetRect() with the pointer directly.
        RCPtr<LControl> made = qm25ta::MakeControl<Owner>(top, "owner", {0, 0, true, 0, 0, 1024, 768});
        owner = RCPtr<Owner>(static_cast<Owner*>(made.Get()));
        // The tests never create a submenu themselves. It is made from this registered descriptor,
        // whose width of 150 is what the placement expectations count with.
        LControlFactory::Get().RegisterDescriptor(Skin("submenu", 150));
        recorder = new qm25ta::NotificationRecorder(trace);
    }
    // Members are destroyed only after this body has run, so now and appKeys are still valid while
    // the services that refer to them are being reset. The recorder unsubscribes first, while the
    // controls it listens to still exist.
    ~PopupMenus() override
    {
        recorder->UnsubscribeAll();
        window->SetRootControl(nullptr);
        LControlFactory::Get().Clear();
        SetAppHotKeys(nullptr);
        SetAppTickCountProvider(nullptr);
        SetAppMeasurementRendererProvider(nullptr);
    }
    // A menu `width` wide, its height open, with rows 180 x 20 whose check box
    // ends at 10 and whose hot-key label ends at the row's right edge: the
    // extra width is 0 + 10 + 20.
    static RCPtr<LControlDescriptor> Skin(const char* name, double width,
                                          const RCPtr<LControlDescriptor>& parent = nullptr, double y = 0)
    {
        // Each descriptor is attached to the one passed as its last argument, giving menu, row,
        // and the row's check box and label. The row is the menu's first child, and the separator
        // test relies on that when it reaches for mChildren[0].
        auto d = qm25ta::LooksDescriptor("PopupMenu", name, {1, 0, true, 0, y, width, 0}, 3, {}, parent);
        auto row = qm25ta::LooksDescriptor("MenuItem", "templateItem", {0, 0, true, 0, 0, 180, 20}, 14, {}, d);
        auto box = qm25ta::LooksDescriptor("Button", "checkBox", {0, 0, true, 0, 0, 10, 20}, 14, {}, row);
        auto label = qm25ta::LooksDescriptor("Label", "hotKeyLabel", {0, 0, true, 170, 0, 10, 20}, 14, {}, row);
        // The create functions decide which classes the factory builds. They can be replaced until
        // the menu is created, which is how a test puts in its own row class.
        d->mCreateFunction = &LControl::CreateInstance<LPopupMenu>;
        row->mCreateFunction = &LControl::CreateInstance<LMenuListBoxItem>;
        box->mCreateFunction = &LControl::CreateInstance<LButton>;
        label->mCreateFunction = &LControl::CreateInstance<LLabel>;
        return d;
    }
    // A combo menu 60 x 20 at x whose menu drops 20 below it.
    static RCPtr<LControlDescriptor> ComboSkin(const char* name, double x, const RCPtr<LControlDescriptor>& parent)
    {
        auto d = qm25ta::LooksDescriptor("ComboMenu", name, {1, 0, true, x, 0, 60, 20}, 4, {}, parent);
        d->mCreateFunction = &LControl::CreateInstance<LComboMenu>;
        // The menu is a child of the combo menu and starts at y 20, the combo menu's own height,
        // so it hangs directly under it.
        Skin("popupMenu", 200, d, 20);
        return d;
    }
    // File: Open (Ctrl+O given), Save, Quit, -, Recent > (One, Two), Off.
    static RCPtr<LMenuDescriptor> FileMenu()
    {
        // Builds a new tree on each call, so menus opened one after another share no items. The
        // separator takes an index too: Open 0, Save 1, Quit 2, separator 3, Recent 4, Off 5. The
        // tests use these numbers directly.
        RCPtr<LMenuDescriptor> m = LMenuDescriptor::Create();
        m->AppendItem(String("Open"), String("NID_CMD_OPEN"));
        m->GetItem(0)->mHotKeyText = String("Ctrl+O");
        m->AppendItem(String("Save"), String("NID_CMD_SAVE"));
        m->AppendItem(String("Quit"), String("NID_CMD_QUIT"));
        m->AppendSeparator();
        // The entry has an empty command id; its purpose is to carry the two children added below,
        // which are numbered from 0 again.
        m->AppendItem(String("Recent"), String());
        m->GetItem(4)->AppendItem(String("One"), String("NID_CMD_ONE"));
        m->GetItem(4)->AppendItem(String("Two"), String("NID_CMD_TWO"));
        m->AppendItem(String("Off"), String("NID_CMD_OFF"));
        return m;
    }
    // Creates a menu as a child of the owner, fills it and shows it at the pointer. No
    // notification target is set, and the commands still reach the owner, which is the menu's
    // parent. The returned pointer keeps the menu alive for checks after it has closed.
    RCPtr<LPopupMenu> Open(const PointT<int>& pointer, double width = 200)
    {
        RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(Skin("contextMenu", width), owner);
        RCPtr<LPopupMenu> menu(dynamic_cast<LPopupMenu*>(made.Get()));
        EXPECT_FALSE(menu->IsVisible(false)) << "created hidden";
        EXPECT_EQ(menu->SetMenu(FileMenu()), 0);
        // ShowAtPointer takes no position, so the pointer has to be moved there first.
        window->ProcessMouseMove(pointer, 0, 0);
        EXPECT_EQ(menu->ShowAtPointer(), 0);
        // Covers this menu only. A submenu has to be listened to separately once it exists.
        recorder->Listen(made, {"NID_ITEM_ACTIVATED"});
        return menu;
    }
    // Hands the key straight to the given menu, without modifiers and without going through the
    // window, so focus plays no part. The menu's own result is returned; 0 means that the key was
    // consumed.
    QFRESULT Key(LPopupMenu& menu, int vkey) { return menu.ProcessKey(LKeyParam::Create(KeyCode::FromVirtualKey(vkey, 0), false)); }
    // The pointer onto the middle of an item's row.
    void Hover(LPopupMenu& menu, int item)
    {
        // Item rectangles are in the menu's coordinates while the window expects root coordinates,
        // hence the conversion. The point lies 5 in from the row's left edge, so a row starting at
        // window x 800 is hovered at 805.
        const RectT<double> r = menu.LocalToRoot(menu.GetItemRect(static_cast<uint32_t>(item)));
        window->ProcessMouseMove({static_cast<int>(r.x + 5), static_cast<int>(r.y + r.height / 2)}, 0, 0);
    }
    // Sets the clock before the dispatch, so that whatever the dispatch runs already reads the new
    // time. Callers pass now plus a step, so the steps add up: 50000, then 50250, then 50251.
    void Idle(uint32_t at)
    {
        now = at;
        window->DispatchKeyParams(true);
    }

    uint32_t now = 50000;
    RCPtr<LGlobalHotKeyManager> appKeys;
    RCPtr<LRootWindow> window;
    RCPtr<LControl> top;
    RCPtr<Owner> owner;
    // Declared before the recorder that writes to it, so it is destroyed after the recorder.
    Trace trace;
    RCPtr<qm25ta::NotificationRecorder> recorder;
};

TEST_F(PopupMenus, ContentSizesHotKeyTextsAndItemStates)
{
    // The keys are bound before the menu is opened, because the texts are expected as soon as Open
    // returns. Save and Quit each get a second key at the application level, so the test shows
    // which level wins and not merely that a key is found.
    const KeyCode ownSave = KeyCode::FromVirtualKey(83, kModifierCtrl);
    owner->Bind(ownSave, "NID_CMD_SAVE");
    appKeys->AddHotKey(KeyCode::FromVirtualKey(83, kModifierCtrl | kModifierAlt), String("NID_CMD_SAVE"));
    const KeyCode quit = KeyCode::FromVirtualKey(81, kModifierCtrl);
    window->GetHotKeys().AddHotKey(quit, String("NID_CMD_QUIT"));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(81, kModifierAlt), String("NID_CMD_QUIT"));
    appKeys->AddHotKey(KeyCode::FromVirtualKey(76, kModifierAlt), String("NID_CMD_OFF"));
    // Open gets a key as well, so that its explicit text has something to prevail over.
    appKeys->AddHotKey(KeyCode::FromVirtualKey(79, kModifierAlt), String("NID_CMD_OPEN"));

    RCPtr<LPopupMenu> menu = Open({10, 10});
    const RCPtr<LMenuDescriptor>& shown = menu->GetMenu();
    EXPECT_EQ(std::string(shown->GetItem(0)->mHotKeyText.GetCString()), "Ctrl+O") << "an explicit text stays";
    EXPECT_EQ(shown->GetItem(1)->mHotKeyText, KeyCodeToDisplayString(ownSave)) << "the owner's key first";
    EXPECT_EQ(shown->GetItem(2)->mHotKeyText, KeyCodeToDisplayString(quit)) << "then the window's";
    EXPECT_EQ(shown->GetItem(5)->mHotKeyText, KeyCodeToDisplayString(KeyCode::FromVirtualKey(76, kModifierAlt)))
        << "then the application's";
    EXPECT_TRUE(shown->GetItem(4)->mHotKeyText.IsEmpty()) << "a sub-menu entry has none";

    // "Open" 40 + "Ctrl+O" 60 is the widest: 100, plus the extra 30, plus the bar.
    EXPECT_EQ(menu->GetItemExtraWidth(), 30);
    EXPECT_EQ(menu->GetContentWidth(), 130 + static_cast<int>(menu->GetScrollbarThickness().x));
    // Of the six entries five are text rows of 20, making 100; the separator adds its own height,
    // which is asked from the menu.
    EXPECT_EQ(menu->GetContentHeight(), menu->GetSeparatorHeight() + 5 * 20.0);
    auto* row = dynamic_cast<LMenuListBoxItem*>(menu->GetItemControlAt(0).Get());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(std::string(row->GetHotKeyLabel()->GetLabel().GetCString()), "Ctrl+O");

    // Shown: the owner disabled "Off"; separators and disabled items are never selectable.
    EXPECT_FALSE(shown->GetItem(5)->mEnabled);
    // Two different reasons for the same answer: item 5 is disabled, item 3 is a separator. The
    // submenu entry at 4 stays selectable although it has no command.
    EXPECT_FALSE(menu->IsItemSelectable(5));
    EXPECT_FALSE(menu->IsItemSelectable(3));
    EXPECT_TRUE(menu->IsItemSelectable(4));
    EXPECT_FALSE(menu->GetItemControlAt(5)->IsEnabled(false));

    MenuItemState state;
    // Reads the current state so that writing it back changes nothing and gives 1. Once the text
    // differs, the same call gives 0.
    ASSERT_EQ(menu->GetItemState(1, state), 0);
    EXPECT_EQ(menu->SetItemState(1, state), 1) << "unchanged";
    state.mText = String("Save everything");
    EXPECT_EQ(menu->SetItemState(1, state), 0);
    // The new caption has 15 characters, so 150; with 60 for the hot-key text and the extra 30 the
    // width without the bar goes from 130 to 240.
    EXPECT_EQ(menu->GetContentWidth(), 30 + 150 + 60 + static_cast<int>(menu->GetScrollbarThickness().x))
        << "a longer caption widens the menu";
    EXPECT_EQ(menu->GetItemState(9, state), QF_E_INVALIDARG);
    EXPECT_EQ(menu->SwapItemStates(0, 1), QF_E_NOTIMPL);

    // Has to exist before the calls below, which are expected to raise assertions besides
    // returning an error.
    qm25ta::AssertionRecorder assertions;
    EXPECT_EQ(menu->SetMenu(nullptr), QF_E_INVALIDARG);
    EXPECT_EQ(menu->SetNotificationTarget(nullptr), QF_E_INVALIDARG);
    // A target can be set once. The second call fails even though it names the same control.
    EXPECT_EQ(menu->SetNotificationTarget(owner.Get()), 0);
    EXPECT_EQ(menu->SetNotificationTarget(owner.Get()), QF_E_FAIL);
    EXPECT_TRUE(assertions.Has("Controls/PopupMenu", 226));
    EXPECT_TRUE(assertions.Has("Controls/PopupMenu", 230));
    EXPECT_EQ(menu->SetMenu(LMenuDescriptor::Create()), 0) << "an empty menu is taken";
    EXPECT_TRUE(assertions.Has("Controls/PopupMenu", 151));
}

// A row whose separator look is 5 high, the others 20.
class ShortSeparatorRow : public LMenuListBoxItem
{
public:
    using LMenuListBoxItem::LMenuListBoxItem;
    // Sets the row's height before the base class chooses the look. Both cases are written, 5 and
    // 20, so the height fits whichever kind of entry the row shows at the time of the call.
    int32_t ChooseLook() override
    {
        AxisPlacement position;
        bool docked = false;
        PlacementReference size;
        // The placement is read first and written back with only the absolute size changed, so
        // position and docking on this axis stay as they were.
        GetAxisPlacement(1, position, docked, size);
        size.mAbs = IsSeparator() ? 5 : 20;
        SetAxisPlacement(1, position, docked, size);
        return LMenuListBoxItem::ChooseLook();
    }
};

TEST_F(PopupMenus, SeparatorRowsAreAsHighAsTheirLookAndStackWithoutGaps)
{
    auto d = Skin("contextMenu", 200);
    // Must happen before the factory creates the menu, which is why this test builds its menu by
    // hand and does not use Open.
    d->mChildren[0]->mCreateFunction = &LControl::CreateInstance<ShortSeparatorRow>;
    RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, owner);
    RCPtr<LPopupMenu> menu(dynamic_cast<LPopupMenu*>(made.Get()));
    ASSERT_NE(menu, nullptr);
    RCPtr<LMenuDescriptor> m = LMenuDescriptor::Create();
    m->AppendItem(String("A"), String("NID_CMD_A"));
    m->AppendSeparator();
    m->AppendItem(String("B"), String("NID_CMD_B"));
    m->AppendItem(String("C"), String("NID_CMD_C"));
    m->AppendSeparator();
    m->AppendItem(String("D"), String("NID_CMD_D"));
    ASSERT_EQ(menu->SetMenu(m), 0);
    EXPECT_EQ(menu->GetSeparatorHeight(), 5);
    EXPECT_EQ(menu->GetContentHeight(), 2 * 5 + 4 * 20);
    // The menu is never shown in this test, so the size is fitted explicitly before the height is
    // checked.
    menu->FitSize();
    EXPECT_EQ(menu->GetRect().height, 90) << "the open height takes the content height";
    // Each top is the previous top plus the previous height: 0 + 20 = 20, + 5 = 25, + 20 = 45, +
    // 20 = 65, + 5 = 70. The last row ends at 70 + 20 = 90, the content height.
    const double tops[] = {0, 20, 25, 45, 65, 70};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(menu->GetItemRect(i).y, tops[i]) << i;
    EXPECT_EQ(menu->GetItemRect(4).height, 5);
}

TEST_F(PopupMenus, SubmenusOpenAfterTheHoverDelayAndBesideTheirRow)
{
    RCPtr<LPopupMenu> menu = Open({800, 10});
    ASSERT_EQ(menu->GetRect().x, 800);
    Hover(*menu, 4);
    EXPECT_EQ(menu->GetCaretIndex(), 4);
    EXPECT_TRUE(menu->IsHoverTimerActive());
    // The delay has to be exceeded, not just reached: at 250 ms the submenu is still missing, and
    // 1 ms later it is there.
    Idle(now + 250);
    EXPECT_EQ(menu->GetSubmenu(), nullptr) << "250 ms is not yet enough";
    Idle(now + 1);
    RCPtr<LPopupMenu> sub = menu->GetSubmenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->IsVisible(false));
    EXPECT_EQ(sub->GetItemCount(), 2);
    // The row ends at 180 and 800 + 180 + 150 passes 1024: it opens to the left.
    EXPECT_EQ(sub->GetRect().x, -150);
    // The submenu's position is relative to the menu. An x of -150 is its full width to the left
    // of the menu's edge, window x 650, and its top lines up with the row.
    EXPECT_EQ(sub->GetRect().y, menu->GetItemRect(4).y);

    // Resting on a plain item closes it after the same delay.
    Hover(*menu, 1);
    Idle(now + 250);
    EXPECT_NE(menu->GetSubmenu(), nullptr);
    Idle(now + 1);
    EXPECT_EQ(menu->GetSubmenu(), nullptr);
    menu->Close();

    // Near the left edge the left side has no room: it stays on the right.
    RCPtr<LPopupMenu> left = Open({100, 10});
    // The caret is set directly and not by hovering, so the timer check below concerns the key
    // alone. Here 100 + 180 + 150 = 430 lies well inside 1024, so the submenu can start at the
    // row's right edge.
    left->SelectRange(4, -1, true);
    EXPECT_EQ(Key(*left, kKeyRight), 0);
    ASSERT_NE(left->GetSubmenu(), nullptr);
    const RectT<double> row = left->GetItemRect(4);
    EXPECT_EQ(left->GetSubmenu()->GetRect().x, row.x + row.width);
    EXPECT_EQ(left->GetSubmenu()->GetCaretIndex(), 0) << "Right selects the submenu's first row";
    EXPECT_EQ(left->IsHoverTimerActive(), false) << "keys never start the timer";
}

TEST_F(PopupMenus, KeysNavigateAndCloseTheChain)
{
    RCPtr<LPopupMenu> menu = Open({10, 10});
    EXPECT_EQ(Key(*menu, kKeyLeft), 0) << "consumed in a top menu";
    EXPECT_EQ(menu->GetParent().Get(), owner.Get());
    menu->SelectRange(0, -1, true);
    EXPECT_EQ(Key(*menu, kKeyRight), 0) << "consumed on a plain item";
    EXPECT_EQ(menu->GetSubmenu(), nullptr);
    // The menu was left open by the Right key, so Down moves on from item 0 to item 1.
    EXPECT_EQ(Key(*menu, kKeyDown), 0);
    EXPECT_EQ(menu->GetCaretIndex(), 1);

    menu->SelectRange(4, -1, true);
    Key(*menu, kKeyRight);
    // Holding a reference here keeps the submenu alive after the menu lets go of it, so that its
    // missing parent can still be checked.
    RCPtr<LPopupMenu> sub = menu->GetSubmenu();
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(Key(*sub, kKeyLeft), 0);
    EXPECT_EQ(menu->GetSubmenu(), nullptr) << "Left closes the submenu";
    EXPECT_EQ(sub->GetParent(), nullptr);

    EXPECT_EQ(Key(*menu, kKeyEscape), 0);
    EXPECT_EQ(menu->GetParent(), nullptr) << "Escape removes the menu from its owner";

    // A combo menu's drop-down is not transient: Escape is consumed and it stays.
    RCPtr<LPopupMenu> kept = Open({10, 10});
    kept->SetTransient(false);
    EXPECT_EQ(Key(*kept, kKeyEscape), 0);
    EXPECT_EQ(kept->GetParent().Get(), owner.Get());
    EXPECT_TRUE(kept->IsVisible(false));
}

TEST_F(PopupMenus, ActivationDeliversTheCommandAndClosesTheWholeChain)
{
    RCPtr<LPopupMenu> menu = Open({10, 10});
    menu->SelectRange(2, -1, true);
    EXPECT_EQ(Key(*menu, kKeyReturn), 0);
    EXPECT_EQ(trace, (Trace{"contextMenu: NID_ITEM_ACTIVATED"}));
    // Checked right after the key, without a dispatch in between: the owner has the command by the
    // time ProcessKey returns.
    EXPECT_EQ(owner->commands, (std::vector<std::string>{"NID_CMD_QUIT@2"}));
    EXPECT_EQ(menu->GetParent(), nullptr);

    // From a submenu: the command names the submenu's index, every menu closes.
    trace.clear();
    owner->commands.clear();
    RCPtr<LPopupMenu> top2 = Open({10, 10});
    top2->SelectRange(4, -1, true);
    Key(*top2, kKeyRight);
    RCPtr<LPopupMenu> sub = top2->GetSubmenu();
    ASSERT_NE(sub, nullptr);
    // Open subscribed to the top menu only. With both being recorded, the trace further down shows
    // that the submenu alone raises the activation.
    recorder->Listen(RCPtr<LControl>(sub.Get()), {"NID_ITEM_ACTIVATED"});
    EXPECT_EQ(sub->GetCaretIndex(), 0);
    // Opening with Right left the caret on "One", so one Down reaches "Two" at index 1.
    Key(*sub, kKeyDown);
    EXPECT_EQ(sub->GetCaretIndex(), 1);
    Key(*sub, kKeyReturn);
    EXPECT_EQ(owner->commands, (std::vector<std::string>{"NID_CMD_TWO@1"}));
    EXPECT_EQ(trace, (Trace{"submenu: NID_ITEM_ACTIVATED"}));
    EXPECT_EQ(top2->GetParent(), nullptr);
    EXPECT_EQ(top2->GetSubmenu(), nullptr);

    // A disabled item does nothing.
    owner->commands.clear();
    RCPtr<LPopupMenu> third = Open({10, 10});
    // Owner::UpdateMenuItem has disabled this item. The caret is placed on it directly, so that
    // Return is tried on a row the menu does not count as selectable.
    third->SelectRange(5, -1, true);
    Key(*third, kKeyReturn);
    EXPECT_TRUE(owner->commands.empty());
    EXPECT_EQ(third->GetParent().Get(), owner.Get());
}

TEST_F(PopupMenus, ARightClickOpensTheOwnersContextMenuAtThePointer)
{
    // Here the owner creates the menu itself and finds the skin by name, so it must be registered.
    // Open passes its descriptor to the factory directly and does not need this.
    LControlFactory::Get().RegisterDescriptor(Skin("contextMenu", 200));
    owner->SetMenu(FileMenu());
    const PointT<int> at{300, 200};
    window->ProcessMouseMove(at, 0, 0);
    // The first argument is 0 for the press and 1 for the release; both happen at the same point.
    window->ProcessMouseButton(0, 4, 0, at, 0);
    window->ProcessMouseButton(1, 4, 0, at, 0);
    auto* menu = dynamic_cast<LPopupMenu*>(owner->FindChildByName(String("contextMenu")).Get());
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsVisible(false));
    EXPECT_TRUE(menu->HasFocus());
    EXPECT_EQ(menu->GetRect().x, 300);
    EXPECT_EQ(menu->GetRect().y, 200);
    // The separator counts as an item, while the two entries inside "Recent" do not.
    EXPECT_EQ(menu->GetItemCount(), 6);
}

// A menu bar of two combo menus, "file" at x 0 and "edit" at x 60, each
// dropping its menu 20 below itself.
TEST_F(PopupMenus, ComboMenusToggleOnPressAndHandOverWhileOpen)
{
    auto bar = qm25ta::MakeControl(owner, "bar", {0, 0, true, 0, 0, 200, 20});
    RCPtr<LComboMenu> combos[2];
    for (int i = 0; i < 2; ++i) {
        auto d = ComboSkin(i == 0 ? "file" : "edit", 60.0 * i, nullptr);
        RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, bar);
        combos[i] = RCPtr<LComboMenu>(dynamic_cast<LComboMenu*>(made.Get()));
        ASSERT_NE(combos[i], nullptr);
        combos[i]->GetPopupMenu()->SetMenu(FileMenu());
        // These menus are children of their combo menus and not of the owner, so the owner is
        // named as the target to receive their commands.
        combos[i]->GetPopupMenu()->SetNotificationTarget(owner.Get()); // as the menu bar does
    }
    LComboMenu& file = *combos[0];
    // A full click: the pointer is moved there first, then the button goes down and up at the same
    // point.
    auto press = [&](const PointT<int>& at) {
        window->ProcessMouseMove(at, 0, 0);
        window->ProcessMouseButton(0, 1, 0, at, 0);
        window->ProcessMouseButton(1, 1, 0, at, 0);
    };
    EXPECT_FALSE(file.IsDropDownOpen());
    press({10, 10});
    EXPECT_TRUE(file.IsDropDownOpen());
    EXPECT_EQ(file.GetActiveLookIndex(), 2);
    press({10, 10});
    EXPECT_FALSE(file.IsDropDownOpen()) << "a press on an open drop-down closes it";
    press({10, 10});
    EXPECT_TRUE(file.IsDropDownOpen());

    // No button is held here. x 70 lies within "edit", which spans 60 to 120, and the open state
    // alone makes the move switch menus.
    window->ProcessMouseMove({70, 10}, 0, 0);
    EXPECT_FALSE(file.IsDropDownOpen()) << "moving onto the sibling hands the open menu over";
    EXPECT_TRUE(combos[1]->IsDropDownOpen());
    // Closes the menu that was handed over, so the drag below starts with both closed.
    combos[1]->ShowDropDown(false);

    // Press on "file", slide onto "edit" and down onto its second item, release.
    window->ProcessMouseMove({10, 10}, 0, 0);
    window->ProcessMouseButton(0, 1, 0, {10, 10}, 0);
    ASSERT_TRUE(file.IsDropDownOpen());
    // Passes through the open menu below "file" before going back up to the bar, so the hand-over
    // is also tried after the drag has been inside a menu.
    window->ProcessMouseMove({20, 30}, 0, 0);
    window->ProcessMouseMove({70, 10}, 0, 0);
    EXPECT_FALSE(file.IsDropDownOpen());
    ASSERT_TRUE(combos[1]->IsDropDownOpen()) << "the drag moved on to the sibling";
    // Taken only now that the sibling's menu is open, and converted to root coordinates for the
    // window's mouse calls.
    const RectT<double> row = combos[1]->GetPopupMenu()->LocalToRoot(combos[1]->GetPopupMenu()->GetItemRect(1));
    const PointT<int> onSave{static_cast<int>(row.x + 5), static_cast<int>(row.y + 5)};
    window->ProcessMouseMove(onSave, 0, 0);
    // The item never saw a press of its own; the release over it is enough to activate it.
    window->ProcessMouseButton(1, 1, 0, onSave, 0);
    EXPECT_EQ(owner->commands, (std::vector<std::string>{"NID_CMD_SAVE@1"}));
    EXPECT_FALSE(combos[1]->IsDropDownOpen());
    owner->commands.clear();

    // Activation hides the drop-down; it stays the combo menu's child.
    RCPtr<LPopupMenu> menu = combos[1]->GetPopupMenu();
    // The drop-down is closed at this point. Key reaches the menu all the same because it bypasses
    // the window.
    menu->SelectRange(0, -1, true);
    Key(*menu, kKeyReturn);
    EXPECT_EQ(owner->commands, (std::vector<std::string>{"NID_CMD_OPEN@0"}));
    EXPECT_FALSE(combos[1]->IsDropDownOpen());
    EXPECT_EQ(menu->GetParent().Get(), combos[1].Get());
}

// A menu bar with the skin menus A and B and no template child.
struct MenuBar : PopupMenus
{
    // Creates the bar below the owner. The string table is registered under the descriptor's type
    // and name, "Control|bar", and before the bar is created, since the menus it describes are
    // there right after creation. With an empty map nothing is registered and the bar has just A
    // and B.
    RCPtr<LMainMenu> Bar(const LStringTable::Map& strings = {})
    {
        auto d = qm25ta::LooksDescriptor("Control", "bar", {0, 0, true, 0, 0, 600, 20}, 1);
        d->mCreateFunction = &LControl::CreateInstance<LMainMenu>;
        ComboSkin("A", 0, d);
        ComboSkin("B", 60, d);
        if (!strings.empty())
            LControlFactory::Get().RegisterStringTable(String("Control|bar"), LStringTable::Create(strings));
        RCPtr<LControl> made = LControlFactory::Get().CreateChildControl(d, owner);
        return RCPtr<LMainMenu>(dynamic_cast<LMainMenu*>(made.Get()));
    }
    static RCPtr<LMenuDescriptor> OneItem(const char* text)
    {
        RCPtr<LMenuDescriptor> m = LMenuDescriptor::Create();
        m->AppendItem(String(text), String("NID_CMD_") + String(text));
        return m;
    }
    // Each menu as name:caption:first item.
    static std::string Menus(const LMainMenu& bar)
    {
        // Builds one string for the whole bar, entries separated by a space, so that order,
        // captions and contents are compared at once. "-" stands for a menu without a descriptor
        // or without items, so an untouched skin menu reads "A::-".
        std::string out;
        for (int32_t i = 0; i < bar.GetMenuCount(); ++i) {
            RCPtr<LMenuDescriptor> m = bar.GetMenuDescriptor(i);
            out += std::string(i ? " " : "") + bar.GetMenu(i)->GetName().GetCString() + ":" +
                   bar.GetMenu(i)->GetLabel().GetCString() + ":" +
                   (m && m->GetItemCount() ? m->GetItem(0)->mText.GetCString() : "-");
        }
        return out;
    }
};

TEST_F(MenuBar, AddedMenusFollowTheSkinMenusAndShiftOnInsertAndRemove)
{
    RCPtr<LMainMenu> bar = Bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetMenuCount(), 2);
    EXPECT_EQ(bar->GetAddedMenuCount(), 0);
    // Two kinds of index are in use. GetMenu, SetMenuDescriptor and FindMenuByName count the skin
    // menus too, so the first added menu is 2. InsertMenuAt, RemoveMenu and GetMenuName count
    // added menus only, starting at 0.
    EXPECT_EQ(bar->AddMenu(String("X")), 0);
    EXPECT_EQ(bar->GetMenu(2)->GetRect().x, 120) << "placed after B, the template being A";
    bar->SetMenuDescriptor(2, OneItem("x"));
    bar->GetMenu(2)->SetText(String("X"));
    // One menu has been added so far, so index 1 appends. With two added, the 3 in the next call
    // lies past the end and is refused.
    EXPECT_EQ(bar->InsertMenuAt(1, String("Y"), String("Y"), OneItem("y")), 1) << "the added count appends";
    EXPECT_EQ(bar->InsertMenuAt(3, String("Z"), String("Z"), OneItem("z")), QF_E_INVALIDARG);
    EXPECT_EQ(bar->InsertMenu(String("B"), String("Z"), String("Z"), OneItem("z")), QF_E_INVALIDARG)
        << "not before a skin menu";
    EXPECT_EQ(bar->AddMenu(String("X")), QF_E_INVALIDARG) << "a taken name";

    // Remembers the control at bar index 2 to show that inserting moves the contents along the
    // controls and leaves the controls in place.
    RCPtr<LComboMenu> showedX = bar->GetMenu(2);
    EXPECT_EQ(bar->InsertMenuAt(0, String("N"), String("New"), OneItem("n")), 0);
    EXPECT_EQ(Menus(*bar), "A::- B::- N:New:n X:X:x Y:Y:y");
    EXPECT_EQ(bar->GetMenu(2).Get(), showedX.Get()) << "the control that showed X shows the new menu";
    EXPECT_EQ(bar->FindMenuByName(String("Y")), 4);
    // The same three added menus by their own index: N is 0, X is 1, Y is 2. Asking for 3 gives an
    // empty name and no error.
    EXPECT_EQ(std::string(bar->GetMenuName(1).GetCString()), "X");
    EXPECT_TRUE(bar->GetMenuName(3).IsEmpty());

    EXPECT_EQ(bar->RemoveMenu(0), 0);
    EXPECT_EQ(Menus(*bar), "A::- B::- X:X:x Y:Y:y");
    // Two added menus are left after the removal, so 2 is out of range here, although it is a
    // valid index for GetMenu.
    EXPECT_EQ(bar->RemoveMenu(2), QF_E_INVALIDARG);
    EXPECT_EQ(bar->RemoveAllMenus(), 0);
    EXPECT_EQ(Menus(*bar), "A::- B::-");

    MenuItemState state;
    EXPECT_EQ(bar->UpdateMenuItem(nullptr, 0, String("NID_CMD_OFF"), state), 1) << "no updater";
    EXPECT_EQ(bar->SetItemUpdater(owner->GetMenuItemUpdater()), 0);
    EXPECT_EQ(bar->SetItemUpdater(owner->GetMenuItemUpdater()), 1);
    // Set to true beforehand, so that the false found afterwards can only come from the forwarded
    // call.
    state.mEnabled = true;
    EXPECT_EQ(bar->UpdateMenuItem(nullptr, 0, String("NID_CMD_OFF"), state), 0);
    EXPECT_FALSE(state.mEnabled) << "forwarded to the updater's control";
}

TEST_F(MenuBar, StringTableMenusAndTheFocusGivenBack)
{
    // MENU_LABEL.0 supplies both name and caption of the first added menu, and CONTEXT_MENU_A its
    // items; label 1 goes with CONTEXT_MENU_B. These letters are not the skin menus A and B, which
    // stay empty. The last part of an item key is its command id.
    RCPtr<LMainMenu> bar = Bar({{"MENU_LABEL.0", String("File")},
                                {"MENU_LABEL.1", String("Edit")},
                                {"CONTEXT_MENU_A.0.NID_CMD_OPEN", String("Open")},
                                {"CONTEXT_MENU_B.0.NID_CMD_CUT", String("Cut")}});
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Menus(*bar), "A::- B::- File:File:Open Edit:Edit:Cut");

    auto field = qm25ta::MakeControl(owner, "field", {1, 0, true, 0, 100, 50, 20});
    // The field takes the focus before the menu is clicked, so the bar has a previous focus to
    // remember and return to.
    field->SetFocus(true);
    ASSERT_TRUE(field->HasFocus());
    LComboMenu& file = *bar->GetMenu(2);
    // Bar index 2 is "File". Its position was set by the bar, so x is read from the control: 120
    // after the two skin menus, plus 5.
    const PointT<int> at{static_cast<int>(file.GetRectInRoot().x) + 5, 5};
    window->ProcessMouseMove(at, 0, 0);
    window->ProcessMouseButton(0, 1, 0, at, 0);
    window->ProcessMouseButton(1, 1, 0, at, 0);
    ASSERT_TRUE(file.IsDropDownOpen());
    EXPECT_EQ(bar->GetPreviousFocus().Get(), field.Get());
    RCPtr<LPopupMenu> menu = file.GetPopupMenu();
    menu->SelectRange(0, -1, true);
    Key(*menu, kKeyReturn);
    EXPECT_FALSE(file.IsDropDownOpen());
    EXPECT_TRUE(field->HasFocus()) << "the command gives the focus back";
    // No target was set on this menu. Its command waits in the window's queue and is not delivered
    // during the key call, as it is for the menus made by Open.
    EXPECT_EQ(window->GetQueuedCount(), 1) << "the command went to the window's queue";
}

} // namespace
