#pragma once

// The root control of the application's window ("TestApp.MainControl"): it
// binds the device view, which the power key reaches through it, and is the
// views' side of the parameter model: their writes go through it to the root
// module engine, and the engine's changes come back through it to the view
// module that owns them.

#include "ControlBase/Control.h"
#include "ParamContainers.h"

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

    // A view's write: to the root module engine, unless it is the echo of
    // the very value this control is handing to that view.
    int32_t OnValueChangedInternal(const ParamDescriptor& descriptor, const Variant& value);
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;

private:
    void ApplyToViewModule(const ParamDescriptor& descriptor, const Variant& value);
    // The device list cannot be read: a message box, then the exit request.
    void ReportHardwareConfigError();
    String LocalizedString(const char* key) const;

    RCPtr<LDeviceView> mDeviceView;
    RCPtr<LPanel> mStatusView;
    RCPtr<LPanel> mDeviceSelector;
};

} // namespace QF
