#pragma once

// Least form of the scrolling container until its own issue lands: the
// client extent its owner sets, a vertical scroll step, and no scroll bars
// (their thickness is 0).

#include "Controls/Panel.h"

namespace QF {

class LScrollView : public LPanel
{
public:
    using LPanel::LPanel;

    virtual QFRESULT SetClientExtent(double width, double height)
    {
        mClientExtent = {width, height};
        return 0;
    }
    const PointT<double>& GetClientExtent() const { return mClientExtent; }
    // Mode 0: the owner sets the extent itself.
    QFRESULT SetAutoClientExtent(int32_t mode, double extraWidth, double extraHeight)
    {
        mAutoExtentMode = mode;
        mAutoExtra = {extraWidth, extraHeight};
        return 0;
    }
    void SetVerticalStep(double step) { mVerticalStep = step > 0 ? step : 1.0; }
    double GetVerticalStep() const { return mVerticalStep; }
    virtual double GetScrollbarThickness(int) const { return 0; }
    virtual QFRESULT UpdateScrollbars() { return 0; }
    virtual void OnScrollbarVisibilityChanged(int) {}

private:
    PointT<double> mClientExtent;
    PointT<double> mAutoExtra;
    int32_t mAutoExtentMode = 1;
    double mVerticalStep = 1.0;
};

} // namespace QF
