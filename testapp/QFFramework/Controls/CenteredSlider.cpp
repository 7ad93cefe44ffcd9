/*
 * Keeps two range bounds of a slider lined up with its thumb. Initialize looks the bounds up by
 * name, lets presses pass through them and pins them once; ApplyValue then pins them again after
 * each value the base slider applies. Pinning reads the thumb's current placement, so it has to
 * follow whatever moves the thumb.
 */
#include "QFFramework/Controls/CenteredSlider.h"

#include "QFFramework/Controls/PlacementEdit.h"
#include "QFFramework/ObjectBase/Assert.h"

namespace QF {

namespace {
constexpr const char* kFile = "Controls/CenteredSlider.cpp";
}

QFRESULT LCenteredSlider::Initialize()
{
    if (LSlider::Initialize() < 0)
        return QF_E_FAIL;
    mLowRangeBoundsRCPtr = FindChildByName(String("lowRangeBounds"));
    if (!mLowRangeBoundsRCPtr)
        AssertionFailure(kFile, 42);
    mHighRangeBoundsRCPtr = FindChildByName(String("highRangeBounds"));
    if (!mHighRangeBoundsRCPtr)
        AssertionFailure(kFile, 49);
    // The span display lies over the track: presses go through it.
    for (const RCPtr<LControl>& bounds : {mLowRangeBoundsRCPtr, mHighRangeBoundsRCPtr}) {
        if (!bounds)
            continue;
        bounds->SetMouseTransparent(true);
        if (RCPtr<LControl> fill = bounds->FindChildByName(String("fill")))
            fill->SetMouseTransparent(true);
    }
    if (!GetThumb())
        AssertionFailure(kFile, 56);
    UpdateRangeBounds();
    return 0;
}

double LCenteredSlider::ApplyValue(double normalized)
{
    // The base goes first, because UpdateRangeBounds reads the thumb's placement and would
    // otherwise pin to the old one.
    const double value = LSlider::ApplyValue(normalized);
    UpdateRangeBounds();
    return value;
}

void LCenteredSlider::UpdateRangeBounds()
{
    const RCPtr<LControl>& thumb = GetThumb();
    if (!thumb) {
        AssertionFailure(kFile, 67); // nothing to pin to
        return;
    }
    RCPtr<LControl> start = FindChildByName(String("thumbStart"));
    RCPtr<LControl> end = FindChildByName(String("thumbEnd"));
    if (!start || !end) {
        AssertionFailure("Controls/Slider.h", start ? 168 : 167);
        return;
    }
    auto pin = [&](int axis) {
        AxisPlacement thumbPosition;
        bool thumbDocked = false;
        PlacementReference thumbSize;
        thumb->GetAxisPlacement(axis, thumbPosition, thumbDocked, thumbSize);
        for (const RCPtr<LControl>& bounds : {mLowRangeBoundsRCPtr, mHighRangeBoundsRCPtr}) {
            if (!bounds)
                continue;
            EditAxisPlacement(*bounds, axis, [&](AxisPlacement& position, PlacementReference&) {
                // The bounds go to the thumb's offset plus half its size: offset 40 and size 10
                // give 45. The other placement fields stay as they are.
                position.mPosition.mAbs = thumbPosition.mPosition.mAbs + thumbSize.mAbs / 2;
            });
        }
    };
    // The two markers give the track's direction: equal y means a horizontal track and axis 0,
    // equal x a vertical one and axis 1.
    if (end->GetRect().y == start->GetRect().y)
        pin(0);
    if (end->GetRect().x == start->GetRect().x)
        pin(1);
}

} // namespace QF
