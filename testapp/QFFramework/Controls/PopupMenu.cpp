/*
 * Runs a pop-up menu on top of a checked list box: a menu descriptor fills the rows, submenus open
 * as child menus, and an activated item is sent to the target as a notification named by its id. A
 * selection change starts a timer, ProcessIdle then closes the old submenu and opens the new one,
 * and keys or clicks do so at once. mSubmenu and mPendingItem describe the open submenu and are
 * set and cleared together. The target, its updater and the transient flag are handed down the
 * chain, while closing travels up to the first menu. Content has to be set before sizes are fitted
 * and positions computed.
 */
#include "QFFramework/Controls/PopupMenu.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/ComboMenu.h"
#include "QFFramework/Controls/MainMenu.h"
#include "QFFramework/Controls/MenuListBoxItem.h"
#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/System/KeyCode.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/PopupMenu";
constexpr uint32_t kSubmenuDelayMs = 250; // the pointer rests longer than this
constexpr int kLeft = 37, kRight = 39, kEscape = 27, kReturn = 13;

int Trunc(double v)
{
    // The cast cuts toward zero, so 7.9 gives 7 and -3.7 gives -3.
    return static_cast<int>(v);
}

float MeasureWidth(const String& text, const RCPtr<LFont>& font)
{
    if (text.IsEmpty())
        return 0.0f;
    // Without a measuring renderer the width counts as 0, so the layout goes on with the fixed
    // parts alone.
    RCPtr<LMeasurementRenderer> renderer = GetAppMeasurementRenderer();
    return renderer ? renderer->MeasureText(text, ConstRCPtr<LFont>(font.Get())).width : 0.0f;
}

// The first key bound to a name in a table, or none.
bool FirstKey(const LGlobalHotKeyManager& keys, const String& id, KeyCode& out)
{
    if (!keys.HasHotKey(id))
        return false;
    const std::vector<KeyCode> codes = keys.GetKeyCodes(id);
    // A name can be in the table and still have no usable key: an empty list or a negative code
    // counts as none, and the caller tries its next table.
    if (codes.empty() || codes.front().code < 0)
        return false;
    out = codes.front();
    return true;
}

void SetAbsolutePosition(LControl& control, int axis, int value)
{
    EditAxisPlacement(control, axis, [&](AxisPlacement& position, PlacementReference&) {
        // With the anchor and the relative part at 0, the value alone sets the position; the size
        // record is left as it was.
        position.mAnchor = 0;
        position.mPosition.mRel = 0;
        position.mPosition.mAbs = value;
    });
}
} // namespace

LPopupMenu::LPopupMenu(const RCPtr<LControl>& parent, const String& name) : LCheckedListBox(parent, name) {}

LPopupMenu::~LPopupMenu()
{
    mItemUpdater = nullptr;
    mTargetRef = nullptr;
    mTarget = nullptr;
    mPendingItem = nullptr;
    mSubmenu = nullptr;
    mMenu = nullptr;
    mNotificationHandler = nullptr;
}

// ---------------------------------------------------------------------------
// Creation

QFRESULT LPopupMenu::Initialize()
{
    // CreateItemControl subscribes through the handler without a null test, so it has to exist
    // before the list can make its first row.
    mNotificationHandler = new LNotificationHandler<LPopupMenu>(this);
    if (LCheckedListBox::Initialize() < 0)
        return QF_E_FAIL;
    if (FitSize() < 0)
        AssertionFailure(kFile, 32);
    // Opened by a control that takes no focus, a menu still takes it.
    SetFocusRoot(true);
    SetMenuMode(true);
    SetCheckBoxesPassive(true);
    return LoadMenuFromStringTable();
}

QFRESULT LPopupMenu::LoadMenuFromStringTable()
{
    RCPtr<LStringTable> table = GetStringTable();
    // 1 stands for "no menu in the table". It is not negative, so Initialize does not report a
    // failure and the menu can still come from SetMenu.
    if (!table)
        return 1;
    std::vector<std::pair<String, String>> pairs;
    for (const auto& entry : table->GetStrings())
        pairs.emplace_back(String(entry.first.c_str()), entry.second);
    RCPtr<LMenuDescriptor> menu = LMenuDescriptor::CreateFromStringPairs(pairs);
    return menu ? SetMenu(menu) : 1;
}

QFRESULT LPopupMenu::OnCreated()
{
    SetClipToParent(false); // a menu may reach beyond its owner
    SetVisible(false);
    FitSize();
    return 0;
}

QFRESULT LPopupMenu::FitSize()
{
    // The axes are judged only once, because ApplyOpenSizes writes real sizes into them and an
    // open axis would look fixed the next time. A skin size of 0 relative and 0 absolute makes an
    // axis open; 0 relative and 200 absolute keeps it at 200.
    if (!mOpenAxesKnown) {
        // The skin leaves an axis open with no size at all; it is then fitted to the items.
        for (int axis = 0; axis < 2; ++axis) {
            AxisPlacement position;
            bool docked = false;
            PlacementReference size;
            GetAxisPlacement(axis, position, docked, size);
            mOpenAxis[axis] = size.mRel == 0 && size.mAbs == 0;
        }
        mOpenAxesKnown = true;
    }
    ApplyOpenSizes();
    // Makes the next RebuildItems measure the fixed parts of a row again.
    mItemExtraWidth = -1;
    return 0;
}

