// The control's placement: its rectangle recomputed from the layout record
// and applied with the cascade to children and later siblings, the switches
// of the same record, the scroll offset and the coordinate conversions.

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/Control";
// Size differences below this count as none in SetRectangle. It is far smaller than a pixel and
// absorbs floating-point noise alone.
constexpr double kSameSize = 2.220446049250313e-15;
} // namespace

// Without a layout record this fails and leaves the three outputs untouched, so callers must test
// the result before they use them.
QFRESULT LControl::GetAxisPlacement(int axis, AxisPlacement& position, bool& docked,
                                    PlacementReference& size) const
{
    if (!mLayoutRCPtr)
        return QF_E_FAIL;
    return mLayoutRCPtr->GetAxis(axis, position, docked, size);
}

// The result is true when the stored placement is not what was asked for, either because it was
// refused or because it reads back differently. False means it was taken over as given.
bool LControl::SetAxisPlacement(int axis, const AxisPlacement& position, bool docked,
                                const PlacementReference& size)
{
    if (!mLayoutRCPtr)
        return true;
    // The comparison has to come before SetAxis, which overwrites the old docking state.
    if (docked != mLayoutRCPtr->IsDocked(axis))
        BumpParentOrder(); // the Z order depends on docking
    if (mLayoutRCPtr->SetAxis(axis, position, docked, size) < 0)
        return true;
    RecalcRectangle();
    // Read back after the recomputation, because the callbacks of the cascade run in between and
    // may have set the placement again.
    AxisPlacement p;
    bool d;
    PlacementReference s;
    mLayoutRCPtr->GetAxis(axis, p, d, s);
    return !SamePosition(p, d, position, docked) || !SameSize(s, size);
}

bool LControl::SetPlacements(const AxisPlacement& xPosition, bool xDocked, const PlacementReference& xSize,
                             const AxisPlacement& yPosition, bool yDocked, const PlacementReference& ySize)
{
    if (!mLayoutRCPtr)
        return true;
    if (xDocked != mLayoutRCPtr->mXIsDocked || yDocked != mLayoutRCPtr->mYIsDocked)
        BumpParentOrder();
    // Both axes are stored before the single recomputation, so the cascade does not run on a
    // rectangle with the new x and the old y.
    mLayoutRCPtr->SetAxis(0, xPosition, xDocked, xSize);
    mLayoutRCPtr->SetAxis(1, yPosition, yDocked, ySize);
    RecalcRectangle();
    return !SamePosition(mLayoutRCPtr->mXPlacement, mLayoutRCPtr->mXIsDocked, xPosition, xDocked) ||
           !SameSize(mLayoutRCPtr->mXSize, xSize) ||
           !SamePosition(mLayoutRCPtr->mYPlacement, mLayoutRCPtr->mYIsDocked, yPosition, yDocked) ||
           !SameSize(mLayoutRCPtr->mYSize, ySize);
}

QFRESULT LControl::GetLimitPlacement(int axis, SizeLimit& minimum, SizeLimit& maximum) const
{
    if (!mLayoutRCPtr)
        return QF_E_FAIL;
    return mLayoutRCPtr->GetLimits(axis, minimum, maximum);
}

// Follows the same convention as SetAxisPlacement: true reports that the limits are not in force
// as requested.
bool LControl::SetLimitPlacement(int axis, const SizeLimit& minimum, const SizeLimit& maximum)
{
    if (!mLayoutRCPtr || mLayoutRCPtr->SetLimits(axis, minimum, maximum) < 0)
        return true;
    RecalcRectangle();
    SizeLimit mn, mx;
    mLayoutRCPtr->GetLimits(axis, mn, mx);
    return !SameLimit(mn, minimum) || !SameLimit(mx, maximum);
}

// ---------------------------------------------------------------------------

