/*
 * Connects the views' parameters with the root module engine in both directions. Values from the
 * engine arrive as notifications, are matched to the module that owns the parameter ID and are
 * applied to it; writes by the views go to the engine through one common path. While a value is
 * being applied, a per-thread record of its descriptor lets that path drop the view's echo.
 * Initialize has to find the device view, subscribe and hand out the parameter IDs before it
 * starts the device search. A missing device list is reported to the user and ends the
 * application.
 */
#include "UI/DriverCommon/MainControl.h"

#include "QFFramework/Application/FrameworkApp.h"
#include "QFFramework/ControlBase/StringTable.h"
#include "QFFramework/Controls/Panel.h"
#include "QFFramework/Debug/DebugTracer.h"
#include "UI/DeviceView.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParameterizedModule.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/RootModuleEngine.h"
#include "QFFramework/Utilities/Storage/VariantEx.h"

#include <cstring>
#include <string>

#include <stdexcept>

namespace QF {

namespace {
constexpr const char* kFile = "UI/DriverCommon/MainControl";
// The device communication's system parameter that announces the devices.
constexpr int32_t kParamRemoteDevices = -2;

// The descriptor this thread is handing to a view right now: its echo is
// dropped. Per thread, because labels write their states from the MIDI
// delivery thread while the GUI thread applies values: a write from there
// is no echo, even for the same parameter.
struct Applying
{
    // Keeps the record to one main control: a write that reaches another one on the same thread is
    // not taken for an echo.
    const LMainControl* owner = nullptr;
    // Borrowed from HandleParamValue's caller, so it is valid just while the value is being
    // applied.
    const ParamDescriptor* descriptor = nullptr;
};
thread_local Applying tApplying;

// The device owns the IDs from the root's first one on.
constexpr uint32_t kDeviceParamCount = 96;
// The device communication's log line: no view owns it.
constexpr int32_t kParamLogMessage = -8;

// A skin without the device view: its views stand directly in the control
// tree, each placed by its own Init.
LParameterizedModule* FindOwningModule(LControl* control, int32_t id)
{
    // The range is half open: a module with first ID 20 and 4 parameters owns 20 to 23, and 24 is
    // looked for elsewhere.
    if (auto* module = dynamic_cast<LParameterizedModule*>(control)) {
        const int32_t first = module->GetFirstParamID();
        if (module->GetOwnParamCount() > 0 && id >= first && id < first + module->GetOwnParamCount())
            return module;
    }
    // Depth first, in child order, and the first match wins. Children are searched even when the
    // control is a module itself, since their IDs may lie outside its own range.
    for (int32_t i = 0; i < control->GetChildCount(); ++i) {
        const RCPtr<LControl> child = control->GetChild(i);
        if (child)
            if (LParameterizedModule* found = FindOwningModule(child.Get(), id))
                return found;
    }
    return nullptr;
}

bool PayloadsEqual(const Variant& a, const Variant& b)
{
    uint32_t sizeA = 0, sizeB = 0;
    const void* dataA = a.GetPayload(sizeA);
    const void* dataB = b.GetPayload(sizeB);
    if (sizeA != sizeB)
        return false;
    // Two empty payloads are equal whatever their pointers. With a size above 0, both pointers
    // must be set before memcmp may read them.
    return sizeA == 0 || (dataA && dataB && std::memcmp(dataA, dataB, sizeA) == 0);
}
} // namespace

LMainControl::LMainControl(const RCPtr<LControl>& parent, const String& name)
    : LControl(parent, name), IRootModule(false)
{
}

LMainControl::~LMainControl()
{
    mDeviceSelector = nullptr;
    mStatusView = nullptr;
    mDeviceView = nullptr;
}

QFRESULT LMainControl::Initialize()
{
    const QFRESULT result = LControl::Initialize();
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    // A failed base initialization skips the lookup, the subscription and the IDs, but the device
    // search is still switched on.
    if (result < 0) {
        if (engine)
            engine->SetRemoteDeviceSearch(true);
        return result;
    }
    try {
        const RCPtr<LControl> device = FindChildByName(String("viewDevice"));
        mDeviceView = RCPtr<LDeviceView>(dynamic_cast<LDeviceView*>(device.Get()));
        if (!mDeviceView)
            ThrowRuntimeError(BuildExceptionMessage("Runtime Error",
                                                    "Null Pointer : LMainControl couldn't find viewDevice",
                                                    kFile, 120)
                                  .c_str());
        // Both panels are optional: a missing child, or one that is no LPanel, leaves its member
        // null without an error. The throw above skips this loop, so without the device view
        // neither panel is looked up.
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
    // Subscribed even without the device view: views that stand directly
    // in the control tree still get their values.
    const RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter();
    // Stands outside the try block, so this failure leaves Initialize instead of being traced like
    // the missing view.
    if (!centre)
        ThrowFailedResult(static_cast<QFRESULT>(0x80000003), kFile, 133);
    Subscribe(RCPtr<LNotificationDistributor>(centre.Get()), kNID_PARAM_MODULE_STATE_CHANGE);
    // Without an engine the IDs start at 0.
    Init(nullptr, engine ? engine->GetFirstParamId() : 0, 0);
    // Comes last because the search can bring in values: by now this control is subscribed, and
    // the modules have the IDs by which FindModule finds them.
    if (engine)
        engine->SetRemoteDeviceSearch(true);
    return result;
}

void LMainControl::Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index)
{
    LParameterizedModule::Init(parent, firstParamId, index);
    // The device gets the same first ID as the root, which keeps none for itself. The range check
    // in FindModule relies on this.
    if (const RCPtr<IDevice> device = GetDevice())
        device->Init(this, firstParamId, 0);
}

RCPtr<LDeviceCommunicationInterface> LMainControl::GetDeviceCommunicationInterface()
{
    // Nothing is handed out here; this class reads and writes device values through the root
    // module engine.
    return nullptr;
}

RCPtr<IDevice> LMainControl::GetDevice()
{
    // The cast keeps a null pointer null, so a skin without the device view gives a null device,
    // which the callers test for.
    return RCPtr<IDevice>(static_cast<IDevice*>(mDeviceView.Get()));
}

RCPtr<LParameterizedModule> LMainControl::FindModule(int32_t id)
{
    const RCPtr<IDevice> device = GetDevice();
    if (!device)
        return RCPtr<LParameterizedModule>(FindOwningModule(this, id));
    // The unsigned difference checks both ends at once. With first ID 100, ID 195 gives 95 and
    // passes, 196 gives 96 and is refused, and 99 wraps to 4294967295 and is refused too.
    if (static_cast<uint32_t>(id) - static_cast<uint32_t>(GetFirstParamID()) >= kDeviceParamCount) {
        AssertionFailure(kFile, 262);
        return nullptr;
    }
    return device->FindModule(id);
}

bool LMainControl::QualifiersEqual(const Variant& a, const Variant& b)
{
    const int32_t type = a.GetType();
    // No conversion between types: an 8-bit 5 and a 32-bit 5 count as different qualifiers.
    if (type != b.GetType())
        return false;
    switch (type) {
    case Variant::kEmpty:
        return true;
    case Variant::kBool:
    case Variant::kInt8:
    case Variant::kUInt8:
    case Variant::kInt16:
    case Variant::kUInt16:
    case Variant::kInt32:
    case Variant::kUInt32:
    case Variant::kInt64:
    case Variant::kUInt64:
        return a.ToInt64() == b.ToInt64();
    // Plain floating-point comparison, so NaN does not equal itself and a descriptor with such a
    // key is not recognized as an echo.
    case Variant::kFloat:
        return a.ToFloat() == b.ToFloat();
    case Variant::kDouble:
        return a.ToDouble() == b.ToDouble();
    // References are equal when they point to the same address with the same size; the contents
    // are not compared. Buffers, strings and lists below are compared byte by byte.
    case Variant::kReference:
    case Variant::kConstReference: {
        uint32_t sizeA = 0, sizeB = 0;
        return a.GetPayload(sizeA) == b.GetPayload(sizeB) && sizeA == sizeB;
    }
    case Variant::kBuffer:
    case Variant::kString:
    case Variant::kList:
        return PayloadsEqual(a, b);
    default:
        AssertionFailure(kFile, 410);
        return false;
    }
}

int32_t LMainControl::OnValueChangedInternal(const ParamDescriptor& descriptor, const Variant& value)
{
    // Only strings appear in the trace; other types, and a string without text, are shown as empty
    // so that %s does not get a null pointer.
    const char* text = value.GetType() == Variant::kString && value.GetString() ? value.GetString() : "";
    gDebugTracer.TraceLine(2, "LMainControl::OnValueChangedInternal  paramID: %d  value: %s",
                           descriptor.ParamID, text);
    // An echo must match in both ID and key. While ID 12 with key 1 is applied, a write to ID 12
    // with key 2, or to ID 13, still goes out. A dropped echo returns 0, so the view sees a
    // success.
    const ParamDescriptor* applying = tApplying.owner == this ? tApplying.descriptor : nullptr;
    if (applying && applying->ParamID == descriptor.ParamID && QualifiersEqual(applying->Key, descriptor.Key))
        return 0;
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    if (!engine)
        return QF_E_FAIL;
    return engine->SetParamValue(descriptor, value);
}

int32_t LMainControl::OnParamValueChanged(const ParamDescriptor& descriptor, const Variant& value)
{
    return OnValueChangedInternal(descriptor, value);
}

int32_t LMainControl::SetParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    return OnValueChangedInternal(descriptor, value);
}