void LPopupMenu::ApplyOpenSizes()
{
    // An axis the skin has sized is left alone, and so is an open one while there is no content,
    // which keeps an empty menu from being written a size of 0.
    if (mOpenAxis[0] && GetContentWidth() > 0) {
        EditAxisPlacement(*this, 0, [&](AxisPlacement&, PlacementReference& size) {
            size.mKind = kRefSelf;
            size.mRel = 0;
            size.mAbs = GetContentWidth();
        });
    }
    if (mOpenAxis[1] && GetItemCount() > 0)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
}

// ---------------------------------------------------------------------------
// Content

QFRESULT LPopupMenu::SetMenu(const RCPtr<LMenuDescriptor>& menu)
{
    if (!menu)
        return QF_E_INVALIDARG;
    if (menu->GetItemCount() == 0)
        AssertionFailure(kFile, 151);
    // An open submenu shares an item of the old mMenu, so it has to go before that menu is
    // replaced.
    CloseSubmenus();
    // The menu works on a copy, since hot key texts and item states are written into mMenu and
    // should not reach the caller's descriptor.
    mMenu = menu->Clone();
    ResolveHotKeyLabels(mMenu);
    return RebuildItems();
}

QFRESULT LPopupMenu::SetNotificationTarget(LNotificationReceiver* target)
{
    if (!target) {
        AssertionFailure(kFile, 226);
        return QF_E_INVALIDARG;
    }
    // The target can be set only once; a second call fails and leaves the first one in place.
    if (mTarget) {
        AssertionFailure(kFile, 230);
        return QF_E_FAIL;
    }
    mTarget = target;
    // Keeps a reference-counted target alive as long as the menu. For any other target the cast
    // gives null, and the caller has to make sure that it outlives the menu.
    mTargetRef = RCPtr<LRefCountedObject>(dynamic_cast<LRefCountedObject*>(target));
    if (mMenu) {
        // Hot keys are looked up through the target, so the labels are resolved again; items that
        // already have a text keep it. The rebuild then fits the widths to the new labels.
        ResolveHotKeyLabels(mMenu);
        RebuildItems();
    }
    return 0;
}

LNotificationReceiver* LPopupMenu::GetNotificationTarget()
{
    if (mTarget)
        return mTarget;
    // Without a target of its own, the menu takes the nearest ancestor that is no pop-up menu, so
    // a submenu reports to the control that owns the whole chain. Once cut from its parent it
    // finds none.
    for (RCPtr<LControl> c = GetParent(); c; c = c->GetParent())
        if (!dynamic_cast<LPopupMenu*>(c.Get()))
            return c.Get();
    return nullptr;
}

RCPtr<LMenuItemUpdater> LPopupMenu::GetItemUpdater()
{
    // The updater is looked up at first need and then kept. A target that is no control gives
    // none, and the search is repeated at the next call.
    if (!mItemUpdater)
        if (auto* target = dynamic_cast<LControl*>(GetNotificationTarget()))
            mItemUpdater = target->GetMenuItemUpdater();
    return mItemUpdater;
}

QFRESULT LPopupMenu::GetItemState(int32_t index, MenuItemState& state)
{
    // Reset before the range check, so the caller gets a default state even when the index is
    // refused.
    state = MenuItemState();
    if (!mMenu || index < 0 || index >= mMenu->GetItemCount())
        return QF_E_INVALIDARG;
    return mMenu->GetItemState(index, state);
}

QFRESULT LPopupMenu::SetItemState(int32_t index, const MenuItemState& state)
{
    if (!mMenu || index < 0 || index >= mMenu->GetItemCount())
        return QF_E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(index);
    if (!item) {
        AssertionFailure(kFile, 208);
        return QF_E_INVALIDARG;
    }
    // Copied first, because the descriptor changes the item in place and the comparison below
    // needs the old text.
    const String before = item->mText;
    const QFRESULT r = mMenu->SetItemState(index, state);
    if (r != 0)
        return r;
    if (!(before == item->mText))
        RebuildItems(); // widths may change
    int32_t row;
    // Brings the row showing this item up to date; its row number is not needed here.
    BindItemControl(index, row);
    return 0;
}

void LPopupMenu::RefreshItemStates()
{
    RCPtr<LMenuItemUpdater> updater = GetItemUpdater();
    if (!updater || !mMenu)
        return;
    // The menu opens with no row selected, whatever was chosen the last time it was shown.
    DeselectAll();
    for (int32_t i = mMenu->GetItemCount() - 1; i >= 0; --i) {
        const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(i);
        if (!item) {
            AssertionFailure(kFile, 976);
            continue;
        }
        if (item->HasSubmenu() || item->mSeparator)
            continue;
        MenuItemState state;
        GetItemState(i, state);
        // The state is read, shown to the updater's owner and written back. With no owner it goes
        // back as it was read.
        if (RCPtr<LControl> owner = updater->owner)
            owner->UpdateMenuItem(mMenu, i, item->mId, state);
        SetItemState(i, state);
    }
}

