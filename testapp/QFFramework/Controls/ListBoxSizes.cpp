// Widths and heights: the content width measured from the items' texts, the rows' widths,
// and client sizes snapped to whole rows.

#include "QFFramework/Controls/ListBox.h"
#include "QFFramework/Controls/ListBoxSupport.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Renderer/Renderer.h"
#include "QFFramework/Utilities/Graphics/Font.h"

#include <algorithm>
#include <cmath>

namespace QF {

using namespace listBoxSupport;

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
    // Rows wider than the list begin at its left edge: centred, their left
    // part would lie before the smallest scroll offset, out of reach.
    const bool wider = mContentWidth > GetClientRect().width;
    if (follow && mItemDescriptorRCPtr)
        for (auto& row : mRows) {
            AxisPlacement position;
            bool docked;
            PlacementReference size;
            row->GetAxisPlacement(0, position, docked, size);
            position.mAnchor = wider ? 0.0 : 0.5;
            position.mPosition.mKind = kRefClient;
            position.mPosition.mRel = wider ? 0.0 : 0.5;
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

} // namespace QF
