/*
 * Keeps a scroll bar's normalized value and the position of its thumb in step, whichever of them
 * changes first. Initialize finds the child controls, subscribes to their notifications and
 * derives the orientation; the geometry methods then map the value to a thumb position, and a drag
 * maps the position back to a value. Buttons, keys and channel presses go through SetValue, which
 * holds values back during a drag and otherwise clamps them and stops a running animation.
 * ProcessIdle serves two jobs, the animation of ScrollToValue and the repeated paging of a held
 * channel press, and each makes its own idle subscription.
 */
#include "QFFramework/Controls/ScrollBar.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlParams.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/ScrollMetrics.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/ScrollBar";

double RunningTime()
{
    return GetAppTickCount() / 1000.0;
}

// Gives null when the child is missing or isn't a T, so callers have one test for both cases.
template <class T> RCPtr<T> ChildAs(const LControl& parent, const char* name)
{
    RCPtr<LControl> c = parent.FindChildByName(String(name));
    return RCPtr<T>(dynamic_cast<T*>(c.Get()));
}

// Subscribes one handler and reports a failure with its line.
void Hook(LNotificationHandler<LScrollbar>& table, LNotificationHandler<LScrollbar>::Method method,
          const RCPtr<LControl>& source, const char* name, int line)
{
    if (table.Subscribe(method, RCPtr<LNotificationDistributor>(source.Get()), InternNotificationName(name)) <
        0)
        AssertionFailure(kFile, line);
}
} // namespace

LScrollbar::LScrollbar(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name)
{
    // Calls the base version on purpose: this class's SetValueRange also positions the thumb, and
    // PositionThumb would report the thumb as missing at this point.
    LControl::SetValueRange(0, 0.0, 100.0);
}

LScrollbar::~LScrollbar()
{
    mThumb = nullptr;
    mNotificationHandler = nullptr;
}

// Missing parts are reported but don't make this fail; only a failing base class does. The handler
// table must exist before the first Hook and before SetKeyMask, which subscribes through it.
QFRESULT LScrollbar::Initialize()
{
    if (LControl::Initialize() < 0)
        return QF_E_FAIL;
    mNotificationHandler = new LNotificationHandler<LScrollbar>(this);
    LNotificationHandler<LScrollbar>& table = *mNotificationHandler;
    if (RCPtr<LControl> channel = FindChildByName(String("channel"))) {
        Hook(table, &LScrollbar::OnChannelDragConditionChange, channel, "NID_LEFT_DRAG_CONDITION_CHANGE", 58);
        Hook(table, &LScrollbar::OnChannelHoverConditionChange, channel, "NID_HOVER_CONDITION_CHANGE", 59);
        mThumb = ChildAs<LButton>(*channel, "thumb");
        if (mThumb) {
            Hook(table, &LScrollbar::OnThumbMouseMove, mThumb, "NID_MOUSE_MOVE", 64);
            Hook(table, &LScrollbar::OnThumbDragConditionChange, mThumb, "NID_LEFT_DRAG_CONDITION_CHANGE",
                 65);
            mThumb->mKeepPressedLook = true;
        } else {
            AssertionFailure(kFile, 62);
        }
    } else {
        AssertionFailure(kFile, 56);
    }
    RCPtr<LButton> buttons[2] = {ChildAs<LButton>(*this, "dec"), ChildAs<LButton>(*this, "inc")};
    const int missingLine[2] = {71, 79}, hookLine[2] = {74, 82};
    for (int i = 0; i < 2; ++i) {
        if (!buttons[i]) {
            AssertionFailure(kFile, missingLine[i]);
            continue;
        }
        Hook(table, &LScrollbar::OnButtonAutoRepeat, buttons[i], "NID_BUTTON_AUTOREPEAT", hookLine[i]);
        buttons[i]->mAutoRepeat = true;
        buttons[i]->mRepeatRunning = false;
    }
    if (buttons[0] && buttons[1]) {
        const RectT<double>& dec = buttons[0]->GetRect();
        const RectT<double>& inc = buttons[1]->GetRect();
        // The larger offset between the two buttons gives the axis, 1 for vertical and 0 for
        // horizontal. With dec at (0, 0) and inc at (0, 180), 0 <= 180 gives 1; with inc at (180,
        // 0) the result is 0. Equal offsets count as vertical.
        mOrientation = inc.x - dec.x <= inc.y - dec.y ? 1 : 0;
    }
    // Needs the orientation from above, since it chooses between width and height.
    OnRectangleChanged();
    SetKeyMask(0xff);
    return 0;
}

