/*
 * Keeps a scroll offset, a content extent and two optional scroll bars in agreement. UpdateLayout
 * is the centre: it decides which bars the extent needs, shows or collapses them and passes on
 * range, thumb and steps. Control then runs both ways: a bar's value change becomes an offset in
 * OnScrollbarValueChange, and a new offset is written back to the bars in OnScrollOffsetChanged.
 * The flags mInScrollLayout, mInScrollOffsetChange, mInRectChange and mBarValueSuspended stop
 * these paths from setting each other off. Initialize has to run first, since it finds the bars
 * and creates the handler they report to.
 */
#include "QFFramework/Controls/ScrollView.h"

#include "QFFramework/ControlBase/LayoutDescriptor.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/ScrollMetrics.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/ScrollView";
// Ten times the double epsilon. Neighbouring doubles from 16 upward lie further apart than this,
// so for such sizes the comparison amounts to equality.
constexpr double kExtentTolerance = 2.220446049250313e-15;

// Line steps are single precision, so a value meant as a whole line can land
// a hair below it (10/9990 + 10/9990 - 10/9990); that still counts as the line.
int32_t WholeLines(double value)
{
    return static_cast<int32_t>(value + 1e-6);
}

// A missing table, a missing key and a blank value all count as false. Case and surrounding white
// space do not matter, but the word must be "true"; "1" is not accepted.
bool IsSet(const RCPtr<LStringTable>& params, const char* key)
{
    String value;
    if (!params || !params->Lookup(key, value))
        return false;
    std::string s = value.ToLower().GetCString();
    const auto first = s.find_first_not_of(" \t\r\n");
    const auto last = s.find_last_not_of(" \t\r\n");
    // The npos test has to come first, because substr throws when it starts beyond the end of the
    // string.
    return first != std::string::npos && s.substr(first, last - first + 1) == "true";
}
} // namespace

LScrollView::LScrollView(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

LScrollView::~LScrollView()
{
    mCorner = nullptr;
    mVerticalScrollbar = nullptr;
    mHorizontalScrollbar = nullptr;
    mNotificationHandler = nullptr;
}

// The order matters: the handler must exist before ReadScrollbarSizes subscribes with it, and the
// bars must be found before that call too. The extent update in between may already run a layout,
// which passes over the bars while they are null.
QFRESULT LScrollView::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 48);
        return result;
    }
    // The control's own hot keys answer the "NID_SIBLING_KEY" it sends
    // itself, with or without a parent.
    if (mNotificationHandlerRCPtr)
        mNotificationHandlerRCPtr->AddHandler(&LControl::HandleSiblingKey,
                                              InternNotificationName("NID_SIBLING_KEY"));
    mNotificationHandler = new LNotificationHandler<LScrollView>(this);
    const RCPtr<LStringTable> params = mDescriptorRCPtr ? mDescriptorRCPtr->mCreateParamsRCPtr : nullptr;
    if (params) {
        // Bit 1 stands for the width and bit 2 for the height, so both together give the mode 3
        // that UpdateAutoClientExtent switches on.
        mAutoClientExtent =
            (IsSet(params, "AUTO_CLIENT_EXTENT_X") ? 1 : 0) | (IsSet(params, "AUTO_CLIENT_EXTENT_Y") ? 2 : 0);
        mAutoClientExtentMargin = {0, 0};
        UpdateAutoClientExtent();
    }
    mCorner = FindChildByName(String("corner"));
    RCPtr<LControl> h = FindChildByName(String("hBar")), v = FindChildByName(String("vBar"));
    // A child with the right name but another type becomes null here and is then treated like a
    // missing bar.
    mHorizontalScrollbar = RCPtr<LScrollbar>(dynamic_cast<LScrollbar*>(h.Get()));
    mVerticalScrollbar = RCPtr<LScrollbar>(dynamic_cast<LScrollbar*>(v.Get()));
    return ReadScrollbarSizes();
}

