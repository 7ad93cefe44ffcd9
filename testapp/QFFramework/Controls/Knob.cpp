/*
 * Turns drags, wheel steps and arrow keys into a normalized value from 0 to 1 and shows the look
 * that belongs to it. Initialize reads the gesture parameters and picks linear or radial turning;
 * OnCreated then counts the looks and derives the drag range and the centre from them. During a
 * drag the gestures write through LControl::SetValue, while the overriding SetValue parks its
 * value in mPendingValue until OnConditionsChanged sees the drag end.
 */
#include "QFFramework/Controls/Knob.h"

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/ControlBase/VisualPart.h"
#include "QFFramework/Notification/Notification.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <cmath>
#include <cstdlib>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/Knob.cpp";
constexpr double kPi = 3.14159265358979323846;

// Brings an angle into 0 up to but not including 360: -90 becomes 270 and 360 becomes 0.
double NormaliseAngle(double degrees)
{
    while (degrees < 0)
        degrees += 360;
    while (degrees >= 360)
        degrees -= 360;
    return degrees;
}

RCPtr<LRefCountedObject> Flag(bool on)
{
    return RCPtr<LRefCountedObject>(new LHolder<bool>(on));
}
} // namespace

double LKnob::SetValue(double normalized)
{
    // A value arriving during a drag must not pull the knob from under the pointer. The caller
    // gets the value still in force, not the parked one.
    if (mLeftDrag) {
        mPendingValue = normalized;
        return GetValue();
    }
    return LControl::SetValue(normalized);
}

void LKnob::OnValueChanged()
{
    // The ends map to the first and last frame: with 128 frames, 0.5 gives 63.5 and so look 64.
    const int32_t index = static_cast<int32_t>(RoundHalfAwayFromZero((mFrameCount - 1) * GetValue()));
    if (index < 0 || index > mFrameCount - 1)
        AssertionFailure(kFile, 362);
    SelectLook(index);
}

void LKnob::LinearGesture(const PointT<int>& p)
{
    const bool fine = IsAppKeyDown(17);
    int dx = p.x - mLastPoint.x, dy = p.y - mLastPoint.y;
    // Horizontal minus vertical travel over the last two moves, which tells the trend. If the
    // newest move disagrees with it, the off-trend part is dropped: with e > 0, dx = 2 and dy = 5
    // count as +2 instead of -3.
    const int e = (p.x - mPreviousPoint.x) - (p.y - mPreviousPoint.y);
    // Right and down (or left and up) cancel out in dx - dy; keep the dominant axis.
    if (dx > 0 && dy > 0) {
        if (e > 0 && dx < dy)
            dy = 0;
        else if (e < 0 && dx > dy)
            dx = 0;
    } else if (dx < 0 && dy < 0) {
        if (e > 0 && dx < dy)
            dx = 0;
        else if (e < 0 && dx > dy)
            dy = 0;
    }
    const double range = mLinearGestureRange;
    // A range of 128 pixels has 127 steps from 0 to 1, so 127 pixels right or up cover the whole
    // travel.
    double step = (dx - dy) / (range - 1);
    if (fine)
        step *= mFineAdjustMultiplier;
    double v = std::min(1.0, std::max(0.0, GetValue() + step));
    // The result snaps to a grid as fine as the gesture: 127 steps for a range of 128, or 128 /
    // 0.25 - 1 = 511 steps with a fine multiplier of 0.25.
    const double q = fine ? range / mFineAdjustMultiplier - 1 : range - 1;
    // A skin's fine multiplier as large as the range leaves no step to round to.
    if (q >= 1)
        v = RoundHalfAwayFromZero(v * q) / q;
    // The base is called directly because the own SetValue would only park the value during the
    // drag.
    LControl::SetValue(v);
    mPreviousPoint = mLastPoint;
    mLastPoint = p;
}

void LKnob::RadialGesture(const PointT<int>& p)
{
    const int dx = p.x - mCentre.x, dy = p.y - mCentre.y;
    // The centre itself has no direction, so the value stays as it is.
    if (dx == 0 && dy == 0)
        return;
    // 0 degrees points up, 90 right (screen y grows downwards).
    double angle = NormaliseAngle((std::atan2(double(dy), double(dx)) + kPi / 2) * 180.0 / kPi);
    // End and angle are unwrapped past the start so that the arc is one rising interval. With
    // start 225 and end 135 the end becomes 495; a pointer straight up is 0, becomes 360 and gives
    // (360 - 225) / 270 = 0.5.
    const double s = mRadialStartAngle;
    double t = mRadialEndAngle;
    if (t <= s)
        t += 360;
    if (angle <= s)
        angle += 360;
    if (s <= angle && angle <= t) {
        const double v = (angle - s) / (t - s);
        if (!(v >= 0 && v <= 1)) {
            AssertionFailure(kFile, 329);
            return;
        }
        LControl::SetValue(v);
        return;
    }
    // The dead zone between the end and the start: the nearer end wins.
    LControl::SetValue(angle <= t + (s + 360 - t) * 0.5 ? 1.0 : 0.0);
}

