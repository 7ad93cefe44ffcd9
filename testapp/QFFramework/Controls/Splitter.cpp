/*
 * Lets the user drag a bar that is placed relative to an anchor control, by changing the anchor's
 * size and letting the layout carry the bar along. A press arms the drag; OnDragStart then works
 * out the allowed range and makes the bar's placement absolute, AdjustDragArea hands that range to
 * the drag machinery, and OnDragged turns the movement into a new anchor size. RestorePlacement
 * puts the relative placement back when the drag or the press ends. Outside a drag,
 * OnParentResized uses the same range calculation to correct a bar that a resize pushed out of
 * bounds.
 */
#include "QFFramework/Controls/Splitter.h"

#include "QFFramework/Application/CursorNames.h"
#include "QFFramework/ControlBase/RootWindow.h"

#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/Splitter";

double SizeOn(const LControl& c, int axis)
{
    return axis == 0 ? c.GetRect().width : c.GetRect().height;
}

double PositionOn(const LControl& c, int axis)
{
    return axis == 0 ? c.GetRect().x : c.GetRect().y;
}

// The smallest and largest size of a control on an axis (0: none).
void SizeLimits(const LControl& c, int axis, double& smallest, double& largest)
{
    // A limit that refers to a control comes out as 0, like a missing one, and so does a negative
    // one. Callers test largest > 0 before they use it; a smallest of 0 just lets the pane shrink
    // to nothing.
    SizeLimit minimum, maximum;
    c.GetLimitPlacement(axis, minimum, maximum);
    smallest = minimum.mToControl ? 0 : std::max(0.0, minimum.mAbs);
    largest = maximum.mToControl ? 0 : std::max(0.0, maximum.mAbs);
}
} // namespace

LSplitterBase::LSplitterBase(const RCPtr<LControl>& parent, const String& name, int32_t orientation)
    : LControl(parent, name), mOrientation(orientation)
{
}

void LSplitterBase::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (p) {
        // Held: pressed, or dragging (the drag clears the pressed bit).
        constexpr uint32_t kHeld = kCondLeftDown | kCondLeftDrag;
        // Both bits count as held, so the change from pressed to dragging is not mistaken for a
        // release, which would restore the placement in the middle of the drag.
        const bool down = p->conditions & kHeld, wasDown = p->previousConditions & kHeld;
        // The size cursor while the pointer is over the bar or drags it.
        const bool sizing = down || (p->conditions & kCondHover);
        // mShowsSizeCursor makes the swap happen once per visit. A second SetNamedCursor while
        // sizing would save the size cursor as the previous one, and leaving the bar could not
        // bring the old cursor back.
        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow()) {
            if (sizing && !mShowsSizeCursor) {
                mPreviousCursorName = window->SetNamedCursor(mOrientation == 0 ? UI_CURSOR_SIZE_NS : UI_CURSOR_SIZE_WE);
                mShowsSizeCursor = true;
            } else if (!sizing && mShowsSizeCursor) {
                window->SetNamedCursor(mPreviousCursorName);
                mShowsSizeCursor = false;
            }
        }
        // The second argument has the bit of the drag axis set: 2 for axis 1 (up and down), 1 for
        // axis 0.
        if (down && !wasDown) {
            SetDragMode(3, mOrientation == 0 ? 2u : 1u);
        } else if (!down && wasDown) {
            // Restoring comes before the anchor is dropped, because RestorePlacement does nothing
            // without an anchor. It also clears mDragging, so an OnDragEnd that follows does not
            // restore a second time.
            if (mDragging)
                RestorePlacement();
            mAnchorRCPtr = nullptr;
        }
    }
    // Focus adds 3 to a base of 0, 1 or 2: 2 for pressed with the pointer over the bar, 1 for
    // pressed with the pointer away or for plain hover, 0 otherwise. A captured bar that is not
    // pressed stays at 0 even under the pointer. So a focused, pressed bar under the pointer gets
    // 5.
    int32_t look;
    if (!IsEnabled(true)) {
        look = 6;
    } else {
        const uint32_t c = GetConditions();
        const bool focus = c & kCondHasFocus, over = c & kCondHover;
        if ((c & kCondCapture) && (c & kCondLeftDown))
            look = over ? (focus ? 5 : 2) : (focus ? 4 : 1);
        else if (c & kCondCapture)
            look = focus ? 3 : 0;
        else
            look = over ? (focus ? 4 : 1) : (focus ? 3 : 0);
    }
    SelectLook(look);
}

