#pragma once

// The tool tip the control base creates for a control.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

// The small text window shown near the pointer over a control: it appears
// after half a second (at once when another tool tip was hidden less than
// 50 ms before), below the pointer and inside the window, and goes after
// five seconds.
class LToolTip : public LControl
{
public:
    using LControl::LControl;
    QFRESULT Initialize() override;
    QFRESULT OnCreated() override;
    // Hit everywhere inside its rectangle, whatever its looks draw.
    bool HitTestLooks(const PointT<int>&) override { return false; }
    void ProcessIdle() override;

    QFRESULT Show();
    // Hides it and lets its parent remove it at the next idle tick, so a tool
    // tip that times out inside its own idle call is never freed under it.
    QFRESULT Hide();

    enum State
    {
        kIdle = 0,
        kWaiting = 1,
        kShown = 2
    };
    int GetToolTipState() const { return mToolTipState; }
    // The time the last shown tool tip was hidden (shared by all of them).
    static void SetLastHideTime(uint32_t ticks);

private:
    void Place();

    int mToolTipState = kIdle;
    uint32_t mStateTime = 0;
};

} // namespace QF