QFRESULT LScrollbar::OnCreated()
{
    SetNotFocusable(true);
    RCPtr<LControl> channel = FindChildByName(String("channel"));
    const RCPtr<LControl> parts[4] = {FindChildByName(String("dec")), FindChildByName(String("inc")), channel,
                                      channel ? channel->FindChildByName(String("thumb")) : nullptr};
    const int lines[4] = {109, 115, 121, 126};
    for (int i = 0; i < 4; ++i) {
        if (parts[i])
            parts[i]->SetNotFocusable(true);
        else
            AssertionFailure(kFile, lines[i]);
    }
    // The minimum length is the thumb's size across the bar, so a thumb 16 wide on a vertical bar
    // doesn't get shorter than 16.
    if (mThumb)
        mMinThumbLength = mOrientation == 0 ? mThumb->GetRect().height : mThumb->GetRect().width;
    // Runs again because the minimum length just set can lengthen the thumb.
    OnRectangleChanged();
    return 0;
}

// Measures the travel range from the channel's active look instead of its full rectangle. The
// range starts at 0, and mChannelOrigin keeps where that 0 lies in the bar: a channel at x 16
// whose look starts at 2 gives 18.
void LScrollbar::OnRectangleChanged()
{
    RCPtr<LControl> channel = FindChildByName(String("channel"));
    if (!mThumb || !channel)
        return;
    const RectT<double> look = channel->GetLookRect(channel->GetActiveLookIndex());
    mChannelStart = 0;
    mChannelEnd = mOrientation == 0 ? look.width : look.height;
    mChannelOrigin = mOrientation == 0 ? channel->GetRect().x + look.x : channel->GetRect().y + look.y;
    UpdateThumbSize();
    PositionThumb();
}

// During a drag the thumb belongs to the pointer, so the new value is parked in mPendingValue and
// the caller gets the unchanged current value back. The release handler decides whether to apply
// it.
double LScrollbar::SetValue(double normalized)
{
    if (mDragging) {
        mPendingValue = normalized;
        return GetValue();
    }
    return SetValueClamped(normalized);
}

// Skips the drag test of SetValue, which lets the drag itself change the value. Stopping the
// animation first keeps the next idle call from overwriting the value set here.
double LScrollbar::SetValueClamped(double normalized)
{
    StopAnimation(419);
    LControl::SetValue(std::min(1.0, std::max(0.0, normalized)));
    PositionThumb();
    return GetValue();
}

QFRESULT LScrollbar::SetValueRange(int32_t mapping, double minimum, double maximum)
{
    // Must be read before the range changes, because the aim is to keep the real value and not the
    // fraction. With a linear mapping, 50 in 0 to 100 is 0.5 and becomes 0.25 in 0 to 200.
    const double v = NormalizedToValue(GetValue());
    const QFRESULT result = LControl::SetValueRange(mapping, minimum, maximum);
    SetValue(ValueToNormalized(v));
    PositionThumb();
    return result;
}

double LScrollbar::SetThumbSize(double fraction)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is reported too.
    if (!(fraction >= 0 && fraction <= 1))
        AssertionFailure(kFile, 124);
    mThumbSize = fraction;
    UpdateThumbSize();
    return mThumbSize;
}

void LScrollbar::SetLineStep(double step)
{
    if (!(step >= 0 && step <= 1))
        AssertionFailure(kFile, 98);
    mLineStep = step;
}

void LScrollbar::SetPageStep(double step)
{
    if (!(step >= 0 && step <= 1))
        AssertionFailure(kFile, 111);
    mPageStep = step;
}