void LKnob::SetOverlay(int32_t lookIndex, bool apply)
{
    RCPtr<LBitmap> image;
    ResizeType type = ResizeType::Stretch;
    if (apply) {
        RCPtr<LLook> overlay = HasLook(lookIndex) ? mLooks[static_cast<size_t>(lookIndex)] : nullptr;
        const RCPtr<LVisualPart> part = overlay ? overlay->GetClientPart() : nullptr;
        // An overlay look without a bitmap leaves the frames as they are; with apply false the
        // null image goes to each frame and takes the overlay off.
        if (!part || !part->GetBitmap())
            return;
        image = part->GetBitmap();
        type = part->GetResizeType();
    }
    for (int32_t i = 0; i < mFrameCount; ++i)
        if (HasLook(i))
            mLooks[static_cast<size_t>(i)]->SetOverlayBitmap(image, type, false);
    Relayout();
}

void LKnob::OnConditionsChanged(const RCPtr<LConditionsParam>& p)
{
    if (!p)
        return;
    const uint32_t was = p->previousConditions, now = p->conditions;
    if ((now & kCondLeftDrag) && !(was & kCondLeftDrag)) {
        const PointT<int> local{RoundToInt(p->pointerPosition.x - mRect.x),
                                RoundToInt(p->pointerPosition.y - mRect.y)};
        // Both points start at the press, so the first move is measured from there and has no
        // earlier trend.
        mPreviousPoint = mLastPoint = local;
        if (mRadialGesture)
            RadialGesture(local);
        mPendingValue = -1;
        PostNotification("NID_VALUE_CHANGE_CAPTURE", Flag(true));
    } else if (!(now & kCondLeftDrag) && (was & kCondLeftDrag)) {
        // -1 means nothing is pending. The parked value goes in before the capture's end is
        // posted, so receivers of that notification find the final value.
        if (mApplyPendingOnRelease && mPendingValue >= 0 && mPendingValue <= 1)
            LControl::SetValue(mPendingValue);
        mPendingValue = -1;
        PostNotification("NID_VALUE_CHANGE_CAPTURE", Flag(false));
    } else if ((was & kCondHasFocus) && !(now & kCondHasFocus) && mKeyHeld) {
        // Once the focus is gone the key's release may go elsewhere, so the key-up is posted here
        // to pair with the key-down.
        mKeyHeld = false;
        PostNotification("NID_VALUE_CHANGE_KEY_UP");
    }
    if (((was ^ now) & kCondHasFocus) && mFocusLook > 0)
        SetOverlay(mFocusLook, (now & kCondHasFocus) != 0);
    if (((was ^ now) & kCondEnabled) && mDisabledLook > 0)
        SetOverlay(mDisabledLook, !(now & kCondEnabled));
}

void LKnob::OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p)
{
    if (!mLeftDrag || !p)
        return;
    if (mRadialGesture)
        RadialGesture(p->GetPoint());
    else
        LinearGesture(p->GetPoint());
}

QFRESULT LKnob::HandleVerticalWheel(const RCPtr<LMouseWheelParam>& p)
{
    // Direction 1 steps up; any other direction, or no parameter, steps down by one of the 127
    // units.
    SetValueInRange(GetValueInRange() + (p && p->direction == 1 ? 1 : -1));
    return 0;
}

QFRESULT LKnob::HandleHorizontalWheel(const RCPtr<LMouseWheelParam>& p)
{
    SetValueInRange(GetValueInRange() + (p && p->direction == 3 ? 1 : -1));
    return 0;
}

