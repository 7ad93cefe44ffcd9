#include "Controls/ListBox.h"

#include "Application/FrameworkAppServices.h"
#include "ControlBase/ControlFactory.h"
#include "ControlBase/RootWindow.h"
#include "ControlBase/StringTable.h"
#include "ObjectBase/Assert.h"
#include "Renderer/Renderer.h"
#include "System/ClipBoard.h"
#include "Utilities/Graphics/Font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/Listbox.cpp";
constexpr const char* kHeader = "Controls/Listbox.h";
// "ITEM.<n>" keys above this are refused: a skin cannot ask for millions of items.
constexpr long kMaxTableItem = 65535;
const RCPtr<LTaggableObject> kNoData;

class ItemText : public LTaggableObject
{
public:
    explicit ItemText(const String& text) : mText(text) {}
    String ToString() const override { return mText; }

private:
    String mText;
};

String TextOf(const RCPtr<LTaggableObject>& data)
{
    return data ? data->ToString() : String();
}

int CompareNoCase(const String& a, const String& b)
{
    return strcasecmp(a.GetCString(), b.GetCString());
}

bool Equal(const String& a, const String& b, bool caseSensitive)
{
    return caseSensitive ? std::strcmp(a.GetCString(), b.GetCString()) == 0 : CompareNoCase(a, b) == 0;
}
} // namespace

