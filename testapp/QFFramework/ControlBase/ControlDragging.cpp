// Dragging a control with the left button: drag and drop onto targets,
// moving and resizing inside the parent (with auto-scroll near its edges),
// and the kinetic scroll of a control's own content.

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/Control";
// Width of the strip along a client edge where a held pointer starts auto-scroll. The drop target
// path uses it whole; moving and sizing shrink it when the drag area reaches past the visible
// part.
constexpr double kEdgeZone = 30.0;
} // namespace

// Walks up from the control itself, so a control that is a drag container is its own answer.
// Returns null when neither it nor an ancestor is one.
RCPtr<LControl> LControl::FindDragContainer(const RCPtr<LControl>& control)
{
    for (RCPtr<LControl> c = control; c; c = c->mParentRCPtr)
        if (c->IsDragContainer())
            return c;
    return nullptr;
}

// Takes the snapshot that OnDrag adds its displacement to. For mode 1 it first lifts the control
// out of its parent's clipping and converts free axes to docked ones; OnDragEnd reverses both.
void LControl::OnDragStart()
{
    if (!mLeftDrag)
        AssertionFailure(kFile, 1457);
    else {
        mDragStartSize = {mRect.width, mRect.height};
        mDragStartParentScroll = mParentRCPtr ? mParentRCPtr->mScrollOffset : PointT<double>();
        if (mDragMode == 1 && mLayoutRCPtr) {
            mDropTargetRCPtr = nullptr;
            // Read before clipping is switched off, so that OnDragEnd clips again only a control
            // that was clipped at the start.
            mDragUnclipped = !mLayoutRCPtr->mClipToParent;
            SetClipToParent(false); // drawn over everything
            // Remembers which axes were docked already: the loop below docks the others, and
            // OnDragEnd must release only those.
            mDragXFixed = mLayoutRCPtr->mXIsDocked;
            mDragYFixed = mLayoutRCPtr->mYIsDocked;
            // Docked axes keep the control under the pointer while the parent scrolls.
            for (int axis = 0; axis < 2; ++axis) {
                AxisPlacement position;
                bool docked;
                PlacementReference size;
                GetAxisPlacement(axis, position, docked, size);
                if (docked)
                    continue;
                // mRect counts in the parent's scrolled content, a docked position from its client
                // area, so the scroll offset comes off. At x 120 with the parent scrolled by 20,
                // the docked position is 100 and the control does not jump.
                position.mPosition.mAbs =
                    (axis == 0 ? mRect.x - mDragStartParentScroll.x : mRect.y - mDragStartParentScroll.y);
                position.mPosition.mKind = kRefClient;
                position.mPosition.mRel = 0;
                position.mAnchor = 0;
                SetAxisPlacement(axis, position, true, size);
            }
        }
    }
    // Must follow the conversion above, since in mode 1 the displacement is added to the converted
    // positions. Slots 0 and 1 hold the x and y position, 2 and 3 the x and y size, absolute parts
    // only.
    if (mLayoutRCPtr) {
        mDragStartPlacement[0] = mLayoutRCPtr->mXPlacement.mPosition.mAbs;
        mDragStartPlacement[1] = mLayoutRCPtr->mYPlacement.mPosition.mAbs;
        mDragStartPlacement[2] = mLayoutRCPtr->mXSize.mAbs;
        mDragStartPlacement[3] = mLayoutRCPtr->mYSize.mAbs;
    }
}

// Moves the grab point on by the last drag displacement and retakes size, parent scroll and
// placement, so that later displacements count from the control's present state instead of from
// the drag's start.
void LControl::SaveDragStartState()
{
    mPointerPosition = {mPointerPosition.x + mDragPosition.x, mPointerPosition.y + mDragPosition.y};
    mDragStartSize = {mRect.width, mRect.height};
    mDragStartParentScroll = mParentRCPtr ? mParentRCPtr->mScrollOffset : PointT<double>();
    if (mLayoutRCPtr) {
        mDragStartPlacement[0] = mLayoutRCPtr->mXPlacement.mPosition.mAbs;
        mDragStartPlacement[1] = mLayoutRCPtr->mYPlacement.mPosition.mAbs;
        mDragStartPlacement[2] = mLayoutRCPtr->mXSize.mAbs;
        mDragStartPlacement[3] = mLayoutRCPtr->mYSize.mAbs;
    }
}

