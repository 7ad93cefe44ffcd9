// Input: clicks and drags on the rows, keys, conditions and notifications, and the menu
// mode in which a press, drag and release picks an item.

#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxSupport.h"

#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

using namespace listBoxSupport;

// Turns a press in the row's own coordinates into one in the list's by adding the row's origin: a
// row at y 28 pressed at y 5 gives y 33. Button, modifiers, double-click flag and the rest are
// carried over as they are, and the notification's own payload stays untouched.
RCPtr<LMouseButtonParam> LListBox::InListCoordinates(const RCPtr<LListBoxItem>& row,
                                                     const LMouseButtonParam& p)
{
    const RectT<double> bounds = row->GetBoundsInParent();
    return LMouseButtonParam::Create(p.button, {p.x + RoundToInt(bounds.x), p.y + RoundToInt(bounds.y)},
                                     p.modifiers, p.doubleClick, p.buttonsDown, p.pointerIndex);
}

// Applies a left click to the selection outside menu mode. The selection style and the Ctrl and
// Shift keys decide between replacing the selection, extending it and toggling one item.
// OnItemMouseDown and OnItemMouseUp share the calls between them, so that one press and release
// counts once.
void LListBox::ClickItem(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& p)
{
    if (mMenuMode)
        AssertionFailure(kFile, 1482);
    if (!row) {
        AssertionFailure(kFile, 1483);
        return;
    }
    const int32_t i = GetItemIndexOfControl(row.Get());
    if (i < 0) {
        AssertionFailure(kFile, 1487);
        return;
    }
    if (!p) {
        AssertionFailure(kFile, 1489);
        return;
    }
    const uint32_t index = static_cast<uint32_t>(i);
    const bool ctrl = (p->modifiers & kModifierCtrl) != 0, shift = (p->modifiers & kModifierShift) != 0;
    bool toggle = false;
    // A single-selection list ignores the modifiers: a click selects the item, even with Ctrl
    // held.
    if (!mMultiSelect) {
        SelectRange(index, i, true);
    } else if (mSelectionStyle == 1) {
        if (!ctrl && !shift) {
            SelectRange(index, i, true);
        } else if (shift && !ctrl) {
            // Shift runs the range from the anchor, which stays put, to the clicked item: with the
            // anchor at 2, a click on 5 calls SelectRange(2, 5, true). With no anchor yet, only
            // the caret moves.
            mCaretIndex = i;
            if (mAnchorIndex >= 0)
                SelectRange(static_cast<uint32_t>(mAnchorIndex), i, true);
        } else if (ctrl && shift) {
            mAnchorIndex = mCaretIndex = i;
            SelectRange(index, i, false);
        } else {
            toggle = true;
        }
    } else {
        // In the other selection styles each click toggles its item, whatever modifiers are held.
        toggle = true;
    }
    if (toggle) {
        // A value of 0.5 or more counts as selected, the same limit the mouse handlers test on the
        // item state.
        if (row->GetValue() >= 0.5)
            DeselectItem(index);
        else
            SelectRange(index, i, false);
    }
    // Posted after the selection has been updated, so the click's effect is already in place for
    // whoever receives it.
    if (p->doubleClick)
        PostNotification("NID_ITEM_DOUBLE_CLICKED");
}

// Reports a right click with the item's index as payload and leaves the selection alone. The
// second press of a double click is dropped, so a quick pair posts one notification.
void LListBox::RightClickItem(const RCPtr<LListBoxItem>& row, const RCPtr<LMouseButtonParam>& p)
{
    if (mMenuMode)
        AssertionFailure(kFile, 1556);
    if (!row) {
        AssertionFailure(kFile, 1557);
        return;
    }
    const int32_t i = GetItemIndexOfControl(row.Get());
    if (i < 0) {
        AssertionFailure(kFile, 1561);
        return;
    }
    if (!p) {
        AssertionFailure(kFile, 1563);
        return;
    }
    if (p->doubleClick)
        return;
    PostNotification("NID_ITEM_RIGHT_CLICK", RCPtr<LRefCountedObject>(new LHolder<int>(i)));
}