// Bits above 0xff are reported and dropped, while the low bits still take effect: 0x1ff stores
// 0xff and returns QF_E_INVALIDARG. Going from an empty to a non-empty mask subscribes to the
// parent's keys, so a parent and the handler table are needed then.
QFRESULT LScrollbar::SetKeyMask(int32_t mask)
{
    QFRESULT result = 0;
    if (mask & ~0xff) {
        AssertionFailure(kFile, 715);
        result = QF_E_INVALIDARG;
    }
    const int32_t was = mKeyMask;
    mKeyMask = mask & 0xff;
    if (mKeyMask != 0 && was == 0) {
        RCPtr<LControl> parent = GetParent();
        if (!parent || !mNotificationHandler)
            AssertionFailure(kFile, 722);
        else
            Hook(*mNotificationHandler, &LScrollbar::OnSiblingKey, parent, "NID_SIBLING_KEY", 723);
    }
    return result;
}

// Reads the placement, changes just the absolute position and writes it back, which keeps the
// thumb's docking and size. The caller must have checked mThumb. False means the placement
// couldn't be read and nothing moved.
bool LScrollbar::MoveThumbTo(double position)
{
    AxisPlacement p;
    bool docked = false;
    PlacementReference size;
    if (mThumb->GetAxisPlacement(mOrientation, p, docked, size) < 0)
        return false;
    p.mPosition.mAbs = position;
    mThumb->SetAxisPlacement(mOrientation, p, docked, size);
    return true;
}

// The length is the thumb's share of the channel, but at least the minimum. On a channel of 200
// with a minimum of 16, a size of 0.1 gives 20, while 0.05 gives 10 and is raised to 16.
void LScrollbar::UpdateThumbSize()
{
    double length = (mChannelEnd - mChannelStart) * mThumbSize;
    if (mMinThumbLength > length)
        length = mMinThumbLength;
    mThumbLength = static_cast<int32_t>(length + 0.5);
    if (!mThumb) {
        AssertionFailure(kFile, 148);
        return;
    }
    AxisPlacement p;
    bool docked = false;
    PlacementReference size;
    if (mThumb->GetAxisPlacement(mOrientation, p, docked, size) >= 0) {
        size.mAbs = MathUtils::Round(mThumbLength);
        mThumb->SetAxisPlacement(mOrientation, p, docked, size);
    }
    // The free travel depends on the length, so the same value now needs a different position.
    PositionThumb();
}

// The value is spread over the travel left beside the thumb, not the whole channel: with a channel
// of 200, a thumb of 20 and a value of 0.5 the thumb starts at 90 and its centre is at 100. During
// a drag it returns at once, so that the value doesn't pull the thumb from the pointer.
void LScrollbar::PositionThumb()
{
    if (mDragging)
        return;
    if (!mThumb) {
        AssertionFailure(kFile, 177);
        return;
    }
    const int32_t position =
        MathUtils::Round(mChannelStart + (mChannelEnd - mChannelStart - mThumbLength) * GetValue());
    const RectT<double>& r = mThumb->GetRect();
    // Skips the placement change when the thumb is already there.
    if (position != (mOrientation == 0 ? r.x : r.y))
        MoveThumbTo(position);
}

// The reverse of PositionThumb, used while dragging. It calls SetValueClamped because SetValue
// would only park the value until the release.
void LScrollbar::UpdateValueFromThumb()
{
    if (!mThumb) {
        AssertionFailure(kFile, 161);
        return;
    }
    const RectT<double>& r = mThumb->GetRect();
    SetValueClamped(ValueFromThumb(mOrientation == 0 ? r.x : r.y, mChannelStart, mChannelEnd, mThumbLength));
}

NotificationHandlerResultCode LScrollbar::OnThumbDragConditionChange(const RCPtr<LNotificationDistributor>&,
                                                                     const ConstRCPtr<LNotification>& n)
{
    auto* p = n ? dynamic_cast<LConditionsParam*>(n->GetPayload().Get()) : nullptr;
    if (!p || !mThumb) {
        AssertionFailure(kFile, 239);
        return 1;
    }
    // The XOR leaves the bits that differ, so notifications about other conditions neither restart
    // nor end a drag.
    const uint32_t changed = p->previousConditions ^ p->conditions;
    if (!(changed & kCondLeftDrag))
        return 1;
    if (p->conditions & kCondLeftDrag) {
        mDragging = true;
        const RectT<double>& r = mThumb->GetRect();
        // Remembers where inside the thumb it was grabbed, so the first move doesn't make its edge
        // jump to the pointer.
        mGrabOffset = {RoundToInt(p->pointerPosition.x - r.x), RoundToInt(p->pointerPosition.y - r.y)};
        // -1 lies outside the valid 0 to 1 and means that no value is waiting.
        mPendingValue = -1;
    } else {
        // Cleared before the pending value is applied; otherwise PositionThumb would return early
        // and leave the thumb where it was dropped.
        mDragging = false;
        if (mApplyPendingOnRelease && mPendingValue >= 0 && mPendingValue <= 1)
            SetValueClamped(mPendingValue);
        mPendingValue = -1;
    }
    return 1;
}

