// The item store: items with their data, text and state, inserting, removing and sorting
// them, finding them by text, the skin's string table, and marked, separator and hidden
// items.

#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxSupport.h"

#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace QF {

using namespace listBoxSupport;

namespace {
// "ITEM.<n>" keys above this are refused: a skin cannot ask for millions of items.
constexpr long kMaxTableItem = 65535;
// GetItemData returns a reference, so a bad index needs a null pointer that outlives the call.
const RCPtr<LTaggableObject> kNoData;

int CompareNoCase(const String& a, const String& b)
{
    return strcasecmp(a.GetCString(), b.GetCString());
}

bool Equal(const String& a, const String& b, bool caseSensitive)
{
    return caseSensitive ? std::strcmp(a.GetCString(), b.GetCString()) == 0 : CompareNoCase(a, b) == 0;
}
} // namespace

// The index may run from 0 to the item count, where the count itself appends. It is not checked
// here; InsertItem clamps it first.
QFRESULT LListBox::InsertItemState(int32_t index)
{
    mItemStates.insert(mItemStates.begin() + index, ListItemState());
    return 0;
}

QFRESULT LListBox::RemoveItemState(int32_t index)
{
    mItemStates.erase(mItemStates.begin() + index);
    return 0;
}

// Goes through GetItemState, so it also works for a derived list that overrides only the access to
// its states.
QFRESULT LListBox::SwapItemStates(int32_t a, int32_t b)
{
    std::swap(GetItemState(a), GetItemState(b));
    return 0;
}

// Inserts an item, with an index past the end meaning append. The state goes in first, then the
// rows are brought up to date from that position on, because each later item has moved down by
// one.
int32_t LListBox::InsertItem(uint32_t index, const RCPtr<LTaggableObject>& data)
{
    const int32_t at = static_cast<int32_t>(std::min<uint32_t>(index, static_cast<uint32_t>(GetItemCount())));
    InsertItemState(at);
    GetItemState(at).mDataRCPtr = data;
    EnsureItemControls();
    RebindFrom(at);
    UpdateItemControlWidths();
    // A bulk update skips the measuring, and its caller measures all items once at the end.
    // Otherwise one new item can only widen the content, so comparing its own width is enough.
    if (!mBulkUpdate) {
        const int32_t width = MeasureItemWidth(static_cast<uint32_t>(at));
        if (width > mContentWidth)
            SetContentWidth(width);
    }
    if (mMenuMode)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    if (mSorted)
        SortAllItems();
    return at;
}

// Grows the list with items without data at the end, or shrinks it from the end. Returns the
// count, or the negated real count when the store did not follow: asked for 10 but left with 7, it
// returns -7.
int32_t LListBox::SetItemCount(uint32_t count)
{
    if (count == static_cast<uint32_t>(GetItemCount()))
        return static_cast<int32_t>(count);
    mBulkUpdate = true;
    while (static_cast<uint32_t>(GetItemCount()) < count)
        InsertItem(static_cast<uint32_t>(GetItemCount()), nullptr);
    // Goes backwards so that the indices still to be removed do not shift.
    for (int32_t i = GetItemCount() - 1; i >= static_cast<int32_t>(count); --i)
        RemoveItem(static_cast<uint32_t>(i));
    // This ends bulk mode even when the caller had turned it on, so a caller with more bulk work
    // must set the flag again.
    mBulkUpdate = false;
    UpdateItemControlWidths();
    RecalcContentWidth();
    if (mMenuMode)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    if (static_cast<uint32_t>(GetItemCount()) != count) {
        AssertionFailure(kFile, 220);
        return -GetItemCount();
    }
    return static_cast<int32_t>(count);
}