LListBox::LListBox(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LListBox::~LListBox()
{
    mEnsuringRows = true;
    mItemStates.clear();
    mRows.clear();
    mItemDescriptorRCPtr = nullptr;
    mListHandlerRCPtr = nullptr;
}

// ---------------------------------------------------------------------------
// Creation

QFRESULT LListBox::Initialize()
{
    const QFRESULT r = LScrollView::Initialize();
    mListHandlerRCPtr = new LNotificationHandler<LListBox>(this);
    if (r < 0)
        return r;
    SetAutoClientExtent(0, 0, 0);
    if (RCPtr<LControl> sample = FindChildByName(String("templateItem"))) {
        mItemDescriptorRCPtr = sample->GetDescriptor();
        MeasureItemControl(sample);
        sample->SetParent(nullptr); // the pattern leaves the tree
        SetVerticalStep(mRowHeight);
        UpdateScrollbars();
        if (RCPtr<LStringTable> table = GetStringTable())
            SetStringTable(table);
        EnsureItemControls();
        return r;
    }
    for (int n = 1;; ++n) {
        RCPtr<LControl> child = FindChildByName(String(("item" + std::to_string(n)).c_str()));
        auto* row = dynamic_cast<LListBoxItem*>(child.Get());
        if (!row)
            break;
        if (n == 1)
            MeasureItemControl(child);
        const String text = row->GetLabel();
        AddRow(RCPtr<LListBoxItem>(row));
        InsertItemState(n - 1);
        GetItemState(n - 1).mDataRCPtr = new ItemText(text);
    }
    if (!mRows.empty()) {
        RebindFrom(0);
        if (mMenuMode)
            SetClientHeight(static_cast<int32_t>(GetContentHeight()));
        UpdateItemControlWidths();
        if (mSorted)
            SortAllItems();
    }
    return r;
}

QFRESULT LListBox::AddRow(const RCPtr<LListBoxItem>& row)
{
    const RCPtr<LNotificationDistributor> source(static_cast<LNotificationDistributor*>(row.Get()));
    const struct
    {
        NotificationHandlerResultCode (LListBox::*method)(const RCPtr<LNotificationDistributor>&,
                                                          const ConstRCPtr<LNotification>&);
        const char* name;
        int line;
    } entries[] = {
        {&LListBox::OnItemMouseDown, "NID_MOUSE_DOWN", 1889},
        {&LListBox::OnItemMouseUp, "NID_MOUSE_UP", 1890},
        {&LListBox::OnItemLeftDragConditionChange, "NID_LEFT_DRAG_CONDITION_CHANGE", 1891},
        {&LListBox::OnItemHoverConditionChange, "NID_HOVER_CONDITION_CHANGE", 1892},
    };
    for (const auto& e : entries)
        if (mListHandlerRCPtr->Subscribe(e.method, source, InternNotificationName(e.name)) < 0)
            AssertionFailure(kFile, e.line);
    row->SetMenuMode(mMenuMode);
    row->SetUseParentToolTip(true);
    row->SetDragThreshold(mRowDragThreshold);
    mRows.push_back(row);
    return 0;
}

QFRESULT LListBox::MeasureItemControl(const RCPtr<LControl>& sample)
{
    if (!sample)
        return 0;
    const double width = mRect.width;
    // The sample is laid out with the list at its smallest width.
    SizeLimit minimum, maximum;
    GetLimitPlacement(0, minimum, maximum);
    const SizeLimit keptMinimum = minimum;
    SetLimitPlacement(0, SizeLimit(), maximum);
    SetClientWidth(static_cast<int32_t>(width - GetClientRect().width));

    const String text = sample->GetLabel();
    sample->SetText(String());
    mTextMargin = static_cast<int32_t>(std::lround(sample->GetRect().width));
    sample->SetText(String("{WXyg|}"));
    mRowHeight = static_cast<int32_t>(std::lround(sample->GetRect().height));
    if (mRowHeight < 1) {
        AssertionFailure(kFile, 144);
        mRowHeight = 14;
    }
    sample->SetText(text);

    // A list that grows with its items never shrinks below its skin's width.
    minimum = keptMinimum;
    if (TemplateExpands() && minimum.mAbs == 0.0)
        minimum.mAbs = std::trunc(width);
    SetLimitPlacement(0, minimum, maximum);
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    GetAxisPlacement(0, position, docked, size);
    if (mDescriptorRCPtr && mDescriptorRCPtr->mLayoutRCPtr)
        size = mDescriptorRCPtr->mLayoutRCPtr->Size(0);
    SetAxisPlacement(0, position, docked, size);
    // The frame around the rows is added by SetClientHeight itself.
    if (mMenuMode)
        SetClientHeight(mRowHeight * std::max(1, GetItemCount()));
    mMetricsKnown = true;
    return 0;
}

QFRESULT LListBox::CreateItemControl()
{
    const int32_t rows = GetRowCount();
    RCPtr<LLayoutDescriptor> layout = mItemDescriptorRCPtr->mLayoutRCPtr
                                          ? mItemDescriptorRCPtr->mLayoutRCPtr->Clone()
                                          : new LLayoutDescriptor;
    // Rows are docked vertically: they keep their place while the list
    // scrolls. Each starts where the one above ends, so rows of another
    // height (a menu's separators) stack without gaps.
    if (rows == 0 || !mRows.back()) {
        layout->mYPlacement.mPosition.mKind = kRefClient;
        layout->mYPlacement.mPosition.mControlName = String();
        layout->mYPlacement.mPosition.mRel = 0;
    } else {
        layout->mYPlacement.mPosition.mKind = kRefPositionControl;
        layout->mYPlacement.mPosition.mControlName = mRows.back()->GetName();
        layout->mYPlacement.mPosition.mRel = 1;
    }
    layout->mYPlacement.mPosition.mAbs = 0;
    layout->mYPlacement.mAnchor = 0;
    layout->mYIsDocked = true;
    layout->mTextOverflowX = kTextClip;
    LControlFactory& factory = LControlFactory::Get();
    RCPtr<LControlDescriptor> d = factory.CloneDescriptor(
        mItemDescriptorRCPtr, layout, String(("ItemControl" + std::to_string(rows + 1)).c_str()));
    if (!d) {
        AssertionFailure(kFile, 1884);
        return QF_E_FAIL;
    }
    RCPtr<LControl> control = factory.CreateChildControl(d, Self());
    auto* row = dynamic_cast<LListBoxItem*>(control.Get());
    if (!row || control->GetParent().Get() != this) {
        AssertionFailure(kFile, 1887);
        return QF_E_FAIL;
    }
    AddRow(RCPtr<LListBoxItem>(row));
    int32_t bound;
    if (BindItemControl(mTopIndex + rows, bound) < 0)
        AssertionFailure(kFile, 1903);
    return 0;
}

QFRESULT LListBox::EnsureItemControls()
{
    if (mEnsuringRows || mApplyingDescriptor)
        return 0;
    if (!mMetricsKnown || !mItemDescriptorRCPtr)
        return 1;
    mEnsuringRows = true;
    const RectT<double> look = GetLookRect(-1);
    for (;;) {
        const double bottom = GetRowBottom(GetRowCount() - 1);
        if (!(bottom < look.y + look.height + mScrollOffset.y))
            break;
        // A row that does not move the bottom edge (no height, not made) ends the loop.
        if (CreateItemControl() < 0 || !(GetRowBottom(GetRowCount() - 1) > bottom))
            break;
    }
    mEnsuringRows = false;
    return 0;
}

// ---------------------------------------------------------------------------
// Rows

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

void LListBox::DropTemplateRows()
{
    if (!mItemDescriptorRCPtr)
        return; // static rows come from the skin and are re-skinned with it
    for (auto it = mRows.rbegin(); it != mRows.rend(); ++it) {
        const RCPtr<LNotificationDistributor> source(static_cast<LNotificationDistributor*>(it->Get()));
        for (const char* name : {"NID_MOUSE_DOWN", "NID_MOUSE_UP", "NID_LEFT_DRAG_CONDITION_CHANGE",
                                 "NID_HOVER_CONDITION_CHANGE"})
            if (mListHandlerRCPtr)
                mListHandlerRCPtr->Unsubscribe(source, InternNotificationName(name));
        (*it)->SetParent(nullptr);
    }
    mRows.clear();
}

QFRESULT LListBox::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    mApplyingDescriptor = true;
    if (IsCreated())
        DropTemplateRows();
    mItemDescriptorRCPtr = nullptr;
    const QFRESULT r = LScrollView::ApplyDescriptor(descriptor);
    mApplyingDescriptor = false;
    if (IsCreated()) {
        UpdateListLook(); // the new looks start with none shown
        if (mItemDescriptorRCPtr) {
            SetVerticalStep(mRowHeight);
            UpdateScrollbars();
        }
    }
    EnsureItemControls();
    RebindFrom(mTopIndex);
    if (IsCreated()) {
        mContentWidth = -1; // measured afresh with the new rows' font and margin
        RecalcContentWidth();
    }
    return r;
}

