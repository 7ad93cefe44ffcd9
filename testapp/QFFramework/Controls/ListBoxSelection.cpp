// Selection: each item's selection value, ranges, deselecting, the notification of a
// change and activating an item.

#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxSupport.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>

namespace QF {

using namespace listBoxSupport;

double LListBox::GetSelectionValue(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 2016);
        return 0;
    }
    return GetItemState(static_cast<int32_t>(index)).mSelectionValue;
}

QFRESULT LListBox::SetSelectionValue(uint32_t index, double value)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 1996);
        return 0;
    }
    ListItemState& s = GetItemState(static_cast<int32_t>(index));
    const bool was = s.mSelectionValue >= 0.5, is = value >= 0.5;
    if (was != is)
        mSelectedCount += is ? 1 : -1;
    s.mSelectionValue = value;
    int32_t row;
    BindItemControl(static_cast<int32_t>(index), row);
    return 0;
}

QFRESULT LListBox::SelectRange(uint32_t anchor, int32_t end, bool exclusive)
{
    const int32_t count = GetItemCount();
    if (anchor >= static_cast<uint32_t>(count))
        return QF_E_INVALIDARG;
    const int32_t a = static_cast<int32_t>(anchor);
    const int32_t e = end < 0 ? a : std::min(end, count - 1);
    if (e == a && GetItemState(a).mSelectionValue >= 0.5 && (!exclusive || mSelectedCount == 1)) {
        ScrollItemIntoView(anchor);
        return a;
    }
    mAnchorIndex = a;
    mCaretIndex = e;
    bool changed = false;
    if (!exclusive) {
        const int32_t step = a <= e ? 1 : -1;
        for (int32_t i = a;; i += step) {
            if (GetItemState(i).mSelectionValue < 0.5) {
                SetSelectionValue(static_cast<uint32_t>(i), 1.0);
                changed = true;
            }
            if (i == e)
                break;
        }
    } else {
        const int32_t lo = std::min(a, e), hi = std::max(a, e);
        for (int32_t i = count - 1; i >= 0; --i) {
            const bool selected = GetItemState(i).mSelectionValue >= 0.5;
            const bool inside = i >= lo && i <= hi;
            if (inside != selected) {
                SetSelectionValue(static_cast<uint32_t>(i), inside ? 1.0 : 0.0);
                changed = true;
            }
        }
    }
    ScrollItemIntoView(static_cast<uint32_t>(mCaretIndex));
    if (changed)
        NotifySelectionChanged();
    return a;
}

QFRESULT LListBox::DeselectItem(uint32_t index)
{
    const int32_t count = GetItemCount();
    if (index >= static_cast<uint32_t>(count) ||
        GetItemState(static_cast<int32_t>(index)).mSelectionValue < 0.5)
        return 1;
    const int32_t i = static_cast<int32_t>(index);
    SetSelectionValue(index, 0.0);
    auto selected = [&](int32_t j) { return j >= 0 && j < count && GetItemState(j).mSelectionValue >= 0.5; };
    if (mSelectedCount == 0) {
        mAnchorIndex = mCaretIndex = -1;
    } else if (i == mCaretIndex) {
        const bool anchorFollows = mAnchorIndex == mCaretIndex;
        if (selected(i + 1) || selected(i - 1)) {
            mCaretIndex = selected(i + 1) ? i + 1 : i - 1;
            if (anchorFollows)
                mAnchorIndex = mCaretIndex;
        } else if (mAnchorIndex < count && mAnchorIndex != i) {
            mCaretIndex = mAnchorIndex;
        } else {
            const std::vector<uint32_t>& all = GetSelectedIndices();
            if (all.empty()) {
                mSelectedCount = 0;
                mAnchorIndex = mCaretIndex = -1;
            } else {
                mAnchorIndex = mCaretIndex = static_cast<int32_t>(all.back());
            }
        }
    } else if (i == mAnchorIndex) {
        mAnchorIndex = selected(i + 1) ? i + 1 : selected(i - 1) ? i - 1 : -1;
    }
    NotifySelectionChanged();
    return 0;
}

void LListBox::DeselectAll()
{
    bool any = false;
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (GetItemState(i).mSelectionValue >= 0.5) {
            SetSelectionValue(static_cast<uint32_t>(i), 0.0);
            any = true;
        }
    mAnchorIndex = mCaretIndex = -1;
    if (mSelectedCount != 0)
        AssertionFailure(kFile, 537);
    if (any)
        NotifySelectionChanged();
}

void LListBox::NotifySelectionChanged()
{
    OnSelectionChanged();
    if (!mMenuMode)
        PostNotification("NID_SELECTION_CHANGE");
}

const std::vector<uint32_t>& LListBox::GetSelectedIndices()
{
    mSelectedIndicesScratch.clear();
    for (int32_t i = 0; i < GetItemCount(); ++i)
        if (GetItemState(i).mSelectionValue >= 0.5)
            mSelectedIndicesScratch.push_back(static_cast<uint32_t>(i));
    return mSelectedIndicesScratch;
}

int32_t LListBox::GetSelectedIndex()
{
    if (mCaretIndex >= 0 && mCaretIndex < GetItemCount())
        return mCaretIndex;
    AssertionFailure(kHeader, 198);
    return -1;
}

void LListBox::ActivateItem(int32_t index)
{
    if (index < 0 || index >= GetItemCount()) {
        AssertionFailure(kFile, 1604);
        return;
    }
    if (!IsItemSelectable(index))
        return;
    RCPtr<LControl> self = Self();
    OnItemActivated();
    if (mMenuMode)
        SetVisible(false);
    if (GetParent())
        PostNotification("NID_ITEM_ACTIVATED");
}

} // namespace QF