int32_t LMainControl::GetParamValue(const ParamDescriptor& descriptor, Variant& value)
{
    const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
    return engine ? engine->GetDeviceParamValue(descriptor, value) : QF_E_FAIL;
}

int32_t LMainControl::ForwardSetValue(const ParamDescriptor& descriptor, const Variant& value,
                                      bool fromDevice)
{
    // A value from the device has arrived already: only the views' own
    // writes go out.
    return fromDevice ? 0 : OnValueChangedInternal(descriptor, value);
}

Variant LMainControl::ForwardGetValue(const ParamDescriptor& descriptor)
{
    Variant value;
    // The result code is not passed on: without an engine the caller gets the variant as it was
    // constructed.
    GetParamValue(descriptor, value);
    return value;
}

void LMainControl::ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                       const ConstRCPtr<LNotification>& notification)
{
    if (!notification || std::strcmp(notification->GetName(), kNID_PARAM_MODULE_STATE_CHANGE) != 0) {
        LControl::ReceiveNotification(source, notification);
        return;
    }
    const LRefCountedObject* payload = notification->GetPayload().Get();
    // The payload is either one descriptor with its value or a list of them. A null payload fails
    // both casts and ends in the assertion.
    if (auto* pair = dynamic_cast<const ParamChangePayload*>(payload)) {
        HandleParamValue(pair->first, pair->second);
    } else if (auto* values = dynamic_cast<const ParamValuesPayload*>(payload)) {
        // A malformed element reads as ID -1 with nothing in it; the rest
        // of the list is still applied.
        const uint32_t count = values->GetElementCount();
        for (uint32_t i = 0; i < count; ++i) {
            // Fresh for each element, so a malformed one cannot take over the value of the element
            // before it. Its ID -1 with an empty value gets as far as the empty check in
            // HandleParamValue and is skipped there.
            Variant value;
            ParamDescriptor descriptor;
            values->GetValue(i, value, descriptor);
            HandleParamValue(descriptor, value);
        }
    } else {
        AssertionFailure(kFile, 310);
    }
}