QFRESULT LControl::RecalcRectangle()
{
    // Computes the rectangle in three steps: placement, then minimum, then maximum. The result is
    // that of SetRectangle, 1 for no change and 0 for a change, or a failure code. The sibling
    // cascade relies on telling these apart.
    if (!mLayoutRCPtr) {
        AssertionFailure(kFile, 4385);
        return QF_E_FAIL;
    }
    RectT<double> r;
    if (mParentRCPtr) {
        // The three empty arguments are the references for a control without a parent. With a
        // parent, the sizes and the scroll are taken from it.
        if (CalcRectRelativeTo(mLayoutRCPtr, mParentRCPtr.Get(), {}, {}, {}, r) < 0)
            AssertionFailure(kFile, 4427);
    } else {
        // A created top-level control without its window has nothing to be placed against. One
        // that is not yet created may fall back on the active root window below.
        if (mCreated && !mRootWindowRCPtr)
            return QF_E_FAIL;
        LRootWindow* window = mRootWindowRCPtr.Get();
        if (!window)
            window = GetAppActiveRootWindow();
        if (!window)
            return QF_E_FAIL;
        const RectT<int> screen = GetAppScreenArea();
        const RectT<int>& client = window->GetScreenClientRect();
        const PointT<int> pointer = window->GetMousePosition();
        // The origin is the negated client position, which turns screen positions into client
        // ones. With the client area at screen x 100, a placement at the screen's left edge yields
        // -100. The pointer stands in for a named sibling.
        if (CalcRectRelativeTo(
                mLayoutRCPtr, nullptr,
                {double(-client.x), double(-client.y), double(screen.width), double(screen.height)},
                {double(client.width), double(client.height)}, {double(pointer.x), double(pointer.y)}, r) < 0)
            AssertionFailure(kFile, 4420);
    }
    PointT<double> position{r.x, r.y}, size{r.width, r.height};
    // The minimum runs first, so a fixed maximum wins when the two conflict: a width of 100 with
    // minimum 200 and maximum 150 becomes 200 and then 150.
    if (ApplyMinimumSize(position, size) < 0)
        AssertionFailure(kFile, 4440);
    if (ApplyMaximumSize(position, size) < 0)
        AssertionFailure(kFile, 4441);
    return SetRectangle(SnapToWholePixels({position.x, position.y, size.x, size.y}));
}

QFRESULT LControl::SetRectangle(const RectT<double>& rect)
{
    // The result 1 tells callers that nothing moved. It also ends the mutual recomputation between
    // parents and children once the rectangles have settled.
    if (rect == mRect)
        return 1;
    // The callbacks below can drop the last outside reference to this control. This one keeps it
    // alive until the method returns.
    RCPtr<LControl> self = Self();
    OnBeforeRectangleChange();
    const bool sameSize =
        std::fabs(rect.width - mRect.width) < kSameSize && std::fabs(rect.height - mRect.height) < kSameSize;
    // This pair runs while mRect still holds the old rectangle, and again at the end with the new
    // one, so both the area left and the area entered are dealt with.
    Relayout();
    InvalidateOverflow();
    mRect = rect;
    for (auto& look : mLooks)
        if (look)
            look->SetSize(RoundToInt(rect.width), RoundToInt(rect.height));
    // A resized child reports back through OnChildRectangleChanged, which would recompute this
    // control once per child. The flag holds that back, and one recomputation after the loop picks
    // up limits that depend on the children. If it changes the size again, the nested call skips
    // this block, which bounds the recursion.
    if (!sameSize && !mInLayout) {
        mInLayout = true;
        for (int32_t i = 0; i < mChildren.GetCount(); ++i)
            mChildren.GetAt(i, kListOrder)->OnParentResized();
        RecalcRectangle();
        mInLayout = false;
    }
    if (RCPtr<LControl> parent = mParentRCPtr) {
        const int32_t index = parent->mChildren.IndexOf(this, kListOrder);
        if (index < 0)
            AssertionFailure(kFile, 574);
        // Later siblings may be placed relative to this one; the first that
        // changes carries the cascade on through its own SetRectangle.
        for (int32_t i = index + 1; index >= 0 && i < parent->mChildren.GetCount(); ++i)
            if (parent->mChildren.GetAt(i, kListOrder)->RecalcRectangle() != 1)
                break;
        // Comes after the siblings, so the parent measures its children in their new places.
        parent->OnChildRectangleChanged(self);
    } else if (mRootWindowRCPtr) {
        mRootWindowRCPtr->ResizeClientArea(RoundToInt(mRect.width), RoundToInt(mRect.height));
    }
    // An empty rectangle cannot show the focus, so the parent takes it over.
    if ((mRect.width <= 0 || mRect.height <= 0) && HasOrContainsFocus() && mParentRCPtr)
        mParentRCPtr->SetFocus(true);
    Relayout();
    InvalidateOverflow();
    OnRectangleChanged();
    return 0;
}

void LControl::OnChildRectangleChanged(const RCPtr<LControl>& child)
{
    // This control's limits may depend on its children, hence the recomputation. While it is
    // resizing them itself, SetRectangle does that once after its loop.
    if (!mInLayout)
        RecalcRectangle();
    InvalidateChildOffscreen(child);
}

QFRESULT LControl::OnParentResized()
{
    RecalcRectangle();
    return 0;
}

QFRESULT LControl::OnParentScrolled()
{
    // The scroll offset is part of the rectangle on docked axes alone. Other children keep their
    // rectangle, since the offset is subtracted when positions are converted.
    if (GetDocking(4))
        RecalcRectangle();
    return 0;
}