// Starts from 0 to kUnlimited and lets the anchor and each dependent pane narrow it. p is the
// bar's current position, and each bound is p plus or minus the room a control has left to shrink
// or grow. Conflicting limits can leave the minimum above the maximum.
void LSplitterBase::ComputeRange(double p, bool layoutPass)
{
    const int axis = GetDragAxis();
    mMinPosition = 0.0;
    mMaxPosition = kUnlimited;
    AxisPlacement position;
    bool docked = false;
    PlacementReference size;
    GetAxisPlacement(axis, position, docked, size);
    RCPtr<LControl> parent = GetParent();
    mAnchorRCPtr = nullptr;
    if (position.mPosition.mKind == kRefPositionControl) {
        if (position.mAnchor != 0 || position.mPosition.mRel != 1)
            AssertionFailure(kFile, 227);
        if (parent)
            mAnchorRCPtr = parent->FindChildByName(position.mPosition.mControlName);
        if (!mAnchorRCPtr)
            AssertionFailure(kFile, layoutPass ? 67 : 230);
    }
    if (mAnchorRCPtr) {
        AxisPlacement anchorPosition;
        bool anchorDocked = false;
        PlacementReference anchorSize;
        mAnchorRCPtr->GetAxisPlacement(axis, anchorPosition, anchorDocked, anchorSize);
        mAnchorStartSize = anchorSize.mAbs;
        // Only smallest survives from this call; largest is replaced below by the anchor's
        // GetMaxSize, where 0 again means no upper bound.
        double smallest, largest;
        SizeLimits(*mAnchorRCPtr, axis, smallest, largest);
        // The largest size the anchor asks for: a scroll view answers its children's extent.
        const PointT<double> preferred = mAnchorRCPtr->GetMaxSize();
        largest = std::max(0.0, axis == 0 ? preferred.x : preferred.y);
        // With the bar at 200, an anchor 150 wide that may shrink to 50 gives a minimum of 200 -
        // 100 = 100; a largest size of 300 gives a maximum of 200 + 150 = 350.
        mMinPosition = std::max(mMinPosition, p - (mAnchorStartSize - smallest));
        if (largest > 0)
            mMaxPosition = std::min(mMaxPosition, p + (largest - mAnchorStartSize));
    }
    if (!parent)
        return;
    // The panes laid out after the splitter that follow it or take their size from it.
    const int32_t own = parent->IndexOfChild(this, kListOrder);
    for (int32_t i = own + 1; i < parent->GetChildCount(); ++i) {
        RCPtr<LControl> pane = parent->GetChild(i);
        if (!pane)
            continue;
        AxisPlacement panePosition;
        bool paneDocked = false;
        PlacementReference paneSize;
        pane->GetAxisPlacement(axis, panePosition, paneDocked, paneSize);
        // A pane that takes its size from the bar is judged by that reference alone, even if its
        // position refers to the bar too.
        const bool sizedBy = paneSize.mKind == kRefSizeControl && paneSize.mControlName == GetName();
        const bool placedBy = !sizedBy && panePosition.mPosition.mKind == kRefPositionControl &&
                              panePosition.mPosition.mControlName == GetName();
        if (!sizedBy && !placedBy)
            continue;
        const double factor = sizedBy ? paneSize.mRel : panePosition.mPosition.mRel;
        double s = SizeOn(*pane, axis);
        // In the layout pass the rectangle already has the limits applied, which hides how far the
        // bar is out of range. The size is therefore calculated again without limits, and a pane
        // whose size does not differ adds no bound.
        if (layoutPass) {
            RectT<double> unlimited;
            if (LControl::CalcRectRelativeTo(pane->GetLayout(), parent.Get(), {}, {}, {}, unlimited) < 0) {
                AssertionFailure(kFile, 149);
                continue;
            }
            const double free = axis == 0 ? unlimited.width : unlimited.height;
            if (std::fabs(free - s) < 2.220446049250313e-15)
                continue; // not held by its limits
            s = free;
        }
        double smallest, largest;
        SizeLimits(*pane, axis, smallest, largest);
        // Factor 0 means the pane shrinks as the bar moves towards 0; any other factor means it
        // shrinks as the bar moves away. For the second case, with p 200, size 120 and smallest
        // 40, the maximum is 200 + 80 = 280. In a layout pass with an unlimited size of 30 it is
        // 200 - 10 = 190, so the bar is 10 too far.
        if (factor == 0) {
            mMinPosition = std::max(mMinPosition, p - (s - smallest));
            if (largest > 0)
                mMaxPosition = std::min(mMaxPosition, p + (largest - s));
        } else {
            mMaxPosition = std::min(mMaxPosition, p + (s - smallest));
            if (largest > 0)
                mMinPosition = std::max(mMinPosition, p - (largest - s));
        }
    }
}

