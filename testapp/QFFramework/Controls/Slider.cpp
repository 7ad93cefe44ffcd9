/*
 * Moves a thumb along the straight line between two hidden marker children and keeps its position
 * and the control's normalized value in step. A dragged thumb is projected onto the track, moved,
 * and its new position read back as the value; clicks, held presses, keys and the wheel set the
 * value first and the thumb follows. While a drag runs, the thumb leads: outside values wait in a
 * pending slot and repositioning from the value is suspended. Points are compared as top-left
 * corners, so pointer positions are first shifted by an anchor or grab offset.
 */
#include "QFFramework/Controls/Slider.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/ControlFactory.h"
#include "QFFramework/ControlBase/RootWindow.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {

double Distance(const PointT<double>& a, const PointT<double>& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

PointT<int> Rounded(const PointT<double>& p)
{
    return {MathUtils::Round(p.x), MathUtils::Round(p.y)};
}

} // namespace

// Divides the distance from the start by the track length, so a point beyond the end gives more
// than 1. The negated test also returns 0 for a track of no length, which would otherwise divide
// by zero.
double SliderPointToNormalized(const PointT<double>& point, const PointT<double>& start,
                               const PointT<double>& end)
{
    const double length = Distance(end, start);
    if (!(length > 0))
        return 0;
    return Distance(point, start) / length;
}

PointT<int> ConstrainSliderPoint(const PointT<int>& p, const PointT<double>& start, const PointT<double>& end,
                                 const PointT<double>& thumb)
{
    const PointT<int> s = Rounded(start);
    const PointT<int> e = Rounded(end);
    PointT<int> result;
    if (end.x == start.x) {
        result = {static_cast<int>(thumb.x), p.y}; // vertical, or no length at all
    } else if (end.y == start.y) {
        result = {p.x, static_cast<int>(thumb.y)};
    } else {
        // The perpendicular foot of p on the track line, in single precision.
        const float m = static_cast<float>(e.y - s.y) / static_cast<float>(e.x - s.x);
        const float b = static_cast<float>(s.y) - static_cast<float>(s.x) * m;
        // Intersects the track line y = m*x + b with the perpendicular through p. For a track from
        // (0,0) to (100,50), m is 0.5 and b is 0; p (40,40) gives x = (40 + 80) / 2.5 = 48, and
        // then y = 24.
        const float x = (static_cast<float>(p.y) + static_cast<float>(p.x) / m - b) / (1.0f / m + m);
        result.x = MathUtils::Round(x);
        result.y = MathUtils::Round(static_cast<float>(result.x) * m + b);
    }
    // Sorting the two ends first lets the track run in either direction. On a vertical or
    // horizontal track both ends share one coordinate, so this also pins the thumb to it.
    result.x = std::max(std::min(s.x, e.x), std::min(std::max(s.x, e.x), result.x));
    result.y = std::max(std::min(s.y, e.y), std::min(std::max(s.y, e.y), result.y));
    return result;
}

// Moves one page step toward the clicked value without passing it: from 0.5 with a step of 0.1, a
// click at 0.45 gives max(0.4, 0.45) = 0.45, and one at 0.8 gives 0.6.
double SliderStepTarget(bool thumbIsFarther, double value, double clicked, double pageStep)
{
    return thumbIsFarther ? std::max(value - pageStep, clicked) : std::min(value + pageStep, clicked);
}

namespace {
constexpr const char* kFile = "Controls/Slider";
constexpr int32_t kRightKey = 0x20270000, kUpKey = 0x20260000, kLeftKey = 0x20250000, kDownKey = 0x20280000;

double AppSeconds()
{
    return GetAppTickCount() / 1000.0;
}

PointT<double> Position(const LControl& c)
{
    return {c.GetRect().x, c.GetRect().y};
}
} // namespace

LSlider::~LSlider()
{
    mSliderHandlerRCPtr = nullptr;
}

