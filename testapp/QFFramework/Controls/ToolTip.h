#pragma once

// Least forms of the standard controls the control base creates itself: the
// tooltip and the popup menu of a context menu.

#include "ControlBase/Control.h"

namespace QF {

class LToolTip : public LControl
{
public:
    using LControl::LControl;
    void Show() { SetVisible(true); }
    // Hides itself and lets its parent remove it at the next idle tick.
    void Hide()
    {
        SetVisible(false);
        if (RCPtr<LControl> parent = GetParent())
            parent->ScheduleChildRemoval(RCPtr<LControl>(this));
    }
};

class LPopupMenu : public LControl
{
public:
    using LControl::LControl;
    QFRESULT SetMenu(const RCPtr<LMenuDescriptor>& menu)
    {
        if (!menu)
            return QF_E_INVALIDARG;
        if (menu->mItems.empty())
            AssertionFailure("Controls/PopupMenu", 151);
        mShownMenu = menu;
        return 0;
    }
    QFRESULT Popup()
    {
        if (!GetParent()) {
            AssertionFailure("Controls/PopupMenu", 320);
            return QF_E_FAIL;
        }
        SetVisible(true);
        return 0;
    }
    const RCPtr<LMenuDescriptor>& GetShownMenu() const { return mShownMenu; }

private:
    RCPtr<LMenuDescriptor> mShownMenu;
};

} // namespace QF