QFRESULT LListBox::ApplyChildDescriptor(const RCPtr<LControl>& child,
                                        const RCPtr<LControlDescriptor>& descriptor)
{
    if (child || !descriptor)
        return LScrollView::ApplyChildDescriptor(child, descriptor);
    // The skin's template has no control: a sample measures it and leaves.
    if (!(descriptor->mName == "templateItem")) {
        AssertionFailure(kFile, 1090);
        return QF_E_FAIL;
    }
    mItemDescriptorRCPtr = descriptor;
    RCPtr<LControl> sample = LControlFactory::Get().CreateChildControl(descriptor, Self());
    if (!sample) {
        AssertionFailure(kFile, 1098);
        return 0;
    }
    MeasureItemControl(sample);
    sample->SetParent(nullptr);
    return 0;
}

// ---------------------------------------------------------------------------
// Widths and heights

int32_t LListBox::MeasureItemWidth(uint32_t index)
{
    if (mRows.empty())
        return 0;
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 2104);
        return 0;
    }
    const String text = TextOf(GetItemState(static_cast<int32_t>(index)).mDataRCPtr);
    RCPtr<LMeasurementRenderer> renderer = text.IsEmpty() ? nullptr : GetAppMeasurementRenderer();
    const RCPtr<LFont>& font = mRows.front()->GetFont();
    const float width = renderer ? renderer->MeasureText(text, ConstRCPtr<LFont>(font.Get())).width : 0.0f;
    return static_cast<int32_t>(width + 0.5f + mTextMargin);
}

double LListBox::GetContentHeight()
{
    return double(GetShownItemCount()) * mRowHeight;
}

QFRESULT LListBox::SetContentWidth(int32_t width)
{
    if (mBulkUpdate || width == mContentWidth)
        return 1;
    mContentWidth = width;
    UpdateItemControlWidths();
    if (TemplateExpands())
        SetClientWidth(mContentWidth + VerticalBarWidth());
    return 0;
}

QFRESULT LListBox::RecalcContentWidth()
{
    if (mBulkUpdate)
        return 1;
    int32_t widest = 0;
    for (int32_t i = 0; i < GetItemCount(); ++i)
        widest = std::max(widest, MeasureItemWidth(static_cast<uint32_t>(i)));
    return SetContentWidth(widest);
}

