// The control's work over time, one step per idle tick of its root window:
// scroll and kinetic animations, growing, shrinking and moving, the
// press-and-hold hand-over and the pending removals.

#include "QFFramework/Application/FrameworkAppServices.h"
#include "QFFramework/ControlBase/Control.h"
#include "QFFramework/ControlBase/RootWindow.h"

#include <cmath>
#include <cstdlib>

namespace QF {

namespace {
constexpr const char* kFile = "ControlBase/Control";

// Dividing by 1000.0 keeps the fraction, so 1250 ticks become 1.25 and short scroll steps are not
// lost to whole seconds.
double RunningSeconds()
{
    return GetAppTickCount() / 1000.0;
}
} // namespace

// Requests are counted, so animations can overlap on one subscription: the first request
// subscribes and later ones only raise the count. Without a window or handler the count still
// stands and 0 is returned. A failed subscription sets the count back to 0, which drops the
// request.
QFRESULT LControl::SubscribeIdle()
{
    if (mIdleRequestCount++ > 0)
        return 0;
    RCPtr<LRootWindow> window = GetTopLevelRootWindow();
    if (!window || !mNotificationHandlerRCPtr)
        return 0; // taken up when the control joins a window
    // The distributor is remembered so that UnsubscribeIdle addresses the window that was
    // subscribed to, rather than whichever window the control is in by then.
    mIdleSourceRCPtr = RCPtr<LNotificationDistributor>(window.Get());
    const QFRESULT r = mNotificationHandlerRCPtr->Subscribe(&LControl::HandleIdle, mIdleSourceRCPtr,
                                                            InternNotificationName("NID_IDLE"));
    if (r < 0) {
        AssertionFailure(kFile, 5374);
        mIdleRequestCount = 0;
        mIdleSourceRCPtr = nullptr;
    }
    return r;
}

// Each call gives back one request, and the subscription ends with the last one. A call with no
// request open returns 1 and changes nothing.
QFRESULT LControl::UnsubscribeIdle()
{
    if (mIdleRequestCount <= 0)
        return 1;
    if (--mIdleRequestCount > 0)
        return 0;
    if (RCPtr<LNotificationDistributor> source = mIdleSourceRCPtr) {
        mIdleSourceRCPtr = nullptr;
        if (mNotificationHandlerRCPtr->Unsubscribe(source, InternNotificationName("NID_IDLE")) < 0)
            AssertionFailure(kFile, 5397);
    }
    return 0;
}

NotificationHandlerResultCode LControl::HandleIdle(const RCPtr<LNotificationDistributor>&,
                                                   const ConstRCPtr<LNotification>&)
{
    // Holds a reference for the whole tick, since the drags, presses and removals below can lead
    // to the control being let go.
    RCPtr<LControl> self = Self();
    if (mIdleRequestCount < 1)
        AssertionFailure(kFile, 5191);
    const uint32_t now = GetAppTickCount();
    if (!mAnimationsSuspended) {
        for (int axis = 0; axis < 2; ++axis) {
            if (mScrollAnimating[axis]) {
                const double t = RunningSeconds();
                // Velocity is in offset units per second: 0.016 s at 500 gives a step of 8.
                const double step = MathUtils::Round((t - mScrollTick[axis]) * mScrollVelocity[axis]);
                const double previousTick = mScrollTick[axis];
                mScrollTick[axis] = t;
                if (step != 0) {
                    PointT<double> offset = mScrollOffset;
                    double& v = axis == 0 ? offset.x : offset.y;
                    // The lower limit is applied last, so it wins if the two limits ever cross.
                    v = std::max(mScrollMin[axis], std::min(mScrollMax[axis], v + step));
                    SetScrollOffset(offset);
                    // The content has moved under a pointer that may be standing still, so the
                    // dragging control is sent a drag at the current pointer position, converted
                    // to its own coordinates.
                    if (RCPtr<LControl> source = mAutoScrollSourceRCPtr[axis])
                        if (RCPtr<LRootWindow> window = GetTopLevelRootWindow()) {
                            const PointT<int> pointer = window->GetMousePosition();
                            const PointT<double> origin = source->GetPositionInRoot();
                            source->OnDrag(LPointWithModifiersParam::Create(
                                {pointer.x - RoundToInt(origin.x), pointer.y - RoundToInt(origin.y)}, 0, 0));
                        }
                }
                // A flick keeps its full speed for the first 1000 ticks and is slowed only after
                // that.
                if (mKinetic[axis] && now - mFlickTime > 1000) {
                    const double slow = MathUtils::Round((t - previousTick) * mKineticDeceleration);
                    // Stops once the reduction would reach or pass zero; otherwise the speed
                    // shrinks towards zero and keeps its direction, so -1200 with a reduction of
                    // 50 becomes -1150.
                    if (slow >= std::fabs(mScrollVelocity[axis]))
                        StopScrollAnimation(axis);
                    else
                        mScrollVelocity[axis] -= std::copysign(slow, mScrollVelocity[axis]);
                }
            }
            double& sizeAbs = axis == 0 ? mLayoutRCPtr->mXSize.mAbs : mLayoutRCPtr->mYSize.mAbs;
            if (mGrowing[axis]) {
                // The signed difference turns a start stamp later than this tick's time into a
                // negative value, which is skipped instead of becoming a huge jump.
                const int64_t elapsed = static_cast<int32_t>(now - mGrowTick[axis]);
                if (elapsed > 0) {
                    mGrowTick[axis] = now;
                    sizeAbs += static_cast<double>(elapsed);
                    // The size grows by one unit per elapsed tick until RecalcRectangle returns 1;
                    // that ends the growth and gives back its idle request.
                    if (RecalcRectangle() == 1) {
                        mGrowing[axis] = false;
                        UnsubscribeIdle();
                    }
                }
            } else if (mShrinking[axis]) {
                const int64_t elapsed = static_cast<int32_t>(now - mShrinkTick[axis]);
                if (elapsed > 0) {
                    mShrinkTick[axis] = now;
                    // The wanted size stops at zero, however long the tick took.
                    sizeAbs = std::max(0.0, sizeAbs - static_cast<double>(elapsed));
                    if (RecalcRectangle() == 1) {
                        mShrinking[axis] = false;
                        UnsubscribeIdle();
                    }
                }
            }
        }
        if (mMoving && mLayoutRCPtr) {
            const int64_t elapsed = static_cast<int32_t>(now - mMoveTick);
            if (elapsed > 0) {
                mMoveTick = now;
                double* positions[2] = {&mLayoutRCPtr->mXPlacement.mPosition.mAbs,
                                        &mLayoutRCPtr->mYPlacement.mPosition.mAbs};
                // What is left is taken from the position recorded by the previous step, for both
                // axes before either is changed.
                const double remaining[2] = {mMoveTarget.x - mMovePosition.x,
                                             mMoveTarget.y - mMovePosition.y};
                for (int axis = 0; axis < 2; ++axis) {
                    // Each axis moves one unit per elapsed tick but no further than the whole
                    // units left: with 30 to go, ticks of 16 and 20 move it 16 and then 14. The
                    // shorter axis therefore arrives first.
                    const double distance = std::trunc(std::fabs(remaining[axis]));
                    const double sign = remaining[axis] > 0 ? 1.0 : (remaining[axis] < 0 ? -1.0 : 0.0);
                    *positions[axis] += sign * std::min(static_cast<double>(elapsed), distance);
                }
                mMovePosition = {*positions[0], *positions[1]};
                if (RecalcRectangle() == 1) {
                    mMoving = false;
                    UnsubscribeIdle();
                }
            }
        }
        // Only a press that has not become a drag can be handed over, as a drag clears mLeftDown.
        // The target and the point in its coordinates were recorded by ControlFromPoint.
        if (mLeftDown && mWantsHold && now - mPressTime > 100) {
            if (RCPtr<LControl> target = mPressTargetRCPtr) {
                RCPtr<LMouseButtonParam> press = mLeftDownParamRCPtr;
                auto param = LMouseButtonParam::Create(1, mPressPoint, press ? press->modifiers : 0, false,
                                                       press ? press->buttonsDown : 1, 0);
                // This control lets go before the target is made the capture control.
                // ReleaseCapture also clears mLeftDown, so the hand-over does not repeat on the
                // next tick.
                ReleaseCapture();
                if (RCPtr<LRootWindow> window = GetTopLevelRootWindow())
                    window->SetCaptureControl(target);
                target->OnMouseDown(param);
            } else {
                AssertionFailure(kFile, 5342);
            }
        }
    }
    // Removals and the idle hook run on each tick, also while animations are suspended.
    FlushPendingRemovals();
    ProcessIdle();
    return 0;
}

// Axis 0 is x and 1 is y; note that the upper limit comes before the lower. A call during a
// running animation replaces speed, limits and source without a second idle request, so one stop
// is enough to end it.
QFRESULT LControl::StartScrollAnimation(int axis, const RCPtr<LControl>& source, double velocity,
                                        double upper, double lower)
{
    if (axis != 0 && axis != 1)
        return QF_E_INVALIDARG;
    mScrollVelocity[axis] = velocity;
    mScrollMax[axis] = upper;
    mScrollMin[axis] = lower;
    mAutoScrollSourceRCPtr[axis] = source;
    if (mScrollAnimating[axis])
        return 0;
    mScrollAnimating[axis] = true;
    mScrollTick[axis] = RunningSeconds();
    SubscribeIdle();
    return 0;
}

// Returns 1 if nothing was running on the axis, so callers may stop without asking first. The idle
// request is given back only when an animation really ends.
QFRESULT LControl::StopScrollAnimation(int axis)
{
    if (axis != 0 && axis != 1)
        return QF_E_INVALIDARG;
    mAutoScrollSourceRCPtr[axis] = nullptr;
    if (!mScrollAnimating[axis])
        return 1;
    mScrollAnimating[axis] = false;
    mKinetic[axis] = false;
    UnsubscribeIdle();
    return 0;
}

// Needs a size of kind kRefSelf and a nonzero absolute maximum that refers to no control, so that
// there is an end to grow to. Growth starts from the current rectangle, cut to whole units.
QFRESULT LControl::StartGrow(int axis)
{
    if ((axis == 0 || axis == 1) && mGrowing[axis])
        return 1;
    if ((axis != 0 && axis != 1) || !mLayoutRCPtr || mLayoutRCPtr->Size(axis).mKind != kRefSelf ||
        mLayoutRCPtr->MaxSize(axis).mToControl || mLayoutRCPtr->MaxSize(axis).mAbs == 0) {
        AssertionFailure(kFile, 5098);
        return QF_E_FAIL;
    }
    (axis == 0 ? mLayoutRCPtr->mXSize : mLayoutRCPtr->mYSize).mAbs =
        std::trunc(axis == 0 ? mRect.width : mRect.height);
    // Growing and shrinking exclude each other on one axis, and the one replaced gives back its
    // own idle request.
    if (mShrinking[axis]) {
        mShrinking[axis] = false;
        UnsubscribeIdle();
    }
    mGrowing[axis] = true;
    mGrowTick[axis] = GetAppTickCount();
    SubscribeIdle();
    return 0;
}

// Mirrors StartGrow, but a minimum of zero is accepted because HandleIdle stops the size at zero
// by itself.
QFRESULT LControl::StartShrink(int axis)
{
    if ((axis == 0 || axis == 1) && mShrinking[axis])
        return 1;
    if ((axis != 0 && axis != 1) || !mLayoutRCPtr || mLayoutRCPtr->Size(axis).mKind != kRefSelf ||
        mLayoutRCPtr->MinSize(axis).mToControl) {
        AssertionFailure(kFile, 5132);
        return QF_E_FAIL;
    }
    (axis == 0 ? mLayoutRCPtr->mXSize : mLayoutRCPtr->mYSize).mAbs =
        std::trunc(axis == 0 ? mRect.width : mRect.height);
    if (mGrowing[axis]) {
        mGrowing[axis] = false;
        UnsubscribeIdle();
    }
    mShrinking[axis] = true;
    mShrinkTick[axis] = GetAppTickCount();
    SubscribeIdle();
    return 0;
}

// The offset is relative to the layout position at the time of the call. A second move is refused
// with QF_E_FAIL until the first has finished, so targets do not add up.
QFRESULT LControl::MoveBy(const PointT<double>& offset)
{
    if (mMoving || !mLayoutRCPtr)
        return QF_E_FAIL;
    mMovePosition = {mLayoutRCPtr->mXPlacement.mPosition.mAbs, mLayoutRCPtr->mYPlacement.mPosition.mAbs};
    mMoveTarget = {mMovePosition.x + offset.x, mMovePosition.y + offset.y};
    mMoving = true;
    mMoveTick = GetAppTickCount();
    SubscribeIdle();
    return 0;
}

} // namespace QF