// Starts at this control and climbs until one accepts the dragged control. From a control not
// clipped to its parent it continues with whatever lies beneath it at the point, which need not be
// an ancestor. The list of visited controls ends the search with null if such a jump leads back to
// one of them.
RCPtr<LControl> LControl::FindDropTarget(const RCPtr<LControl>& dragged, const PointT<int>& point)
{
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    std::vector<RCPtr<LControl>> seen;
    RCPtr<LControl> c = Self();
    while (c) {
        if (std::find(seen.begin(), seen.end(), c) != seen.end()) {
            AssertionFailure(kFile, 1411);
            return nullptr;
        }
        seen.push_back(c);
        if (c->AcceptsDrop(dragged))
            return c;
        if (c->mLayoutRCPtr && !c->mLayoutRCPtr->mClipToParent && window) {
            // Look through a control drawn outside its parent.
            std::vector<LControl*> excluded;
            std::vector<RCPtr<LControl>> below;
            c->ForEachDescendant(below);
            below.push_back(c);
            // Only flags set here are recorded and cleared again. The dragged control, which
            // OnDrag has already excluded, therefore stays excluded for the rest of the search.
            for (auto& e : below)
                if (!e->mHitTestExcluded) {
                    e->mHitTestExcluded = true;
                    excluded.push_back(e.Get());
                }
            PointT<int> local;
            RCPtr<LControl> under = window->HitTest(point, local, false);
            for (LControl* e : excluded)
                e->mHitTestExcluded = false;
            if (under && std::find(seen.begin(), seen.end(), under) != seen.end()) {
                AssertionFailure(kFile, 1428);
                return nullptr;
            }
            c = under;
        } else {
            c = c->mParentRCPtr;
        }
    }
    return nullptr;
}