// On success the result is the number of items left, not a plain 0; a bad index gives a negative
// error.
QFRESULT LListBox::RemoveItem(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 619);
        return QF_E_INVALIDARG;
    }
    const int32_t i = static_cast<int32_t>(index);
    // Measured now because the item is gone afterwards. In a bulk update -1 takes its place, which
    // does not match a content width of zero or more, so the recalculation below is skipped.
    const int32_t w0 = mBulkUpdate ? -1 : MeasureItemWidth(index);
    // Must come before the state is removed, while the index still names this item. The two checks
    // after it expect that neither caret nor anchor rests on the item any longer.
    DeselectItem(index);
    if (mCaretIndex == i)
        AssertionFailure(kFile, 626);
    if (mAnchorIndex == i)
        AssertionFailure(kFile, 627);
    RemoveItemState(i);
    // When caret and anchor both lie behind the removed item they move up with their items:
    // removing 2 turns caret 5 and anchor 4 into 4 and 3. When the item lay between them, the
    // range has lost its meaning and both are reset.
    if (i < mCaretIndex) {
        if (i < mAnchorIndex) {
            --mCaretIndex;
            --mAnchorIndex;
        } else {
            mCaretIndex = mAnchorIndex = -1;
        }
    } else if (i < mAnchorIndex) {
        mCaretIndex = mAnchorIndex = -1;
    }
    EnsureItemControls();
    RebindFrom(i);
    // Only the loss of an item as wide as the content can make the content narrower.
    if (w0 == mContentWidth)
        RecalcContentWidth();
    if (mMenuMode)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    // Fewer items may leave the top index past the end, so it is limited to the last item before
    // scrolling.
    if (GetItemCount() > 0 && !mBulkUpdate)
        ScrollItemIntoView(static_cast<uint32_t>(std::min(mTopIndex, GetItemCount() - 1)));
    return GetItemCount();
}

// Clears the selection once and then drops the states directly, so rows and widths are updated a
// single time instead of per item as RemoveItem would do. Returns 1 when the list was already
// empty.
QFRESULT LListBox::RemoveAllItems()
{
    if (GetItemCount() == 0)
        return 1;
    DeselectAll();
    QFRESULT result = 0;
    // A store that refuses to give up an item stops the loop; the rows are still rebuilt below for
    // the items that remain.
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (RemoveItemState(i) < 0) {
            result = QF_E_FAIL;
            break;
        }
    EnsureItemControls();
    RebindFrom(0);
    RecalcContentWidth();
    if (mMenuMode)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    if (mSelectedCount != 0)
        AssertionFailure(kFile, 722);
    if (GetItemCount() != 0)
        AssertionFailure(kFile, 723);
    if (mCaretIndex != -1)
        AssertionFailure(kFile, 724);
    if (mAnchorIndex != -1)
        AssertionFailure(kFile, 725);
    return result;
}

// An empty list makes SortItems return 1, which counts as success here.
bool LListBox::SortAllItems()
{
    const QFRESULT r = SortItems(0, static_cast<uint32_t>(GetItemCount()));
    if (r < 0)
        AssertionFailure(kHeader, 274);
    return r >= 0;
}

