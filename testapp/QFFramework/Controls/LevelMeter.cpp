/*
 * Spreads one update of clip count, level and peak over the control's value and up to three child
 * controls. Initialize looks the children up, OnCreated records where the marker's two end points
 * sit, and SetLevels does the drawing from then on. A plain value change also ends up in
 * SetLevels, with a peak of 0 and the clip count unchanged. A child that is not found stays null
 * and its part of the update is skipped.
 */
#include "QFFramework/Controls/LevelMeter.h"

#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Computation/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace QF {

namespace {
constexpr const char* kFile = "Controls/LevelMeter.cpp";
} // namespace

LLevelMeter::LLevelMeter(const RCPtr<LControl>& parent, const String& name) : LControl(parent, name) {}

LLevelMeter::~LLevelMeter()
{
    mPeakMarkerRCPtr = nullptr;
    mActiveOverlayRCPtr = nullptr;
    mClipButtonRCPtr = nullptr;
    mMeterHandlerRCPtr = nullptr;
}

QFRESULT LLevelMeter::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    mMeterHandlerRCPtr = new LNotificationHandler<LLevelMeter>(this);
    mPeakMarkerRCPtr = FindChildByName(String("peakLo"));
    mActiveOverlayRCPtr = FindChildByName(String("activeOverlay"));
    mClipButtonRCPtr = FindChildByName(String("clipButton"));
    // Hovering the bar or the marker shows the meter's tool tip.
    if (mPeakMarkerRCPtr)
        mPeakMarkerRCPtr->SetUseParentToolTip(true);
    if (mActiveOverlayRCPtr)
        mActiveOverlayRCPtr->SetUseParentToolTip(true);
    return result;
}

QFRESULT LLevelMeter::OnCreated()
{
    mVertical = mRect.height > mRect.width ? 1 : 0;
    if (RCPtr<LControl> lo = mPeakMarkerRCPtr) {
        lo->SetVisible(false);
        lo->SetNotFocusable(true);
        // The skin's position is kept before any update moves the marker; SetLevels scales the
        // peak between this point and that of "peakHi".
        mPeakLoPosition = {lo->GetRect().x, lo->GetRect().y};
        RCPtr<LControl> hi = FindChildByName(String("peakHi"));
        // "peakHi" may be a sibling of the marker or its child.
        if (!hi)
            hi = lo->FindChildByName(String("peakHi"));
        if (!hi) {
            AssertionFailure(kFile, 68);
            // Without the far end there is no scale, so the marker is given up and stays hidden.
            mPeakMarkerRCPtr = nullptr;
        } else {
            hi->SetVisible(false);
            hi->SetNotFocusable(true);
            mPeakHiPosition = {hi->GetRect().x, hi->GetRect().y};
        }
    }
    if (mActiveOverlayRCPtr) {
        mActiveOverlayRCPtr->SetVisible(false);
        mActiveOverlayRCPtr->SetNotFocusable(true);
    }
    if (mClipButtonRCPtr)
        mClipButtonRCPtr->SetNotFocusable(true);
    SetNotFocusable(true);
    // Brings the bar and the marker in line with the initial value.
    OnValueChanged();
    return 0;
}

void LLevelMeter::OnValueChanged()
{
    // SetLevels sets the value itself; without this check that would call it again with a peak of
    // 0 and hide the marker.
    if (!mInUpdate)
        SetLevels(mClipCount, GetValue(), 0);
}