// Finds the thickness each bar has when shown, from the corner's layout first and from the bar's
// own rectangle if that gives 0. The numbers are kept in members because ShowScrollbar sets a
// hidden bar's size to 0, after which its rectangle no longer tells.
QFRESULT LScrollView::ReadScrollbarSizes()
{
    mVerticalScrollbarWidth = mHorizontalScrollbarHeight = 0;
    if (mCorner && mCorner->GetDescriptor() && mCorner->GetDescriptor()->mLayoutRCPtr) {
        mVerticalScrollbarWidth = mCorner->GetDescriptor()->mLayoutRCPtr->mXSize.mAbs;
        mHorizontalScrollbarHeight = mCorner->GetDescriptor()->mLayoutRCPtr->mYSize.mAbs;
    }
    const char* valueChange = InternNotificationName("NID_VALUE_CHANGE");
    if (mHorizontalScrollbar) {
        if (!IsCreated() && mNotificationHandler->Subscribe(
                                &LScrollView::OnScrollbarValueChange,
                                RCPtr<LNotificationDistributor>(mHorizontalScrollbar.Get()), valueChange) < 0)
            AssertionFailure(kFile, 82);
        if (mHorizontalScrollbarHeight == 0)
            mHorizontalScrollbarHeight = mHorizontalScrollbar->GetRect().height;
    }
    if (mVerticalScrollbar) {
        if (!IsCreated() && mNotificationHandler->Subscribe(
                                &LScrollView::OnScrollbarValueChange,
                                RCPtr<LNotificationDistributor>(mVerticalScrollbar.Get()), valueChange) < 0)
            AssertionFailure(kFile, 95);
        if (mVerticalScrollbarWidth == 0)
            mVerticalScrollbarWidth = mVerticalScrollbar->GetRect().width;
    }
    UpdateLayout();
    return 0;
}

// Returns 1 without layout or notification if the extent stays the same, and 0 after a change. The
// new extent is stored before OnClientExtentChanged because the layout reads it, and listeners are
// told after the layout.
QFRESULT LScrollView::SetClientExtent(double width, double height)
{
    if (std::fabs(width - mClientExtent.x) < kExtentTolerance &&
        std::fabs(height - mClientExtent.y) < kExtentTolerance)
        return 1;
    mClientExtent = {width, height};
    OnClientExtentChanged();
    PostNotification("NID_CLIENT_EXTENT_CHANGE");
    return 0;
}

void LScrollView::OnClientExtentChanged()
{
    // During a running layout this call returns at once, so an extent change made from inside
    // UpdateLayout only refreshes the offscreen surface here.
    UpdateLayout();
    if (IsOffscreen())
        RefreshOffscreen();
}

QFRESULT LScrollView::SetAutoClientExtent(int32_t mode, double extraWidth, double extraHeight)
{
    mAutoClientExtent = mode;
    // Fractions of the margin are cut off: 4.9 becomes 4.
    mAutoClientExtentMargin = {static_cast<int>(extraWidth), static_cast<int>(extraHeight)};
    UpdateAutoClientExtent();
    return 0;
}

// Takes the furthest right and bottom edges of the children, starting from 0, so no children give
// (0, 0). A child docked on an axis is left out on that axis only.
PointT<int> LScrollView::GetChildrenExtent() const
{
    PointT<int> extent{0, 0};
    for (int32_t i = GetChildCount() - 1; i >= 0; --i) {
        const LControl& child = *mChildren.GetConstAt(i, kListOrder);
        const RectT<double>& r = child.GetRect();
        const RCPtr<LLayoutDescriptor>& layout = child.GetLayout();
        if (!layout || !layout->IsDocked(0))
            extent.x = std::max(extent.x, RoundToInt(r.x) + RoundToInt(r.width));
        if (!layout || !layout->IsDocked(1))
            extent.y = std::max(extent.y, RoundToInt(r.y) + RoundToInt(r.height));
    }
    return extent;
}

PointT<double> LScrollView::GetMaxSize()
{
    PointT<double> out;
    const RCPtr<LLayoutDescriptor>& layout = GetLayout();
    if (!layout)
        return out;
    const PointT<int> children = GetChildrenExtent();
    // With mToControl set the limit follows the children's extent; otherwise the layout's absolute
    // number is used. Each axis chooses for itself.
    out.x = layout->mXMaxSize.mToControl ? children.x : layout->mXMaxSize.mAbs;
    out.y = layout->mYMaxSize.mToControl ? children.y : layout->mYMaxSize.mAbs;
    return out;
}