// Sorts a span by text without regard to case. The order is worked out on copies of the texts,
// then the states are moved with SwapItemStates, so a derived store only has to know how to swap
// two items. Items with equal text may end up in either order, since std::sort is not stable.
QFRESULT LListBox::SortItems(uint32_t first, uint32_t count)
{
    if (count == 0)
        return 1;
    // Added in 64 bits, because a large start plus count could wrap around in 32 bits and pass the
    // test.
    if (static_cast<uint64_t>(first) + count > static_cast<uint64_t>(GetItemCount()))
        return QF_E_INVALIDARG;
    struct Entry
    {
        int32_t old;
        String text;
    };
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t i = static_cast<int32_t>(first + k);
        entries.push_back({i, TextOf(GetItemState(i).mDataRCPtr)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return CompareNoCase(a.text, b.text) < 0; });
    // Anchor and caret follow their items. The flags stop a second match on the new value: with
    // old indices ordered 2, 0, 1 and the anchor at 2, the first entry sets it to 0, and without
    // the flag the next entry would match that 0 and move it again.
    bool anchorMoved = false, caretMoved = false;
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t at = static_cast<int32_t>(first + k);
        if (!anchorMoved && entries[k].old == mAnchorIndex) {
            mAnchorIndex = at;
            anchorMoved = true;
        }
        if (!caretMoved && entries[k].old == mCaretIndex) {
            mCaretIndex = at;
            caretMoved = true;
        }
    }
    // where[i]: the position that now holds the state first at i.
    std::vector<int32_t> where(count), at(count);
    // at[k] is the reverse of where: the original index of the state that now sits at position
    // first + k.
    for (uint32_t k = 0; k < count; ++k)
        where[k] = at[k] = static_cast<int32_t>(first + k);
    // Puts the right state into each position in turn, with at most one swap per position. Texts
    // c, a, b give the old order 1, 2, 0: swapping 0 and 1 makes a, c, b, then swapping 1 and 2
    // makes a, b, c, and the last position already fits. Both tables must be updated after each
    // swap, or later lookups would find the wrong state.
    for (uint32_t k = 0; k < count; ++k) {
        const int32_t p = static_cast<int32_t>(first + k);
        const int32_t s = where[static_cast<uint32_t>(entries[k].old) - first];
        if (s != p) {
            if (SwapItemStates(p, s) < 0)
                AssertionFailure(kFile, 2232);
            // The state that was at p is at s now.
            const int32_t movedOld = at[k];
            where[static_cast<uint32_t>(movedOld) - first] = s;
            at[static_cast<uint32_t>(s) - first] = movedOld;
            at[k] = entries[k].old;
            where[static_cast<uint32_t>(entries[k].old) - first] = p;
        }
    }
    RebindFrom(mTopIndex);
    if (mCaretIndex >= 0)
        ScrollItemIntoView(static_cast<uint32_t>(mCaretIndex));
    return 0;
}

// Replaces whatever data the item had with a new object holding just the text.
QFRESULT LListBox::SetItemText(uint32_t index, const String& text)
{
    return SetItemData(index, RCPtr<LTaggableObject>(new ItemText(text)));
}

QFRESULT LListBox::SetItemData(uint32_t index, const RCPtr<LTaggableObject>& data)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 298);
        return QF_E_INVALIDARG; // an index out of range is no success
    }
    // The old width has to be taken before the data is replaced. With a content width of 120, an
    // item going from 120 to 90 forces a full recalculation, one going from 80 to 60 does nothing,
    // and one growing to 130 sets the width directly.
    const int32_t w0 = mBulkUpdate ? -1 : MeasureItemWidth(index);
    GetItemState(static_cast<int32_t>(index)).mDataRCPtr = data;
    RefreshItem(index);
    if (mBulkUpdate)
        return 0;
    // Only a widest item that got narrower needs every item measured again.
    const int32_t w1 = MeasureItemWidth(index);
    if (w1 > mContentWidth)
        SetContentWidth(w1);
    else if (w0 == mContentWidth && w1 < w0)
        RecalcContentWidth();
    return 0;
}

QFRESULT LListBox::SetItemState(uint32_t index, const RCPtr<LTaggableObject>& data, double selection,
                                bool marked, bool separator)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 326);
        return QF_E_INVALIDARG;
    }
    ListItemState& s = GetItemState(static_cast<int32_t>(index));
    s.mDataRCPtr = data;
    s.mMarked = marked;
    s.mSeparator = separator;
    // The selection value is not written straight into the state like the fields above, since
    // selection also involves fields of the list itself, such as mSelectedCount.
    SetSelectionValue(index, selection);
    RefreshItem(index);
    return 0;
}

// The reference points to the pointer held in the item's state, so take a copy before inserting or
// removing items. A bad index gives a null pointer.
const RCPtr<LTaggableObject>& LListBox::GetItemData(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 287);
        return kNoData;
    }
    return GetItemState(static_cast<int32_t>(index)).mDataRCPtr;
}

