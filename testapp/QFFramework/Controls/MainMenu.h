#pragma once

// Least form of the menu bar: a row of combo menus that remembers the
// control that had the focus before it took it, so that a menu command can
// give the focus back. Building the bar from the string table is not built yet.

#include "ControlBase/Control.h"

namespace QF {

class LMainMenu : public LControl
{
public:
    using LControl::LControl;

    void RememberFocus(const RCPtr<LControl>& control) { mPreviousFocusRCPtr = control; }
    const RCPtr<LControl>& GetPreviousFocus() const { return mPreviousFocusRCPtr; }

private:
    RCPtr<LControl> mPreviousFocusRCPtr;
};

} // namespace QF
