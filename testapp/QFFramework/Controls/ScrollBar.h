/*
 * Declares a control that keeps two views of one position: the normalized value, a fraction, and
 * the thumb's place along the channel. StepLine and StepPage add a fraction to the value and hand
 * the sum to SetValue, the entry other callers use too, so a rule about changing the value belongs
 * there. The notification handlers share the drag, pressed zone and animation state held below.
 */
#pragma once

// The scroll bar: a thumb on a channel between two step buttons ("dec",
// "inc", "channel" with its "thumb"). Thumb drags, channel presses with page
// repeat, the step buttons and its parent's navigation keys move the value;
// every change goes out as "NID_VALUE_CHANGE". A value set from outside while
// the thumb is dragged waits until the release.

#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/Controls/Button.h"
#include "QFFramework/Notification/NotificationHandler.h"

namespace QF {

class LScrollbar : public LControl
{
public:
    // Navigation keys the bar answers (SetKeyMask).
    enum KeyMaskBits : int32_t
    {
        // Each flag is a bit of its own, so a mask combines them with OR: up and down give 0x03,
        // home and end give 0xC0.
        kKeyUp = 0x01,
        kKeyDown = 0x02,
        kKeyLeft = 0x04,
        kKeyRight = 0x08,
        kKeyPageUp = 0x10,
        kKeyPageDown = 0x20,
        kKeyHome = 0x40,
        kKeyEnd = 0x80
    };

    LScrollbar(const RCPtr<LControl>& parent, const String& name);
    ~LScrollbar() override;

    double SetValue(double normalized) override;
    QFRESULT SetValueRange(int32_t mapping, double minimum, double maximum) override;
    void OnRectangleChanged() override;
    void ProcessIdle() override;
    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    double SetValueClamped(double normalized);
    double SetThumbSize(double fraction);
    void SetLineStep(double step);
    void SetPageStep(double step);
    // The sum is not limited here: at 0.99 with a step of 0.02 it asks SetValue for 1.01, and at
    // 0.01 going back for -0.01.
    void StepLine(bool forward) { SetValue(GetValue() + (forward ? mLineStep : -mLineStep)); }
    void StepPage(bool forward) { SetValue(GetValue() + (forward ? mPageStep : -mPageStep)); }
    QFRESULT SetKeyMask(int32_t mask);
    QFRESULT ScrollToValue(double value);

    int32_t GetOrientation() const { return mOrientation; }
    // This tests for 1 while Axis tests for 0, so a third orientation value would read y and still
    // not count as vertical.
    bool IsVertical() const { return mOrientation == 1; }
    double GetLineStep() const { return mLineStep; }
    double GetPageStep() const { return mPageStep; }
    double GetThumbSize() const { return mThumbSize; }
    double GetThumbLength() const { return mThumbLength; }
    int32_t GetKeyMask() const { return mKeyMask; }
    bool IsDragging() const { return mDragging; }
    int32_t GetPressedZone() const { return mPressedZone; }
    const RCPtr<LButton>& GetThumb() const { return mThumb; }

    NotificationHandlerResultCode OnChannelDragConditionChange(const RCPtr<LNotificationDistributor>& source,
                                                               const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnChannelHoverConditionChange(const RCPtr<LNotificationDistributor>& source,
                                                                const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnThumbMouseMove(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnThumbDragConditionChange(const RCPtr<LNotificationDistributor>& source,
                                                             const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnButtonAutoRepeat(const RCPtr<LNotificationDistributor>& source,
                                                     const ConstRCPtr<LNotification>& n);
    NotificationHandlerResultCode OnSiblingKey(const RCPtr<LNotificationDistributor>& source,
                                               const ConstRCPtr<LNotification>& n);

private:
    int32_t HitTestChannel(const PointT<double>& point);
    void PositionThumb();
    void UpdateThumbSize();
    void UpdateValueFromThumb();
    void HighlightPressedZone();
    void ResetChannelLook();
    bool IsPointerInPressedZone();
    void StopAnimation(int line);
    void PageTowardsZone();
    // Reduces a point to its coordinate along the channel, so callers need no case for the
    // orientation: (30, 80) gives 30 at orientation 0 and 80 otherwise.
    double Axis(const PointT<double>& p) const { return mOrientation == 0 ? p.x : p.y; }
    bool MoveThumbTo(double position);

    RCPtr<LNotificationHandler<LScrollbar>> mNotificationHandler;
    int32_t mOrientation = 1;
    RCPtr<LButton> mThumb;
    // Both steps are fractions of the whole range: 0.02 takes 50 line steps from end to end, 0.2
    // takes 5 pages. LScrollView::UpdateScrollbars overwrites them on its bars.
    double mLineStep = 0.02;
    double mPageStep = 0.2;
    double mThumbSize = 0.1;
    double mMinThumbLength = 10.0;
    double mThumbLength = 0;
    double mChannelStart = 0;
    double mChannelEnd = 0;
    double mChannelOrigin = 0;
    bool mDragging = false;
    PointT<int> mGrabOffset{0, 0};
    int32_t mPressedZone = 0;
    bool mAnimating = false;
    uint32_t mAnimationLastTick = 0;
    int32_t mAnimationElapsed = 0;
    double mAnimationTarget = 0;
    double mRepeatInterval = 0.2;
    double mRepeatInitialDelay = 0.4;
    double mLastRepeatTime = 0;
    double mRepeatDelay = 0;
    // Starts outside the normalized range of 0 to 1, so it cannot be mistaken for a position
    // within it.
    double mPendingValue = -1.0;
    bool mApplyPendingOnRelease = true;
    int32_t mKeyMask = 0;
};

} // namespace QF