// One step of the drag: works out the displacement since the grab, limits it for moving and
// sizing, applies it by mode, then updates the drop target and the auto-scroll. Modes 2 and 3
// move, 4 and 5 size, 3 and 5 also scroll the parent, 1 is drag and drop, and 6 scrolls this
// control's own content.
void LControl::OnDrag(const RCPtr<LPointWithModifiersParam>& p)
{
    if (!p)
        return;
    if (!mLeftDrag || mDragMode == 0)
        AssertionFailure(kFile, 1526);
    RCPtr<LControl> self = Self();
    mInDrag = true;
    // The event's position is relative to the control, which may itself have moved since the grab,
    // so its present origin is added back. Grabbed at 110 in the parent, control now at 130 and
    // event at 15: the pointer is at 145 and the displacement is 35.
    PointT<double> d{mRect.x + p->x - mPointerPosition.x, mRect.y + p->y - mPointerPosition.y};
    const PointT<double> root = GetPositionInRoot();
    const PointT<int> pointerInRoot{RoundToInt(root.x + p->x), RoundToInt(root.y + p->y)};
    bool autoScroll[2] = {false, false};
    double scrollDistance[2] = {0, 0};
    bool towardsFar[2] = {false, false};
    RCPtr<LControl> parent = mParentRCPtr;

    if (mDragMode >= 2 && mDragMode <= 6 && parent) {
        const RectT<double> client = parent->GetLookRect(-1);
        const RectT<double> visible{parent->mScrollOffset.x, parent->mScrollOffset.y, client.width,
                                    client.height};
        RectT<double> area = visible;
        AdjustDragArea(area);
        // Bounds for the displacement, not for the control's rectangle: within them the pointer
        // stays inside the drag area.
        double low[2] = {area.x - mPointerPosition.x, area.y - mPointerPosition.y};
        double high[2] = {area.Right() - mPointerPosition.x, area.Bottom() - mPointerPosition.y};
        // Keeps the starting size plus the change at 1 or more. With a width of 80, dragging the
        // right edge (flag 4) stops at -79 and dragging the left edge (flag 8) at 79.
        if (mDragMode == 4 || mDragMode == 5) {
            if (mDragFlags & 4)
                low[0] = std::max(low[0], 1 - mDragStartSize.x);
            if (mDragFlags & 8)
                high[0] = std::min(high[0], mDragStartSize.x - 1);
            if (mDragFlags & 32)
                low[1] = std::max(low[1], 1 - mDragStartSize.y);
            if (mDragFlags & 16)
                high[1] = std::min(high[1], mDragStartSize.y - 1);
        }
        if (mDragMode == 3 || mDragMode == 5) {
            // The flags that act on each axis: move, right and left edge for x; move, top and
            // bottom edge for y.
            const uint32_t axisFlags[2] = {1u | 4u | 8u, 2u | 16u | 32u};
            for (int axis = 0; axis < 2; ++axis) {
                if (!(mDragFlags & axisFlags[axis]))
                    continue;
                const double grab = axis == 0 ? mPointerPosition.x : mPointerPosition.y;
                const double v0 = axis == 0 ? visible.x : visible.y;
                const double v1 = axis == 0 ? visible.Right() : visible.Bottom();
                const double a0 = axis == 0 ? area.x : area.y;
                const double a1 = axis == 0 ? area.Right() : area.Bottom();
                const double di = axis == 0 ? d.x : d.y;
                const double pointer = grab + di;
                if (pointer > (v0 + v1) / 2) {
                    // Leaves the pointer up to 30 units of travel between the trigger and the end
                    // of the drag area. With the visible edge at 400, an area ending at 400
                    // triggers past 370, one ending at 410 past 380, and one ending at 430 or more
                    // only past 400.
                    const double margin =
                        std::max(0.0, std::min(kEdgeZone, kEdgeZone - (std::trunc(a1) - std::trunc(v1))));
                    const double threshold = v1 - margin - grab;
                    if (di > threshold) {
                        autoScroll[axis] = true;
                        towardsFar[axis] = true;
                        scrollDistance[axis] = di - threshold;
                    }
                } else {
                    const double margin =
                        std::max(0.0, std::min(kEdgeZone, kEdgeZone - (std::trunc(v0) - std::trunc(a0))));
                    const double threshold = v0 + margin - grab;
                    if (di < threshold) {
                        autoScroll[axis] = true;
                        scrollDistance[axis] = threshold - di;
                    }
                }
            }
        }
        if (mDragMode <= 5) {
            const PointT<double> before = d;
            // The lower bound is applied last and wins if the two cross. An axis that had to be
            // limited has its pointer outside the drag area, so its auto-scroll is cancelled.
            d.x = std::max(low[0], std::min(high[0], d.x));
            d.y = std::max(low[1], std::min(high[1], d.y));
            if (d.x != before.x)
                autoScroll[0] = false;
            if (d.y != before.y)
                autoScroll[1] = false;
        }
    }

    const PointT<double> parentScroll = parent ? parent->mScrollOffset : PointT<double>();
    // Adds to the starting position, not the current one, so steps do not accumulate. The
    // displacement includes any scrolling of the parent, which a docked position must not follow:
    // start 50, displacement 35, of which 20 is scroll, gives 65.
    auto applyPosition = [&](int axis, double delta) {
        AxisPlacement position;
        bool docked;
        PlacementReference size;
        GetAxisPlacement(axis, position, docked, size);
        position.mPosition.mAbs = mDragStartPlacement[axis] + delta;
        if (docked)
            position.mPosition.mAbs -= axis == 0 ? parentScroll.x - mDragStartParentScroll.x
                                                 : parentScroll.y - mDragStartParentScroll.y;
        SetAxisPlacement(axis, position, docked, size);
    };
    auto applySize = [&](int axis, double value, int line) {
        AxisPlacement position;
        bool docked;
        PlacementReference size;
        GetAxisPlacement(axis, position, docked, size);
        size.mAbs = value;
        if (value <= 0)
            AssertionFailure(kFile, line);
        SetAxisPlacement(axis, position, docked, size);
    };
    switch (mDragMode) {
    case 1:
    case 2:
    case 3:
        if (mDragMode != 1)
            mDragPosition = d;
        if (mDragFlags & 1)
            applyPosition(0, d.x);
        if (mDragFlags & 2)
            applyPosition(1, d.y);
        break;
    case 4:
    case 5:
        mDragPosition = d;
        if (mDragFlags & 4)
            applySize(0, mDragStartPlacement[2] + d.x, 1712);
        // The left edge moves while the right one stays, so position and size change by opposite
        // amounts: x 50 and width 80 dragged by 10 become 60 and 70. Flag 16 does the same for the
        // top edge.
        if (mDragFlags & 8) {
            applyPosition(0, d.x);
            applySize(0, mDragStartPlacement[2] - d.x, 1720);
        }
        if (mDragFlags & 32)
            applySize(1, mDragStartPlacement[3] + d.y, 1730);
        if (mDragFlags & 16) {
            applyPosition(1, d.y);
            applySize(1, mDragStartPlacement[3] - d.y, 1738);
        }
        break;
    case 6: {
        const RectT<double> area = parent ? parent->GetAutoScrollArea(self) : GetAutoScrollArea(self);
        const double t = static_cast<int32_t>(mLastMoveTime - mPrevMoveTime) / 1000.0;
        if (t > 0) {
            PointT<double> offset = mScrollOffset;
            for (int axis = 0; axis < 2; ++axis) {
                // Previous minus present displacement: content follows the finger, so a finger
                // moving left raises the scroll offset.
                const double l = axis == 0 ? mDragPosition.x - d.x : mDragPosition.y - d.y;
                double& velocity = axis == 0 ? mKineticVelocity.x : mKineticVelocity.y;
                // Averaging with the last value smooths uneven moves: 12 units in 0.02 s is 600
                // per second, and with a previous 400 gives 500. After a gap of 0.2 s or more the
                // old speed no longer counts.
                velocity = (velocity == 0 || t >= 0.2) ? l / t : (l / t + velocity) / 2;
                const bool enabled =
                    axis == 0 ? (mDragFlags == 1 || mDragFlags == 3) : (mDragFlags == 2 || mDragFlags == 3);
                if (enabled && l != 0) {
                    double& o = axis == 0 ? offset.x : offset.y;
                    o = std::max(axis == 0 ? area.x : area.y,
                                 std::min(axis == 0 ? area.Right() : area.Bottom(), o + l));
                }
            }
            SetScrollOffset(offset);
        }
        // Also at T = 0 (the move that started the drag), so the next step
        // measures from where the finger is.
        mDragPosition = d;
        break;
    }
    default:
        break;
    }

    RCPtr<LControl> scroller = parent;
    if (mDragMode == 1) {
        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow()) {
            // The dragged control lies under the pointer and would be hit itself. The flag has to
            // stay set through FindDropTarget, which may hit-test again.
            mHitTestExcluded = true;
            PointT<int> local;
            RCPtr<LControl> under = window->HitTest(pointerInRoot, local, false);
            RCPtr<LControl> target = under ? under->FindDropTarget(self, pointerInRoot) : nullptr;
            mHitTestExcluded = false;
            // Enter and leave are sent only on a change of target. The old target's scrolling is
            // stopped before it is told, as the code below deals only with the new one.
            if (target != mDropTargetRCPtr) {
                if (RCPtr<LControl> old = mDropTargetRCPtr) {
                    old->StopScrollAnimation(0);
                    old->StopScrollAnimation(1);
                    old->OnDragLeave(self);
                }
                mDropTargetRCPtr = target;
                if (target) {
                    window->SetNamedCursor(String("UI_CURSOR_DROP_MOVE"));
                    target->OnDragEnter(self);
                }
            }
            if (RCPtr<LControl> t = mDropTargetRCPtr) {
                const PointT<double> o = t->GetPositionInRoot();
                const PointT<int> inTarget{pointerInRoot.x - RoundToInt(o.x),
                                           pointerInRoot.y - RoundToInt(o.y)};
                t->OnDragOver(self, inTarget);
                // Edges the target allows scroll it when the pointer comes near.
                const uint32_t edges = t->GetAutoScrollEdges(self);
                const RectT<double> client = t->GetLookRect(-1);
                const double x = inTarget.x - client.x, y = inTarget.y - client.y;
                if ((edges & 4) && x > client.width - kEdgeZone)
                    autoScroll[0] = true, towardsFar[0] = true,
                    scrollDistance[0] = x - (client.width - kEdgeZone);
                if ((edges & 8) && x < kEdgeZone)
                    autoScroll[0] = true, towardsFar[0] = false, scrollDistance[0] = kEdgeZone - x;
                if ((edges & 32) && y > client.height - kEdgeZone)
                    autoScroll[1] = true, towardsFar[1] = true,
                    scrollDistance[1] = y - (client.height - kEdgeZone);
                if ((edges & 16) && y < kEdgeZone)
                    autoScroll[1] = true, towardsFar[1] = false, scrollDistance[1] = kEdgeZone - y;
            } else {
                window->SetNamedCursor(String("UI_CURSOR_NO_DROP"));
            }
        }
        // In drag and drop the target scrolls, not the parent; without a target nothing does.
        scroller = mDropTargetRCPtr;
    }
    if (scroller && mDragMode != 6 && mDragMode != 2 && mDragMode != 4) {
        const RectT<double> area = scroller->GetAutoScrollArea(self);
        for (int axis = 0; axis < 2; ++axis) {
            if (autoScroll[axis]) {
                // Speed grows with the depth into the strip: 15 at its border, 240 at a depth of
                // 15. The sign gives the direction, and the area's two ends are passed as limits.
                const double speed = (scrollDistance[axis] + 1) * 15;
                scroller->StartScrollAnimation(axis, self, towardsFar[axis] ? speed : -speed,
                                               axis == 0 ? area.Right() : area.Bottom(),
                                               axis == 0 ? area.x : area.y);
            } else {
                scroller->StopScrollAnimation(axis);
            }
        }
    }
    OnDragged(p);
    mInDrag = false;
}