QFRESULT LListBox::UpdateItemControlWidths()
{
    if (mBulkUpdate)
        return 1;
    const bool follow = !mItemDescriptorRCPtr || !mItemDescriptorRCPtr->mLayoutRCPtr ||
                        mItemDescriptorRCPtr->mLayoutRCPtr->mXSize.mKind == kRefSelf;
    const QFRESULT r = SetClientExtent(follow ? mContentWidth : 0.0, GetContentHeight());
    if (follow && mItemDescriptorRCPtr)
        for (auto& row : mRows) {
            AxisPlacement position;
            bool docked;
            PlacementReference size;
            row->GetAxisPlacement(0, position, docked, size);
            position.mAnchor = 0.5;
            position.mPosition.mKind = kRefClient;
            position.mPosition.mRel = 0.5;
            position.mPosition.mAbs = 0;
            size.mKind = kRefSelf;
            size.mAbs = mContentWidth;
            row->SetAxisPlacement(0, position, docked, size);
        }
    return r;
}

QFRESULT LListBox::SetClientWidth(int32_t width)
{
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    GetAxisPlacement(0, position, docked, size);
    size.mKind = kRefSelf;
    size.mRel = 0;
    size.mAbs = std::round(mRect.width - GetLookRect(-1).width + width);
    return SetAxisPlacement(0, position, docked, size) ? 0 : 1;
}

QFRESULT LListBox::SetClientHeight(int32_t height)
{
    if (mBulkUpdate)
        return 1;
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    GetAxisPlacement(1, position, docked, size);
    size.mKind = kRefSelf;
    size.mRel = 0;
    size.mAbs = std::round(mRect.height - GetLookRect(-1).height + height);
    return SetAxisPlacement(1, position, docked, size) ? 0 : 1;
}

QFRESULT LListBox::SnapHeightToItems()
{
    const double frame = std::trunc(mRect.height - GetLookRect(-1).height);
    const double row = mRowHeight;
    SizeLimit minimum, maximum;
    GetLimitPlacement(1, minimum, maximum);
    for (SizeLimit* limit : {&minimum, &maximum})
        if (limit->mAbs > frame)
            limit->mAbs = std::max(row * std::trunc((limit->mAbs - frame) / row) + frame, frame + row);
    if (minimum.mAbs > 0.0 || maximum.mAbs > 0.0)
        SetLimitPlacement(1, minimum, maximum);
    AxisPlacement position;
    bool docked;
    PlacementReference size;
    GetAxisPlacement(1, position, docked, size);
    if (size.mAbs > 0.0) {
        size.mAbs = std::max(row * std::trunc(size.mAbs / row) + frame, frame + row);
        SetAxisPlacement(1, position, docked, size);
    }
    return 0;
}

bool LListBox::TemplateExpands() const
{
    return mItemDescriptorRCPtr && mItemDescriptorRCPtr->mLayoutRCPtr &&
           mItemDescriptorRCPtr->mLayoutRCPtr->mTextOverflowX == kTextExpand;
}

int32_t LListBox::VerticalBarWidth() const
{
    return IsVerticalScrollbarVisible() ? static_cast<int32_t>(GetVerticalScrollbar()->GetRect().width) : 0;
}

void LListBox::OnScrollbarVisibilityChanged(int axis)
{
    LScrollView::OnScrollbarVisibilityChanged(axis);
    if (axis == 1 && TemplateExpands())
        SetClientWidth(mContentWidth + VerticalBarWidth());
}

// ---------------------------------------------------------------------------
// The item store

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

QFRESULT LListBox::SwapItemStates(int32_t a, int32_t b)
{
    std::swap(GetItemState(a), GetItemState(b));
    return 0;
}