// The source is the row that was pressed. Button 1 goes to ClickItem and button 4 to
// RightClickItem; both get the point in list coordinates. Menu mode selects nothing here.
NotificationHandlerResultCode LListBox::OnItemMouseDown(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& n)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(source.Get()));
    auto* p = n ? dynamic_cast<LMouseButtonParam*>(n->GetPayload().Get()) : nullptr;
    if (!row || !p) {
        AssertionFailure(kFile, 1308);
        AssertionFailure(kFile, 1341);
        return 0;
    }
    if (p->button == 1) {
        RCPtr<LMouseButtonParam> copy = InListCoordinates(row, *p);
        if (!mMenuMode) {
            const int32_t i = GetItemIndexOfControl(row.Get());
            // With multiple selection only an unselected item reacts to the press. A selected one
            // waits for OnItemMouseUp, so pressing it does not at once reduce or toggle the
            // selection. mPressedIndex records that this press has already been used.
            if (mMultiSelect) {
                if (i >= 0 && i < GetItemCount() && GetItemState(i).mSelectionValue < 0.5) {
                    ClickItem(row, copy);
                    mPressedIndex = i;
                }
            } else {
                ClickItem(row, copy);
            }
        } else if (row->IsEnabled(true)) {
            // In menu mode hovering has normally selected the item before the press (see
            // ConditionNotification), so this only checks that state.
            const int32_t i = HitTestItem(copy->GetPoint());
            if (i >= 0 && GetItemState(i).mSelectionValue < 0.5)
                AssertionFailure(kFile, 1336);
        }
    } else if (p->button == 4 && !mMenuMode) {
        RightClickItem(row, InListCoordinates(row, *p));
    }
    return 0;
}

// Second half of a multiple-selection click. Pressing unselected item 3 selects it and sets
// mPressedIndex to 3, so the release on 3 does nothing more. Pressing item 3 when it is already
// selected leaves mPressedIndex at -1, so the release performs the click, and with Ctrl in style 1
// that deselects it.
NotificationHandlerResultCode LListBox::OnItemMouseUp(const RCPtr<LNotificationDistributor>& source,
                                                      const ConstRCPtr<LNotification>& n)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(source.Get()));
    auto* p = n ? dynamic_cast<LMouseButtonParam*>(n->GetPayload().Get()) : nullptr;
    if (!row || !p) {
        AssertionFailure(kFile, 1361);
        return 0;
    }
    if (p->button == 1 && !mMenuMode && mMultiSelect) {
        const int32_t i = GetItemIndexOfControl(row.Get());
        if (i >= 0 && i < GetItemCount() && GetItemState(i).mSelectionValue >= 0.5 && mPressedIndex != i)
            ClickItem(row, InListCoordinates(row, *p));
        // Cleared on each such release, so that the next press on the same item starts afresh.
        mPressedIndex = -1;
    }
    return 0;
}

// Shared body of the two condition handlers: it forwards a row's change to the list's own
// listeners, with the item index, look and hover state added. Disabled rows report nothing. The
// hover flag picks the notification's name and enables the menu selection.
QFRESULT LListBox::ConditionNotification(const RCPtr<LNotificationDistributor>& source,
                                         const ConstRCPtr<LNotification>& n, bool hover)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(source.Get()));
    auto* c = n ? dynamic_cast<LConditionsParam*>(n->GetPayload().Get()) : nullptr;
    if (!row || !c || !row->IsEnabled(true))
        return 0;
    // Menu mode selects the item under the pointer, but only when kCondHoverShown goes from off to
    // on; other condition changes while the pointer stays on the row do not select it again.
    if (hover && mMenuMode && (c->conditions & kCondHoverShown) &&
        !(c->previousConditions & kCondHoverShown)) {
        const int32_t i = GetItemIndexOfControl(row.Get());
        if (i < 0)
            AssertionFailure(kFile, 1406);
        else if (i < GetItemCount())
            SelectRange(static_cast<uint32_t>(i), -1, true);
    }
    // Built after the menu selection above, so the look and hover state are those the row has
    // afterwards.
    RCPtr<LRefCountedObject> payload(
        new LItemConditionsParam(GetItemIndexOfControl(row.Get()), row->GetActiveLookIndex(),
                                 row->IsHovered(), c->previousConditions, c->conditions, c->pointerPosition));
    PostNotification(hover ? "NID_ITEM_HOVER_CONDITION_CHANGE" : "NID_ITEM_LEFT_DRAG_CONDITION_CHANGE",
                     payload);
    return 0;
}