// A negative index starts at the first child. The result is that of the last child recomputed, or
// 0 if there was none; earlier results are dropped.
QFRESULT LControl::RecalcChildrenFrom(int32_t index)
{
    QFRESULT r = 0;
    for (int32_t i = std::max(0, index); i < mChildren.GetCount(); ++i)
        r = mChildren.GetAt(i, kListOrder)->RecalcRectangle();
    return r;
}

// Measures by trial: the size of each axis is set to a fixed 0, so the minimum from limit, text or
// children decides the extent, and the old size is then put back. A control 200 wide with a
// minimum of 80 reports 80. Both settings run the full cascade and its callbacks, so this is not a
// cheap query.
PointT<double> LControl::GetNaturalSize()
{
    PointT<double> out;
    for (int axis = 0; axis < 2; ++axis) {
        AxisPlacement position;
        bool docked;
        PlacementReference size;
        if (GetAxisPlacement(axis, position, docked, size) < 0)
            continue;
        PlacementReference self;
        self.mKind = kRefSelf;
        self.mRel = 0;
        self.mAbs = 0;
        SetAxisPlacement(axis, position, docked, self);
        (axis == 0 ? out.x : out.y) = axis == 0 ? mRect.width : mRect.height;
        SetAxisPlacement(axis, position, docked, size);
    }
    return out;
}

// Reports fixed maxima only. A limit tied to a control has no fixed number, so that axis asserts
// and is not filled in. A value of 0 means that there is no maximum, as in ApplyMaximumSize.
PointT<double> LControl::GetMaxSize()
{
    PointT<double> out;
    if (!mLayoutRCPtr)
        return out;
    if (mLayoutRCPtr->mXMaxSize.mToControl)
        AssertionFailure(kFile, 5065);
    else
        out.x = mLayoutRCPtr->mXMaxSize.mAbs;
    if (mLayoutRCPtr->mYMaxSize.mToControl)
        AssertionFailure(kFile, 5076);
    else
        out.y = mLayoutRCPtr->mYMaxSize.mAbs;
    return out;
}

bool LControl::SetVisible(bool visible)
{
    if (mLayoutRCPtr && mLayoutRCPtr->mIsVisible != visible) {
        RCPtr<LControl> self = Self();
        // Hiding does this before the flag changes and showing does it afterwards, so in both
        // cases the calls run while the control counts as visible.
        if (!visible) {
            Relayout();
            InvalidateOverflow();
        }
        mLayoutRCPtr->mIsVisible = visible;
        if (visible) {
            // A control that appears takes the focus if its parent holds it. This mirrors the
            // branch below, where a control being hidden gives it to the parent.
            if (CanTakeFocus() && mParentRCPtr && mParentRCPtr->HasFocus())
                SetFocus(true);
            Relayout();
            InvalidateOverflow();
        } else if (HasOrContainsFocus() && mParentRCPtr) {
            mParentRCPtr->SetFocus(true);
        }
        UpdateConditions();
    }
    // The answer comes from IsVisible, not from the flag just stored, so it can differ from the
    // argument.
    return IsVisible(true);
}

void LControl::SetEnabled(bool enabled)
{
    if (!mLayoutRCPtr || mLayoutRCPtr->mIsEnabled == enabled)
        return;
    RCPtr<LControl> self = Self();
    mLayoutRCPtr->mIsEnabled = enabled;
    // The flag is stored before the focus moves, so code that runs on the focus change already
    // finds the control disabled.
    if (!enabled && HasOrContainsFocus() && mParentRCPtr)
        mParentRCPtr->SetFocus(true);
    if (CanTakeFocus() && mParentRCPtr && mParentRCPtr->HasFocus())
        SetFocus(true);
    UpdateConditions();
    Relayout();
    InvalidateOverflow();
}

bool LControl::SetClipToParent(bool clip)
{
    if (!mLayoutRCPtr)
        return clip;
    if (mLayoutRCPtr->mClipToParent != clip) {
        // Relayout runs while the control is unclipped, before clipping is switched on or after it
        // is switched off, because that state covers the larger area.
        if (clip)
            Relayout();
        mLayoutRCPtr->mClipToParent = clip;
        if (mParentRCPtr) {
            BumpParentOrder();
            // A running count, so it must change exactly once per real switch. The comparison
            // above keeps a repeated call from counting twice.
            AddOverflow(clip ? -1 : +1);
            if (!clip)
                Relayout();
        } else if (!clip) {
            Relayout();
        }
    }
    return mLayoutRCPtr->mClipToParent;
}

