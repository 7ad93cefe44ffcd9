#pragma once

// The root control of the application's window ("TestApp.MainControl"): it
// binds the device view, which the power key reaches through it.

#include "ControlBase/Control.h"

namespace QF {

class LDeviceView;
class LPanel;

class LMainControl : public LControl
{
public:
    using LControl::LControl;
    ~LMainControl() override;

    QFRESULT Initialize() override;
    // Empty until Initialize finds the "viewDevice" child.
    RCPtr<LDeviceView> GetDeviceView() const;

private:
    RCPtr<LDeviceView> mDeviceView;
    RCPtr<LPanel> mStatusView;
    RCPtr<LPanel> mDeviceSelector;
};

} // namespace QF