// Converts the pointer from thumb to bar coordinates, then to a thumb position in the channel.
// With the thumb at 40, the channel at 16, both looks starting at 0, the pointer at 10 inside the
// thumb and a grab offset of 5, the sum is 66; less 16 and 5 this gives 45, so the thumb moves
// from 40 to 45.
NotificationHandlerResultCode LScrollbar::OnThumbMouseMove(const RCPtr<LNotificationDistributor>& source,
                                                           const ConstRCPtr<LNotification>& n)
{
    if (!mThumb || source.Get() != static_cast<LNotificationDistributor*>(mThumb.Get())) {
        AssertionFailure(kFile, 191);
        return 0;
    }
    if (!mDragging)
        return 0;
    auto* p = n ? dynamic_cast<LPointWithModifiersParam*>(n->GetPayload().Get()) : nullptr;
    if (!p) {
        AssertionFailure(kFile, 193);
        return 0;
    }
    RCPtr<LControl> channel = mThumb->GetParent();
    const RectT<double> thumbBounds = mThumb->GetBoundsInParent();
    const RectT<double> channelBounds = channel ? channel->GetBoundsInParent() : RectT<double>{};
    // The parameter is shared with other listeners: the bar reads a converted copy.
    const PointT<double> inBar{
        static_cast<double>(p->x + RoundToInt(thumbBounds.x) + RoundToInt(channelBounds.x)),
        static_cast<double>(p->y + RoundToInt(thumbBounds.y) + RoundToInt(channelBounds.y))};
    const RectT<double> look = GetLookRect(GetActiveLookIndex());
    const int32_t current = RoundToInt(Axis({thumbBounds.x, thumbBounds.y}));
    const int32_t grab = mOrientation == 0 ? mGrabOffset.x : mGrabOffset.y;
    double target =
        Axis(inBar) - MathUtils::Round(mChannelOrigin) - RoundToInt(Axis({look.x, look.y})) - grab;
    // Keeps the thumb inside the channel however far the pointer goes.
    if (target < mChannelStart)
        target = mChannelStart;
    else if (target > mChannelEnd - mThumbLength)
        target = mChannelEnd - mThumbLength;
    const int32_t position = static_cast<int32_t>(target);
    // A move across the bar leaves the position unchanged, and then neither the thumb nor the
    // value is touched.
    if (position != current && MoveThumbTo(position))
        UpdateValueFromThumb();
    return 0;
}

// Tells which side of the thumb a point is on, looking at the scroll axis alone: 1 before it, 2
// after it, 0 on it or beyond the channel. With the thumb from 40 to 60 in a channel of 200, 30
// gives 1, 50 gives 0 and 120 gives 2. The thumb's two edges count as outside it.
int32_t LScrollbar::HitTestChannel(const PointT<double>& point)
{
    if (!mThumb)
        return 0;
    const RectT<double>& t = mThumb->GetRect();
    const double at = Axis(point);
    const double thumbStart = mOrientation == 0 ? t.x : t.y;
    const double thumbEnd = thumbStart + (mOrientation == 0 ? t.width : t.height);
    if (mChannelStart <= at && at <= thumbStart)
        return 1;
    if (thumbEnd <= at && at <= mChannelEnd)
        return 2;
    return 0;
}

// Requires a pressed zone of 1 or 2, since 0 would page forward; both callers test for that.
void LScrollbar::PageTowardsZone()
{
    SetValue(GetValue() + (mPressedZone == 1 ? -mPageStep : mPageStep));
}