String LListBox::GetItemText(uint32_t index)
{
    return TextOf(GetItemData(index));
}

// Compares the data objects by identity, not by text. The search runs from the end, so data used
// by several items gives the highest index.
int32_t LListBox::IndexOfItemData(const RCPtr<LTaggableObject>& data)
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (GetItemState(i).mDataRCPtr == data)
            return i;
    return -1;
}

QFRESULT LListBox::GetSelectedItemData(std::vector<RCPtr<LTaggableObject>>& out)
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        if (GetItemState(i).mSelectionValue >= 0.5)
            out.push_back(GetItemState(i).mDataRCPtr);
    return 0;
}

QFRESULT LListBox::ShowItemLook(uint32_t index, int32_t look)
{
    const int32_t r = GetItemRowIndex(static_cast<int32_t>(index));
    if (r < 0)
        return 1;
    const RCPtr<LListBoxItem>& row = mRows[static_cast<size_t>(r)];
    if (!row) {
        AssertionFailure(kFile, 681);
        return 1;
    }
    return row->HasLook(look) ? row->SelectLook(look) : 1;
}

QFRESULT LListBox::SetItemForcedHover(uint32_t index, bool hover)
{
    const int32_t r = GetItemRowIndex(static_cast<int32_t>(index));
    if (r < 0)
        return 1;
    if (const RCPtr<LListBoxItem>& row = mRows[static_cast<size_t>(r)])
        row->SetForcedHover(hover);
    else
        AssertionFailure(kFile, 856);
    return 0;
}

// Returns the last matching item. Items without data never match, not even an empty text.
int32_t LListBox::FindItemByText(const String& text, bool caseSensitive)
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i) {
        const RCPtr<LTaggableObject>& data = GetItemState(i).mDataRCPtr;
        if (data && Equal(data->ToString(), text, caseSensitive))
            return i;
    }
    return -1;
}

// Searches forward from the item after start and wraps around, trying start itself last: with 5
// items and start 3 the order is 4, 0, 1, 2, 3. Passing the previous result as start therefore
// steps through equal texts. A start out of range begins at item 0.
int32_t LListBox::SelectItemByText(const String& text, int32_t start, bool caseSensitive)
{
    const int32_t count = GetItemCount();
    if (start < -1 || start >= count)
        start = -1;
    // With no items the loop body never runs, so the remainder by count cannot divide by zero.
    for (int32_t k = 1; k <= count; ++k) {
        const int32_t i = (start + k) % count;
        const RCPtr<LTaggableObject>& data = GetItemState(i).mDataRCPtr;
        if (data && Equal(data->ToString(), text, caseSensitive)) {
            SelectRange(static_cast<uint32_t>(i), -1, true);
            return i;
        }
    }
    return -1;
}

// Replaces all items with the table's numbered texts. Numbers left out become items with empty
// text: ITEM.0 and ITEM.2 alone make three items. A null table is refused before anything is
// removed.
QFRESULT LListBox::SetStringTable(const RCPtr<LStringTable>& table)
{
    if (!table)
        return QF_E_INVALIDARG;
    RemoveAllItems();
    std::vector<String> texts;
    std::vector<bool> given;
    for (const auto& [key, value] : table->GetStrings()) {
        if (key.compare(0, 5, "ITEM.") != 0)
            continue;
        const char* digits = key.c_str() + 5;
        char* end = nullptr;
        const long n = std::strtol(digits, &end, 10);
        // A negative or huge number would write outside the list or allocate without bound.
        if (n < 0 || n > kMaxTableItem) {
            AssertionFailure(kFile, 754);
            continue;
        }
        // A key without digits counts as item 0.
        const size_t at = end == digits ? 0u : static_cast<size_t>(n);
        if (texts.size() <= at) {
            texts.resize(at + 1);
            given.resize(at + 1);
        }
        // Two keys can lead to the same number; the one met later in the table wins.
        if (given[at])
            AssertionFailure(kFile, 754);
        texts[at] = value;
        given[at] = true;
    }
    mBulkUpdate = true;
    SetItemCount(static_cast<uint32_t>(texts.size()));
    // SetItemCount has switched bulk mode off, so it is set again; otherwise each text below would
    // be measured on its own.
    mBulkUpdate = true;
    for (size_t n = 0; n < texts.size(); ++n)
        SetItemText(static_cast<uint32_t>(n), texts[n]);
    mBulkUpdate = false;
    UpdateItemControlWidths();
    RecalcContentWidth();
    if (mMenuMode)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    return 0;
}

