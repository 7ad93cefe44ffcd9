// The rows: a few item controls bound to the items in view, finding items by row and
// by point, and scrolling an item into view.

#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxSupport.h"

#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>

namespace QF {

using namespace listBoxSupport;

int32_t LListBox::ItemAtRow(int32_t row)
{
    const int32_t count = GetItemCount();
    int32_t k = 0;
    for (int32_t i = mTopIndex;; ++i) {
        if (i >= count)
            return i + (row - k);
        if (!GetItemState(i).mHidden) {
            if (k == row)
                return i;
            ++k;
        }
    }
}

int32_t LListBox::HiddenBefore(int32_t index)
{
    int32_t hidden = 0;
    for (int32_t i = 0; i < index && i < GetItemCount(); ++i)
        hidden += GetItemState(i).mHidden ? 1 : 0;
    return hidden;
}

int32_t LListBox::GetItemRowIndex(int32_t index)
{
    const int32_t count = GetItemCount();
    if (index < mTopIndex || (index < count && GetItemState(index).mHidden))
        return -1;
    const int32_t rows = GetRowCount();
    int32_t r = 0;
    // Counting stops at the row count: binding every item of a long list stays linear.
    for (int32_t i = mTopIndex; i < index && r < rows; ++i)
        if (i >= count || !GetItemState(i).mHidden)
            ++r;
    return r < rows ? r : -1;
}

QFRESULT LListBox::BindItemControl(int32_t index, int32_t& row)
{
    row = -1;
    const int32_t count = GetItemCount();
    if (count > 0 && mTopIndex < count && GetItemState(mTopIndex).mHidden && index >= mTopIndex)
        AssertionFailure(kFile, 1920);
    const int32_t r = GetItemRowIndex(index);
    if (r < 0)
        return 1;
    row = r;
    RCPtr<LListBoxItem> control = mRows[static_cast<size_t>(r)];
    if (!control) {
        AssertionFailure(kFile, 1958);
        return 0;
    }
    const bool exists = index < count;
    const ListItemState empty;
    const ListItemState& s = exists ? GetItemState(index) : empty;
    control->SetText(exists ? TextOf(s.mDataRCPtr) : String());
    control->SetValue(s.mSelectionValue);
    control->SetMarked(s.mMarked);
    control->SetEnabled(exists);
    control->SetSeparator(s.mSeparator);
    return 0;
}

QFRESULT LListBox::RebindFrom(int32_t index)
{
    if (mRows.empty())
        return 1;
    const int32_t last = ItemAtRow(GetRowCount() - 1);
    QFRESULT result = 0;
    for (int32_t i = std::max(index, mTopIndex); i <= last; ++i) {
        int32_t row;
        result = BindItemControl(i, row);
        if (result < 0) {
            AssertionFailure(kFile, 1983);
            return result;
        }
    }
    return result;
}

int32_t LListBox::GetItemIndexOfControl(const LControl* control)
{
    for (int32_t r = GetRowCount() - 1; r >= 0; --r)
        if (mRows[static_cast<size_t>(r)].Get() == control)
            return ItemAtRow(r);
    AssertionFailure(kFile, 1711);
    return -1;
}

RCPtr<LListBoxItem> LListBox::GetItemControlAt(int32_t row)
{
    if (row < 0 || row >= GetRowCount()) {
        AssertionFailure(kFile, 1663);
        return nullptr;
    }
    return mRows[static_cast<size_t>(row)];
}

RectT<double> LListBox::GetItemRect(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount()))
        return {};
    const int32_t r = GetItemRowIndex(static_cast<int32_t>(index));
    return r < 0 ? RectT<double>() : mRows[static_cast<size_t>(r)]->GetRect();
}

double LListBox::GetRowTop(int32_t row)
{
    return row >= 0 && row < GetRowCount() ? mRows[static_cast<size_t>(row)]->GetRect().y : 0.0;
}

double LListBox::GetRowBottom(int32_t row)
{
    if (row < 0 || row >= GetRowCount())
        return 0.0;
    const RectT<double>& r = mRows[static_cast<size_t>(row)]->GetRect();
    return r.y + r.height;
}

int32_t LListBox::GetFullyVisibleRowCount()
{
    const double limit = GetLookRect(-1).height + mScrollOffset.y;
    int32_t n = 0;
    while (n < GetRowCount() && GetRowBottom(n) <= limit)
        ++n;
    return n;
}

