/*
 * Shows a table by running several list boxes side by side, one per column, all expected to hold
 * the same number of rows. Column 0 speaks for the whole: row count, row height, vertical
 * scrolling and the selection read back come from it, while changes to a row are repeated in each
 * column from the last to the first. Initialize finds the child controls and subscribes to them,
 * and OnCreated then settles focus and sizes. Afterwards the notification handlers carry
 * selection, hover and scrolling from one column to the others, with two suspend members to stop
 * the echoes.
 */
#include "QFFramework/Controls/MultiColumnListBox.h"

#include "QFFramework/Controls/Button.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/MultiColumnListBox.cpp";

// Lets text go in as cell data, so that rows of strings and rows of objects are read back the same
// way through ToString.
class CellText : public LTaggableObject
{
public:
    explicit CellText(const String& text) : mText(text) {}
    String ToString() const override { return mText; }

private:
    String mText;
};

String Numbered(const char* stem, size_t n)
{
    return String((std::string(stem) + std::to_string(n)).c_str());
}

const RCPtr<LTaggableObject>& NullData()
{
    static const RCPtr<LTaggableObject> none;
    return none;
}

const RCPtr<LRefCountedObject>& NullTag()
{
    static const RCPtr<LRefCountedObject> none;
    return none;
}
} // namespace

LMultiColumnListBox::LMultiColumnListBox(const RCPtr<LControl>& parent, const String& name) : LPanel(parent, name)
{
}

LMultiColumnListBox::~LMultiColumnListBox()
{
    mSortAscending.clear();
    mHeaderButtons.clear();
    mColumns.clear();
    mNotificationHandlerRCPtr = nullptr;
}

void LMultiColumnListBox::DockVertically(LControl& control)
{
    AxisPlacement position;
    bool docked = false;
    PlacementReference size;
    if (control.GetAxisPlacement(1, position, docked, size) >= 0)
        control.SetAxisPlacement(1, position, true, size);
}

QFRESULT LMultiColumnListBox::Initialize()
{
    QFRESULT result = LPanel::Initialize();
    mNotificationHandlerRCPtr = new LNotificationHandler<LMultiColumnListBox>(this);
    using Handler = NotificationHandlerResultCode (LMultiColumnListBox::*)(const RCPtr<LNotificationDistributor>&,
                                                                          const ConstRCPtr<LNotification>&);
    // Each entry pairs a handler with the notification it serves and the number its assertion
    // reports. The second table is for column 0 alone, which leads scrolling and extent.
    const struct
    {
        Handler method;
        const char* name;
        int line;
    } everyColumn[] = {{&LMultiColumnListBox::OnColumnHoverChange, "NID_ITEM_HOVER_CONDITION_CHANGE", 39},
                       {&LMultiColumnListBox::OnColumnSelectionChange, "NID_SELECTION_CHANGE", 40},
                       {&LMultiColumnListBox::ForwardItemActivated, "NID_ITEM_ACTIVATED", 41},
                       {&LMultiColumnListBox::ForwardItemDoubleClicked, "NID_ITEM_DOUBLE_CLICKED", 42},
                       {&LMultiColumnListBox::ForwardItemRightClick, "NID_ITEM_RIGHT_CLICK", 43}},
      firstColumn[] = {{&LMultiColumnListBox::OnFirstColumnScroll, "NID_SCROLL_OFFSET_CHANGE", 48},
                       {&LMultiColumnListBox::OnFirstColumnExtentChange, "NID_CLIENT_EXTENT_CHANGE", 49}};
    // Children are numbered from 1 without gaps: with listboxNoScroll1, 2 and 4 present the search
    // ends at 3 and there are two columns. Child number i becomes column i - 1.
    for (size_t i = 1;; ++i) {
        auto* list = dynamic_cast<LListBox*>(FindChildByName(Numbered("listboxNoScroll", i)).Get());
        if (!list)
            break;
        mColumns.emplace_back(list);
        const RCPtr<LNotificationDistributor> source(list);
        for (const auto& e : everyColumn)
            if (mNotificationHandlerRCPtr->Subscribe(e.method, source, InternNotificationName(e.name)) < 0)
                AssertionFailure(kFile, e.line);
        if (i == 1)
            for (const auto& e : firstColumn)
                if (mNotificationHandlerRCPtr->Subscribe(e.method, source, InternNotificationName(e.name)) < 0)
                    AssertionFailure(kFile, e.line);
        DockVertically(*list);
    }
    for (size_t i = 1;; ++i) {
        auto* button = dynamic_cast<LButton*>(FindChildByName(Numbered("buttonColumnHeader", i)).Get());
        if (!button)
            break;
        mHeaderButtons.emplace_back(button);
        if (mNotificationHandlerRCPtr->Subscribe(&LMultiColumnListBox::OnHeaderClick,
                                                 RCPtr<LNotificationDistributor>(button),
                                                 InternNotificationName("NID_LEFT_CLICK")) < 0)
            AssertionFailure(kFile, 74);
        DockVertically(*button);
    }
    // Headers are optional. When there are any, the result is 1 if they match the columns in
    // number and 0 if not, in place of the panel's own result.
    if (!mHeaderButtons.empty()) {
        if (mHeaderButtons.size() == mColumns.size()) {
            result = 1;
        } else {
            AssertionFailure(kFile, 91);
            result = 0;
        }
    }
    if (mColumns.empty())
        AssertionFailure(kFile, 94);
    // One flag per column for SortByColumn; true makes the first sort ascending.
    mSortAscending.assign(mColumns.size(), true);
    SetAutoClientExtent(0, 0, 0);
    SetVerticalStep(mColumns.empty() ? 1 : mColumns[0]->GetRowHeight());
    return result;
}

