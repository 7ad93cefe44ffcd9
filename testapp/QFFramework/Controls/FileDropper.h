#pragma once

// A throw-away drag token: picked up with the left button, it follows the
// pointer from the first movement, is handed to the drop target on release
// and then removes itself from its parent.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LFileDropper : public LControl
{
public:
    using LControl::LControl;
    QFRESULT OnCreated() override
    {
        SetNotFocusable(true);
        SetVisible(true);
        return 0;
    }
    void OnConditionsChanged(const RCPtr<LConditionsParam>& p) override
    {
        // Each press sets the drag up again: the capture resets the drag kind.
        if (p && (p->conditions & kCondLeftDown) && !(p->previousConditions & kCondLeftDown)) {
            SetDragMode(1, 3);
            SetDragThreshold(0);
        }
    }
    void OnDragEnd() override
    {
        RCPtr<LControl> self = Self();
        LControl::OnDragEnd();
        if (RCPtr<LControl> parent = GetParent())
            parent->ScheduleChildRemoval(self);
    }
};

} // namespace QF