int32_t LListBox::HitTestItem(const PointT<int>& point)
{
    const RectT<double> look = GetLookRect(-1);
    const double px = point.x - look.x, py = point.y - look.y;
    if (px < 0 || py < 0 || px >= look.width || py >= look.height)
        return -1;
    const double cx = px + mScrollOffset.x, cy = py + mScrollOffset.y;
    for (int32_t r = GetRowCount() - 1; r >= 0; --r) {
        const RectT<double>& rect = mRows[static_cast<size_t>(r)]->GetRect();
        if (cx >= rect.x && cx < rect.x + rect.width && cy >= rect.y && cy < rect.y + rect.height) {
            const int32_t item = ItemAtRow(r);
            return item < GetItemCount() ? item : -1;
        }
    }
    return -1;
}

QFRESULT LListBox::ScrollItemIntoView(uint32_t index)
{
    const int32_t count = GetItemCount();
    if (index >= static_cast<uint32_t>(count))
        return QF_E_INVALIDARG;
    int32_t i = static_cast<int32_t>(index);
    while (GetItemState(i).mHidden && i > 0)
        --i;
    while (GetItemState(i).mHidden && i < count - 1)
        ++i;
    if (GetItemState(i).mHidden || mRows.empty())
        return 1;
    if (mTopIndex < count && GetItemState(mTopIndex).mHidden)
        AssertionFailure(kFile, 916);
    int32_t full = std::max(1, GetFullyVisibleRowCount());
    if (full > GetRowCount())
        AssertionFailure(kFile, 925);
    // The top that shows the last shown item in the last fully visible row.
    int32_t maxTop = -1;
    for (int32_t j = count - 1, seen = 0; j >= 0; --j)
        if (!GetItemState(j).mHidden && ++seen == full) {
            maxTop = j;
            break;
        }
    int32_t top;
    if (maxTop >= 0 && i > maxTop) {
        top = maxTop;
    } else if (mTopIndex > i) {
        top = i;
    } else if (i <= ItemAtRow(full - 1)) {
        return 0;
    } else {
        top = i;
        for (int32_t moved = 0; moved < full - 1;) {
            int32_t j = top - 1;
            while (j >= 0 && GetItemState(j).mHidden)
                --j;
            if (j < 0)
                break;
            top = j;
            ++moved;
        }
    }
    if (top != mTopIndex) {
        const bool menu = mMenuMode;
        mMenuMode = false; // the hover changes of scrolling select nothing
        const double shown = double(top - HiddenBefore(top));
        SetScrollOffset({mScrollOffset.x, GetVerticalStep() * shown});
        mMenuMode = menu;
    }
    return 0;
}

void LListBox::OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    if (oldOffset.y != newOffset.y) {
        const int32_t count = GetItemCount();
        int32_t top = 0;
        if (count > 0) {
            const double step = GetVerticalStep();
            const uint32_t k = newOffset.y > 0 ? static_cast<uint32_t>(newOffset.y / step) : 0u;
            int32_t lastShown = -1;
            uint32_t skipped = 0;
            top = -1;
            for (int32_t i = 0; i < count; ++i) {
                if (GetItemState(i).mHidden)
                    continue;
                lastShown = i;
                if (skipped++ == k) {
                    top = i;
                    break;
                }
            }
            if (top < 0)
                top = lastShown < 0 ? 0 : lastShown;
            if (GetItemState(top).mHidden)
                AssertionFailure(kFile, 1279);
        }
        if (top != mTopIndex) {
            mTopIndex = top;
            RebindFrom(top);
            if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
                if (RCPtr<LControl> hover = window->GetHoverControl())
                    if (hover->GetParent().Get() == this) {
                        hover->SetVisible(false);
                        hover->SetVisible(true);
                    }
        }
    }
    LScrollView::OnScrollOffsetChanged(oldOffset, newOffset);
}

void LListBox::OnRectangleChanged()
{
    LScrollView::OnRectangleChanged();
    EnsureItemControls();
    if (GetItemCount() > 0)
        ScrollItemIntoView(static_cast<uint32_t>(std::min(mTopIndex, GetItemCount() - 1)));
}

void LListBox::OnChildRectangleChanged(const RCPtr<LControl>& child)
{
    LScrollView::OnChildRectangleChanged(child);
    EnsureItemControls();
}

} // namespace QF