int32_t LListBox::InsertItem(uint32_t index, const RCPtr<LTaggableObject>& data)
{
    const int32_t at = static_cast<int32_t>(std::min<uint32_t>(index, static_cast<uint32_t>(GetItemCount())));
    InsertItemState(at);
    GetItemState(at).mDataRCPtr = data;
    EnsureItemControls();
    RebindFrom(at);
    UpdateItemControlWidths();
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

int32_t LListBox::SetItemCount(uint32_t count)
{
    if (count == static_cast<uint32_t>(GetItemCount()))
        return static_cast<int32_t>(count);
    mBulkUpdate = true;
    while (static_cast<uint32_t>(GetItemCount()) < count)
        InsertItem(static_cast<uint32_t>(GetItemCount()), nullptr);
    for (int32_t i = GetItemCount() - 1; i >= static_cast<int32_t>(count); --i)
        RemoveItem(static_cast<uint32_t>(i));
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

QFRESULT LListBox::RemoveItem(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 619);
        return QF_E_INVALIDARG;
    }
    const int32_t i = static_cast<int32_t>(index);
    const int32_t w0 = mBulkUpdate ? -1 : MeasureItemWidth(index);
    DeselectItem(index);
    if (mCaretIndex == i)
        AssertionFailure(kFile, 626);
    if (mAnchorIndex == i)
        AssertionFailure(kFile, 627);
    RemoveItemState(i);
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
    if (w0 == mContentWidth)
        RecalcContentWidth();
    if (mMenuMode)
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    if (GetItemCount() > 0 && !mBulkUpdate)
        ScrollItemIntoView(static_cast<uint32_t>(std::min(mTopIndex, GetItemCount() - 1)));
    return GetItemCount();
}

QFRESULT LListBox::RemoveAllItems()
{
    if (GetItemCount() == 0)
        return 1;
    DeselectAll();
    QFRESULT result = 0;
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

bool LListBox::SortAllItems()
{
    const QFRESULT r = SortItems(0, static_cast<uint32_t>(GetItemCount()));
    if (r < 0)
        AssertionFailure(kHeader, 274);
    return r >= 0;
}

QFRESULT LListBox::SortItems(uint32_t first, uint32_t count)
{
    if (count == 0)
        return 1;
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
    for (uint32_t k = 0; k < count; ++k)
        where[k] = at[k] = static_cast<int32_t>(first + k);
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
    SetSelectionValue(index, selection);
    RefreshItem(index);
    return 0;
}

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

int32_t LListBox::FindItemByText(const String& text, bool caseSensitive)
{
    for (int32_t i = GetItemCount() - 1; i >= 0; --i) {
        const RCPtr<LTaggableObject>& data = GetItemState(i).mDataRCPtr;
        if (data && Equal(data->ToString(), text, caseSensitive))
            return i;
    }
    return -1;
}

int32_t LListBox::SelectItemByText(const String& text, int32_t start, bool caseSensitive)
{
    const int32_t count = GetItemCount();
    if (start < -1 || start >= count)
        start = -1;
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
        const size_t at = end == digits ? 0u : static_cast<size_t>(n);
        if (texts.size() <= at) {
            texts.resize(at + 1);
            given.resize(at + 1);
        }
        if (given[at])
            AssertionFailure(kFile, 754);
        texts[at] = value;
        given[at] = true;
    }
    mBulkUpdate = true;
    SetItemCount(static_cast<uint32_t>(texts.size()));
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

bool LListBox::IsItemHidden(uint32_t index)
{
    if (index >= static_cast<uint32_t>(GetItemCount())) {
        AssertionFailure(kFile, 2326);
        return true;
    }
    return GetItemState(static_cast<int32_t>(index)).mHidden;
}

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
    const int32_t r = GetItemRowIndex(static_cast<int32_t>(index));
    if (r < 0)
        return 0;
    mRows[static_cast<size_t>(r)]->SetText(TextOf(GetItemState(static_cast<int32_t>(index)).mDataRCPtr));
    int32_t row;
    BindItemControl(static_cast<int32_t>(index), row);
    if (row != r)
        AssertionFailure(kFile, 349);
    if (mMenuMode) {
        UpdateItemControlWidths();
        SetClientHeight(static_cast<int32_t>(GetContentHeight()));
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Selection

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

// ---------------------------------------------------------------------------
// Rows' pointer input

RCPtr<LMouseButtonParam> LListBox::InListCoordinates(const RCPtr<LListBoxItem>& row,
                                                     const LMouseButtonParam& p)
{
    const RectT<double> bounds = row->GetBoundsInParent();
    return LMouseButtonParam::Create(p.button, {p.x + RoundToInt(bounds.x), p.y + RoundToInt(bounds.y)},
                                     p.modifiers, p.doubleClick, p.buttonsDown, p.pointerIndex);
}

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
    if (!mMultiSelect) {
        SelectRange(index, i, true);
    } else if (mSelectionStyle == 1) {
        if (!ctrl && !shift) {
            SelectRange(index, i, true);
        } else if (shift && !ctrl) {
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
        toggle = true;
    }
    if (toggle) {
        if (row->GetValue() >= 0.5)
            DeselectItem(index);
        else
            SelectRange(index, i, false);
    }
    if (p->doubleClick)
        PostNotification("NID_ITEM_DOUBLE_CLICKED");
}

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
            if (mMultiSelect) {
                if (i >= 0 && i < GetItemCount() && GetItemState(i).mSelectionValue < 0.5) {
                    ClickItem(row, copy);
                    mPressedIndex = i;
                }
            } else {
                ClickItem(row, copy);
            }
        } else if (row->IsEnabled(true)) {
            const int32_t i = HitTestItem(copy->GetPoint());
            if (i >= 0 && GetItemState(i).mSelectionValue < 0.5)
                AssertionFailure(kFile, 1336);
        }
    } else if (p->button == 4 && !mMenuMode) {
        RightClickItem(row, InListCoordinates(row, *p));
    }
    return 0;
}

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
        mPressedIndex = -1;
    }
    return 0;
}