QFRESULT LPopupMenu::ResolveHotKeyLabels(const RCPtr<LMenuDescriptor>& menu)
{
    LNotificationReceiver* target = GetNotificationTarget();
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    // A menu with a target set also needs its window, whose hot keys are searched below; without a
    // set target a missing window only skips that table.
    if (!target || !menu || (mTarget && !window)) {
        AssertionFailure(kFile, 903);
        return QF_E_FAIL;
    }
    auto* control = dynamic_cast<LControl*>(target);
    for (int32_t i = 0; i < menu->GetItemCount(); ++i) {
        const RCPtr<LMenuItemDescriptor>& item = menu->GetItem(i);
        if (!item) {
            AssertionFailure(kFile, 925);
            continue;
        }
        // An item with a submenu is itself a menu descriptor, so the method calls itself for the
        // level below; the item gets no hot key text.
        if (item->HasSubmenu()) {
            ResolveHotKeyLabels(RCPtr<LMenuDescriptor>(item.Get()));
            continue;
        }
        // A text given by the menu wins over any bound key, and an item without an id has nothing
        // to be looked up by.
        if (!item->mHotKeyText.IsEmpty() || item->mId.IsEmpty())
            continue;
        KeyCode key;
        bool found = false;
        // The nearest table wins: the target control's keys, then the window's, then the
        // application's. A negative code from the control does not count as found, so the search
        // goes on.
        if (control && control->HasHotKey(item->mId)) {
            key = control->GetHotKeyCode(item->mId);
            found = key.code >= 0;
        }
        if (!found && window)
            found = FirstKey(window->GetHotKeys(), item->mId, key);
        if (!found)
            found = FirstKey(GetAppHotKeys(), item->mId, key);
        if (found)
            item->mHotKeyText = KeyCodeToDisplayString(key);
    }
    return 0;
}

QFRESULT LPopupMenu::RebuildItems()
{
    if (!mMenu) {
        AssertionFailure(kFile, 248);
        return 0;
    }
    const int32_t n = mMenu->GetItemCount();
    SetItemCount(static_cast<uint32_t>(n));
    // The last row serves as the template for measuring, so without any row there is nothing to
    // size the menu by.
    if (GetRowCount() == 0) {
        AssertionFailure(kFile, 252);
        AssertionFailure(kFile, 254);
        return 1;
    }
    auto* templ = dynamic_cast<LMenuListBoxItem*>(GetItemControlAt(GetRowCount() - 1).Get());
    if (!templ) {
        AssertionFailure(kFile, 254);
        return 1;
    }
    if (mItemExtraWidth < 0) {
        RCPtr<LControl> cb = templ->FindChildByName(String("checkBox"));
        RCPtr<LControl> hk = templ->FindChildByName(String("hotKeyLabel"));
        if (!cb)
            AssertionFailure(kFile, 265);
        if (!hk)
            AssertionFailure(kFile, 269);
        const RectT<double> c = cb ? cb->GetRect() : RectT<double>();
        const RectT<double> h = hk ? hk->GetRect() : RectT<double>();
        // The part of a row that does not depend on the texts. In a row 200 wide with the label at
        // 150, 40 wide, and the check box at 4, 16 wide, it is (200 - 190) + 20 + 20 = 50.
        mItemExtraWidth = Trunc(templ->GetRect().width - (h.x + h.width)) + Trunc(c.x + c.width) + 20;
    }
    const bool wasSeparator = templ->IsSeparator();
    // The template plays a separator just long enough to read its height. Its old state and
    // rectangle have to be restored, as it is also a live row of the list.
    templ->SetSeparator(true);
    templ->RecalcRectangle();
    mSeparatorHeight = Trunc(templ->GetRect().height);
    templ->SetSeparator(wasSeparator);
    templ->RecalcRectangle();

    int32_t widest = 0;
    mSeparatorCount = 0;
    for (int32_t i = 0; i < n; ++i) {
        const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(i);
        if (!item) {
            AssertionFailure(kFile, 288);
            continue;
        }
        ListItemState& state = GetItemState(i);
        // The descriptor is the row's data, whose text becomes the caption. It has to be set
        // before MeasureItemWidth, which reads the caption from here.
        state.mDataRCPtr = RCPtr<LTaggableObject>(item.Get());
        state.mMarked = item->HasSubmenu();
        state.mSelectionValue = 0.0;
        state.mSeparator = item->mSeparator;
        GetCheckedItemState(i).mChecked = item->mChecked;
        if (item->mSeparator)
            ++mSeparatorCount;
        widest = std::max(widest, MeasureItemWidth(static_cast<uint32_t>(i)));
    }
    // The check states were written directly above, so the list has to count them anew.
    RecountChecked();
    // The scroll bar's thickness is added so that the widest row still fits beside it.
    // ApplyOpenSizes reads this width, so it has to be set first.
    SetContentWidth(widest + Trunc(GetScrollbarThickness().x));
    ApplyOpenSizes();
    RebindFrom(0);
    return 0;
}