// Mode 1 restores clipping and placement before the target hears of the drop, so OnDrop finds the
// control with its ordinary placement. Other modes just stop the parent's scrolling.
void LControl::OnDragEnd()
{
    RCPtr<LControl> self = Self();
    if (mDragMode == 1) {
        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
            window->SetNamedCursor(String());
        if (!mDragUnclipped)
            SetClipToParent(true);
        const PointT<double> scroll = mParentRCPtr ? mParentRCPtr->mScrollOffset : PointT<double>();
        for (int axis = 0; axis < 2; ++axis) {
            if (axis == 0 ? mDragXFixed : mDragYFixed)
                continue;
            AxisPlacement position;
            bool docked;
            PlacementReference size;
            GetAxisPlacement(axis, position, docked, size);
            // Reverses the conversion of OnDragStart with the parent's scroll of this moment, so
            // the control stays where it is seen: docked at 130 with the parent scrolled by 50
            // becomes 180 in the content.
            position.mPosition.mAbs += axis == 0 ? scroll.x : scroll.y;
            SetAxisPlacement(axis, position, false, size);
        }
        if (RCPtr<LControl> target = mDropTargetRCPtr) {
            target->StopScrollAnimation(0);
            target->StopScrollAnimation(1);
            // The drop comes before the leave, and the target is forgotten only after both.
            target->OnDrop(self);
            target->OnDragLeave(self);
            mDropTargetRCPtr = nullptr;
        }
        return;
    }
    if (mParentRCPtr) {
        mParentRCPtr->StopScrollAnimation(0);
        mParentRCPtr->StopScrollAnimation(1);
    }
}

} // namespace QF