// Builds the draggable thumb from the thumbStart marker's descriptor. The handler has to exist
// before the thumb's notifications are subscribed, and the markers must be found before the
// closing layout call positions the thumb between them.
QFRESULT LSlider::Initialize()
{
    if (LPanel::Initialize() < 0)
        return QF_E_FAIL;
    mSliderHandlerRCPtr = new LNotificationHandler<LSlider>(this);
    mThumbEndRCPtr = FindChildByName(String("thumbEnd"));
    if (!mThumbEndRCPtr)
        AssertionFailure(kFile, 48);
    mThumbStartRCPtr = FindChildByName(String("thumbStart"));
    if (!mThumbStartRCPtr)
        AssertionFailure(kFile, 51);
    if (mThumbStartRCPtr && mThumbStartRCPtr->GetDescriptor()) {
        // The thumb: thumbStart's class and looks, its placement values cleared.
        const RCPtr<LControlDescriptor>& start = mThumbStartRCPtr->GetDescriptor();
        // Works on a clone, so clearing the position below leaves the marker's own layout, which
        // defines the track start, untouched.
        RCPtr<LLayoutDescriptor> layout = start->mLayoutRCPtr
                                              ? start->mLayoutRCPtr->Clone()
                                              : RCPtr<LLayoutDescriptor>(new LLayoutDescriptor);
        layout->mXPlacement.mPosition.mAbs = 0;
        layout->mYPlacement.mPosition.mAbs = 0;
        RCPtr<LControlDescriptor> thumb =
            LControlFactory::Get().CloneDescriptor(start, layout, String("thumb"));
        if (!thumb)
            AssertionFailure(kFile, 66);
        else
            mThumbRCPtr = LControlFactory::Get().CreateChildControl(thumb, Self());
        if (!mThumbRCPtr) {
            AssertionFailure(kFile, 69);
        } else {
            mThumbRCPtr->SetVisible(true);
            const RCPtr<LNotificationDistributor> source(mThumbRCPtr.Get());
            if (mSliderHandlerRCPtr->Subscribe(&LSlider::OnThumbMouseMove, source,
                                               InternNotificationName("NID_MOUSE_MOVE")) < 0)
                AssertionFailure(kFile, 71);
            if (mSliderHandlerRCPtr->Subscribe(&LSlider::OnThumbDragConditionChange, source,
                                               InternNotificationName("NID_LEFT_DRAG_CONDITION_CHANGE")) < 0)
                AssertionFailure(kFile, 73);
            if (auto* button = dynamic_cast<LButton*>(mThumbRCPtr.Get()))
                button->mKeepPressedLook = true;
            if (mThumbRCPtr->GetParent().Get() != this)
                AssertionFailure(kFile, 75);
        }
    }
    OnRectangleChanged();
    // Key and wheel steps count in units of this mapped range, while the stored value stays
    // normalized.
    SetValueRange(0, 0.0, 127.0);
    SetDragThreshold(0);
    return 0;
}

QFRESULT LSlider::OnCreated()
{
    // Hidden markers still take part in layout queries here: their rectangles remain the ends of
    // the track.
    if (mThumbEndRCPtr)
        mThumbEndRCPtr->SetVisible(false);
    if (mThumbStartRCPtr) {
        mThumbStartRCPtr->SetVisible(false);
        const RectT<double>& r = mThumbStartRCPtr->GetRect();
        // The anchor is the spot within the thumb that a click aims at, by default its centre. A
        // nonzero placement anchor replaces it per axis: 0.25 on a width of 20 gives 5 instead of
        // 10.
        mThumbAnchor = {MathUtils::RoundToInt(r.width / 2), MathUtils::RoundToInt(r.height / 2)};
        for (int axis = 0; axis < 2; ++axis) {
            AxisPlacement position;
            bool docked = false;
            PlacementReference size;
            mThumbStartRCPtr->GetAxisPlacement(axis, position, docked, size);
            if (position.mAnchor != 0) {
                const int v = MathUtils::RoundToInt(position.mAnchor * (axis == 0 ? r.width : r.height));
                (axis == 0 ? mThumbAnchor.x : mThumbAnchor.y) = v;
            }
        }
    }
    OnRectangleChanged();
    return 0;
}

void LSlider::OnRectangleChanged()
{
    // The lookup by name covers a rectangle change that comes while the thumb member is still
    // unset.
    if (!mThumbRCPtr)
        mThumbRCPtr = FindChildByName(String("thumb"));
    if (mThumbRCPtr)
        UpdateThumbPosition();
}

