/*
 * Runs a menu bar whose menus are child combo menus: the skin's fixed ones first, the added ones
 * after them. Initialize picks the template, counts the fixed menus and then fills the bar from
 * the string table through InsertMenuAt, InsertMenu and AddMenu. Inserting and removing do not
 * reorder the controls: a slot is made or dropped at the end, and descriptor, caption and name
 * move between slots through TakeContent and GiveContent. Indexes of added menus are offset by
 * mFixedMenuCount, so they hold only once Initialize has counted the fixed menus.
 */
#include "QFFramework/Controls/MainMenu.h"

#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/ComboMenu.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <cstdlib>
#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/MainMenu.cpp";
} // namespace

LMainMenu::~LMainMenu()
{
    mItemUpdater = nullptr;
    mTemplateDescriptor = nullptr;
    mSavedFocus = nullptr;
}

// ---------------------------------------------------------------------------
// Menus

int32_t LMainMenu::GetMenuCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < GetChildCount(); ++i)
        n += dynamic_cast<LComboMenu*>(mChildren.GetConstAt(i, kListOrder).Get()) ? 1 : 0;
    return n;
}

// The index is counted down on each combo menu met; other children are passed over. With children
// label, A, B and index 1, A lowers it to 0 and B is returned. A negative index or one past the
// last menu gives null.
RCPtr<LComboMenu> LMainMenu::GetMenu(int32_t index) const
{
    if (index < 0)
        return nullptr;
    for (int32_t i = 0; i < GetChildCount(); ++i)
        if (auto* menu = dynamic_cast<LComboMenu*>(mChildren.GetConstAt(i, kListOrder).Get()))
            if (index-- == 0)
                return RCPtr<LComboMenu>(menu);
    return nullptr;
}

int32_t LMainMenu::FindMenuByName(const String& name) const
{
    for (int32_t i = GetMenuCount() - 1; i >= 0; --i)
        if (GetMenu(i)->GetName() == name)
            return i;
    return -1;
}

// Turns an added index into one over all menus: with two fixed menus, added index 0 is menu 2. Out
// of range gives an empty string.
String LMainMenu::GetMenuName(int32_t addedIndex) const
{
    if (addedIndex < 0 || addedIndex >= GetAddedMenuCount())
        return String();
    RCPtr<LComboMenu> menu = GetMenu(addedIndex + mFixedMenuCount);
    if (!menu) {
        AssertionFailure(kFile, 506);
        return String();
    }
    return menu->GetName();
}

RCPtr<LMenuDescriptor> LMainMenu::GetMenuDescriptor(int32_t index) const
{
    RCPtr<LComboMenu> menu = GetMenu(index);
    RCPtr<LPopupMenu> popup = menu ? menu->GetPopupMenu() : nullptr;
    return popup ? popup->GetMenu() : nullptr;
}

QFRESULT LMainMenu::SetMenuDescriptor(int32_t index, const RCPtr<LMenuDescriptor>& menu)
{
    RCPtr<LComboMenu> combo = GetMenu(index);
    if (!combo)
        return QF_E_INVALIDARG;
    RCPtr<LPopupMenu> popup = combo->GetPopupMenu();
    return popup ? popup->SetMenu(menu) : QF_E_FAIL;
}

QFRESULT LMainMenu::SetItemUpdater(const RCPtr<LMenuItemUpdater>& updater)
{
    if (updater.Get() == mItemUpdater.Get())
        return 1;
    mItemUpdater = updater;
    return 0;
}

// Can run more than once on a menu: Initialize and AddMenu call it, and OnAttachedToRootWindow
// does so again for menus prepared while the bar had no root window yet.
void LMainMenu::PrepareMenu(LComboMenu& menu)
{
    menu.SetFocusRoot(true); // the bar itself takes no focus, its menus do
    RCPtr<LPopupMenu> popup = menu.GetPopupMenu();
    if (!popup)
        return;
    popup->SetItemUpdater(GetMenuItemUpdater());
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (window && !popup->HasNotificationTarget())
        popup->SetNotificationTarget(new LNotificationQueue::LPostingReceiver(window.Get()));
}

LMainMenu::MenuContent LMainMenu::TakeContent(int32_t index) const
{
    MenuContent c;
    if (RCPtr<LComboMenu> menu = GetMenu(index)) {
        c.menu = GetMenuDescriptor(index);
        c.caption = menu->GetLabel();
        c.name = menu->GetName();
    }
    return c;
}

void LMainMenu::GiveContent(int32_t index, const MenuContent& content)
{
    RCPtr<LComboMenu> menu = GetMenu(index);
    if (!menu)
        return;
    if (content.menu)
        SetMenuDescriptor(index, content.menu);
    menu->SetText(content.caption);
    // Renaming comes last and only on a difference. InsertMenu and RemoveMenu must have freed the
    // name in the other slot before.
    if (!(menu->GetName() == content.name))
        RenameChild(RCPtr<LControl>(menu.Get()), content.name);
}