int32_t LPopupMenu::MeasureItemWidth(uint32_t index)
{
    if (!mMenu || index >= static_cast<uint32_t>(mMenu->GetItemCount()) || GetRowCount() == 0)
        return 0;
    auto* templ = dynamic_cast<LMenuListBoxItem*>(GetItemControlAt(GetRowCount() - 1).Get());
    if (!templ) {
        AssertionFailure(kFile, 774);
        return 0;
    }
    const RCPtr<LTaggableObject>& data = GetItemState(static_cast<int32_t>(index)).mDataRCPtr;
    // The caption is measured in the row's font and the hot key in its label's, since the two can
    // differ.
    const float caption = MeasureWidth(data ? data->ToString() : String(), templ->GetFont());
    RCPtr<LControl> hk = templ->FindChildByName(String("hotKeyLabel"));
    if (!hk)
        AssertionFailure(kFile, 781);
    const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(static_cast<int32_t>(index));
    const float hotKey = hk && item ? MeasureWidth(item->mHotKeyText, hk->GetFont()) : 0.0f;
    // The sum is rounded once: with 50 fixed, a caption of 80.4 and a hot key of 30.3 give 50 +
    // 111 = 161. The lower bound keeps the "not measured" mark of -1 out of the width.
    return std::max(mItemExtraWidth, 0) + MathUtils::Round(double(caption) + double(hotKey));
}

double LPopupMenu::GetContentHeight()
{
    // Separators have a height of their own: ten items, two of them separators 5 high, with rows
    // of 20 make 2 * 5 + 20 * 8 = 170.
    return double(mSeparatorCount) * mSeparatorHeight + double(GetRowHeight()) * (GetItemCount() - mSeparatorCount);
}

bool LPopupMenu::IsItemSelectable(int32_t index)
{
    if (!mMenu || index < 0 || index >= mMenu->GetItemCount())
        return false;
    const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(index);
    // An enabled item with a submenu is selectable too; activating it opens the submenu.
    return item && item->mEnabled && !item->mSeparator;
}

QFRESULT LPopupMenu::CreateItemControl()
{
    const QFRESULT result = LCheckedListBox::CreateItemControl();
    // The last row is taken as the one just made. Its hover changes are subscribed to here, so
    // that OnItemHoverChanged can update the check mark and the status text.
    RCPtr<LListBoxItem> row = GetRowCount() > 0 ? GetItemControlAt(GetRowCount() - 1) : nullptr;
    if (!row) {
        AssertionFailure(kFile, 519);
        return result;
    }
    if (mNotificationHandler->Subscribe(&LPopupMenu::OnItemHoverChanged,
                                        RCPtr<LNotificationDistributor>(row.Get()),
                                        InternNotificationName("NID_HOVER_CONDITION_CHANGE")) < 0)
        AssertionFailure(kFile, 521);
    return result;
}

QFRESULT LPopupMenu::BindItemControl(int32_t index, int32_t& row)
{
    const QFRESULT result = LCheckedListBox::BindItemControl(index, row);
    // A negative row means that no row shows this item at present, so there is nothing to fill in.
    if (result < 0 || row < 0)
        return result;
    auto* control = dynamic_cast<LMenuListBoxItem*>(GetItemControlAt(row).Get());
    if (!control) {
        AssertionFailure(kFile, 807);
        return result;
    }
    // Rows can reach past the end of the menu; for those the item is null, and the row is blanked
    // and disabled below.
    const RCPtr<LMenuItemDescriptor> item =
        mMenu && index >= 0 && index < mMenu->GetItemCount() ? mMenu->GetItem(index) : nullptr;
    if (item && index < GetItemCount()) {
        if (control->FindChildByName(String("hotKeyLabel")))
            control->SetHotKeyText(item->mHotKeyText);
        control->SetSeparator(item->mSeparator);
        control->SetEnabled(item->mEnabled);
        if (control->FindChildByName(String("checkBox")))
            control->SetCheckBoxActiveLook(!item->mChecked ? 0 : control->IsHovered() ? 8 : 7);
    } else {
        if (control->FindChildByName(String("hotKeyLabel")))
            control->SetHotKeyText(String());
        control->SetEnabled(false);
        control->SetActiveLookWithCheckBox(0);
    }
    return result;
}

