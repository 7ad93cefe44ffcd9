#pragma once

// Plain text that never takes the keyboard focus and shows its whole text
// as the tool tip while the text does not fit.

#include "QFFramework/ControlBase/Control.h"

namespace QF {

class LLabel : public LControl
{
public:
    using LControl::LControl;
    QFRESULT OnCreated() override
    {
        SetNotFocusable(true);
        return 0;
    }
    String GetToolTipText() const override { return const_cast<LLabel*>(this)->CaptionOrToolTip(); }
};

} // namespace QF