// Appends one menu after the existing ones, made from the template under a name no child has yet.
// The caption and the descriptor are left to the caller; InsertMenu supplies them through
// GiveContent.
QFRESULT LMainMenu::AddMenu(const String& name)
{
    if (FindChildByName(name)) {
        AssertionFailure(kFile, 533);
        return QF_E_INVALIDARG;
    }
    if (!mTemplateDescriptor) {
        AssertionFailure(kFile, 561);
        return QF_E_FAIL;
    }
    // A copy of the layout, because the placement below is changed per menu and the template
    // serves again for the next one.
    RCPtr<LLayoutDescriptor> layout = mTemplateDescriptor->mLayoutRCPtr ? mTemplateDescriptor->mLayoutRCPtr->Clone()
                                                                        : new LLayoutDescriptor;
    // The first menu made from a templateMenu child keeps the template's own position. Without
    // such a child the template is a skin menu still standing in the bar, so even the first added
    // menu has to go after the last.
    if (GetAddedMenuCount() > 0 || !mHasTemplateChild) {
        const int32_t count = GetMenuCount();
        if (count == 0) {
            AssertionFailure(kFile, 549);
        } else {
            // After the last menu: its right edge is this one's left.
            PlacementReference& p = layout->mXPlacement.mPosition;
            layout->mXPlacement.mAnchor = 0;
            p.mKind = kRefPositionControl;
            p.mControlName = GetMenu(count - 1)->GetName();
            p.mRel = 1.0f;
            p.mAbs = 0;
        }
    }
    LControlFactory& factory = LControlFactory::Get();
    RCPtr<LControlDescriptor> d = factory.CloneDescriptor(mTemplateDescriptor, layout, name);
    if (!d) {
        AssertionFailure(kFile, 561);
        return QF_E_FAIL;
    }
    RCPtr<LControl> made = factory.CreateChildControl(d, Self());
    auto* menu = dynamic_cast<LComboMenu*>(made.Get());
    if (!menu || made->GetParent().Get() != this) {
        AssertionFailure(kFile, 564);
        if (made && made->GetParent().Get() == this)
            made->SetParent(nullptr);
        return QF_E_FAIL;
    }
    PrepareMenu(*menu);
    return 0;
}

QFRESULT LMainMenu::InsertMenuAt(int32_t addedIndex, const String& name, const String& caption,
                                 const RCPtr<LMenuDescriptor>& menu)
{
    if (addedIndex < 0 || addedIndex > GetAddedMenuCount())
        return QF_E_INVALIDARG;
    const String before = addedIndex == GetAddedMenuCount() ? String() : GetMenuName(addedIndex);
    return InsertMenu(before, name, caption, menu);
}

// Returns the added index of the new menu, or an error below 0. Example without fixed menus: X
// before B in A, B, C gives p = 1. AddMenu makes slot 3 as X; slot 2 becomes C_ and slot 3 takes
// C, slot 1 becomes B_ and slot 2 takes B, then slot 1 takes X.
QFRESULT LMainMenu::InsertMenu(const String& before, const String& name, const String& caption,
                               const RCPtr<LMenuDescriptor>& menu)
{
    int32_t p = GetMenuCount();
    if (!before.IsEmpty()) {
        p = FindMenuByName(before);
        // An unknown name gives -1, so this one test turns away both unknown and fixed menus.
        if (p < mFixedMenuCount)
            return QF_E_INVALIDARG;
    }
    const QFRESULT added = AddMenu(name);
    if (added < 0) {
        AssertionFailure(kFile, 382);
        return added;
    }
    for (int32_t d = GetMenuCount() - 1; d > p; --d) {
        RCPtr<LComboMenu> from = GetMenu(d - 1);
        if (!from || !GetMenu(d)) {
            AssertionFailure(kFile, 391);
            continue;
        }
        MenuContent c = TakeContent(d - 1);
        // The name moves last, through a spare one, so no two menus share a name.
        RenameChild(RCPtr<LControl>(from.Get()), String((std::string(c.name.GetCString()) + "_").c_str()));
        GiveContent(d, c);
    }
    GiveContent(p, MenuContent{menu, caption, name});
    return p - mFixedMenuCount;
}