NotificationHandlerResultCode LPopupMenu::OnItemHoverChanged(const RCPtr<LNotificationDistributor>& source,
                                                             const ConstRCPtr<LNotification>& n)
{
    auto* row = dynamic_cast<LMenuListBoxItem*>(source.Get());
    if (!row) {
        AssertionFailure(kFile, 530);
        return 0;
    }
    auto* p = dynamic_cast<LConditionsParam*>(n->GetPayload().Get());
    if (!p) {
        AssertionFailure(kFile, 533);
        return 0;
    }
    const bool before = (p->previousConditions & kCondHoverShown) != 0;
    const bool now = (p->conditions & kCondHoverShown) != 0;
    // Other conditions arrive in the same notification; only a change of the hover highlight
    // matters here.
    if (before == now)
        return 0;
    const int32_t index = GetItemIndexOfControl(row);
    if (index < 0) {
        AssertionFailure(kFile, 537);
        return 0;
    }
    if (index < GetItemCount() && mMenu && index < mMenu->GetItemCount()) {
        // The check mark follows the row's highlight.
        int32_t bound;
        BindItemControl(index, bound);
        const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(index);
        if (!item) {
            AssertionFailure(kFile, 541);
            return 0;
        }
        // Entering a row without a status text leaves the status line as it is, while leaving any
        // row resets it.
        if (gApplication && now && !item->mStatusText.IsEmpty())
            gApplication->SetStatusText(item->mStatusText, 0);
        else if (gApplication && !now)
            gApplication->ResetStatusText(0);
    }
    return 0; // the list's own entry selects the row
}

// ---------------------------------------------------------------------------
// Opening and closing

LPopupMenu* LPopupMenu::ParentMenu() const
{
    // Null for the first menu of a chain, which is how the methods below tell it from a submenu.
    return dynamic_cast<LPopupMenu*>(GetParent().Get());
}

QFRESULT LPopupMenu::ShowAtPointer()
{
    RCPtr<LRootWindow> root = GetTopLevelRootWindow();
    if (!GetParent() || !root) {
        AssertionFailure(kFile, 320);
        return QF_E_FAIL;
    }
    // Placed while still hidden, so the menu does not show at its old position first.
    PlaceInsideWindow(*this, root->GetMousePosition());
    SetVisible(true);
    // The focus is requested only when the menu lacks it, because SetFocus on a menu that already
    // has it can close the menu.
    if (!CanTakeFocus())
        AssertionFailure(kFile, 349);
    else if (!HasFocus())
        SetFocus(true);
    return 0;
}

void LPopupMenu::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (!p)
        return;
    // The exclusive or leaves just the bits that differ between the two states.
    const uint32_t changed = p->previousConditions ^ p->conditions;
    // Only the first menu closes on losing the focus. When the focus moves into a submenu, the
    // first menu still contains it, so the chain stays open.
    if ((changed & (kCondHasFocus | kCondContainsFocus)) && !ParentMenu() && !HasOrContainsFocus() &&
        IsVisible(false) && CanClose()) {
        Close();
        return;
    }
    if ((changed & kCondVisible) && (p->conditions & kCondVisible))
        RefreshItemStates();
    else if ((changed & kCondVisible) && !ParentMenu())
        CloseSubmenus();
}

QFRESULT LPopupMenu::SetFocus(bool forward)
{
    // Focusing a menu that already has the focus works as a toggle and closes it. The flag set by
    // CloseSubmenus suspends this for one call, since the focus may then just be coming back from
    // the submenu being hidden.
    if (HasOrContainsFocus() && !mFocusFromSubmenu && CanClose()) {
        Close();
        return 0;
    }
    mFocusFromSubmenu = false;
    return LCheckedListBox::SetFocus(forward);
}

void LPopupMenu::StartHoverTimer()
{
    // Each call starts the wait anew, but the idle subscription is made only once, so that it
    // matches the single one undone in StopHoverTimer.
    mHoverStart = GetAppTickCount();
    if (!mHoverTimerActive) {
        mHoverTimerActive = true;
        SubscribeIdle();
    }
}

void LPopupMenu::StopHoverTimer()
{
    if (!mHoverTimerActive)
        return;
    mHoverTimerActive = false;
    UnsubscribeIdle();
}

void LPopupMenu::ProcessIdle()
{
    // A wait of exactly 250 ms is not enough yet; the first idle call after that acts.
    if (!mHoverTimerActive || GetAppTickCount() - mHoverStart <= kSubmenuDelayMs)
        return;
    // This also stops the timer, so it fires once per start. If the selection has moved to a plain
    // item, closing the old submenu is all that happens.
    CloseSubmenus();
    const int32_t selected = GetCaretIndex();
    if (mMenu && selected >= 0 && selected < mMenu->GetItemCount() && mMenu->GetItem(selected)->HasSubmenu())
        OpenSubmenu(selected);
}

void LPopupMenu::SyncParentSelection()
{
    const int32_t selected = GetCaretIndex();
    const RCPtr<LMenuItemDescriptor> current =
        mMenu && selected >= 0 && selected < mMenu->GetItemCount() ? mMenu->GetItem(selected) : nullptr;
    // A pending item exists only while a submenu is open, which implies that mMenu is set and can
    // be used in the loop below.
    if (!mPendingItem || current.Get() == mPendingItem.Get())
        return;
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (mMenu->GetItem(i).Get() == mPendingItem.Get()) {
            // The pointer may have crossed other rows on its way into the submenu; the selection
            // goes back to the item that the submenu belongs to.
            SelectRange(static_cast<uint32_t>(i), -1, true);
            break;
        }
    // Such a crossing may have started the timer, which would close the submenu now in use.
    StopHoverTimer();
}