// A press outside the thumb pages once immediately and then hands over to ProcessIdle, which
// repeats after the initial delay. Losing the capture ends the press.
NotificationHandlerResultCode LScrollbar::OnChannelDragConditionChange(const RCPtr<LNotificationDistributor>&,
                                                                       const ConstRCPtr<LNotification>& n)
{
    auto* p = n ? dynamic_cast<LConditionsParam*>(n->GetPayload().Get()) : nullptr;
    if (!p) {
        AssertionFailure(kFile, 264);
        return 1;
    }
    const uint32_t was = p->previousConditions, now = p->conditions;
    if ((now & kCondLeftDown) && !(was & kCondLeftDown)) {
        RCPtr<LControl> channel = FindChildByName(String("channel"));
        if (!channel) {
            AssertionFailure(kFile, 270);
            return 1;
        }
        const RectT<double> look = channel->GetLookRect(channel->GetActiveLookIndex());
        const PointT<double> inChannel{
            p->pointerPosition.x - RoundToInt(channel->GetRect().x) - RoundToInt(look.x),
            p->pointerPosition.y - RoundToInt(channel->GetRect().y) - RoundToInt(look.y)};
        mPressedZone = HitTestChannel(inChannel);
        if (mPressedZone != 0) {
            // Outside a drag this also stops a running animation and gives up its idle
            // subscription, which is why the checks below expect none before a new one is made.
            PageTowardsZone();
            HighlightPressedZone();
            mLastRepeatTime = RunningTime();
            mRepeatDelay = mRepeatInitialDelay;
            if (mAnimating)
                AssertionFailure(kFile, 280);
            if (GetIdleRequestCount() > 0)
                AssertionFailure(kFile, 283);
            SubscribeIdle();
        }
    } else if ((was & kCondCapture) && !(now & kCondCapture) && mPressedZone != 0) {
        // Cleared first, so that the press no longer counts as a reason for idle calls when the
        // subscription is dropped.
        mPressedZone = 0;
        ResetChannelLook();
        UnsubscribeIdle();
        if (GetIdleRequestCount() > 0)
            AssertionFailure(kFile, 294);
    }
    // Other condition changes during a press come here too, and the highlight is recomputed for
    // the current pointer position.
    if (mPressedZone != 0)
        HighlightPressedZone();
    return 1;
}

NotificationHandlerResultCode
LScrollbar::OnChannelHoverConditionChange(const RCPtr<LNotificationDistributor>&,
                                          const ConstRCPtr<LNotification>& n)
{
    auto* p = n ? dynamic_cast<LConditionsParam*>(n->GetPayload().Get()) : nullptr;
    if (!p) {
        AssertionFailure(kFile, 310);
        return 1;
    }
    if ((p->conditions & kCondHoverShown) && !(p->previousConditions & kCondHoverShown)) {
        // Restarts the repeat clock, as the time the pointer spent away would otherwise be taken
        // off the delay and could trigger a page at once.
        mLastRepeatTime = RunningTime();
        if (mPressedZone != 0)
            HighlightPressedZone();
    }
    return 1;
}

// Uses the current mouse position, not that of the press. As the thumb pages towards the pointer
// and reaches or passes it, the hit test no longer gives the pressed zone, and this is what stops
// the paging there.
bool LScrollbar::IsPointerInPressedZone()
{
    RCPtr<LControl> channel = FindChildByName(String("channel"));
    if (!channel) {
        AssertionFailure(kFile, 622);
        return false;
    }
    if (!(channel->GetConditions() & kCondLeftDown) && !(channel->GetConditions() & kCondLeftDrag))
        return false;
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window)
        return false;
    const PointT<int> mouse = window->GetMousePosition();
    const PointT<double> origin = channel->GetPositionInRoot();
    return HitTestChannel({mouse.x - origin.x, mouse.y - origin.y}) == mPressedZone;
}