PointT<double> LControl::SetScrollOffset(const PointT<double>& offset)
{
    mScrolling = true;
    // Offsets are kept in whole pixels. A request for 10.4 while the offset is 10 rounds to 10 and
    // is treated as no change.
    const PointT<double> rounded{double(MathUtils::Round(offset.x)), double(MathUtils::Round(offset.y))};
    if (rounded.x != mScrollOffset.x || rounded.y != mScrollOffset.y) {
        RCPtr<LControl> self = Self();
        // Still uses the old offset, which is replaced two lines further on.
        InvalidateOverflow();
        const PointT<double> old = mScrollOffset;
        mScrollOffset = rounded;
        for (int32_t i = 0; i < mChildren.GetCount(); ++i) {
            RCPtr<LControl> child = mChildren.GetAt(i, kListOrder);
            // Raised around the call for children docked on at least one axis, the ones whose
            // rectangle follows the scroll, and lowered again before the next child.
            mInChildNotification = child->GetDocking(4);
            child->OnParentScrolled();
            mInChildNotification = false;
        }
        Relayout();
        OnScrollOffsetChanged(old, mScrollOffset);
        PostNotification("NID_SCROLL_OFFSET_CHANGE");
        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
            if (window->RehoversAfterScroll()) {
                // The content has moved under a pointer that may not have moved, so the control
                // beneath it has to be looked up again.
                const PointT<int> pointer = window->GetMousePosition();
                const PointT<double> origin = GetPositionInRoot();
                if (ContainsPoint({pointer.x - RoundToInt(origin.x) + RoundToInt(mRect.x),
                                   pointer.y - RoundToInt(origin.y) + RoundToInt(mRect.y)})) {
                    PointT<int> local;
                    window->HitTest(pointer, local, true);
                }
            }
    }
    mScrolling = false;
    return mScrollOffset;
}

// Takes a point relative to this control's own corner. The left and top edges belong to the
// control and the right and bottom ones do not: at a width of 10, x 0 to 9 are inside and 10 is
// outside, so neighbours do not share a pixel.
bool LControl::ContainsPoint(const PointT<int>& point)
{
    const double x = point.x + RoundToInt(mRect.x);
    const double y = point.y + RoundToInt(mRect.y);
    return mRect.x <= x && x < mRect.x + mRect.width && mRect.y <= y && y < mRect.y + mRect.height;
}

RectT<double> LControl::GetClientRect()
{
    return GetLookRect(-1);
}

RectT<double> LControl::GetContentRect()
{
    const RectT<double> client = GetLookRect(-1);
    // The part of the content now in view: the client size, placed at the scroll offset in content
    // coordinates.
    return {mScrollOffset.x, mScrollOffset.y, client.width, client.height};
}

// ---------------------------------------------------------------------------
// Coordinates

RectT<double> LControl::GetBoundsInParent() const
{
    // A rectangle is stored in the parent's content coordinates; this gives it relative to the
    // parent's corner. With x 50, a scroll of 20 and a client area starting at 4, the result is
    // 34. A top-level control has nothing to convert.
    if (!mParentRCPtr)
        return mRect;
    const RectT<double> client = mParentRCPtr->GetLookRect(-1);
    return {mRect.x - mParentRCPtr->mScrollOffset.x + client.x,
            mRect.y - mParentRCPtr->mScrollOffset.y + client.y, mRect.width, mRect.height};
}

// Walks up the parents, and at each step takes off the scroll, then adds the client offset and the
// parent's own position. A child at 10 in a parent at 100, with scroll 5 and client offset 2, lies
// at 107. The topmost control's position is included.
PointT<double> LControl::GetPositionInRoot() const
{
    PointT<double> p{mRect.x, mRect.y};
    for (const LControl* c = this; c->mParentRCPtr; c = c->mParentRCPtr.Get()) {
        const LControl* parent = c->mParentRCPtr.Get();
        const RectT<double> client = parent->GetLookRect(-1);
        p.x += -parent->mScrollOffset.x + client.x + parent->mRect.x;
        p.y += -parent->mScrollOffset.y + client.y + parent->mRect.y;
    }
    return p;
}

RectT<double> LControl::LocalToRoot(const RectT<double>& r) const
{
    const PointT<double> o = GetPositionInRoot();
    return {r.x + o.x, r.y + o.y, r.width, r.height};
}

// The inverse of LocalToRoot. Both are pure shifts from the control's corner, so the scroll offset
// of this control itself plays no part.
RectT<double> LControl::RootToLocal(const RectT<double>& r) const
{
    const PointT<double> o = GetPositionInRoot();
    return {r.x - o.x, r.y - o.y, r.width, r.height};
}

// Each position is rounded by itself before the subtraction, so converting there and back returns
// the same point. Both controls must hang under the same root for the result to mean anything.
PointT<int> LControl::ConvertPoint(const PointT<int>& point, const LControl& other) const
{
    const PointT<double> mine = GetPositionInRoot();
    const PointT<double> theirs = other.GetPositionInRoot();
    return {point.x + RoundToInt(mine.x) - RoundToInt(theirs.x),
            point.y + RoundToInt(mine.y) - RoundToInt(theirs.y)};
}