// The line argument is passed on to the assertion, so the report tells which kind of caller lacked
// its track.
bool LSlider::HasTrack(int line) const
{
    // Every geometric step needs both markers and the thumb; without them nothing happens.
    if (!mThumbStartRCPtr || !mThumbEndRCPtr || !mThumbRCPtr) {
        AssertionFailure(kFile, line);
        return false;
    }
    return true;
}

// Sets the value at once, even during a drag, and returns what the base then reports. The thumb
// update does nothing while dragging, so a value read from the thumb does not move it again.
double LSlider::ApplyValue(double normalized)
{
    LControl::SetValue(normalized);
    UpdateThumbPosition();
    return GetNormalizedValue();
}

double LSlider::SetValue(double value)
{
    // A later call in the same drag overwrites the earlier value; the caller gets the current
    // value back, not the one it passed.
    if (mDragging) {
        mPendingValue = value;
        return GetNormalizedValue();
    }
    return ApplyValue(value);
}

void LSlider::MoveThumbTo(const PointT<int>& point)
{
    for (int axis = 0; axis < 2; ++axis)
        EditAxisPlacement(*mThumbRCPtr, axis, [&](AxisPlacement& position, PlacementReference&) {
            position.mPosition.mAbs = axis == 0 ? point.x : point.y;
        });
}

void LSlider::UpdateThumbPosition()
{
    if (mDragging || !HasTrack(158))
        return;
    const double v = GetNormalizedValue();
    const PointT<int> s = Rounded(Position(*mThumbStartRCPtr));
    const PointT<int> e = Rounded(Position(*mThumbEndRCPtr));
    const PointT<int> target{s.x + MathUtils::RoundToInt((e.x - s.x) * v),
                             s.y + MathUtils::RoundToInt((e.y - s.y) * v)};
    if (target != Rounded(Position(*mThumbRCPtr)))
        MoveThumbTo(target);
}

// Reads the thumb's rectangle, so the thumb has to be moved before this is called.
void LSlider::UpdateValueFromThumb()
{
    if (!mThumbRCPtr) {
        AssertionFailure(kFile, 143);
        return;
    }
    ApplyValue(PointToNormalized(Rounded(Position(*mThumbRCPtr))));
}

double LSlider::PointToNormalized(const PointT<int>& point)
{
    if (!HasTrack(118))
        return 0;
    return SliderPointToNormalized({static_cast<double>(point.x), static_cast<double>(point.y)},
                                   Position(*mThumbStartRCPtr), Position(*mThumbEndRCPtr));
}

PointT<int> LSlider::ConstrainThumbPoint(const PointT<int>& point)
{
    if (!HasTrack(230))
        return point;
    // Removing the grab offset turns the pointer position into the top-left corner the thumb
    // should take, so the grabbed spot stays under the pointer.
    const PointT<int> p{point.x - mGrabOffset.x, point.y - mGrabOffset.y};
    return ConstrainSliderPoint(p, Position(*mThumbStartRCPtr), Position(*mThumbEndRCPtr),
                                Position(*mThumbRCPtr));
}

void LSlider::StepTowardsPoint(const PointT<int>& point)
{
    if (!HasTrack(230))
        return;
    // With an anchor of 10 on a track from 0 to 100, a click at 80 becomes corner 70, or 0.7. A
    // thumb at 50 is nearer the start, so a page step of 0.1 moves the value to 0.6; later steps
    // stop at 0.7.
    const PointT<int> q{point.x - mThumbAnchor.x, point.y - mThumbAnchor.y};
    const PointT<int> si = Rounded(Position(*mThumbStartRCPtr)), ti = Rounded(Position(*mThumbRCPtr));
    const PointT<double> s{static_cast<double>(si.x), static_cast<double>(si.y)};
    const PointT<double> t{static_cast<double>(ti.x), static_cast<double>(ti.y)};
    const double dThumb = Distance(t, s);
    const double dClick = Distance({static_cast<double>(q.x), static_cast<double>(q.y)}, s);
    ApplyValue(SliderStepTarget(dThumb > dClick, GetNormalizedValue(), PointToNormalized(q), mPageStep));
}