// Centres a surface of at least the minimum size around the visible part. For a look width of 200,
// a minimum of 300 and an offset of 120, the padding is 50 and x becomes 70; at an offset of 20, x
// stops at 0. The size is capped at the children's far edge but never drops below 1.
RectT<double> LScrollView::MeasureOffscreenRect()
{
    const RectT<double> r = GetLookRect(-1);
    const RectT<int> b = GetChildrenBounds();
    const double w = std::max(mMinimumOffscreenSize.x, r.width);
    const double h = std::max(mMinimumOffscreenSize.y, r.height);
    const double padX = (w - r.width) / 2, padY = (h - r.height) / 2;
    if (padX < 0)
        AssertionFailure(kFile, 790);
    if (padY < 0)
        AssertionFailure(kFile, 791);
    return {std::max(0.0, mScrollOffset.x - padX), std::max(0.0, mScrollOffset.y - padY),
            std::max(1.0, std::min(w, double(b.x + b.width))), std::max(1.0, std::min(h, double(b.y + b.height)))};
}

// True means that the surface after the refresh does not have the requested size on at least one
// axis.
bool LScrollView::SetMinimumOffscreenSize(const PointT<double>& size)
{
    mMinimumOffscreenSize = size;
    RefreshOffscreen();
    const RectT<double>& surface = GetOffscreenRect();
    return std::fabs(surface.width - size.x) >= kExtentTolerance ||
           std::fabs(surface.height - size.y) >= kExtentTolerance;
}

// In modes 1 and 2 the other axis keeps its current extent. Mode 0 returns 1 and leaves the extent
// to whoever set it last; an unknown mode asserts and changes nothing.
QFRESULT LScrollView::UpdateAutoClientExtent()
{
    if (mAutoClientExtent == 0)
        return 1;
    const PointT<int> c = GetChildrenExtent();
    const double w = c.x + mAutoClientExtentMargin.x, h = c.y + mAutoClientExtentMargin.y;
    switch (mAutoClientExtent) {
    case 1:
        return SetClientExtent(w, mClientExtent.y);
    case 2:
        return SetClientExtent(mClientExtent.x, h);
    case 3:
        return SetClientExtent(w, h);
    default:
        AssertionFailure(kFile, 705);
        return 0;
    }
}

// Gives the present thickness, unlike mVerticalScrollbarWidth and mHorizontalScrollbarHeight,
// which hold the thickness for a shown bar. A corner speaks for both bars through its width and
// height.
PointT<double> LScrollView::GetScrollbarThickness() const
{
    if (mCorner)
        return {mCorner->GetRect().width, mCorner->GetRect().height};
    return {mVerticalScrollbar ? mVerticalScrollbar->GetRect().width : 0.0,
            mHorizontalScrollbar ? mHorizontalScrollbar->GetRect().height : 0.0};
}

// Bars take their room from the right and bottom, so x and y stay as the base gives them. A view
// smaller than its bars ends at 0 rather than a negative size.
RectT<double> LScrollView::GetClientRect()
{
    RectT<double> r = LControl::GetClientRect();
    const PointT<double> t = GetScrollbarThickness();
    if (IsVerticalScrollbarVisible())
        r.width -= t.x;
    if (IsHorizontalScrollbarVisible())
        r.height -= t.y;
    r.width = std::max(0.0, r.width);
    r.height = std::max(0.0, r.height);
    return r;
}

PointT<double> LScrollView::GetScrollRange()
{
    const RectT<double> c = GetClientRect();
    // Extent 1000 in a client width of 200 can scroll by 800; content that fits gives 0.
    return {std::max(0.0, mClientExtent.x - c.width), std::max(0.0, mClientExtent.y - c.height)};
}

QFRESULT LScrollView::UpdateLayout()
{
    // Showing bars and measuring children below can lead back here; the nested call returns 1 and
    // leaves the work to the outer one.
    if (mInScrollLayout)
        return 1;
    mInScrollLayout = true;
    const PointT<double> t = GetScrollbarThickness();
    const bool hadV = t.x > 0, hadH = t.y > 0;
    const RectT<double> old = GetClientRect();
    // Adds the bars back to get the size without them, as NeedScrollbars expects: a client width
    // of 184 beside a bar of 16 gives 200.
    const double fullW = old.width + (hadV ? mVerticalScrollbarWidth : 0);
    const double fullH = old.height + (hadH ? mHorizontalScrollbarHeight : 0);
    // The extent must be current before the bars are chosen from it.
    UpdateAutoClientExtent();
    const ScrollbarNeeds need = NeedScrollbars(mClientExtent.x, mClientExtent.y, fullW, fullH,
                                               mVerticalScrollbarWidth, mHorizontalScrollbarHeight);
    ShowScrollbar(1, need.vertical);
    ShowScrollbar(0, need.horizontal);
    UpdateScrollbars();
    if (IsVerticalScrollbarVisible() != hadV)
        OnScrollbarVisibilityChanged(1);
    if (IsHorizontalScrollbarVisible() != hadH)
        OnScrollbarVisibilityChanged(0);
    const RectT<double> now = GetClientRect();
    if (now.x != old.x || now.y != old.y || now.width != old.width || now.height != old.height)
        OnClientRectChanged();
    // Measures again because the steps above may have moved children. The flag is still set, so a
    // changed extent is stored and announced without starting another layout.
    UpdateAutoClientExtent();
    mInScrollLayout = false;
    return 0;
}