// Where a child placed at (0, 0) of the content appears in root coordinates. Scrolling right by 30
// moves this point 30 to the left.
PointT<double> LControl::GetContentOriginInRoot() const
{
    const PointT<double> o = GetPositionInRoot();
    const RectT<double> client = GetLookRect(-1);
    return {o.x + client.x - mScrollOffset.x, o.y + client.y - mScrollOffset.y};
}

RectT<int> LControl::GetChildrenBounds() const
{
    int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
    for (int32_t i = 0; i < mChildren.GetCount(); ++i) {
        const LControl& c = *mChildren.GetConstAt(i, kListOrder);
        // Children docked on either axis move along with the scroll, so they say nothing about how
        // far the content reaches.
        if (c.GetDocking(4))
            continue;
        const RectT<int> r = ToIntRect(c.mRect);
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.Right());
        bottom = std::max(bottom, r.Bottom());
    }
    if (left > right)
        return {}; // no scrolling child: empty, not corners at the ends of the range
    return RectT<int>::FromCorners(left, top, right, bottom);
}

// Kind 0 asks for x, 1 for y, 2 for exactly one axis, 3 for both and 4 for at least one. A control
// without a layout record counts as undocked.
bool LControl::GetDocking(int kind) const
{
    if (!mLayoutRCPtr)
        return false;
    const bool x = mLayoutRCPtr->mXIsDocked, y = mLayoutRCPtr->mYIsDocked;
    switch (kind) {
    case 0:
        return x;
    case 1:
        return y;
    case 2:
        return x != y;
    case 3:
        return x && y;
    case 4:
        return x || y;
    default:
        AssertionFailure(kFile, 528);
        return false;
    }
}

// The highest Z order among this control and those ancestors that are not clipped to their parent.
// Unclipped orders 3 and 7 give 7, and a clipped ancestor with 9 is passed over. If all are
// clipped, the lowest integer comes back.
int32_t LControl::GetEffectiveZOrder() const
{
    int32_t z = INT32_MIN;
    bool any = false;
    for (const LControl* c = this; c; c = c->mParentRCPtr.Get())
        if (c->mLayoutRCPtr && !c->mLayoutRCPtr->mClipToParent) {
            z = any ? std::max(z, c->mLayoutRCPtr->mZOrder) : c->mLayoutRCPtr->mZOrder;
            any = true;
        }
    return z;
}

// ---------------------------------------------------------------------------
// The placement computation

namespace {

constexpr const char* kCalcFile = "ControlBase/CalcRectangle.cpp";

// Halves go away from zero on both sides, 2.5 to 3 and -2.5 to -3, so mirrored positions round
// alike.
double R(double v)
{
    return RoundHalfAwayFromZero(v);
}

} // namespace