void LPopupMenu::OnSelectionChanged()
{
    const int32_t selected = GetCaretIndex();
    // A caret can rest on a row that is not selected; a selection value below 0.5 counts as not
    // selected and needs no action.
    if (!mMenu || selected < 0 || selected >= mMenu->GetItemCount() ||
        GetItemState(selected).mSelectionValue < 0.5)
        return;
    if (LPopupMenu* parent = ParentMenu())
        parent->SyncParentSelection();
    const RCPtr<LMenuItemDescriptor>& item = mMenu->GetItem(selected);
    if (item->HasSubmenu()) {
        // The submenu of this item is already open, so a close that was under way is called off.
        if (item.Get() == mPendingItem.Get()) {
            StopHoverTimer();
            return;
        }
        const int32_t row = GetItemRowIndex(selected);
        RCPtr<LRootWindow> root = GetTopLevelRootWindow();
        if (row < 0 || !root) {
            AssertionFailure(kFile, 378);
            return;
        }
        const RectT<double> r = GetItemControlAt(row)->GetRect();
        const PointT<double> origin = GetContentOriginInRoot();
        const PointT<int> m = root->GetMousePosition();
        const double px = m.x - origin.x, py = m.y - origin.y;
        // The timer starts only with the pointer over the row, so moving the selection by key does
        // not open a submenu by itself. The pointer is first brought into content coordinates: 120
        // in the window with the content at 100 is 20 in the row's terms. The right and bottom
        // edges belong to the next row.
        if (r.x <= px && px < r.x + r.width && r.y <= py && py < r.y + r.height)
            StartHoverTimer();
        return;
    }
    // On a plain item the timer is needed only to close a submenu that another item has open.
    if (mPendingItem)
        StartHoverTimer();
}

void LPopupMenu::OnItemActivated()
{
    const int32_t selected = GetCaretIndex();
    if (!mMenu || selected < 0 || selected >= mMenu->GetItemCount()) {
        AssertionFailure(kFile, 408);
        return;
    }
    // A reference of its own keeps the item through the calls below, which can close the menu.
    RCPtr<LMenuItemDescriptor> item = mMenu->GetItem(selected);
    if (item->HasSubmenu()) {
        if (item.Get() == mPendingItem.Get())
            return;
        // Activation opens the submenu without the hover delay and selects its first row, so the
        // keys can go on from there.
        OpenSubmenu(selected);
        if (!mSubmenu)
            AssertionFailure(kFile, 419);
        else if (mSubmenu->GetItemCount() > 0)
            mSubmenu->SelectRange(0, -1, true);
        return;
    }
    ActivateItem(item);
}

void LPopupMenu::ActivateSelected()
{
    // OnItemActivated does not check whether the item can be selected, so separators and disabled
    // items are stopped here.
    const int32_t selected = GetCaretIndex();
    if (selected >= 0 && selected < GetItemCount() && IsItemSelectable(selected))
        OnItemActivated();
}

void LPopupMenu::ActivateItem(const RCPtr<LMenuItemDescriptor>& item)
{
    // Closing cuts the menu from its parent, which could drop the last reference while this method
    // still runs.
    RCPtr<LControl> self = Self();
    for (RCPtr<LControl> c = GetParent(); c; c = c->GetParent())
        if (auto* bar = dynamic_cast<LMainMenu*>(c.Get())) {
            // Inside a main menu the focus goes back to where it was before the menu, provided
            // that control is still in a window.
            RCPtr<LControl> previous = bar->GetPreviousFocus();
            if (previous && previous->GetTopLevelRootWindow())
                previous->SetFocus(true);
            break;
        }
    // Taken before hiding: a hidden submenu can take the focus out of the
    // chain, which closes it and cuts this menu from its owner.
    LNotificationReceiver* target = GetNotificationTarget();
    // The target's own code runs further down, so it is held until this method ends.
    RCPtr<LRefCountedObject> keepTarget(dynamic_cast<LRefCountedObject*>(target));
    // Index and menu are taken now as well, because the notification goes out after the menu has
    // been hidden.
    const int32_t index = GetSelectedIndex();
    RCPtr<LMenuDescriptor> menu = mMenu;
    if (CanClose())
        SetVisible(false);
    if (!target) {
        AssertionFailure(kFile, 583);
    } else {
        PostNotification("NID_ITEM_ACTIVATED");
        if (item->mId.IsEmpty()) {
            AssertionFailure("Notification/NotificationDistributor", 72);
        } else {
            // The notification is named by the item's id, and the payload adds the menu and the
            // index for a receiver that needs to know which item was meant.
            RCPtr<LMenuActivationParam> param(new LMenuActivationParam(menu, index));
            RCPtr<LNotification> n = LNotification::Create(InternNotificationName(item->mId.GetCString()),
                                                           RCPtr<LRefCountedObject>(param.Get()));
            target->ReceiveNotification(nullptr, ConstRCPtr<LNotification>(n.Get()));
        }
    }
    // The receiver may have closed the menu already; without a parent there is nothing left to
    // close.
    if (CanClose() && GetParent())
        Close();
}