// Shows or hides a bar by giving it thickness or setting that to 0. With a corner, the corner is
// resized in place of the bar, and the check at the end asserts that the bar's visibility
// followed.
void LScrollView::ShowScrollbar(int axis, bool show)
{
    const RCPtr<LScrollbar>& bar = axis == 0 ? mHorizontalScrollbar : mVerticalScrollbar;
    if (!bar)
        return;
    const bool visible = bar->IsVisible(false);
    if (visible == show)
        return;
    const RCPtr<LControl> target = mCorner ? mCorner : RCPtr<LControl>(bar.Get());
    // Thickness lies across the scroll direction: the vertical bar (axis 1) is resized in width
    // (axis 0).
    const int cross = axis == 0 ? 1 : 0;
    AxisPlacement position;
    bool docked = false;
    PlacementReference size;
    if (target->GetAxisPlacement(cross, position, docked, size) >= 0) {
        size.mRel = 0; // an absolute size
        size.mAbs = show ? std::trunc(axis == 0 ? mHorizontalScrollbarHeight : mVerticalScrollbarWidth) : 0;
        target->SetAxisPlacement(cross, position, docked, size);
    }
    if (bar->IsVisible(false) != show) {
        const double length = axis == 0 ? bar->GetRect().width : bar->GetRect().height;
        // A bar that should show but has no length cannot be visible yet, so that case is let
        // through.
        if (!(show && length == 0))
            AssertionFailure(kFile, axis == 0 ? 296 : 317);
    }
}

QFRESULT LScrollView::UpdateScrollbars()
{
    for (int axis = 0; axis < 2; ++axis) {
        const RCPtr<LScrollbar> bar = axis == 0 ? mHorizontalScrollbar : mVerticalScrollbar;
        if (!bar || !bar->GetParent())
            continue;
        const double e = axis == 0 ? mClientExtent.x : mClientExtent.y;
        const RectT<double> client = GetClientRect();
        const double v = axis == 0 ? client.width : client.height;
        const int32_t mode = axis == 0 ? mHorizontalStepMode : mVerticalStepMode;
        const int32_t lineSize = axis == 0 ? mHorizontalLineSize : mVerticalLineSize;
        // Other modes only assert here; IsLineMode still treats them as line mode when the line
        // size is above 0.
        if (mode != 0 && mode != 1)
            AssertionFailure(kFile, 383);
        if (!IsLineMode(mode, lineSize)) {
            const ScrollbarSteps s = PixelModeSteps(e, v);
            bar->SetValueRange(0, 0, s.rangeMax);
            bar->SetThumbSize(s.thumb);
            bar->SetPageStep(s.page);
            bar->SetLineStep(s.line);
            const RectT<double> fresh = GetClientRect();
            // Here the bar's value decides the offset: at 0.5, extent 1000 and a client of 400
            // give 600 * 0.5 = 300. Content smaller than the client makes the range negative,
            // which the maximum with 0 catches.
            const double range = e - (axis == 0 ? fresh.width : fresh.height);
            const double offset = std::max(0, MathUtils::Round(range * bar->GetValue()));
            if (offset != (axis == 0 ? mScrollOffset.x : mScrollOffset.y))
                SetAxisScrollOffset(axis, offset);
        } else {
            const ScrollbarSteps s = LineModeSteps(e, v, lineSize);
            bar->SetLineStep(s.line);
            bar->SetPageStep(s.page);
            bar->SetThumbSize(s.thumb);
            const double old = bar->NormalizedToValue(bar->GetValue());
            bar->SetValueRange(0, 0, s.rangeMax);
            bar->SetValue(bar->ValueToNormalized(std::min(s.rangeMax, old)));
        }
    }
    return 0;
}