void LSlider::OnLeftClickHook(const RCPtr<LMouseButtonParam>& p)
{
    if (p)
        StepTowardsPoint(p->GetPoint());
}

void LSlider::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (!p)
        return;
    constexpr uint32_t kHeld = kCondLeftDown | kCondLeftDrag;
    constexpr uint32_t kFocus = kCondHasFocus | kCondContainsFocus; // on the slider or inside it
    const uint32_t was = p->previousConditions, now = p->conditions;
    // Given a mask of several bits, these two react when the group goes from none set to some, or
    // back. Focus passing between the slider and a child inside it therefore changes nothing.
    auto setNow = [&](uint32_t bit) { return (now & bit) && !(was & bit); };
    auto cleared = [&](uint32_t bit) { return !(now & bit) && (was & bit); };
    // Down and drag count as one held state, so a press that turns into a drag neither restarts
    // nor ends the repeat. The longer first delay separates a single click from a held press.
    if ((now & kHeld) && !(was & kHeld)) {
        if (IsEnabled(true)) {
            mAutoRepeating = true;
            SubscribeIdle();
            mLastRepeatTime = AppSeconds();
            mRepeatDelay = 0.3;
        }
    } else if (!(now & kHeld) && (was & kHeld)) {
        if (mAutoRepeating) {
            mAutoRepeating = false;
            UnsubscribeIdle();
        }
    } else if (setNow(kFocus)) {
        if (!IsEnabled(true))
            AssertionFailure(kFile, 516);
        SelectLook(1);
    } else if (cleared(kFocus)) {
        // Closes the key sequence opened by the first arrow key; losing focus ends it, not the
        // release of the key.
        if (mKeyDownSent) {
            mKeyDownSent = false;
            PostNotification("NID_VALUE_CHANGE_KEY_UP");
        }
        SelectLook(IsEnabled(true) ? 0 : 2);
    } else if ((now ^ was) & kCondEnabled) {
        // Disabled takes precedence over focused when choosing the look.
        SelectLook(!(now & kCondEnabled) ? 2 : (now & kFocus) ? 1 : 0);
    }
}

void LSlider::ProcessIdle()
{
    if (!mAutoRepeating || !IsEnabled(true) || !(GetConditions() & (kCondHover | kCondHoverShown)))
        return;
    const double now = AppSeconds();
    // Counts down by elapsed time, so the pace does not depend on how often idle runs. Calls 0.2 s
    // apart take 0.3 to 0.1 and then to -0.1, which steps. The delay is then reset rather than
    // reduced, so a late call gives one step, not a burst.
    mRepeatDelay -= now - mLastRepeatTime;
    mLastRepeatTime = now;
    if (mRepeatDelay > 0)
        return;
    mRepeatDelay = 0.1;
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window)
        return;
    // The pointer is read afresh for each repeat, so the target follows it while the button is
    // held; subtracting the slider's origin converts it to slider coordinates.
    const PointT<int> pointer = window->GetMousePosition();
    const PointT<double> origin = GetPositionInRoot();
    StepTowardsPoint(
        {pointer.x - MathUtils::RoundToInt(origin.x), pointer.y - MathUtils::RoundToInt(origin.y)});
}

// Adds the step in mapped units and converts back. Going through SetValue means a step made during
// a drag is held as the pending value.
void LSlider::StepMapped(double units)
{
    SetValue(ValueToNormalized(NormalizedToValue(GetValue()) + units));
}

QFRESULT LSlider::OnUnhandledChildKey(const RCPtr<LKeyParam>& key)
{
    if (key) {
        const int32_t code = key->key.code;
        const bool up = code == kRightKey || code == kUpKey, down = code == kLeftKey || code == kDownKey;
        if (up || down) {
            // Repeated arrow keys keep stepping but post the key-down notification once, until the
            // flag is cleared on focus loss.
            if (!mKeyDownSent) {
                mKeyDownSent = true;
                PostNotification("NID_VALUE_CHANGE_KEY_DOWN", RCPtr<LRefCountedObject>(key.Get()));
            }
            StepMapped(up ? 1.0 : -1.0);
            return 0;
        }
    }
    return LPanel::OnUnhandledChildKey(key);
}