QFRESULT LPopupMenu::Close()
{
    if (!mTransient)
        AssertionFailure(kFile, 873);
    if (mClosing)
        AssertionFailure(kFile, 874);
    // Only a transient menu can be closed, and only once: 1 tells the caller that nothing was
    // done.
    if (!mTransient || mClosing)
        return 1;
    RCPtr<LControl> self = Self();
    // Set before anything is taken apart, so a Close reached again through a focus change returns
    // at the check above.
    mClosing = true;
    // A submenu passes the request up, so the first menu is the one removed and the whole chain
    // goes with it.
    if (LPopupMenu* parent = ParentMenu())
        return parent->Close();
    StopHoverTimer();
    CloseSubmenus();
    if (!GetParent()) {
        AssertionFailure(kFile, 886);
        return 1;
    }
    SetParent(nullptr);
    return 0;
}

void LPopupMenu::CloseSubmenus()
{
    StopHoverTimer();
    // The local reference keeps the submenu alive until it is fully detached.
    if (RCPtr<LPopupMenu> submenu = mSubmenu) {
        // Set before hiding, since that can send the focus back here, and SetFocus would otherwise
        // take it as a request to close.
        mFocusFromSubmenu = true;
        // The deepest level goes first, so no menu is removed while one of its own submenus is
        // still open.
        submenu->CloseSubmenus();
        submenu->SetVisible(false);
        if (submenu->SetParent(nullptr) < 0)
            AssertionFailure(kFile, 732);
        mSubmenu = nullptr;
    }
    mPendingItem = nullptr;
}

QFRESULT LPopupMenu::OpenSubmenu(int32_t index)
{
    if (!mMenu || index < 0 || index >= mMenu->GetItemCount() || !mMenu->GetItem(index)->HasSubmenu()) {
        AssertionFailure(kFile, 653);
        return QF_E_INVALIDARG;
    }
    // A menu has at most one submenu open; this also resets the pending item and the timer.
    CloseSubmenus();
    LControlFactory& factory = LControlFactory::Get();
    RCPtr<LControlDescriptor> d = factory.FindControlDescriptor(String("submenu"));
    if (!d) {
        AssertionFailure(kFile, 664);
        return QF_E_FAIL;
    }
    RCPtr<LControl> made = factory.CreateChildControl(d, Self());
    auto* submenu = dynamic_cast<LPopupMenu*>(made.Get());
    if (!submenu) {
        AssertionFailure(kFile, 670);
        // The control was already made a child of this menu, so one of the wrong type has to be
        // detached again.
        if (made)
            made->SetParent(nullptr);
        return QF_E_FAIL;
    }
    mSubmenu = RCPtr<LPopupMenu>(submenu);
    mPendingItem = mMenu->GetItem(index);
    // The target has to be in place before SetSubmenuItems, which resolves the hot key labels
    // through it.
    submenu->mTarget = mTarget;
    submenu->mTargetRef = mTargetRef;
    submenu->mTransient = mTransient;
    // Fills and sizes the submenu, so its rectangle below is the one to be placed.
    submenu->SetSubmenuItems(index);

    RCPtr<LRootWindow> root = GetTopLevelRootWindow();
    const PointT<int> client = root ? root->GetClientSize() : PointT<int>{0, 0};
    const RectT<double> r = GetItemRect(static_cast<uint32_t>(index));
    const int sw = Trunc(submenu->GetRect().width), sh = Trunc(submenu->GetRect().height);
    const PointT<double> at = GetPositionInRoot();
    const int mx = Trunc(at.x), my = Trunc(at.y);
    int x = Trunc(r.x + r.width);
    // Coordinates are relative to this menu. In a window 800 wide, a menu at 600 with its row
    // ending at 150 and a submenu 100 wide would reach 850, so x becomes -100 and the submenu
    // opens to the left, at 500. If that fell off the left edge, it would go back to the right
    // side.
    if (sw + x + mx > client.x) {
        x = -sw;
        if (mx + x < 0)
            x = Trunc(r.x + r.width);
    }
    int y = Trunc(r.y);
    // Moved up to end at the window's bottom: with a height of 600, a menu at 500, a row at 80 and
    // a submenu 100 high, 680 is too far and y becomes 0. One that would then start above the
    // window gets its top in line with this menu's.
    if (sh + y + my > client.y)
        y = client.y - my - sh;
    if (my + y < 0)
        y = 0;
    SetAbsolutePosition(*submenu, 0, x);
    SetAbsolutePosition(*submenu, 1, y);
    // Handed over before showing, because becoming visible refreshes the item states through the
    // updater.
    submenu->mItemUpdater = mItemUpdater;
    submenu->SetVisible(true);
    return 0;
}