// Works on each axis alone: first the position p of the anchor point, then the extent s, and from
// these the near edge p - a * s. Limits are not applied here.
QFRESULT LControl::CalcRectRelativeTo(const RCPtr<LLayoutDescriptor>& layout, const LControl* parent,
                                      const RectT<double>& referenceRect, const PointT<double>& referenceSize,
                                      const PointT<double>& referencePoint, RectT<double>& out)
{
    if (!layout)
        return QF_E_INVALIDARG;
    PointT<double> origin, outer, client, scroll;
    if (parent) {
        const RectT<double> look = parent->GetLookRect(-1);
        // Child coordinates start at the parent's client area, so the parent's outer corner lies
        // at the negated client offset.
        origin = {-look.x, -look.y};
        outer = {parent->mRect.width, parent->mRect.height};
        client = {look.width, look.height};
        scroll = parent->mScrollOffset;
    } else {
        origin = {referenceRect.x, referenceRect.y};
        outer = {referenceRect.width, referenceRect.height};
        client = referenceSize;
    }
    double near[2], extent[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto pick = [axis](const PointT<double>& p) { return axis == 0 ? p.x : p.y; };
        // A named sibling's position (less the scroll when docked) and extent.
        auto sibling = [&](const String& name, int missingLine, double& ref, double& len) {
            ref = len = 0;
            // Without a parent there are no siblings, and the pointer serves as a reference of
            // zero length. That places a top-level control relative to the pointer.
            if (!parent) {
                ref = pick(referencePoint);
                return;
            }
            RCPtr<LControl> s = parent->FindChildByName(name);
            // A missing sibling asserts and leaves position and length at 0, so the computation
            // still ends with a defined rectangle.
            if (!s) {
                AssertionFailure(kCalcFile, missingLine);
                return;
            }
            ref = axis == 0 ? s->mRect.x : s->mRect.y;
            // A docked sibling's rectangle contains the scroll offset. Taking it off here avoids
            // counting it twice when this control is docked as well and gets the offset added
            // below.
            if (s->mLayoutRCPtr && s->mLayoutRCPtr->IsDocked(axis))
                ref -= pick(scroll);
            len = axis == 0 ? s->mRect.width : s->mRect.height;
        };
        const AxisPlacement& placement = layout->Placement(axis);
        const float a = placement.mAnchor;
        const PlacementReference& pos = placement.mPosition;
        double p;
        switch (pos.mKind) {
        case kRefParent:
            // The relative part is rounded before the fixed part is added: half of a length of 101
            // is 50.5, which becomes 51, and with a fixed 4 the sum is 55 before the origin.
            p = R(pos.mRel * pick(outer)) + pos.mAbs + pick(origin);
            break;
        case kRefClient:
            p = R(pos.mRel * pick(client)) + pos.mAbs;
            break;
        default: {
            // An unknown kind asserts and is then treated as a sibling reference.
            if (pos.mKind != kRefPositionControl)
                AssertionFailure(kCalcFile, 102);
            double ref, len;
            sibling(pos.mControlName, 108, ref, len);
            p = R(pos.mRel * len) + ref + pos.mAbs;
            break;
        }
        }
        const PlacementReference& size = layout->Size(axis);
        double s;
        // Size in its own terms: the fixed part is the extent, and the relative part is not used.
        if (size.mKind == kRefSelf) {
            s = size.mAbs;
            if (s < 0) {
                AssertionFailure(kCalcFile, 140);
                s = 0;
            }
        } else {
            double ref, len;
            if (size.mKind == kRefParent) {
                ref = pick(origin);
                len = pick(outer);
            } else if (size.mKind == kRefClient) {
                ref = 0;
                len = pick(client);
            } else {
                if (size.mKind != kRefSizeControl)
                    AssertionFailure(kCalcFile, 159);
                sibling(size.mControlName, 164, ref, len);
            }
            // For the other kinds the size names an edge to reach, not a length; d is its signed
            // distance from the anchor point.
            const double e = R(size.mRel * len) + ref + size.mAbs;
            const double d = e - p;
            // The share 1 - a of the extent lies beyond the anchor point and the share a before
            // it. With p 50, a 0.5 and the edge at 80, d is 30 and s is 60, so the control spans
            // 20 to 80. An anchor of 1 cannot reach forward, nor 0 backward; the extent is then 0.
            if (d > 0 && a >= 0 && a < 1)
                s = d * static_cast<double>(1.0f / (1.0f - a));
            else if (d < 0 && a > 0 && a <= 1)
                s = d * static_cast<double>(-1.0f / a);
            else
                s = 0;
        }
        near[axis] = p - a * s;
        extent[axis] = s;
        // The offset is subtracted again when positions are converted, so adding it here keeps a
        // docked control in place while the content scrolls.
        if (layout->IsDocked(axis))
            near[axis] += pick(scroll);
    }
    // The two edges are rounded, not the extent, so controls that share an edge stay flush. A near
    // edge of 10.4 and an extent of 10.2 give 10 and 21, a width of 11, where rounding the extent
    // would give 10.
    const double x = R(near[0]), y = R(near[1]);
    out = {x, y, R(near[0] + extent[0]) - x, R(near[1] + extent[1]) - y};
    return 0;
}

bool LControl::LimitReference(int axis, const SizeLimit& limit, const PointT<double>& position, double anchor,
                              bool minimum, RectT<double>& q) const
{
    // A child's rectangle in the candidate's coordinates, less the scroll when docked.
    auto childRect = [&](const LControl& c) {
        const RectT<double> b = c.GetBoundsInParent();
        RectT<double> r{b.x + position.x, b.y + position.y, b.width, b.height};
        if (c.mLayoutRCPtr && c.mLayoutRCPtr->IsDocked(axis))
            (axis == 0 ? r.x : r.y) -= axis == 0 ? mScrollOffset.x : mScrollOffset.y;
        return r;
    };
    q = {};
    // Any name but "Children" refers to one child. If there is none of that name, the rectangle
    // stays empty and the result is still true, so callers must test the extent.
    if (!(limit.mControlName == "Children")) {
        if (RCPtr<LControl> named = FindChildByName(limit.mControlName))
            q = childRect(*named);
        return true;
    }
    // Needs at least one child. Both callers check the count before they come here.
    const LControl& first = *mChildren.GetConstAt(0, kListOrder);
    if (!minimum && first.GetDocking(3))
        return false; // no reference for a maximum
    // The first child starts the union whether or not it is clipped; the filter in the loop
    // applies to the others.
    const RectT<double> b = first.GetBoundsInParent();
    q = {b.x + position.x, b.y + position.y, b.width, b.height};
    // A minimum counts only the other children that clip; a maximum counts all.
    for (int32_t i = mChildren.GetCount() - 1; i >= 1; --i) {
        const LControl& c = *mChildren.GetConstAt(i, kListOrder);
        if (minimum && !(c.mLayoutRCPtr && c.mLayoutRCPtr->mClipToParent))
            continue;
        const RectT<double> r = childRect(c);
        if (axis == 0) {
            const double l = std::min(q.x, r.x), rr = std::max(q.Right(), r.Right());
            q.x = l;
            q.width = rr - l;
        } else {
            const double t = std::min(q.y, r.y), bt = std::max(q.Bottom(), r.Bottom());
            q.y = t;
            q.height = bt - t;
        }
    }
    // Only the children's extent counts, not where they lie.
    (axis == 0 ? q.x : q.y) =
        (axis == 0 ? position.x : position.y) - anchor * (axis == 0 ? q.width : q.height);
    return true;
}