QFRESULT LListBox::ConditionNotification(const RCPtr<LNotificationDistributor>& source,
                                         const ConstRCPtr<LNotification>& n, bool hover)
{
    RCPtr<LListBoxItem> row(dynamic_cast<LListBoxItem*>(source.Get()));
    auto* c = n ? dynamic_cast<LConditionsParam*>(n->GetPayload().Get()) : nullptr;
    if (!row || !c || !row->IsEnabled(true))
        return 0;
    if (hover && mMenuMode && (c->conditions & kCondHoverShown) &&
        !(c->previousConditions & kCondHoverShown)) {
        const int32_t i = GetItemIndexOfControl(row.Get());
        if (i < 0)
            AssertionFailure(kFile, 1406);
        else if (i < GetItemCount())
            SelectRange(static_cast<uint32_t>(i), -1, true);
    }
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
        const PointT<int> q{p->x + RoundToInt(mRect.x), p->y + RoundToInt(mRect.y)};
        const RectT<double>& r = owner->GetRect();
        if (q.x < 0 || q.y < 0 || q.x >= r.width || q.y >= r.height)
            SetVisible(false);
    }
}

// ---------------------------------------------------------------------------
// Keys, conditions, notifications

QFRESULT LListBox::ProcessKey(const RCPtr<LKeyParam>& key)
{
    if (!key)
        return 1;
    const KeyCode& c = key->key;
    auto is = [&](int vk, bool shift) {
        return c == KeyCode::FromVirtualKey(vk, shift ? kModifierShift : 0);
    };
    constexpr int kUp = 38, kDown = 40, kReturnKey = 13;
    const int32_t count = GetItemCount();
    for (bool shift : {false, true}) {
        for (int direction : {-1, 1}) {
            if (!is(direction < 0 ? kUp : kDown, shift))
                continue;
            int32_t i = direction < 0 ? mCaretIndex - 1 : mCaretIndex + 1;
            if (direction < 0 && mCaretIndex <= 0)
                return 0;
            for (; i >= 0 && i < count; i += direction) {
                if (!IsItemSelectable(i))
                    continue;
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

void LListBox::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    LScrollView::OnConditionsChanged(p);
    if (!p || !((p->previousConditions ^ p->conditions) & (kCondHasFocus | kCondEnabled)))
        return;
    UpdateListLook();
}

void LListBox::UpdateListLook()
{
    int32_t look = !IsEnabled(true) ? 1 : HasFocus() ? 2 : 0;
    if (!HasLook(look))
        look = 0;
    if (HasLook(look))
        SelectLook(look);
}

void LListBox::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                   const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mListHandlerRCPtr && notification && mListHandlerRCPtr->Handle(source, notification))
        return;
    LScrollView::ReceiveNotification(source, notification);
}

QFRESULT LListBox::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mListHandlerRCPtr)
        mListHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LScrollView::Unsubscribe(distributor, name);
}

QFRESULT LListBox::SetMenuMode(bool on)
{
    for (auto it = mRows.rbegin(); it != mRows.rend(); ++it)
        (*it)->SetMenuMode(on);
    mMenuMode = on;
    return 0;
}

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
