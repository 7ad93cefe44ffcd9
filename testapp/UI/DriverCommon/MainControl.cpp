#include "DriverCommon/MainControl.h"

#include "Application/FrameworkApp.h"
#include "ControlBase/StringTable.h"
#include "Controls/Panel.h"
#include "Debug/DebugTracer.h"
#include "DeviceView.h"
#include "ObjectBase/Assert.h"
#include "ObjectBase/Exception.h"
#include "ParameterizedModule.h"
#include "TestAppCommon/RootModuleEngine.h"

#include <cstring>
#include <string>

#include <stdexcept>

namespace QF {

namespace {
constexpr const char* kFile = "UI/DriverCommon/MainControl";
// The device communication's system parameter that announces the devices.
constexpr int32_t kParamRemoteDevices = -2;

// A short form for the trace: a log parameter can hold thousands of lines.
std::string TraceText(const Variant& value)
{
    switch (value.GetType()) {
    case Variant::kEmpty:
        return "(empty)";
    case Variant::kString:
        return value.GetString() ? value.GetString() : "";
    case Variant::kList:
        return "(list of " + std::to_string(value.GetElementCount()) + ")";
    case Variant::kBuffer:
        return "(buffer of " + std::to_string(value.GetSize()) + ")";
    default:
        return std::to_string(value.ToInt64());
    }
}

// The descriptor this thread is handing to a view right now: its echo is
// dropped. Per thread, because labels write their states from the MIDI
// delivery thread while the GUI thread applies values: a write from there
// is no echo, even for the same parameter.
struct Applying
{
    const LMainControl* owner = nullptr;
    const ParamDescriptor* descriptor = nullptr;
};
thread_local Applying tApplying;

// The view module (a control of the tree) whose parameters hold `id`.
LParameterizedModule* FindOwningModule(LControl* control, int32_t id)
{
    if (auto* module = dynamic_cast<LParameterizedModule*>(control)) {
        const int32_t first = module->GetFirstParamID();
        if (module->GetOwnParamCount() > 0 && id >= first && id < first + module->GetOwnParamCount())
            return module;
    }
    for (int32_t i = 0; i < control->GetChildCount(); ++i) {
        const RCPtr<LControl> child = control->GetChild(i);
        if (child)
            if (LParameterizedModule* found = FindOwningModule(child.Get(), id))
                return found;
    }
    return nullptr;
}
} // namespace

LMainControl::~LMainControl()
{
    mDeviceSelector = nullptr;
    mStatusView = nullptr;
    mDeviceView = nullptr;
}

QFRESULT LMainControl::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    if (result < 0)
        return result;
    try {
        const RCPtr<LControl> device = FindChildByName(String("viewDevice"));
        mDeviceView = RCPtr<LDeviceView>(dynamic_cast<LDeviceView*>(device.Get()));
        if (!mDeviceView)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error",
                                                    "Null Pointer : LMainControl couldn't find viewDevice",
                                                    kFile, 120)
                                  .c_str());
        for (auto [name, member] :
             {std::pair{"viewStatus", &mStatusView}, {"panelDeviceSelector", &mDeviceSelector}}) {
            const RCPtr<LControl> child = FindChildByName(String(name));
            *member = RCPtr<LPanel>(dynamic_cast<LPanel*>(child.Get()));
        }
    } catch (const std::runtime_error& e) {
        // A skin without the device view still starts; the power key then
        // finds nothing to shut down.
        gDebugTracer.TraceLine(1, "%s", e.what());
        AssertionFailure(kFile, 141);
    }
    Subscribe(RCPtr<LNotificationDistributor>(GetDefaultNotificationCenter().Get()),
              kNID_PARAM_MODULE_STATE_CHANGE);
    if (const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine())
        engine->SetRemoteDeviceSearch(true);
    return result;
}

int32_t LMainControl::OnValueChangedInternal(const ParamDescriptor& descriptor, const Variant& value)
{
    gDebugTracer.TraceLine(3, "LMainControl::OnValueChangedInternal  paramID: %d  value: %s",
                           descriptor.ParamID, TraceText(value).c_str());
    const ParamDescriptor* applying = tApplying.owner == this ? tApplying.descriptor : nullptr;
    if (applying && applying->ParamID == descriptor.ParamID && applying->Key == descriptor.Key)
        return 0;
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine)
        return QF_E_FAIL;
    return engine->SetParamValue(descriptor, value);
}

void LMainControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    if (!notification || std::strcmp(notification->GetName(), kNID_PARAM_MODULE_STATE_CHANGE) != 0) {
        LControl::ReceiveNotification(source, notification);
        return;
    }
    const LRefCountedObject* payload = notification->GetPayload().Get();
    if (auto* pair = dynamic_cast<const ParamChangePayload*>(payload)) {
        ApplyToViewModule(pair->first, pair->second);
    } else if (auto* values = dynamic_cast<const ParamValuesPayload*>(payload)) {
        Variant value;
        ParamDescriptor descriptor;
        for (uint32_t i = 0; values->GetValue(i, value, descriptor) == 0; ++i)
            ApplyToViewModule(descriptor, value);
    } else {
        AssertionFailure(kFile, 310);
    }
}

void LMainControl::ApplyToViewModule(const ParamDescriptor& descriptor, const Variant& value)
{
    // A system parameter of the device communication: no view owns it.
    if (descriptor.ParamID == kParamRemoteDevices) {
        if (value.IsEmpty()) {
            const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
            Array<Variant> devices;
            if (!engine || engine->GetRemoteDevices(devices) < 0)
                ReportHardwareConfigError();
        }
        return;
    }
    LParameterizedModule* module = FindOwningModule(this, descriptor.ParamID);
    if (!module)
        return;
    RCPtr<LRefCountedObject> hold(module); // the view may drop its last outside reference
    const Applying previous = tApplying;
    tApplying = {this, &descriptor};
    module->SetValue(descriptor, value, true);
    tApplying = previous;
}

String LMainControl::LocalizedString(const char* key) const
{
    String text;
    if (const RCPtr<LStringTable> strings = GetStringTable())
        if (strings->Lookup(key, text))
            return text;
    text = LFrameworkApp::GetString(key);
    return text.IsEmpty() ? String(key) : text;
}

void LMainControl::ReportHardwareConfigError()
{
    const String title = LocalizedString("HARDWARE_CONFIG_ERROR_TITLE");
    const String message = LocalizedString("HARDWARE_CONFIG_ERROR_MESSAGE");
    gDebugTracer.TraceLine(1, "%s: %s", title.GetCString(), message.GetCString());
    if (gApplication)
        gApplication->ShowMessageBox(message, title, 16);
    // Without the device list nothing can be tested: the application ends.
    if (const RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter())
        centre->Post("NID_APP_EXIT_REQ", nullptr);
}

RCPtr<LDeviceView> LMainControl::GetDeviceView() const
{
    return mDeviceView;
}

} // namespace QF