NotificationHandlerResultCode
LListBox::OnItemLeftDragConditionChange(const RCPtr<LNotificationDistributor>& source,
                                        const ConstRCPtr<LNotification>& n)
{
    return ConditionNotification(source, n, false);
}

NotificationHandlerResultCode
LListBox::OnItemHoverConditionChange(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& n)
{
    return ConditionNotification(source, n, true);
}

// Follows a held drag in menu mode. The rows hand their captures to the list, so the moves arrive
// here and the row must be found by hit test. An item that is not selectable leaves the selection
// as it was; a point on no item clears it.
void LListBox::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p)
{
    if (!mMenuMode || !mHasCapture || !mLeftDrag || !p)
        return;
    const int32_t i = HitTestItem(p->GetPoint());
    if (i >= 0) {
        if (IsItemSelectable(i))
            SelectRange(static_cast<uint32_t>(i), -1, true);
    } else {
        DeselectAll();
    }
}

// Ends a menu-mode press by activating the item under the pointer, wherever the press began.
// Outside menu mode the row handlers do the work and this returns at once.
void LListBox::OnLeftButtonUp(const RCPtr<LMouseButtonParam>& p)
{
    if (!mMenuMode)
        return;
    if (!p) {
        AssertionFailure(kFile, 1447);
        return;
    }
    const int32_t i = HitTestItem(p->GetPoint());
    if (i >= 0) {
        if (GetParent())
            ActivateItem(i);
        else
            AssertionFailure(kFile, 1455);
        return;
    }
    // A release outside the list and outside its owner (the drop-down's
    // control) closes it; one over the owner leaves it open.
    if (RCPtr<LControl> owner = GetParent()) {
        // The point is relative to the list, so the list's origin is added to compare it with the
        // owner's size. With the list at (0, 20) under an owner of 100 by 20, a release at (10,
        // -5) becomes (10, 15), which is over the owner, and the list stays open. The right and
        // bottom edges count as outside.
        const PointT<int> q{p->x + RoundToInt(mRect.x), p->y + RoundToInt(mRect.y)};
        const RectT<double>& r = owner->GetRect();
        if (q.x < 0 || q.y < 0 || q.x >= r.width || q.y >= r.height)
            SetVisible(false);
    }
}