QFRESULT LMultiColumnListBox::OnCreated()
{
    LPanel::OnCreated();
    // Keyboard focus is left to column 0; the selection reaches the others through
    // OnColumnSelectionChange.
    for (size_t i = 1; i < mColumns.size(); ++i)
        mColumns[i]->SetNotFocusable(true);
    if (!mColumns.empty()) {
        SetVerticalStep(mColumns[0]->GetRowHeight());
        UpdateScrollbars();
    }
    // The limits come first because they may change the column rectangles from which the extent is
    // taken.
    ApplyColumnSizeDefaults();
    UpdateClientExtent();
    return 0;
}

// ---------------------------------------------------------------------------
// Scrolling and extent

void LMultiColumnListBox::OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    // Column 0's own report of this offset must not come back here.
    const bool was = mFirstColumnScrollSuspended;
    mFirstColumnScrollSuspended = true;
    // Only the vertical offset is shared; each column keeps its own horizontal one.
    for (const RCPtr<LListBox>& column : mColumns)
        column->SetScrollOffset({column->GetScrollOffset().x, newOffset.y});
    LPanel::OnScrollOffsetChanged(oldOffset, newOffset);
    // Puts back the earlier value, not false, in case this call runs inside another.
    mFirstColumnScrollSuspended = was;
}

void LMultiColumnListBox::OnChildRectangleChanged(const RCPtr<LControl>& child)
{
    // The right edge of the last column sets the extent's width, so only that child matters. Names
    // count from 1, which makes the size the last number: three columns end at listboxNoScroll3.
    if (child && !mColumns.empty() && child->GetName() == Numbered("listboxNoScroll", mColumns.size()))
        UpdateClientExtent();
}

RectT<double> LMultiColumnListBox::GetClientRect()
{
    if (mColumns.empty())
        return {};
    const RectT<double>& first = mColumns[0]->GetRect();
    // The width is that of the panel less the vertical scroll bar, not of the columns together. A
    // panel 10 wide with a bar of 16 gives 0, not -6.
    const double width = GetLookRect(-1).width - GetScrollbarThickness().x;
    return {first.x, first.y, std::max(0.0, width), std::max(0.0, mColumns[0]->GetLookRect(-1).height)};
}

QFRESULT LMultiColumnListBox::UpdateClientExtent()
{
    if (mColumns.empty())
        return 1;
    const RectT<double>& last = mColumns.back()->GetRect();
    // A last column at x 200 and 100 wide gives an extent of 300. The height is the client extent
    // of column 0, so this has to run again after row or size changes.
    return SetClientExtent(last.x + last.width, mColumns[0]->GetClientExtent().y);
}

