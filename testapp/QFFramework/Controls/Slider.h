#pragma once

// The slider's track geometry, ahead of the control itself: where a pointer
// lands on the track between the thumbStart and thumbEnd markers, the
// normalized value of a point, and the page step of a click on the track.
// Coincident markers (a track of no length) never divide by zero.

#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Notification/NotificationHandler.h"
#include "QFFramework/Utilities/Graphics/Geometry.h"

namespace QF {

// |p − start| / |end − start| (Euclidean; no projection, no clamping); 0 on
// a track of no length.
double SliderPointToNormalized(const PointT<double>& point, const PointT<double>& start,
                               const PointT<double>& end);

// The pointer (already less the grab offset) moved onto the track: a
// vertical track keeps the thumb's x, a horizontal one its y, a diagonal one
// takes the perpendicular foot; then held inside the track's bounding box.
// start and end are the markers' unrounded positions.
PointT<int> ConstrainSliderPoint(const PointT<int>& pointer, const PointT<double>& start,
                                 const PointT<double>& end, const PointT<double>& thumb);

// A click's target value: one page step from value towards the clicked
// point's value clicked, never past it. thumbIsFarther: the thumb lies
// farther from the start than the click.
double SliderStepTarget(bool thumbIsFarther, double value, double clicked, double pageStep);

// The slider: a thumb (made from "thumbStart"'s look) moved along the track
// between the hidden markers "thumbStart" and "thumbEnd". Dragging the thumb,
// clicking or holding on the track, the arrow keys and the wheel change the
// value (0..127 by default). A value set while the thumb is dragged waits
// for the release.
class LSlider : public LPanel
{
public:
    using LPanel::LPanel;
    ~LSlider() override;

    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    double SetValue(double value) override;
    void OnRectangleChanged() override;
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override;
    QFRESULT HandleVerticalWheel(const RCPtr<LMouseWheelParam>& p) override;
    QFRESULT HandleHorizontalWheel(const RCPtr<LMouseWheelParam>& p) override;
    void OnLeftClickHook(const RCPtr<LMouseButtonParam>& p) override;
    QFRESULT OnUnhandledChildKey(const RCPtr<LKeyParam>& key) override;
    void ProcessIdle() override;
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;

    virtual double ApplyValue(double normalized);
    virtual void UpdateValueFromThumb();
    virtual void UpdateThumbPosition();
    virtual PointT<int> ConstrainThumbPoint(const PointT<int>& point);
    virtual double PointToNormalized(const PointT<int>& point);
    virtual double GetNormalizedValue() const { return GetValue(); }
    void StepTowardsPoint(const PointT<int>& point);

    NotificationHandlerResultCode OnThumbMouseMove(const RCPtr<LNotificationDistributor>& source,
                                                   const ConstRCPtr<LNotification>& notification);
    NotificationHandlerResultCode OnThumbDragConditionChange(const RCPtr<LNotificationDistributor>& source,
                                                             const ConstRCPtr<LNotification>& notification);

    const RCPtr<LControl>& GetThumb() const { return mThumbRCPtr; }
    bool IsDragging() const { return mDragging; }
    double GetPageStep() const { return mPageStep; }

private:
    bool HasTrack(int line) const;
    void MoveThumbTo(const PointT<int>& point);
    void StepMapped(double units);

    RCPtr<LNotificationHandler<LSlider>> mSliderHandlerRCPtr;
    RCPtr<LControl> mThumbRCPtr;
    RCPtr<LControl> mThumbStartRCPtr;
    RCPtr<LControl> mThumbEndRCPtr;
    bool mDragging = false;
    PointT<int> mGrabOffset;
    double mPageStep = 0.1;
    bool mAutoRepeating = false;
    double mLastRepeatTime = 0;
    double mRepeatDelay = 0;
    double mPendingValue = -1.0;
    bool mKeyDownSent = false;
    PointT<int> mThumbAnchor;
};

} // namespace QF