void LScrollView::SetAxisScrollOffset(int axis, double offset)
{
    // Works on a copy so that the other axis keeps its offset and both go through SetScrollOffset
    // together.
    PointT<double> o = mScrollOffset;
    (axis == 0 ? o.x : o.y) = offset;
    SetScrollOffset(o);
}

NotificationHandlerResultCode
LScrollView::OnScrollbarValueChange(const RCPtr<LNotificationDistributor>& source,
                                    const ConstRCPtr<LNotification>&)
{
    auto* bar = dynamic_cast<LScrollbar*>(source.Get());
    const int axis = !bar                                ? -1
                     : bar == mHorizontalScrollbar.Get() ? 0
                     : bar == mVerticalScrollbar.Get()   ? 1
                                                         : -1;
    // Drops changes from other sources and those that OnScrollOffsetChanged makes itself while it
    // holds the axis suspended.
    if (axis < 0 || mBarValueSuspended[axis])
        return 1;
    const int32_t mode = axis == 0 ? mHorizontalStepMode : mVerticalStepMode;
    const int32_t lineSize = axis == 0 ? mHorizontalLineSize : mVerticalLineSize;
    const double value = bar->NormalizedToValue(bar->GetValue());
    SetAxisScrollOffset(axis,
                        IsLineMode(mode, lineSize) ? lineSize * WholeLines(value) : MathUtils::Round(value));
    return 1;
}

PointT<double> LScrollView::SetScrollOffset(const PointT<double>& offset)
{
    // While set, OnChildRectangleChanged ignores children that move because of the scrolling,
    // which would otherwise trigger a new measurement or layout.
    mInScrollOffsetChange = true;
    const PointT<double> r = LControl::SetScrollOffset(offset);
    mInScrollOffsetChange = false;
    return r;
}

// Writes the offset back to both bars as a share of the range: 200 of 800 sets 0.25. The base
// class is told last, when the bars already agree.
void LScrollView::OnScrollOffsetChanged(const PointT<double>& oldOffset, const PointT<double>& newOffset)
{
    const PointT<double> range = GetScrollRange();
    for (int axis = 0; axis < 2; ++axis) {
        const RCPtr<LScrollbar> bar = axis == 0 ? mHorizontalScrollbar : mVerticalScrollbar;
        if (!bar)
            continue;
        // The value set here must not come back as a scroll request.
        mBarValueSuspended[axis] = true;
        const double r = axis == 0 ? range.x : range.y;
        const double offset = axis == 0 ? newOffset.x : newOffset.y;
        // Nothing to scroll on this axis: the bar goes to 0, which also avoids a division by zero.
        if (r <= 0) {
            if (offset != 0)
                AssertionFailure(kFile, 182);
            bar->SetValue(0);
        } else {
            bar->SetValue(offset / r);
        }
        mBarValueSuspended[axis] = false;
    }
    LControl::OnScrollOffsetChanged(oldOffset, newOffset);
}

void LScrollView::OnBeforeRectangleChange()
{
    // Stays set until OnRectangleChanged clears it, so child changes in between wait for the
    // single update made there.
    mInRectChange = true;
    LControl::OnBeforeRectangleChange();
}

QFRESULT LScrollView::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    if (!IsCreated())
        return LControl::ApplyDescriptor(descriptor);
    const int32_t autoExtent = mAutoClientExtent;
    // Automatic measuring is off while the descriptor is applied, so the layouts run meanwhile do
    // not measure children that are only partly updated. The saved mode then replaces whatever was
    // set in between.
    mAutoClientExtent = 0;
    const QFRESULT result = LControl::ApplyDescriptor(descriptor);
    ReadScrollbarSizes(); // subscribes nothing a second time: the view is made
    mAutoClientExtent = autoExtent;
    UpdateAutoClientExtent();
    // Still needed after the extent update, which skips the layout when the extent has not
    // changed.
    UpdateLayout();
    OnRectangleChanged();
    return result;
}

void LScrollView::OnChildRemoved(const RCPtr<LControl>&, int32_t)
{
    RCPtr<LControl> top = GetTopLevelControl();
    // The removed child may have been the one that reached furthest, so the extent is measured
    // again, but only while the top-level control has a root window.
    if (top && top->GetRootWindow())
        UpdateAutoClientExtent();
}