QFRESULT LMultiColumnListBox::ApplyColumnSizeDefaults()
{
    for (size_t k = mColumns.size(); k-- > 0;) {
        LListBox& column = *mColumns[k];
        const RCPtr<LControlDescriptor>& d = column.GetDescriptor();
        if (!d || !d->mLayoutRCPtr)
            continue;
        // A limit of 0 in the skin is taken as not set and gets a default here: for the least
        // height one row, for the maximums 0 in both parts.
        const LLayoutDescriptor& skin = *d->mLayoutRCPtr;
        SizeLimit minimum, maximum;
        if (skin.mXMaxSize.mAbs == 0.0) {
            column.GetLimitPlacement(0, minimum, maximum);
            maximum.mRel = 0;
            maximum.mAbs = 0;
            column.SetLimitPlacement(0, minimum, maximum);
        }
        if (skin.mYMinSize.mAbs == 0.0 || skin.mYMaxSize.mAbs == 0.0) {
            column.GetLimitPlacement(1, minimum, maximum);
            if (skin.mYMinSize.mAbs == 0.0) {
                minimum.mRel = 0;
                minimum.mAbs = column.GetRowHeight();
            }
            if (skin.mYMaxSize.mAbs == 0.0) {
                maximum.mRel = 0;
                maximum.mAbs = 0;
            }
            column.SetLimitPlacement(1, minimum, maximum);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Rows and cells

bool LMultiColumnListBox::InRange(uint32_t column, uint32_t row)
{
    // The column test comes first, so with no columns GetRowCount is not reached and does not
    // assert.
    return column < mColumns.size() && row < static_cast<uint32_t>(GetRowCount());
}

int32_t LMultiColumnListBox::GetRowCount()
{
    if (mColumns.empty()) {
        AssertionFailure(kFile, 172);
        return 0;
    }
    return mColumns[0]->GetItemCount();
}

int32_t LMultiColumnListBox::SetRowCount(uint32_t count)
{
    int32_t result = 0;
    // A failing column ends the loop; columns already done keep the new count, and the error is
    // returned after the extent is brought up to date.
    for (size_t k = mColumns.size(); k-- > 0;) {
        result = mColumns[k]->SetItemCount(count);
        if (result < 0) {
            AssertionFailure(kFile, 180);
            break;
        }
    }
    UpdateClientExtent();
    return result;
}

// A row equal to the row count appends. Both checks run before the first column changes, so a
// refused call leaves the table as it was. The value returned is that of the last column handled,
// which is column 0 when all succeed.
int32_t LMultiColumnListBox::InsertRow(uint32_t row, const std::vector<RCPtr<LTaggableObject>>& cells)
{
    if (row > static_cast<uint32_t>(GetRowCount())) {
        AssertionFailure(kFile, 194);
        return QF_E_INVALIDARG;
    }
    if (cells.size() != mColumns.size()) {
        AssertionFailure(kFile, 199);
        return QF_E_INVALIDARG;
    }
    int32_t result = 0;
    for (size_t k = mColumns.size(); k-- > 0;) {
        result = mColumns[k]->InsertItem(row, cells[k]);
        if (result < 0) {
            AssertionFailure(kFile, 204);
            break;
        }
    }
    UpdateClientExtent();
    return result;
}

int32_t LMultiColumnListBox::InsertRow(uint32_t row, const std::vector<String>& texts)
{
    if (row > static_cast<uint32_t>(GetRowCount())) {
        AssertionFailure(kFile, 218);
        return QF_E_INVALIDARG;
    }
    if (texts.size() != mColumns.size()) {
        AssertionFailure(kFile, 223);
        return QF_E_INVALIDARG;
    }
    int32_t result = 0;
    for (size_t k = mColumns.size(); k-- > 0;) {
        // Each string gets its own CellText, so a tag set on one cell does not show on another.
        result = mColumns[k]->InsertItem(row, RCPtr<LTaggableObject>(new CellText(texts[k])));
        if (result < 0) {
            AssertionFailure(kFile, 228);
            break;
        }
    }
    UpdateClientExtent();
    return result;
}

// Returns the number of rows left, or a negative error; with three rows a successful call gives 2.
int32_t LMultiColumnListBox::RemoveRow(uint32_t row)
{
    if (row >= static_cast<uint32_t>(GetRowCount())) {
        AssertionFailure(kFile, 349);
        return QF_E_INVALIDARG;
    }
    for (size_t k = mColumns.size(); k-- > 0;) {
        const QFRESULT r = mColumns[k]->RemoveItem(row);
        if (r < 0) {
            AssertionFailure(kFile, 356);
            UpdateClientExtent();
            return r;
        }
    }
    UpdateClientExtent();
    return GetRowCount();
}

// Unlike the other row methods this gives 1 for success and 0 for failure, so a test for a
// negative result would miss an error.
QFRESULT LMultiColumnListBox::RemoveAllRows()
{
    for (size_t k = mColumns.size(); k-- > 0;)
        if (mColumns[k]->RemoveAllItems() < 0) {
            AssertionFailure(kFile, 377);
            return 0;
        }
    return 1;
}

QFRESULT LMultiColumnListBox::SetRowData(uint32_t row, const std::vector<RCPtr<LTaggableObject>>& cells)
{
    if (row >= static_cast<uint32_t>(GetRowCount())) {
        AssertionFailure(kFile, 262);
        return QF_E_INVALIDARG;
    }
    if (cells.size() != mColumns.size()) {
        AssertionFailure(kFile, 267);
        return QF_E_INVALIDARG;
    }
    QFRESULT result = 0;
    // Stops at the first column that refuses; the columns after it already have their new data.
    for (size_t k = mColumns.size(); k-- > 0;)
        if ((result = mColumns[k]->SetItemData(row, cells[k])) < 0)
            break;
    return result;
}

QFRESULT LMultiColumnListBox::SetRowTexts(uint32_t row, const std::vector<String>& texts)
{
    if (row >= static_cast<uint32_t>(GetRowCount())) {
        AssertionFailure(kFile, 284);
        return QF_E_INVALIDARG;
    }
    if (texts.size() != mColumns.size()) {
        AssertionFailure(kFile, 289);
        return QF_E_INVALIDARG;
    }
    QFRESULT result = 0;
    for (size_t k = mColumns.size(); k-- > 0;)
        if ((result = mColumns[k]->SetItemText(row, texts[k])) < 0)
            break;
    return result;
}

const RCPtr<LTaggableObject>& LMultiColumnListBox::GetCellData(uint32_t column, uint32_t row)
{
    if (!InRange(column, row)) {
        AssertionFailure(kFile, 240);
        return NullData();
    }
    return mColumns[column]->GetItemData(row);
}

QFRESULT LMultiColumnListBox::SetCellData(uint32_t column, uint32_t row, const RCPtr<LTaggableObject>& data)
{
    if (!InRange(column, row)) {
        AssertionFailure(kFile, 304);
        return QF_E_INVALIDARG;
    }
    return mColumns[column]->SetItemData(row, data);
}

// The text is whatever the cell's data gives from ToString; no data reads as an empty string.
// SortByColumn compares these texts.
String LMultiColumnListBox::GetCellText(uint32_t column, uint32_t row)
{
    if (!InRange(column, row)) {
        AssertionFailure(kFile, 250);
        return String();
    }
    const RCPtr<LTaggableObject>& data = mColumns[column]->GetItemData(row);
    return data ? data->ToString() : String();
}

QFRESULT LMultiColumnListBox::SetCellText(uint32_t column, uint32_t row, const String& text)
{
    if (!InRange(column, row)) {
        AssertionFailure(kFile, 314);
        return QF_E_INVALIDARG;
    }
    return mColumns[column]->SetItemText(row, text);
}

const RCPtr<LRefCountedObject>& LMultiColumnListBox::GetCellTag(uint32_t column, uint32_t row)
{
    if (!InRange(column, row)) {
        AssertionFailure(kFile, 324);
        return NullTag();
    }
    const RCPtr<LTaggableObject>& data = mColumns[column]->GetItemData(row);
    // The tag lives in the data object, not in the cell, so it travels with the data when
    // SortByColumn moves rows.
    return data ? data->mTag : NullTag();
}

void LMultiColumnListBox::SetCellTag(uint32_t column, uint32_t row, const RCPtr<LRefCountedObject>& tag)
{
    if (!InRange(column, row)) {
        AssertionFailure(kFile, 335);
        return;
    }
    const RCPtr<LTaggableObject>& data = mColumns[column]->GetItemData(row);
    if (!data) {
        AssertionFailure(kFile, 341);
        return;
    }
    data->mTag = tag;
}

// ---------------------------------------------------------------------------
// Selection and marks

QFRESULT LMultiColumnListBox::SelectRows(uint32_t anchor, int32_t end, bool exclusive)
{
    QFRESULT result = 0;
    for (size_t k = mColumns.size(); k-- > 0;)
        if ((result = mColumns[k]->SelectRange(anchor, end, exclusive)) < 0)
            break;
    return result;
}

QFRESULT LMultiColumnListBox::DeselectRow(uint32_t row)
{
    QFRESULT result = 0;
    for (size_t k = mColumns.size(); k-- > 0;)
        if ((result = mColumns[k]->DeselectItem(row)) < 0)
            break;
    return result;
}

void LMultiColumnListBox::DeselectAll()
{
    for (size_t k = mColumns.size(); k-- > 0;)
        mColumns[k]->DeselectAll();
}

void LMultiColumnListBox::SetRowMarked(uint32_t row, bool marked)
{
    for (size_t k = mColumns.size(); k-- > 0;)
        mColumns[k]->SetItemMarked(row, marked);
}

QFRESULT LMultiColumnListBox::SetAllRowsMarked(bool marked)
{
    QFRESULT result = 0;
    for (size_t k = mColumns.size(); k-- > 0;)
        if ((result = mColumns[k]->SetAllItemsMarked(marked)) < 0)
            break;
    return result;
}

bool LMultiColumnListBox::IsRowMarked(uint32_t row)
{
    if (mColumns.empty()) {
        AssertionFailure(kFile, 451);
        return false;
    }
    return mColumns[0]->IsItemMarked(row);
}

void LMultiColumnListBox::SetMultiSelect(bool on)
{
    for (size_t k = mColumns.size(); k-- > 0;)
        mColumns[k]->SetMultiSelect(on);
}

void LMultiColumnListBox::SetSelectionStyle(int32_t style)
{
    for (size_t k = mColumns.size(); k-- > 0;)
        mColumns[k]->SetSelectionStyle(style);
}

int32_t LMultiColumnListBox::GetSelectionStyle()
{
    return mColumns.empty() ? 0 : mColumns[0]->GetSelectionStyle();
}

int32_t LMultiColumnListBox::GetSelectedIndex()
{
    return mColumns.empty() ? -1 : mColumns[0]->GetSelectedIndex();
}

std::vector<uint32_t> LMultiColumnListBox::GetSelectedIndices()
{
    if (mColumns.empty())
        return {};
    return mColumns[0]->GetSelectedIndices();
}

// ---------------------------------------------------------------------------
// Sorting

QFRESULT LMultiColumnListBox::SortByColumn(uint32_t column)
{
    if (column >= mColumns.size())
        return QF_E_INVALIDARG;
    // The order of the steps is fixed: texts, marks and selection are noted, the selection handler
    // is cut off, the selection is cleared, the data is moved, then marks and selection are set at
    // the new rows and the handler comes back.
    const int32_t n = GetRowCount();
    struct Entry
    {
        int32_t row;
        String text;
    };
    std::vector<Entry> entries;
    std::vector<bool> marked(static_cast<size_t>(n)), selected(static_cast<size_t>(n));
    entries.reserve(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) {
        entries.push_back({r, GetCellText(column, static_cast<uint32_t>(r))});
        marked[static_cast<size_t>(r)] = IsRowMarked(static_cast<uint32_t>(r));
    }
    for (uint32_t r : mColumns[column]->GetSelectedIndices())
        if (r < selected.size())
            selected[r] = true;

    const char* selection = InternNotificationName("NID_SELECTION_CHANGE");
    // Without this, the clearing and selecting below would reach OnColumnSelectionChange, which
    // mirrors each step into the other columns and posts it.
    for (size_t k = mColumns.size(); k-- > 0;) {
        // A missing handler counts as a failure and throws here, which is why Subscribe further
        // down uses it untested.
        const QFRESULT r = mNotificationHandlerRCPtr
                               ? mNotificationHandlerRCPtr->Unsubscribe(
                                     RCPtr<LNotificationDistributor>(mColumns[k].Get()), selection)
                               : QF_E_FAIL;
        if (r < 0)
            ThrowFailedResult(r, kFile, 725);
    }
    DeselectAll();

    const bool ascending = mSortAscending[column];
    // Equal texts compare false in both directions, as std::sort requires; it is not a stable
    // sort, so rows with equal text may change places.
    std::sort(entries.begin(), entries.end(), [ascending](const Entry& a, const Entry& b) {
        const int c = a.text.Compare(b.text, false);
        return ascending ? c < 0 : c > 0;
    });
    // Only this column's flag turns, so sorting it again goes the other way while other columns
    // keep theirs.
    mSortAscending[column] = !ascending;

    for (size_t k = mColumns.size(); k-- > 0;) {
        LListBox& list = *mColumns[k];
        // A full copy before any write, as the writes would overwrite rows still to be read. For
        // texts b, a, c sorted upwards the entries hold rows 1, 0, 2, so row 0 takes the old data
        // of row 1.
        std::vector<RCPtr<LTaggableObject>> data;
        data.reserve(static_cast<size_t>(n));
        for (int32_t r = 0; r < n; ++r)
            data.push_back(list.GetItemData(static_cast<uint32_t>(r)));
        for (int32_t row = n - 1; row >= 0; --row)
            list.SetItemData(static_cast<uint32_t>(row), data[static_cast<size_t>(entries[size_t(row)].row)]);
    }
    // Marks and selection follow their row: in the same example row 0 takes the mark that row 1
    // had.
    for (int32_t row = n - 1; row >= 0; --row) {
        const size_t from = static_cast<size_t>(entries[static_cast<size_t>(row)].row);
        SetRowMarked(static_cast<uint32_t>(row), marked[from]);
        // Not exclusive, so rows selected earlier in this loop stay selected.
        if (selected[from])
            SelectRows(static_cast<uint32_t>(row), -1, false);
    }

    for (size_t k = mColumns.size(); k-- > 0;) {
        const QFRESULT r = mNotificationHandlerRCPtr->Subscribe(
            &LMultiColumnListBox::OnColumnSelectionChange, RCPtr<LNotificationDistributor>(mColumns[k].Get()),
            selection);
        if (r < 0)
            ThrowFailedResult(r, kFile, 768);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Notifications

int32_t LMultiColumnListBox::IndexOfColumn(const LNotificationDistributor* source) const
{
    // Compared as distributor pointers: the list is cast to the same base as the source before the
    // addresses are set side by side.
    for (size_t k = mColumns.size(); k-- > 0;)
        if (static_cast<const LNotificationDistributor*>(mColumns[k].Get()) == source)
            return static_cast<int32_t>(k);
    return -1;
}

// With mRowMode 0 a selection in one column clears the others; otherwise the other columns are
// made to show the same rows as the source. Either way listeners get a single NID_SELECTION_CHANGE
// from this control.
NotificationHandlerResultCode
LMultiColumnListBox::OnColumnSelectionChange(const RCPtr<LNotificationDistributor>& source,
                                             const ConstRCPtr<LNotification>&)
{
    auto* from = dynamic_cast<LListBox*>(source.Get());
    if (!from) {
        AssertionFailure(kFile, 544);
        return 1;
    }
    // This column is just being changed by the code below, so its report is an echo. Going on
    // would mirror it back and post a second time.
    if (mSelectionSuspended.count(from))
        return 1;
    if (mRowMode == 0) {
        for (size_t k = mColumns.size(); k-- > 0;) {
            LListBox* other = mColumns[k].Get();
            if (other == from)
                continue;
            mSelectionSuspended.insert(other);
            other->DeselectAll();
            mSelectionSuspended.erase(other);
        }
    } else {
        if (mRowMode != 1)
            AssertionFailure(kFile, 559);
        const int32_t s = IndexOfColumn(source.Get());
        if (s < 0) {
            AssertionFailure(kFile, 571);
        } else {
            // With single selection the mirrored row has to replace the old one, with multiple
            // selection it has to join those already there.
            const bool exclusive = !mColumns[0]->IsMultiSelect();
            for (int32_t n = from->GetItemCount() - 1; n >= 0; --n) {
                // The selection value is a number, and from 0.5 upwards the row counts as
                // selected.
                const bool on = from->GetSelectionValue(static_cast<uint32_t>(n)) >= 0.5;
                for (size_t j = mColumns.size(); j-- > 0;) {
                    if (static_cast<int32_t>(j) == s)
                        continue;
                    LListBox* other = mColumns[j].Get();
                    // Rows already alike are skipped. If the source moved from row 5 to row 2,
                    // only these two rows are touched in the others.
                    if (on == (other->GetSelectionValue(static_cast<uint32_t>(n)) >= 0.5))
                        continue;
                    mSelectionSuspended.insert(other);
                    if (on)
                        other->SelectRange(static_cast<uint32_t>(n), -1, exclusive);
                    else
                        other->DeselectItem(static_cast<uint32_t>(n));
                    mSelectionSuspended.erase(other);
                }
            }
        }
    }
    PostNotification("NID_SELECTION_CHANGE");
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::OnColumnHoverChange(const RCPtr<LNotificationDistributor>& source,
                                                                       const ConstRCPtr<LNotification>& n)
{
    if (mColumns.empty() || mRowMode != 1)
        return 1;
    const int32_t s = IndexOfColumn(source.Get());
    if (s < 0) {
        AssertionFailure(kFile, 625);
        return 1;
    }
    auto* p = dynamic_cast<LItemConditionsParam*>(n->GetPayload().Get());
    if (!p) {
        AssertionFailure(kFile, 628);
        return 1;
    }
    const bool now = (p->conditions & kCondHoverShown) != 0;
    const bool before = (p->previousConditions & kCondHoverShown) != 0;
    // The payload covers more conditions than hover, so a report in which the hover bit did not
    // change ends here, as does one without an item.
    if (p->mItemIndex < 0 || now == before)
        return 1;
    // A row lit by this very mirroring is not mirrored again.
    if (now && !p->mMouseOver)
        return 1;
    for (size_t j = mColumns.size(); j-- > 0;)
        if (static_cast<int32_t>(j) != s)
            mColumns[j]->SetItemForcedHover(static_cast<uint32_t>(p->mItemIndex), now);
    return 1;
}

// The report is posted anew in this control's name, so listeners deal with one source and not with
// columns. The column's payload is not passed on; the same goes for the two methods below.
NotificationHandlerResultCode LMultiColumnListBox::ForwardItemActivated(const RCPtr<LNotificationDistributor>&,
                                                                        const ConstRCPtr<LNotification>&)
{
    PostNotification("NID_ITEM_ACTIVATED");
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::ForwardItemDoubleClicked(const RCPtr<LNotificationDistributor>&,
                                                                            const ConstRCPtr<LNotification>&)
{
    PostNotification("NID_ITEM_DOUBLE_CLICKED");
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::ForwardItemRightClick(const RCPtr<LNotificationDistributor>&,
                                                                         const ConstRCPtr<LNotification>&)
{
    PostNotification("NID_ITEM_RIGHT_CLICK");
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::OnFirstColumnScroll(const RCPtr<LNotificationDistributor>&,
                                                                       const ConstRCPtr<LNotification>&)
{
    // Covers scrolling that starts in column 0 itself: the panel takes over the offset, and
    // OnScrollOffsetChanged hands it to the other columns. While that runs the flag is set and
    // this does nothing.
    if (!mFirstColumnScrollSuspended && !mColumns.empty())
        SetScrollOffset(mColumns[0]->GetScrollOffset());
    return 1;
}

NotificationHandlerResultCode
LMultiColumnListBox::OnFirstColumnExtentChange(const RCPtr<LNotificationDistributor>&,
                                               const ConstRCPtr<LNotification>&)
{
    if (!mColumns.empty())
        SetVerticalStep(mColumns[0]->GetVerticalStep());
    UpdateScrollbars();
    UpdateClientExtent();
    return 1;
}

NotificationHandlerResultCode LMultiColumnListBox::OnHeaderClick(const RCPtr<LNotificationDistributor>& source,
                                                                 const ConstRCPtr<LNotification>&)
{
    // The smaller count, so a header without a column never reaches SortByColumn.
    const size_t count = std::min(mHeaderButtons.size(), mColumns.size());
    for (size_t i = count; i-- > 0;)
        if (static_cast<LNotificationDistributor*>(mHeaderButtons[i].Get()) == source.Get()) {
            SortByColumn(static_cast<uint32_t>(i));
            break;
        }
    return 1;
}

void LMultiColumnListBox::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                              const ConstRCPtr<LNotification>& notification)
{
    // Handle tells by its result whether a handler took the notification; what it did not take,
    // and anything that comes before creation is done, goes on to LPanel.
    if (IsCreated() && mNotificationHandlerRCPtr && notification &&
        mNotificationHandlerRCPtr->Handle(source, notification))
        return;
    LPanel::ReceiveNotification(source, notification);
}

QFRESULT LMultiColumnListBox::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // Both the handler's entry and the panel's subscription have to go, so the call is passed on
    // after the handler has dropped its own.
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LPanel::Unsubscribe(distributor, name);
}

} // namespace QF