// The control dropped is the last one; the contents after the removed menu move down a slot.
// Removing B from A, B, C, D saves C and D, drops slot 3 and refills slots 1 and 2.
QFRESULT LMainMenu::RemoveMenu(int32_t addedIndex)
{
    const int32_t count = GetMenuCount();
    const int32_t at = addedIndex + mFixedMenuCount;
    if (addedIndex < 0 || at >= count)
        return QF_E_INVALIDARG;
    std::vector<MenuContent> saved;
    for (int32_t i = at + 1; i < count; ++i)
        saved.push_back(TakeContent(i));
    RCPtr<LComboMenu> last = GetMenu(count - 1);
    if (!last) {
        AssertionFailure(kFile, 461);
        return QF_E_FAIL;
    }
    last->SetVisible(false);
    last->SetParent(nullptr);
    for (int32_t i = count - 2; i >= at; --i) {
        if (!GetMenu(i)) {
            AssertionFailure(kFile, 469);
            continue;
        }
        // Names first move aside: the next menu's name is still taken.
        RenameChild(RCPtr<LControl>(GetMenu(i).Get()),
                    String((std::string(GetMenu(i)->GetName().GetCString()) + "_").c_str()));
    }
    for (int32_t i = at; i <= count - 2; ++i)
        GiveContent(i, saved[static_cast<size_t>(i - at)]);
    return 0;
}

QFRESULT LMainMenu::RemoveAllMenus()
{
    QFRESULT r = 0;
    // From the end, where nothing has to move down. It stops at the first error; the fixed menus
    // stay.
    for (int32_t i = GetAddedMenuCount() - 1; i >= 0 && r >= 0; --i)
        r = RemoveMenu(i);
    return r;
}

// ---------------------------------------------------------------------------
// Creation, focus and updates

QFRESULT LMainMenu::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    SetNotFocusable(true);
    // Backwards, so taking the template child out does not shift the children still to be visited.
    for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
        RCPtr<LControl> child = GetChild(i, kListOrder);
        auto* menu = dynamic_cast<LComboMenu*>(child.Get());
        if (!menu)
            continue;
        if (menu->GetName() == String("templateMenu")) {
            mTemplateDescriptor = menu->GetDescriptor();
            menu->SetVisible(false);
            menu->SetParent(nullptr);
            mHasTemplateChild = true;
            continue;
        }
        PrepareMenu(*menu);
        ++mFixedMenuCount;
        if (!mTemplateDescriptor)
            mTemplateDescriptor = menu->GetDescriptor();
    }
    RCPtr<LStringTable> table = GetStringTable();
    if (!table)
        return result;
    const std::string prefix = "MENU_LABEL.";
    std::vector<String> captions;
    size_t labels = 0;
    for (const auto& entry : table->GetStrings())
        labels += entry.first.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    // Sized for labels numbered from 0 without gaps. Three labels give slots 0 to 2; a label 5
    // among them grows the list to 6 and leaves the gaps empty.
    captions.resize(labels);
    for (const auto& entry : table->GetStrings()) {
        if (entry.first.compare(0, prefix.size(), prefix) != 0)
            continue;
        const long position = std::strtol(entry.first.c_str() + prefix.size(), nullptr, 10);
        if (position < 0 || position > 1000)
            continue; // a bar of a thousand menus is no skin's
        if (static_cast<size_t>(position) >= captions.size()) {
            AssertionFailure(kFile, 79);
            captions.resize(static_cast<size_t>(position) + 1);
        }
        captions[static_cast<size_t>(position)] = entry.second;
    }
    std::vector<RCPtr<LMenuDescriptor>> menus;
    BuildContextMenus(menus);
    // Captions and menus are paired by index, so with unequal counts none is added.
    if (menus.size() != captions.size()) {
        AssertionFailure(kFile, 90);
        return result;
    }
    int32_t failures = 0;
    // Each failure shifts later insertions down by one: if caption 1 fails, caption 2 goes to
    // added index 1, since index 2 would be past the end.
    for (size_t i = 0; i < captions.size(); ++i)
        if (InsertMenuAt(static_cast<int32_t>(i) - failures, captions[i], captions[i], menus[i]) < 0)
            ++failures;
    return result;
}

void LMainMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    // Only the step from no focus to focus inside the bar counts. Moving between its menus must
    // not overwrite the saved control.
    if (!p || !(p->conditions & kCondContainsFocus) || (p->previousConditions & kCondContainsFocus))
        return;
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    mSavedFocus = window ? window->GetLastFocusedControl() : nullptr;
}

void LMainMenu::OnAttachedToRootWindow()
{
    for (int32_t i = GetMenuCount() - 1; i >= 0; --i)
        if (RCPtr<LComboMenu> menu = GetMenu(i))
            PrepareMenu(*menu);
    LControl::OnAttachedToRootWindow();
}

QFRESULT LMainMenu::UpdateMenuItem(const RCPtr<LMenuDescriptor>& menu, int32_t index, const String& id,
                                   MenuItemState& state)
{
    if (!mItemUpdater)
        return 1;
    RCPtr<LControl> target = mItemUpdater->owner;
    if (!target)
        return QF_E_FAIL;
    return target->UpdateMenuItem(menu, index, id, state);
}

RCPtr<LControl> LMainMenu::GetEditCommandTarget()
{
    if (mSavedFocus && mSavedFocus->SupportsEditCommands())
        return mSavedFocus;
    return GetParent() ? GetParent()->GetEditCommandTarget() : nullptr;
}

} // namespace QF