// Returns 0 when the list uses up the key, even if nothing moved, and 1 when the key is missing or
// not one of its own.
QFRESULT LListBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    const KeyCode& c = key->key;
    // The modifier is part of the compared code, so plain and shifted arrows are tried separately
    // in the loops below.
    auto is = [&](int vk, bool shift) {
        return c == KeyCode::FromVirtualKey(vk, shift ? kModifierShift : 0);
    };
    constexpr int kUp = 38, kDown = 40, kReturnKey = 13;
    const int32_t count = GetItemCount();
    for (bool shift : {false, true}) {
        for (int direction : {-1, 1}) {
            if (!is(direction < 0 ? kUp : kDown, shift))
                continue;
            // With no caret (-1) Down starts at item 0, while Up has nowhere to go and is just
            // used up.
            int32_t i = direction < 0 ? mCaretIndex - 1 : mCaretIndex + 1;
            if (direction < 0 && mCaretIndex <= 0)
                return 0;
            // Steps over items that cannot be selected: with the caret at 2 and item 3 not
            // selectable, Down picks 4. If no selectable item is left in that direction, the
            // selection stays as it is.
            for (; i >= 0 && i < count; i += direction) {
                if (!IsItemSelectable(i))
                    continue;
                // Shift extends from the anchor only with multiple selection and an anchor set;
                // otherwise the shifted arrow acts like the plain one.
                if (shift && mMultiSelect && mAnchorIndex >= 0)
                    SelectRange(static_cast<uint32_t>(mAnchorIndex), i, false);
                else
                    SelectRange(static_cast<uint32_t>(i), -1, true);
                break;
            }
            return 0;
        }
    }
    if (is(kReturnKey, false)) {
        if (mCaretIndex >= 0)
            ActivateItem(mCaretIndex);
        return 0;
    }
    // Left/Right go to the horizontal bar, PageUp/PageDown to the vertical
    // one, Home/End to both; through each bar's own sibling-key entry. The
    // list uses these keys whether or not a bar moved.
    constexpr int kLeft = 37, kRight = 39, kPageUp = 33, kPageDown = 34, kHome = 36, kEnd = 35;
    const bool horizontal = is(kLeft, false) || is(kRight, false);
    const bool vertical = is(kPageUp, false) || is(kPageDown, false);
    const bool both = is(kHome, false) || is(kEnd, false);
    // Other keys, and shifted forms of the scrolling keys, are left to the caller.
    if (!horizontal && !vertical && !both)
        return 1;
    const RCPtr<LNotificationDistributor> self(static_cast<LNotificationDistributor*>(this));
    for (const RCPtr<LScrollbar>& bar : {GetHorizontalScrollbar(), GetVerticalScrollbar()}) {
        const bool wanted = both || (horizontal && bar == GetHorizontalScrollbar()) ||
                            (vertical && bar == GetVerticalScrollbar());
        if (!bar || !wanted)
            continue;
        RCPtr<LSiblingKeyParam> param(new LSiblingKeyParam(c, RCPtr<LControl>(this)));
        RCPtr<LNotification> n =
            LNotification::Create("NID_SIBLING_KEY", RCPtr<LRefCountedObject>(param.Get()));
        bar->OnSiblingKey(self, ConstRCPtr<LNotification>(n.Get()));
    }
    return 0;
}

// The exclusive-or keeps the bits that changed, so a mere hover change does not touch the list's
// look.
void LListBox::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    LScrollView::OnConditionsChanged(p);
    if (!p || !((p->previousConditions ^ p->conditions) & (kCondHasFocus | kCondEnabled)))
        return;
    UpdateListLook();
}

// Disabled wins over focused. The second test is needed because a skin may lack look 0 too; the
// current look then stays.
void LListBox::UpdateListLook()
{
    int32_t look = !IsEnabled(true) ? 1 : HasFocus() ? 2 : 0;
    if (!HasLook(look))
        look = 0;
    if (HasLook(look))
        SelectLook(look);
}

// The list's own table, which serves the rows, is asked first, and what it handles never reaches
// the scroll view. Before creation everything goes to the base.
void LListBox::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                   const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mListHandlerRCPtr && notification && mListHandlerRCPtr->Handle(source, notification))
        return;
    LScrollView::ReceiveNotification(source, notification);
}

// Removes the entry from the list's table as well as the base subscription; otherwise the table
// would keep a handler for a source that has been let go.
QFRESULT LListBox::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mListHandlerRCPtr)
        mListHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LScrollView::Unsubscribe(distributor, name);
}

// Rows and list must agree: the rows' flag sends captures to the list, and the list's flag makes
// its handlers expect them.
QFRESULT LListBox::SetMenuMode(bool on)
{
    for (auto it = mRows.rbegin(); it != mRows.rend(); ++it)
        (*it)->SetMenuMode(on);
    mMenuMode = on;
    return 0;
}

// The value is kept in the list as well as set on the present rows. A negative distance is refused
// and changes nothing.
QFRESULT LListBox::SetRowDragThreshold(int32_t pixels)
{
    if (pixels < 0)
        return QF_E_INVALIDARG;
    mRowDragThreshold = pixels;
    for (auto& row : mRows)
        row->SetDragThreshold(pixels);
    return 0;
}

} // namespace QF