void LSplitterBase::OnDragStart()
{
    const int axis = GetDragAxis();
    const double p = PositionOn(*this, axis);
    mStartPosition = p;
    // Has to run before the placement is edited: it finds the anchor through the relative
    // reference, which the edit below replaces with a client position.
    ComputeRange(p, false);
    if (mAnchorRCPtr) {
        // Absolute while dragged, so the splitter can follow the pointer.
        EditAxisPlacement(*this, axis, [&](AxisPlacement& position, PlacementReference&) {
            mSavedPlacementValue = position.mPosition.mAbs;
            mSavedPlacementFactor = position.mPosition.mRel;
            position.mPosition.mKind = kRefClient;
            position.mPosition.mRel = 0;
            position.mPosition.mAbs = p;
        });
    }
    mDragging = true;
    LControl::OnDragStart();
}

void LSplitterBase::AdjustDragArea(RectT<double>& area)
{
    // The drag machinery limits the pointer (in the parent); the range is the
    // splitter's own position, so both bounds move by the grab point.
    if (GetDragAxis() == 0) {
        // If the bar starts at 200 and was grabbed at 203, a range of 100 to 350 becomes a pointer
        // range of 103 to 353.
        area.x = mMinPosition + (mPointerPosition.x - mStartPosition);
        area.width = mMaxPosition - mMinPosition;
    } else {
        area.y = mMinPosition + (mPointerPosition.y - mStartPosition);
        area.height = mMaxPosition - mMinPosition;
    }
}

void LSplitterBase::OnDragged(const RCPtr<LPointWithModifiersParam>&)
{
    if (!mAnchorRCPtr)
        return;
    const int axis = GetDragAxis();
    AxisPlacement position;
    bool docked = false;
    PlacementReference size;
    GetAxisPlacement(axis, position, docked, size);
    // The movement is the total since the drag began, and it is added to the anchor's starting
    // size, so repeated calls do not accumulate. A start size of 150 and a move of 30 give 180
    // however many events came between.
    const double moved = position.mPosition.mAbs - mDragStartPlacement[axis];
    EditAxisPlacement(*mAnchorRCPtr, axis, [&](AxisPlacement&, PlacementReference& size) {
        size.mAbs = mAnchorStartSize + moved;
    });
}

// Undoes the three fields OnDragStart changed. The anchor's name was left in the placement, so
// setting the kind back is enough to refer to it again. Without an anchor nothing was changed, and
// only the flag is cleared.
void LSplitterBase::RestorePlacement()
{
    mDragging = false;
    if (!mAnchorRCPtr)
        return;
    const int axis = GetDragAxis();
    EditAxisPlacement(*this, axis, [&](AxisPlacement& position, PlacementReference&) {
        position.mPosition.mKind = kRefPositionControl;
        position.mPosition.mAbs = mSavedPlacementValue;
        position.mPosition.mRel = mSavedPlacementFactor;
    });
}

void LSplitterBase::OnDragEnd()
{
    if (mDragging)
        RestorePlacement();
    LControl::OnDragEnd();
}

QFRESULT LSplitterBase::OnParentResized()
{
    const QFRESULT result = LControl::OnParentResized();
    // During a drag the bar's placement is absolute, so ComputeRange would find no anchor and
    // clear the one the drag still needs.
    if (mDragging)
        return result;
    const int axis = GetDragAxis();
    const double p = PositionOn(*this, axis);
    ComputeRange(p, true);
    if (mAnchorRCPtr) {
        // The bounds are sorted because limits that cannot all be met may cross. With p at 200 and
        // an upper bound of 190 the shift is -10, and the anchor loses 10.
        const double low = std::min(mMinPosition, mMaxPosition), high = std::max(mMinPosition, mMaxPosition);
        const double shift = p < low ? low - p : p > high ? high - p : 0.0;
        if (shift != 0)
            EditAxisPlacement(*mAnchorRCPtr, axis,
                              [shift](AxisPlacement&, PlacementReference& size) { size.mAbs += shift; });
    }
    mAnchorRCPtr = nullptr; // kept only while a drag is possible
    return result;
}

} // namespace QF