QFRESULT LKnob::ProcessKey(const RCPtr<LKeyParam>& k)
{
    if (!k)
        return 1;
    const KeyCode& c = k->key;
    const int vk = c.VirtualKey();
    const bool arrow = vk >= 37 && vk <= 40;
    // A code without the kKeyVirtual flag is taken as the release; presses carry the flag and are
    // matched below. Returning 1 leaves the key unhandled.
    if (arrow && c.code >= 0 && !(c.code & kKeyVirtual)) {
        // The release of an arrow key.
        mKeyHeld = false;
        PostNotification("NID_VALUE_CHANGE_KEY_UP", RCPtr<LRefCountedObject>(k.Get()));
        return 0;
    }
    auto press = [](int key) { return KeyCode{kKeyVirtual | (key << 16)}; };
    int delta = 0;
    if (c == press(39) || c == press(38))
        delta = 1;
    else if (c == press(37) || c == press(40))
        delta = -1;
    else
        return 1;
    // Auto-repeat keeps changing the value but posts the key-down once, until mKeyHeld is cleared.
    if (!mKeyHeld) {
        mKeyHeld = true;
        PostNotification("NID_VALUE_CHANGE_KEY_DOWN", RCPtr<LRefCountedObject>(k.Get()));
    }
    SetValueInRange(GetValueInRange() + delta);
    return 0;
}

QFRESULT LKnob::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    if (result < 0) {
        AssertionFailure(kFile, 50);
        return result;
    }
    const RCPtr<LStringTable> params = mDescriptorRCPtr ? mDescriptorRCPtr->mCreateParamsRCPtr : nullptr;
    String value;
    if (params) {
        if (params->Lookup("LINEAR_GESTURE_FULL_RANGE", value))
            mLinearGestureRange = std::atoi(value.GetCString());
        if (params->Lookup("RADIAL_GESTURE_START_ANGLE", value))
            mRadialStartAngle = std::atof(value.GetCString());
        if (params->Lookup("RADIAL_GESTURE_END_ANGLE", value))
            mRadialEndAngle = std::atof(value.GetCString());
        if (params->Lookup("FINE_ADJUST_MULTIPLIER", value))
            mFineAdjustMultiplier = std::atof(value.GetCString());
    }
    // This is tested before the angles are normalized: a full circle from 0 to 360 turns into 0
    // and 0 afterwards and would look like a linear knob.
    mRadialGesture = mRadialStartAngle != 0 || mRadialEndAngle != 0 ? 1 : 0;
    mRadialStartAngle = NormaliseAngle(mRadialStartAngle);
    mRadialEndAngle = NormaliseAngle(mRadialEndAngle);
    // LinearGesture divides by the multiplier, so a missing or zero parameter falls back to 0.25.
    if (mFineAdjustMultiplier == 0)
        mFineAdjustMultiplier = 0.25;
    SetValueRange(0, 0, 127);
    return result;
}

QFRESULT LKnob::OnCreated()
{
    mFrameCount = 0;
    // The position looks end at the first missing index, and that gap separates them from the
    // state looks. With looks 0..127, index 128 is empty, 129 is the focus look and 130 the
    // disabled look.
    while (HasLook(mFrameCount))
        ++mFrameCount;
    mFocusLook = mDisabledLook = -1;
    if (HasLook(mFrameCount + 1)) {
        mFocusLook = mFrameCount + 1;
        if (HasFocus())
            SetOverlay(mFocusLook, true);
    }
    if (HasLook(mFrameCount + 2)) {
        mDisabledLook = mFrameCount + 2;
        if (!IsEnabled(true))
            SetOverlay(mDisabledLook, true);
    }
    if (!mRadialGesture && mLinearGestureRange == 0) {
        // Without position looks the range is taken as 128 frames' worth.
        const int32_t frames = mFrameCount > 0 ? mFrameCount : 128;
        // The default is the multiple of the frame count nearest to 128 pixels: 31 frames give 4
        // pixels each, a range of 124.
        mLinearGestureRange = static_cast<int32_t>(RoundHalfAwayFromZero(128.0 / frames)) * frames;
    }
    // A range of one pixel or less would divide by zero.
    if (!mRadialGesture && mLinearGestureRange < 2)
        mLinearGestureRange = 2;
    const int32_t active = GetActiveLookIndex();
    if (HasLook(active)) {
        const RectT<double> r = RectT<double>::From(mLooks[static_cast<size_t>(active)]->GetRect());
        mCentre = {static_cast<int>(r.x + r.width * 0.5), static_cast<int>(r.y + r.height * 0.5)};
    } else {
        mCentre = {static_cast<int>(mRect.width * 0.5), static_cast<int>(mRect.height * 0.5)};
    }
    return 0;
}

} // namespace QF