bool LListBox::SetItemMarked(uint32_t index, bool marked)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 810);
        return false;
    }
    GetItemState(static_cast<int32_t>(index)).mMarked = marked;
    int32_t row;
    // Passes the new flag on to the row showing the item. The row index is not needed here.
    BindItemControl(static_cast<int32_t>(index), row);
    return true;
}

QFRESULT LListBox::SetAllItemsMarked(bool marked)
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i)
        SetItemMarked(static_cast<uint32_t>(i), marked);
    return 0;
}

bool LListBox::IsItemMarked(uint32_t index)
{
    return index < static_cast<uint32_t>(GetItemCount()) && GetItemState(static_cast<int32_t>(index)).mMarked;
}

bool LListBox::SetItemSeparator(uint32_t index, bool separator)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 844);
        return false;
    }
    GetItemState(static_cast<int32_t>(index)).mSeparator = separator;
    int32_t row;
    BindItemControl(static_cast<int32_t>(index), row);
    return true;
}

bool LListBox::IsItemSeparator(uint32_t index)
{
    return index < static_cast<uint32_t>(GetItemCount()) &&
           GetItemState(static_cast<int32_t>(index)).mSeparator;
}

// A bad index counts as hidden, whereas the marked and separator queries answer false for one.
bool LListBox::IsItemHidden(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 2326);
        return true;
    }
    return GetItemState(static_cast<int32_t>(index)).mHidden;
}

// Returns 1 when the item already has that state. An item being hidden is deselected first, so it
// does not stay selected out of sight.
QFRESULT LListBox::SetItemHidden(uint32_t index, bool hidden)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 2302);
        return QF_E_INVALIDARG;
    }
    ListItemState& s = GetItemState(static_cast<int32_t>(index));
    if (s.mHidden == hidden)
        return 1;
    s.mHidden = hidden;
    if (hidden) {
        DeselectItem(index);
        if (static_cast<int32_t>(index) == mTopIndex) {
            // The top index must not go on naming the hidden item, so it is moved one past the
            // last item before scrolling picks a new position.
            mTopIndex = GetItemCount();
            ScrollItemIntoView(index);
        }
    }
    return 0;
}

int32_t LListBox::GetShownItemCount()
{
    int32_t shown = 0;
    for (int32_t i = 0; i < GetItemCount(); ++i)
        shown += GetItemState(i).mHidden ? 0 : 1;
    return shown;
}

QFRESULT LListBox::RefreshItem(uint32_t index)
{
    // An item without a row needs no refresh, since its state holds everything a row is bound from
    // later.
    const int32_t r = GetItemRowIndex(static_cast<int32_t>(index));
    if (r < 0)
        return 0;
    mRows[static_cast<size_t>(r)]->SetText(TextOf(GetItemState(static_cast<int32_t>(index)).mDataRCPtr));
    int32_t row;
    BindItemControl(static_cast<int32_t>(index), row);
    if (row != r)
        AssertionFailure(kFile, 349);
    // In menu mode the list is as tall as its content, so its height is set again after a change.
    if (mMenuMode) {
        UpdateItemControlWidths();
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    }
    return 0;
}

} // namespace QF