void LControl::AddChildrenMargin(int axis, const SizeLimit& limit, double& extent, int missingLookLine) const
{
    // Child extents fill the client area, while the limit concerns the whole control, so the frame
    // around the client area is added. An outer width of 110 with a client width of 100 adds 10.
    if (!(limit.mControlName == "Children"))
        return;
    // Without a look the frame cannot be measured; the extent then stays as it was.
    if (mLooks.empty()) {
        AssertionFailure(kCalcFile, missingLookLine);
        return;
    }
    const RectT<double> look = GetLookRect(-1);
    extent += axis == 0 ? mRect.width - look.width : mRect.height - look.height;
}

// The text box of the current look at the candidate size, grown until its
// text fits: single-line width for Expand horizontally, the height for the
// width vertically. A box whose edges share one relative factor cannot grow.
void LControl::TextFitMinimum(int axis, const PointT<double>& size, double& m)
{
    // The minimum m comes in with the fixed limit. It is raised when the text needs more, and
    // lowered only where a fixed maximum width cuts it off.
    const int32_t overflow = axis == 0 ? mLayoutRCPtr->mTextOverflowX : mLayoutRCPtr->mTextOverflowY;
    if (overflow == kTextClip)
        return;
    const int32_t active = GetActiveLookIndex();
    if (!HasLook(active))
        return;
    const LLook& look = *mLooks[static_cast<size_t>(active)];
    const RCPtr<LFontText>& text = look.GetFontText();
    const RCPtr<LLookDescriptor>& d = look.GetLookDescriptor();
    if (!text || !d)
        return;
    const float zw = static_cast<float>(size.x), zh = static_cast<float>(size.y);
    if (axis == 0) {
        // Wrapping text accepts the width it is given; the pass for the height makes room for the
        // extra lines.
        if (overflow == kTextWrap)
            return;
        if (overflow != kTextExpand) {
            AssertionFailure(kCalcFile, 305);
            return;
        }
        // Each edge of the text box is a share of the control's size plus a fixed offset.
        const float w = (zw * d->mTextRightRel + float(d->mTextRightAbs)) -
                        (zw * d->mTextLeftRel + float(d->mTextLeftAbs));
        // Wrapping has to be off before the width is measured, or the text would not be measured
        // as a single line. Invalidate follows the change so that the measurement does not rest on
        // the former setting.
        if (text->mWrap) {
            text->mWrap = false;
            text->Invalidate();
        }
        const float need = std::ceil(float(text->GetNaturalWidth()) - w);
        const float span = d->mTextRightRel - d->mTextLeftRel;
        if (need > 0 && span != 0) {
            // The box gains span pixels for each pixel the control gains. In a control 100 wide
            // with a box from 0.25 to 0.75, the box has 50; text of 66 lacks 16, so the control
            // grows by 16 / 0.5 = 32 to 132.
            const double candidate = double(static_cast<int32_t>(std::ceil(need / span))) + size.x;
            m = std::max(m, candidate);
            const SizeLimit& maximum = mLayoutRCPtr->MaxSize(0);
            if (!maximum.mToControl && maximum.mAbs > 0 && maximum.mAbs < m) {
                // The single line does not fit under the maximum, so the width stops there and
                // wrapping is switched back on. The pass for the height then measures the wrapped
                // text.
                m = maximum.mAbs;
                if (!text->mWrap) {
                    text->mWrap = true;
                    text->Invalidate();
                }
            }
        }
        return;
    }
    if (!text->mFont)
        return;
    const float h =
        (zh * d->mTextBottomRel + float(d->mTextBottomAbs)) - (zh * d->mTextTopRel + float(d->mTextTopAbs));
    // The width was settled by the pass for axis 0, so the height is measured for the final
    // minimum width.
    const float need = std::ceil(float(text->GetHeightForWidth(static_cast<int32_t>(size.x))) - h);
    const float span = d->mTextBottomRel - d->mTextTopRel;
    if (need > 0 && span != 0)
        m = std::max(m, double(static_cast<int32_t>(std::ceil(need / span))) + size.y);
}

