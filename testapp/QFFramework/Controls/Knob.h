#pragma once

// A rotary control drawn as a film strip: looks 0..N-1 show the N positions.
// Turned by a linear drag (right or up increases; Ctrl for fine steps), by a
// radial drag around its centre when the skin gives angles, by the wheel or
// by the arrow keys. Values set from outside wait for the drag to end.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LKnob : public LControl
{
public:
    using LControl::LControl;

    double SetValue(double normalized) override;
    void OnValueChanged() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    void OnMouseMoveHook(const RCPtr<LPointWithModifiersParam>& p) override;
    QFRESULT HandleVerticalWheel(const RCPtr<LMouseWheelParam>& p) override;
    QFRESULT HandleHorizontalWheel(const RCPtr<LMouseWheelParam>& p) override;
    QFRESULT ProcessKey(const RCPtr<LKeyParam>& key) override;
    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;

    // The value in the fixed range 0..127.
    double GetValueInRange() const { return NormalizedToValue(GetValue()); }
    double SetValueInRange(double value) { return SetValue(ValueToNormalized(value)); }

    bool IsRadial() const { return mRadialGesture != 0; }
    int32_t GetLinearGestureRange() const { return mLinearGestureRange; }
    int32_t GetFrameCount() const { return mFrameCount; }
    double GetPendingValue() const { return mPendingValue; }
    const PointT<int>& GetCentre() const { return mCentre; }

private:
    void LinearGesture(const PointT<int>& point);
    void RadialGesture(const PointT<int>& point);
    void SetOverlay(int32_t lookIndex, bool apply);

    int32_t mRadialGesture = 0;
    int32_t mLinearGestureRange = 0;
    double mRadialStartAngle = 0;
    double mRadialEndAngle = 0;
    double mFineAdjustMultiplier = 0;
    int32_t mFrameCount = 0;
    PointT<int> mLastPoint;
    PointT<int> mPreviousPoint;
    PointT<int> mCentre;
    double mPendingValue = -1.0;
    bool mApplyPendingOnRelease = true;
    int32_t mFocusLook = -1;
    int32_t mDisabledLook = -1;
    bool mKeyHeld = false;
};

} // namespace QF