QFRESULT LSlider::HandleVerticalWheel(const RCPtr<LMouseWheelParam>& p)
{
    StepMapped(p && p->direction == 1 ? 1.0 : -1.0);
    return 0;
}

QFRESULT LSlider::HandleHorizontalWheel(const RCPtr<LMouseWheelParam>& p)
{
    StepMapped(p && p->direction == 3 ? 1.0 : -1.0);
    return 0;
}

NotificationHandlerResultCode
LSlider::OnThumbDragConditionChange(const RCPtr<LNotificationDistributor>&,
                                    const ConstRCPtr<LNotification>& notification)
{
    auto* p = notification ? dynamic_cast<LConditionsParam*>(notification->GetPayload().Get()) : nullptr;
    if (!p) {
        AssertionFailure(kFile, 337);
        return 1;
    }
    const bool drag = p->conditions & kCondLeftDrag, wasDrag = p->previousConditions & kCondLeftDrag;
    if (drag && !wasDrag) {
        mDragging = true;
        const PointT<double> thumb = mThumbRCPtr ? Position(*mThumbRCPtr) : PointT<double>();
        // A pointer at 57 on a thumb at 50 stores 7, so moving the pointer to 65 puts the thumb at
        // 58.
        mGrabOffset = {MathUtils::RoundToInt(p->pointerPosition.x - thumb.x),
                       MathUtils::RoundToInt(p->pointerPosition.y - thumb.y)};
        // Any value outside 0 to 1 means nothing is pending; -1 clears what an earlier drag may
        // have left.
        mPendingValue = -1.0;
        PostNotification("NID_VALUE_CHANGE_CAPTURE", RCPtr<LRefCountedObject>(new LHolder<bool>(true)));
    } else if (!drag && wasDrag) {
        // The flag must be cleared before the pending value is applied, or the thumb would not
        // follow it. The capture notification goes out last, after the value has settled.
        mDragging = false;
        if (mPendingValue >= 0.0 && mPendingValue <= 1.0)
            ApplyValue(mPendingValue);
        mPendingValue = -1.0;
        PostNotification("NID_VALUE_CHANGE_CAPTURE", RCPtr<LRefCountedObject>(new LHolder<bool>(false)));
    }
    return 1;
}

NotificationHandlerResultCode LSlider::OnThumbMouseMove(const RCPtr<LNotificationDistributor>& source,
                                                        const ConstRCPtr<LNotification>& notification)
{
    if (source.Get() != static_cast<LNotificationDistributor*>(mThumbRCPtr.Get())) {
        AssertionFailure(kFile, 287);
        return 0;
    }
    if (!mDragging)
        return 0;
    auto* p =
        notification ? dynamic_cast<LPointWithModifiersParam*>(notification->GetPayload().Get()) : nullptr;
    if (!p) {
        AssertionFailure(kFile, 289);
        return 0;
    }
    const PointT<int> thumb = Rounded(Position(*mThumbRCPtr));
    // The move arrives relative to the thumb, so adding the thumb's corner gives slider
    // coordinates.
    const PointT<int> inSlider{p->x + thumb.x, p->y + thumb.y};
    const PointT<int> c = ConstrainThumbPoint(inSlider);
    // Movement that projects onto the same pixel ends here, without setting the value again.
    if (c == thumb)
        return 0;
    MoveThumbTo(c);
    UpdateValueFromThumb();
    return 0;
}

// The slider's own handler gets the first chance once the control is created; what it does not
// take goes to the panel.
void LSlider::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                  const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mSliderHandlerRCPtr && notification &&
        mSliderHandlerRCPtr->Handle(source, notification))
        return;
    LPanel::ReceiveNotification(source, notification);
}

// Removes the subscription from the slider's handler as well as from the panel, since each may
// hold its own.
QFRESULT LSlider::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mSliderHandlerRCPtr)
        mSliderHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LPanel::Unsubscribe(distributor, name);
}

} // namespace QF