void LScrollView::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    // Comparing with the previous conditions starts the drag mode once, when the left drag bit
    // appears, and not on each later change during the drag.
    if (mDragScrollOnPress && p && (p->conditions & kCondLeftDrag) && !(p->previousConditions & kCondLeftDrag))
        SetDragMode(6, 1);
}

RectT<double> LScrollView::GetScrollLimits()
{
    // This is 2 to the power of 52, a range in which a double still holds every whole number. It
    // serves as the limit on an axis whose extent is not above 0.
    constexpr double kUnbounded = 4503599627370496.0;
    const PointT<double> r = GetScrollRange();
    return {0, 0, mClientExtent.x > 0 ? r.x : kUnbounded, mClientExtent.y > 0 ? r.y : kUnbounded};
}

void LScrollView::OnRectangleChanged()
{
    LControl::OnRectangleChanged();
    // Cleared before the updates below, so that child changes they cause are no longer held back
    // by this flag.
    mInRectChange = false;
    UpdateAutoClientExtent();
    UpdateLayout();
}

void LScrollView::OnChildRectangleChanged(const RCPtr<LControl>& child)
{
    if (!mInScrollLayout && !mInScrollOffsetChange && !mInRectChange && child) {
        const RCPtr<LLayoutDescriptor>& layout = child->GetLayout();
        // A child docked on both axes adds nothing to the measured extent, so only a layout can
        // respond to it; for others a new extent triggers the layout itself.
        if (layout && layout->IsDocked(0) && layout->IsDocked(1))
            UpdateLayout();
        else
            UpdateAutoClientExtent();
    }
    LControl::OnChildRectangleChanged(child);
}

// Returns 1 if no bar is visible and 0 once a step was made. The vertical wheel moves the vertical
// bar, or the horizontal one if that is the only one or Alt is held; the horizontal wheel falls
// back to the vertical bar. Shift steps by pages instead of lines.
QFRESULT LScrollView::Wheel(const RCPtr<LMouseWheelParam>& p, bool horizontalKind)
{
    const bool h = IsHorizontalScrollbarVisible(), v = IsVerticalScrollbarVisible();
    if (!p || (!h && !v))
        return 1;
    LScrollbar* bar;
    if (horizontalKind)
        bar = h ? mHorizontalScrollbar.Get() : mVerticalScrollbar.Get();
    else
        bar = !v || (h && (p->modifiers & kModifierAlt)) ? mHorizontalScrollbar.Get()
                                                         : mVerticalScrollbar.Get();
    const bool forward = p->direction == (horizontalKind ? 2 : 0);
    if (p->modifiers & kModifierShift)
        bar->StepPage(forward);
    else
        bar->StepLine(forward);
    return 0;
}

QFRESULT LScrollView::HandleVerticalWheel(const RCPtr<LMouseWheelParam>& p)
{
    return Wheel(p, false);
}

QFRESULT LScrollView::HandleHorizontalWheel(const RCPtr<LMouseWheelParam>& p)
{
    return Wheel(p, true);
}

// Only stores the settings; the bars get matching ranges and steps at the next UpdateScrollbars.
void LScrollView::SetStepMode(int axis, int32_t mode, int32_t lineSize)
{
    (axis == 0 ? mHorizontalStepMode : mVerticalStepMode) = mode;
    (axis == 0 ? mHorizontalLineSize : mVerticalLineSize) = lineSize;
}

void LScrollView::SetVerticalStep(double step)
{
    // Switches the vertical axis to line mode. The step is cut to whole pixels, 20.7 to 20, and a
    // step of 0 or less becomes 1.
    SetStepMode(1, 1, step > 0 ? static_cast<int32_t>(step) : 1);
}

void LScrollView::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                      const ConstRCPtr<LNotification>& notification)
{
    // Until the view is created, notifications are dropped, so value changes the bars send during
    // Initialize do not scroll.
    if (!IsCreated() || !notification)
        return;
    // The view's own handler comes first; what it reports as handled does not reach the base
    // class.
    if (mNotificationHandler && mNotificationHandler->Handle(source, notification))
        return;
    LControl::ReceiveNotification(source, notification);
}

QFRESULT LScrollView::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    // A subscription may sit in this handler or in the base class, so both are asked to remove it,
    // and the base's result is returned.
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

} // namespace QF