void LMainControl::HandleParamValue(const ParamDescriptor& descriptor, const Variant& value)
{
    // The two system parameters are handled before the general empty check, because here an empty
    // value has a meaning: the list must then be fetched from the engine. If there is no engine or
    // the fetch fails, the error is reported. A value that is not empty needs no action.
    if (descriptor.ParamID == kParamRemoteDevices) {
        if (value.IsEmpty()) {
            const RCPtr<LRootModuleEngine> engine = GetRootModuleEngine();
            Array<Variant> devices;
            if (!engine || engine->GetRemoteDevices(devices) < 0)
                ReportHardwareConfigError();
        }
        return;
    }
    // Checked for its type and then dropped; looking for an owner would fail, as the ID is not one
    // of the device's.
    if (descriptor.ParamID == kParamLogMessage) {
        if (value.GetType() != Variant::kString)
            AssertionFailure(kFile, 371);
        return;
    }
    if (value.IsEmpty()) {
        gDebugTracer.TraceLine(1, "MainControl Received value T_NONE for ParamID = %d", descriptor.ParamID);
        return;
    }
    const RCPtr<LParameterizedModule> module = FindModule(descriptor.ParamID);
    if (!module) {
        gDebugTracer.TraceLine(1, "MainControl No Module for Received ParamID = %d, value = %s",
                               descriptor.ParamID, VariantEx(value).ToString().GetCString());
        return;
    }
    // Saved and put back rather than cleared, because SetValue may lead to another value being
    // applied on this thread. The outer descriptor must be in force again once the inner one is
    // done.
    const Applying previous = tApplying;
    tApplying = {this, &descriptor};
    const int32_t result = module->SetValue(descriptor, value, true);
    tApplying = previous;
    // A refused value is asserted but not retried, and the rest of a list is still applied.
    if (result < 0)
        AssertionFailure(kFile, 389);
}

String LMainControl::LocalizedString(const char* key) const
{
    String text;
    // The control's own string table comes first, then the application's strings. If both have
    // nothing, the key itself is returned, so the message box still shows something that can be
    // traced.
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
    // Traced before the box is shown, so the error is on record even when there is no application
    // object to show it.
    gDebugTracer.TraceLine(1, "%s: %s", title.GetCString(), message.GetCString());
    if (gApplication)
        gApplication->ShowMessageBox(message, title, 16);
    // Without the device list nothing can be tested: the application ends.
    if (const RCPtr<LNotificationCenter> centre = GetDefaultNotificationCenter())
        centre->Post("NID_APP_EXIT_REQ", nullptr);
}

RCPtr<LDeviceView> LMainControl::GetDeviceView() const
{
    // Null before Initialize has run, and afterwards if the skin has no device view.
    return mDeviceView;
}

} // namespace QF
