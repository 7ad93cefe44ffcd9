#pragma once

// A slider that also shows the span between a reference point of its skin
// and the thumb: the children "lowRangeBounds" and "highRangeBounds" are
// pinned to the thumb's centre along the track whenever the value changes.

#include "QFFramework/Controls/Slider.h"

namespace QF {

class LCenteredSlider : public LSlider
{
public:
    using LSlider::LSlider;

    QFRESULT Initialize() override;
    double ApplyValue(double normalized) override;
    virtual void UpdateRangeBounds();

private:
    RCPtr<LControl> mLowRangeBoundsRCPtr;
    RCPtr<LControl> mHighRangeBoundsRCPtr;
};

} // namespace QF