QFRESULT LPopupMenu::SetSubmenuItems(int32_t index)
{
    LPopupMenu* parent = ParentMenu();
    if (!parent || !parent->mMenu || index < 0 || index >= parent->mMenu->GetItemCount())
        return QF_E_INVALIDARG;
    const RCPtr<LMenuItemDescriptor>& item = parent->mMenu->GetItem(index);
    if (!item->HasSubmenu()) {
        AssertionFailure(kFile, 173);
        return QF_E_INVALIDARG;
    }
    CloseSubmenus();
    // Because it is shared, a state changed in the submenu is still there when the submenu is
    // closed and opened again.
    mMenu = RCPtr<LMenuDescriptor>(item.Get()); // shared with the parent's copy
    ResolveHotKeyLabels(mMenu);
    const QFRESULT r = RebuildItems();
    // The axes are fitted once the rows are filled, as an empty menu gives no size to fit to.
    FitSize();
    return r;
}

bool LPopupMenu::IsInMenuChain(const LPopupMenu* menu) const
{
    // The walk down starts at this menu, so it counts as part of its own chain; the second loop
    // covers the menus above it.
    for (const LPopupMenu* m = this; m; m = m->mSubmenu.Get())
        if (m == menu)
            return true;
    for (const LPopupMenu* m = ParentMenu(); m; m = m->ParentMenu())
        if (m == menu)
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Keys and pointer

QFRESULT LPopupMenu::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    const KeyCode& c = key->key;
    if (c == KeyCode::FromVirtualKey(kLeft, 0)) {
        // Left goes back one level: the parent closes this menu along with anything open below it.
        // In a first menu the key is used up without effect.
        if (LPopupMenu* parent = ParentMenu())
            parent->CloseSubmenus();
        return 0;
    }
    if (c == KeyCode::FromVirtualKey(kRight, 0)) {
        const int32_t selected = GetCaretIndex();
        if (mMenu && selected >= 0 && selected < mMenu->GetItemCount() &&
            mMenu->GetItem(selected)->HasSubmenu()) {
            // Opens at once, without the hover delay; an item without a submenu still uses up the
            // key.
            OpenSubmenu(selected);
            if (!mSubmenu)
                AssertionFailure(kFile, 494);
            else if (mSubmenu->GetItemCount() > 0)
                mSubmenu->SelectRange(0, -1, true);
        }
        return 0;
    }
    if (c == KeyCode::FromVirtualKey(kEscape, 0)) {
        // From a submenu this closes the whole chain, since Close passes the request up.
        if (CanClose())
            Close();
        return 0;
    }
    if (c == KeyCode::FromVirtualKey(kReturn, 0)) {
        ActivateSelected();
        return 0;
    }
    return LCheckedListBox::ProcessKey(key);
}

void LPopupMenu::OnLeftButtonUp(const RCPtr<LMouseButtonParam>& p)
{
    if (!p)
        return;
    const int32_t i = HitTestItem(p->GetPoint());
    if (i < 0) {
        LCheckedListBox::OnLeftButtonUp(p);
        return;
    }
    // A click on a separator or a disabled item is ignored and leaves the menu open.
    if (!IsItemSelectable(i))
        return;
    // OnItemActivated works on the caret's item, so the clicked row has to be selected first.
    SelectRange(static_cast<uint32_t>(i), -1, true);
    OnItemActivated();
}

void LPopupMenu::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p)
{
    LCheckedListBox::OnMouseMoveHook(p);
    // Only a drag with the button held is of interest: the captured pointer keeps reporting to
    // this menu even when it is over another one.
    if (!p || !mHasCapture || !mLeftDrag)
        return;
    // The point is relative to this menu; while it lies inside, the base's handling above is
    // enough.
    if (p->x >= 0 && p->y >= 0 && p->x < mRect.width && p->y < mRect.height)
        return;
    RCPtr<LRootWindow> root = GetTopLevelRootWindow();
    if (!root)
        return;
    PointT<int> local;
    RCPtr<LControl> under = root->HitTest(root->GetMousePosition(), local, false);
    RCPtr<LControl> receiver;
    if (dynamic_cast<LComboMenu*>(under.Get())) {
        receiver = under;
    } else {
        // Only the nearest menu above the control that was hit counts. It has to be another member
        // of this chain, so unrelated menus get nothing.
        for (RCPtr<LControl> c = under; c; c = c->GetParent())
            if (auto* menu = dynamic_cast<LPopupMenu*>(c.Get())) {
                if (menu != this && IsInMenuChain(menu))
                    receiver = c;
                break;
            }
    }
    // The other menu receives a press as if the button had gone down on it, so the drag can go on
    // there.
    if (receiver)
        receiver->OnMouseDown(LMouseButtonParam::Create(1, {0, 0}, p->modifiers, false, 1, 0));
}

void LPopupMenu::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& notification)
{
    // OnItemHoverChanged returns 0, so hover changes still reach the list below, which selects the
    // row.
    if (IsCreated() && mNotificationHandler && notification && mNotificationHandler->Handle(source, notification))
        return;
    LCheckedListBox::ReceiveNotification(source, notification);
}

QFRESULT LPopupMenu::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // The list can hold an entry for the same row and name, so the request goes on to the base,
    // whose result is returned.
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LCheckedListBox::Unsubscribe(distributor, name);
}

} // namespace QF