// Limits look 1 to the part of the channel between the thumb and the pressed end. In a horizontal
// channel of 200 with the thumb from 40 to 60 and no look offset, zone 1 covers 0 to 40 and zone 2
// covers 60 to 200. If the pointer has left the zone, the plain look returns.
void LScrollbar::HighlightPressedZone()
{
    RCPtr<LControl> channel = FindChildByName(String("channel"));
    if (!channel) {
        AssertionFailure(kFile, 645);
        return;
    }
    if (!mThumb || !IsPointerInPressedZone()) {
        ResetChannelLook();
        return;
    }
    channel->SetValueAt(1, false, 1.0f);
    const RectT<double> look = channel->GetLookRect(channel->GetActiveLookIndex());
    const RectT<double>& t = mThumb->GetRect();
    // Starts with the full channel; the branches below narrow it along the scroll axis only.
    int x = 0, y = 0, w = RoundToInt(channel->GetRect().width), h = RoundToInt(channel->GetRect().height);
    if (mOrientation == 0) {
        if (mPressedZone == 1) {
            w = RoundToInt(t.x + look.x);
        } else {
            x = RoundToInt(t.x + t.width + look.x);
            w -= x;
        }
    } else {
        if (mPressedZone == 1) {
            h = RoundToInt(t.y + look.y);
        } else {
            y = RoundToInt(t.y + t.height + look.y);
            h -= y;
        }
    }
    RgnLight zone;
    zone.AddRect(x, y, x + w, y + h);
    channel->SetLookRegion(1, zone);
    channel->CopyLookRegionComplement(0, 1);
}

void LScrollbar::ResetChannelLook()
{
    RCPtr<LControl> channel = FindChildByName(String("channel"));
    if (!channel) {
        AssertionFailure(kFile, 636);
        return;
    }
    if (!channel->HasLook(0)) {
        AssertionFailure(kFile, 637);
        return;
    }
    channel->ClearAllLookRegions();
    channel->SetValueAt(0, true, 1.0f);
}

// Does nothing unless an animation runs, so the unsubscribe matches the one subscription of
// ScrollToValue. Idle requests may remain only while a zone is pressed; otherwise the caller's
// number is reported.
void LScrollbar::StopAnimation(int line)
{
    if (!mAnimating)
        return;
    mAnimating = false;
    UnsubscribeIdle();
    if (GetIdleRequestCount() > 0 && mPressedZone == 0)
        AssertionFailure(kFile, line);
}

void LScrollbar::ProcessIdle()
{
    if (mAnimating) {
        const double current = NormalizedToValue(GetValue());
        const uint32_t now = GetAppTickCount();
        // Unsigned subtraction stays right when the tick counter wraps past its maximum.
        const uint32_t dt = now - mAnimationLastTick;
        if (dt != 0) {
            mAnimationLastTick = now;
            mAnimationElapsed += static_cast<int32_t>(dt);
            const int32_t e = mAnimationElapsed;
            // The speed grows with the time already spent, so long distances don't take
            // proportionally long. A 16 ms tick moves 16 units in the first 250 ms, 24 units until
            // 500 ms and 160 units between 1 and 2 seconds.
            const double scale = e <= 250    ? 1
                                 : e <= 500  ? 1.5
                                 : e <= 1000 ? 2
                                 : e <= 2000 ? 10
                                 : e <= 3000 ? 100
                                             : 1000;
            const double step = dt * scale;
            double next;
            if (mAnimationTarget >= current) {
                next = current + step;
                // Within one unit of the target, or past it, the step lands exactly on the target.
                // This avoids overshooting and swinging back.
                if (next >= mAnimationTarget - 1) {
                    next = mAnimationTarget;
                    StopAnimation(538);
                }
            } else {
                next = current - step;
                if (next <= mAnimationTarget + 1) {
                    next = mAnimationTarget;
                    StopAnimation(554);
                }
            }
            // Goes to the base class because this class's SetValue would stop the animation after
            // its first step. The final step is written here too, after StopAnimation.
            LControl::SetValue(ValueToNormalized(next));
            PositionThumb();
        }
    }
    if (mPressedZone != 0 && IsPointerInPressedZone()) {
        const double now = RunningTime();
        // Counts down by real elapsed time, so the repeat rate doesn't depend on how often idle
        // calls arrive.
        mRepeatDelay -= now - mLastRepeatTime;
        mLastRepeatTime = now;
        if (mRepeatDelay > 0)
            return;
        // Reloaded in full without carrying over lateness, so a long pause gives one page and not
        // a burst.
        mRepeatDelay = mRepeatInterval;
        PageTowardsZone();
        HighlightPressedZone();
    }
}

