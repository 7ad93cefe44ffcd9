/*
 * Builds the row controls of a list and keeps enough of them to fill the visible area. Rows come
 * either from a "templateItem", which is measured, taken out of the tree and cloned as needed, or
 * from controls "item1", "item2" and so on in the skin. MeasureItemControl must run before
 * EnsureItemControls, which adds rows through CreateItemControl and AddRow. A new skin drops the
 * cloned rows, takes in the new template and fills the area again; mItemDescriptorRCPtr tells the
 * two kinds of list apart.
 */
#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxSupport.h"

#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <cmath>

namespace QF {

using namespace listBoxSupport;

LListBox::LListBox(const RCPtr<LControl>& parent, const String& name) : LScrollView(parent, name) {}

LListBox::~LListBox()
{
    // With this flag set EnsureItemControls returns at once, so no row is made while the list is
    // torn down.
    mEnsuringRows = true;
    mItemStates.clear();
    mRows.clear();
    mItemDescriptorRCPtr = nullptr;
    mListHandlerRCPtr = nullptr;
}

QFRESULT LListBox::Initialize()
{
    const QFRESULT r = LScrollView::Initialize();
    mListHandlerRCPtr = new LNotificationHandler<LListBox>(this);
    if (r < 0)
        return r;
    SetAutoClientExtent(0, 0, 0);
    if (RCPtr<LControl> sample = FindChildByName(String("templateItem"))) {
        // The descriptor is what later rows are cloned from, so it is taken before the sample
        // leaves.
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
        // Numbering must have no gaps: with "item1", "item2" and "item4" the list gets two rows.
        if (!row)
            break;
        if (n == 1)
            MeasureItemControl(child);
        // The skin's text moves into the item's state, which is counted from 0: "item1" is item 0.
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
    // A failed subscription is reported but the row is still added. DropTemplateRows removes the
    // same four names, so the two lists must match.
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
    // The limits are lifted for measuring and set again below; the caller's minimum would
    // otherwise keep the list from shrinking.
    const SizeLimit keptMinimum = minimum;
    SetLimitPlacement(0, SizeLimit(), maximum);
    SetClientWidth(static_cast<int32_t>(width - GetClientRect().width));

    const String text = sample->GetLabel();
    // With no text, the width left over is the row's own margin.
    sample->SetText(String());
    mTextMargin = static_cast<int32_t>(std::lround(sample->GetRect().width));
    // Tall letters and descenders give a row height that fits any ordinary text.
    sample->SetText(String("{WXyg|}"));
    mRowHeight = static_cast<int32_t>(std::lround(sample->GetRect().height));
    // A height below 1 would give rows that never fill the area, so 14 stands in.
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
    // SetClientWidth has changed the width's placement, so the size is taken from the skin's
    // layout again where there is one.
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
    // From here on EnsureItemControls may create rows.
    mMetricsKnown = true;
    return 0;
}

QFRESULT LListBox::CreateItemControl()
{
    const int32_t rows = GetRowCount();
    // The layout is cloned because the lines below change it for this row; the template must stay
    // as it is for the next.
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
        // The row above is found by name, so row names must be unique; they are numbered from
        // "ItemControl1".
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
    // The factory may return another type of control or none; failing here also ends the loop in
    // EnsureItemControls.
    if (!row || control->GetParent().Get() != this) {
        AssertionFailure(kFile, 1887);
        return QF_E_FAIL;
    }
    AddRow(RCPtr<LListBoxItem>(row));
    int32_t bound;
    // rows was counted before the new row was added, so it is the row's index: with top item 10
    // and four rows before it, the new row shows item 14.
    if (BindItemControl(mTopIndex + rows, bound) < 0)
        AssertionFailure(kFile, 1903);
    return 0;
}

QFRESULT LListBox::EnsureItemControls()
{
    // Guards against a nested call while rows are being made and against filling the area halfway
    // through a change of skin.
    if (mEnsuringRows || mApplyingDescriptor)
        return 0;
    if (!mMetricsKnown || !mItemDescriptorRCPtr)
        return 1;
    mEnsuringRows = true;
    const RectT<double> look = GetLookRect(-1);
    // Rows are added until the last one reaches the bottom edge. With an area 100 high at y 0, no
    // scrolling and rows of 30, bottoms of 30, 60 and 90 go on and 120 stops, so the fourth row is
    // partly cut off.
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

void LListBox::DropTemplateRows()
{
    if (!mItemDescriptorRCPtr)
        return; // static rows come from the skin and are re-skinned with it
    // The last row goes first because each row is placed against the one above it. Its
    // subscriptions end before it leaves the tree.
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
    // This must come before the template is cleared: DropTemplateRows takes a list without one for
    // static rows and keeps them.
    if (IsCreated())
        DropTemplateRows();
    mItemDescriptorRCPtr = nullptr;
    const QFRESULT r = LScrollView::ApplyDescriptor(descriptor);
    mApplyingDescriptor = false;
    if (IsCreated()) {
        UpdateListLook(); // the new looks start with none shown
        // The template is set again only if the new skin brought one through ApplyChildDescriptor.
        if (mItemDescriptorRCPtr) {
            SetVerticalStep(mRowHeight);
            UpdateScrollbars();
        }
    }
    // Possible only now that mApplyingDescriptor is off. The rows are then bound again from the
    // current top item, so the scroll position is kept.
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
    // Kept even if no sample can be made; the measurements then stay as they were.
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

} // namespace QF