QFRESULT LControl::ApplyMinimumSize(PointT<double>& position, PointT<double>& size)
{
    QFRESULT result = 0;
    if (!mLayoutRCPtr)
        return result;
    // The order x before y matters: size is updated in place, and the text height depends on the
    // new width.
    for (int axis = 0; axis < 2; ++axis) {
        double& P = axis == 0 ? position.x : position.y;
        double& Z = axis == 0 ? size.x : size.y;
        const SizeLimit& L = mLayoutRCPtr->MinSize(axis);
        const double a = mLayoutRCPtr->Placement(axis).mAnchor;
        if (!L.mToControl) {
            double m = L.mAbs;
            TextFitMinimum(axis, size, m);
            if (m > Z) {
                // Grows around the anchor point. From 60 to 100 with anchor 0.5, the near edge
                // moves back by 20 and the far edge forward by 20.
                P -= R(a * (m - Z));
                Z = m;
                result = 1;
            }
            continue;
        }
        // LimitReference reads the first child, so an empty list has to be skipped here.
        if (mChildren.GetCount() == 0)
            continue;
        RectT<double> q;
        LimitReference(axis, L, position, a, true, q);
        const double qPos = axis == 0 ? q.x : q.y;
        const double qExt = axis == 0 ? q.width : q.height;
        if (qExt > 0) {
            // The edge that the control must enclose. If it already lies between the near and far
            // edges, nothing is changed for it.
            const double e = qPos + qExt * L.mRel + L.mAbs;
            const double nearEdge = P, farEdge = P + Z;
            if (e < nearEdge) {
                if (a > 0 && a <= 1) {
                    // Growth is split by the anchor. For 50 to 150 with anchor 0.5 and e at 30,
                    // the extent gains 40 and the result is 30 to 170, with the anchor point still
                    // at 100. An anchor of 0 leaves no way to grow backward.
                    Z += R((nearEdge - e) / a);
                    P = e;
                    result = 1;
                } else {
                    AssertionFailure(kCalcFile, 419);
                    result = QF_E_FAIL;
                }
            } else if (e > farEdge) {
                if (a >= 0 && a < 1) {
                    // The mirror case: with e at 170, the near edge goes back by 20 and the result
                    // is again 30 to 170. An anchor of 1 cannot grow forward and would divide by
                    // zero.
                    P -= R((e - farEdge) * a / (1 - a));
                    Z = R(e) - P;
                    result = 1;
                } else {
                    AssertionFailure(kCalcFile, 434);
                    result = QF_E_FAIL;
                }
            }
        }
        AddChildrenMargin(axis, L, Z, 449);
    }
    return result;
}

QFRESULT LControl::ApplyMaximumSize(PointT<double>& position, PointT<double>& size)
{
    QFRESULT result = 0;
    if (!mLayoutRCPtr)
        return result;
    for (int axis = 0; axis < 2; ++axis) {
        double& P = axis == 0 ? position.x : position.y;
        double& Z = axis == 0 ? size.x : size.y;
        const SizeLimit& L = mLayoutRCPtr->MaxSize(axis);
        const double a = mLayoutRCPtr->Placement(axis).mAnchor;
        if (!L.mToControl) {
            // A fixed maximum of 0 means unlimited. The difference in the next line is negative,
            // so the near edge moves forward: cutting 100 to 60 with anchor 0.5 shifts it by 20.
            if (L.mAbs != 0 && Z > L.mAbs) {
                P -= R(a * (L.mAbs - Z));
                Z = L.mAbs;
                result = 1;
            }
            continue;
        }
        RectT<double> q;
        if (mChildren.GetCount() == 0 || !LimitReference(axis, L, position, a, false, q))
            continue;
        // Both extents must be real, even though one axis is being limited, so a child without any
        // area sets no maximum.
        if (!(q.width > 2.220446049250313e-16 && q.height > 2.220446049250313e-16))
            continue;
        const double e = (axis == 0 ? q.x : q.y) + (axis == 0 ? q.width : q.height) * L.mRel + L.mAbs;
        const double nearEdge = P, farEdge = P + Z;
        // Cuts only when the edge falls strictly inside the control. With anchor 0, a span of 50
        // to 150 and e at 130, the near edge stays and the extent becomes 80.
        if (nearEdge < e && e < farEdge) {
            P -= R((e - farEdge) * a);
            Z = R(e) - P;
            result = 1;
        }
        AddChildrenMargin(axis, L, Z, 624);
    }
    return result;
}

} // namespace QF