// Starts a glide to a value given in range units. It fails on an empty range and returns 1 without
// starting while a channel press is paging. A call during a running glide just changes the target;
// the elapsed time, and with it the speed, carries on.
QFRESULT LScrollbar::ScrollToValue(double value)
{
    double low = 0, high = 0;
    low = NormalizedToValue(0);
    high = NormalizedToValue(1);
    if (low == high) {
        AssertionFailure(kFile, 470);
        return QF_E_FAIL;
    }
    if (mPressedZone != 0)
        return 1;
    mAnimationTarget = NormalizedToValue(ValueToNormalized(value));
    if (!mAnimating) {
        // Set 50 ms back so that the direct ProcessIdle call below sees time passed and moves at
        // once. At the first speed this is about 50 units, so a near target is reached within this
        // call.
        mAnimationLastTick = GetAppTickCount() - 50;
        mAnimationElapsed = 0;
        mAnimating = true;
        if (GetIdleRequestCount() > 0)
            AssertionFailure(kFile, 487);
        // Must come before ProcessIdle, which may already finish the animation and unsubscribe.
        SubscribeIdle();
        ProcessIdle();
    }
    return 0;
}

NotificationHandlerResultCode LScrollbar::OnButtonAutoRepeat(const RCPtr<LNotificationDistributor>& source,
                                                             const ConstRCPtr<LNotification>&)
{
    auto* button = dynamic_cast<LControl*>(source.Get());
    if (!button) {
        AssertionFailure(kFile, 329);
        return 1;
    }
    // One handler serves both buttons and tells them apart by name. SetValue clamps, so a step of
    // 0.05 back from 0.02 ends at 0.
    if (button->GetName() == "dec")
        SetValue(GetValue() - mLineStep);
    else if (button->GetName() == "inc")
        SetValue(GetValue() + mLineStep);
    return 1;
}

// Applies the first rule whose key matches, whose mask bit is set and whose axis fits the bar. The
// payload's result is written only when a rule applied, so an unmatched key leaves it alone.
NotificationHandlerResultCode LScrollbar::OnSiblingKey(const RCPtr<LNotificationDistributor>&,
                                                       const ConstRCPtr<LNotification>& n)
{
    auto* p = n ? dynamic_cast<LSiblingKeyParam*>(n->GetPayload().Get()) : nullptr;
    if (!p) {
        AssertionFailure(kFile, 351);
        return 0;
    }
    if (!IsVisible(true))
        return 0;
    enum Axis
    {
        kVertical,
        kHorizontal,
        kAny
    };
    static const struct
    {
        int key;
        int32_t bit;
        Axis axis;
        double target; // < 0: a step (line -1/-2 = back/forward, page -3/-4)
    } kRules[] = {
        {0x26, kKeyUp, kVertical, -1},     {0x28, kKeyDown, kVertical, -2},
        {0x25, kKeyLeft, kHorizontal, -1}, {0x27, kKeyRight, kHorizontal, -2},
        {0x21, kKeyPageUp, kVertical, -3}, {0x22, kKeyPageDown, kVertical, -4},
        {0x24, kKeyHome, kAny, 0},         {0x23, kKeyEnd, kAny, 1},
    };
    for (const auto& rule : kRules) {
        if (!(mKeyMask & rule.bit) || !(p->key == KeyCode::FromVirtualKey(rule.key, 0)))
            continue;
        if ((rule.axis == kVertical && mOrientation != 1) || (rule.axis == kHorizontal && mOrientation != 0))
            continue;
        // Targets of 0 and above are positions, so Home goes to 0 and End to 1. Page Down carries
        // -4, fails the first two tests and adds mPageStep.
        if (rule.target >= 0)
            SetValue(rule.target);
        else if (rule.target > -3)
            StepLine(rule.target == -2);
        else
            SetValue(GetValue() + (rule.target == -4 ? mPageStep : -mPageStep));
        p->result = 0;
        break;
    }
    return 0;
}

void LScrollbar::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& notification)
{
    // Notifications that arrive before creation is complete are dropped, not queued. Later ones go
    // to the handler table first, and the base class sees those the table didn't handle.
    if (!IsCreated() || !notification)
        return;
    if (mNotificationHandler && mNotificationHandler->Handle(source, notification))
        return;
    LControl::ReceiveNotification(source, notification);
}

// Removes the entry from the handler table as well as from the base class, since Hook registers
// through the table.
QFRESULT LScrollbar::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mNotificationHandler)
        mNotificationHandler->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

} // namespace QF