QFRESULT LLevelMeter::SetLevels(int32_t clip, double level, double peak)
{
    // Holds the meter alive until the end, as the calls below may run code of listeners.
    RCPtr<LControl> self = Self();
    if (RCPtr<LControl> light = mClipButtonRCPtr) {
        // Any change of the count lights the clip light, a lower count too. With the same count at
        // the next update it goes out, unless it is latched.
        if (clip != mClipCount)
            light->SetValue(1.0);
        else if (!mClipLatch)
            light->SetValue(0.0);
    }
    mClipCount = clip;

    mInUpdate = true;
    LControl::SetValue(std::isnan(level) ? 0.0 : std::min(1.0, std::max(0.0, level)));
    mInUpdate = false;

    const int axis = mVertical ? 1 : 0;
    const double length = mVertical ? mRect.height : mRect.width;
    // The bar uses the level as passed, before any clamping.
    if (RCPtr<LControl> bar = mActiveOverlayRCPtr) {
        // A vertical overlay gets the part above the level: at height 100 and level 0.75 it is 25
        // high, while a horizontal one 100 wide gets 75.
        const double extent = RoundHalfAwayFromZero((mVertical ? 1 - level : level) * length);
        if (extent > 0) {
            bar->SetVisible(true);
            AxisPlacement position;
            bool docked;
            PlacementReference size;
            // The placement is read first so that only the size changes and the position and
            // docking stay as they were.
            bar->GetAxisPlacement(axis, position, docked, size);
            size.mKind = kRefSelf;
            size.mAbs = extent;
            bar->SetAxisPlacement(axis, position, docked, size);
        } else {
            bar->SetVisible(false);
        }
    }
    // Without "activeOverlay" the meter has no bar to size.

    if (RCPtr<LControl> marker = mPeakMarkerRCPtr) {
        const double start = axis ? mPeakLoPosition.y : mPeakLoPosition.x;
        const double end = axis ? mPeakHiPosition.y : mPeakHiPosition.x;
        // The offset may be negative: from y 100 to y 10 a peak of 0.5 gives -45, which is
        // upwards. Hence the test against 0 and not for a positive number.
        const double offset = RoundHalfAwayFromZero((end - start) * peak);
        if (offset != 0) {
            marker->SetVisible(true);
            AxisPlacement position;
            bool docked;
            PlacementReference size;
            marker->GetAxisPlacement(axis, position, docked, size);
            position.mPosition.mAbs = offset;
            marker->SetAxisPlacement(axis, position, docked, size);
        } else {
            marker->SetVisible(false);
        }
    }
    return 0;
}

QFRESULT LLevelMeter::SetClipLatch(bool latch)
{
    RCPtr<LControl> light = mClipButtonRCPtr;
    if (!light) {
        AssertionFailure(kFile, 109);
        return QF_E_FAIL;
    }
    // Every call puts the light out, even one that doesn't change the latch.
    light->SetValue(0.0);
    // Returning here keeps the click from being subscribed twice or removed without a
    // subscription.
    if (latch == mClipLatch)
        return 0;
    mClipLatch = latch;
    const RCPtr<LNotificationDistributor> source(static_cast<LNotificationDistributor*>(light.Get()));
    const char* name = InternNotificationName("NID_LEFT_CLICK");
    if (latch) {
        if (mMeterHandlerRCPtr->Subscribe(&LLevelMeter::OnClipClicked, source, name) < 0)
            AssertionFailure(kFile, 122);
    } else if (mMeterHandlerRCPtr->Unsubscribe(source, name) < 0) {
        AssertionFailure(kFile, 126);
    }
    return 0;
}

bool LLevelMeter::IsClipLit() const
{
    return mClipButtonRCPtr && mClipButtonRCPtr->GetValue() >= 0.5;
}

NotificationHandlerResultCode LLevelMeter::OnClipClicked(const RCPtr<LNotificationDistributor>&,
                                                         const ConstRCPtr<LNotification>&)
{
    // A click on a dark light posts nothing. This handler is subscribed only while the latch is
    // on.
    if (IsClipLit()) {
        mClipButtonRCPtr->SetValue(0.0);
        PostNotification("NID_CLIPLIGHT_UNLATCHED");
    }
    return 1;
}

void LLevelMeter::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                      const ConstRCPtr<LNotification>& notification)
{
    if (IsCreated() && mMeterHandlerRCPtr && notification && mMeterHandlerRCPtr->Handle(source, notification))
        return;
    LControl::ReceiveNotification(source, notification);
}

QFRESULT LLevelMeter::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
{
    if (mMeterHandlerRCPtr)
        mMeterHandlerRCPtr->Remove(distributor, InternNotificationName(name));
    return LControl::Unsubscribe(distributor, name);
}

} // namespace QF
