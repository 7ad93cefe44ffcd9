#pragma once

// The root control of the application's window ("TestApp.MainControl"): it
// binds the device view, which the power key reaches through it, and is the
// root of the views' parameter tree: their writes go through it to the root
// module engine, and the engine's changes come back through it to the view
// module that owns them.

#include "QFFramework/ControlBase/Control.h"
#include "DeviceControlClient/Inc/ParamContainers.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModuleInterface.h"

namespace QF {

class LDeviceView;
class LPanel;

class LMainControl : public LControl, public IRootModule
{
public:
    LMainControl(const RCPtr<LControl>& parent, const String& name);
    ~LMainControl() override;

    QFRESULT Initialize() override;
    // Empty until Initialize finds the "viewDevice" child.
    RCPtr<LDeviceView> GetDeviceView() const;

    // A view's write: to the root module engine, unless it is the echo of
    // the very value this control is handing to that view.
    int32_t OnValueChangedInternal(const ParamDescriptor& descriptor, const Variant& value);
    void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                             const ConstRCPtr<LNotification>& notification) override;

    // The root of the views' module tree.
    int32_t OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value) override;
    // The views' root has no device communication and no system module of
    // its own: both are the engine's.
    RCPtr<LDeviceCommunicationInterface> GetDeviceCommunicationInterface() override;
    RCPtr<LParameterizedModule> GetSystemParamModule() override { return nullptr; }
    int32_t SetParamValue(const ParamDescriptor& descriptor, const Variant& value) override;
    int32_t GetParamValue(const ParamDescriptor& descriptor, Variant& value) override;
    RCPtr<IDevice> GetDevice() override;
    void Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index) override;
    // The device's 96 IDs go down to the module that owns them; any other
    // gives null.
    RCPtr<LParameterizedModule> FindModule(int32_t id) override;
    int32_t ForwardSetValue(const ParamDescriptor& descriptor, const Variant& value,
                            bool fromDevice) override;
    Variant ForwardGetValue(const ParamDescriptor& descriptor) override;
    using LControl::GetValue;
    using LControl::SetValue;

    // Qualifiers of two descriptors name the same element: same type, and
    // by type the same number, pointer or bytes.
    static bool QualifiersEqual(const Variant& a, const Variant& b);

private:
    void HandleParamValue(const ParamDescriptor& descriptor, const Variant& value);
    // The device list cannot be read: a message box, then the exit request.
    void ReportHardwareConfigError();
    String LocalizedString(const char* key) const;

    RCPtr<LDeviceView> mDeviceView;
    RCPtr<LPanel> mStatusView;
    RCPtr<LPanel> mDeviceSelector;
};

} // namespace QF
