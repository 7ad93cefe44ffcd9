#include "Engine/KB90Common/Platform/Bluetooth.h"

#include "QFFramework/Debug/DebugTracer.h"

#include <cstring>
#include <mutex>

namespace QF {
namespace KB90 {

namespace {

const char* const kBlueZ = "org.bluez";
const char* const kAdapterInterface = "org.bluez.Adapter1";
const char* const kDeviceInterface = "org.bluez.Device1";
const char* const kProperties = "org.freedesktop.DBus.Properties";
const char* const kObjectManager = "org.freedesktop.DBus.ObjectManager";

std::mutex gSourceLock;

std::function<RCPtr<LIBluetooth>()>& Source()
{
    static std::function<RCPtr<LIBluetooth>()> source;
    return source;
}

} // namespace

void SetBluetoothSource(std::function<RCPtr<LIBluetooth>()> source)
{
    std::lock_guard<std::mutex> lock(gSourceLock);
    Source() = std::move(source);
}

RCPtr<LIBluetooth> GetApplicationBluetooth()
{
    std::function<RCPtr<LIBluetooth>()> source;
    {
        std::lock_guard<std::mutex> lock(gSourceLock);
        source = Source();
    }
    return source ? source() : nullptr;
}

// ---- objects

LBluetooth::BluetoothObject::BluetoothObject(const RCPtr<LBluetooth>& owner, const std::string& path,
                                             const char* interface)
    : mOwner(owner), mPath(path), mInterface(interface)
{
    LDBusClient& client = *mOwner->mClient;
    client.AddSignalFilter(mPath.c_str(), kProperties, "PropertiesChanged", this);
    DBusMessagePtr call;
    if (call.NewMethodCall(kBlueZ, mPath.c_str(), kProperties, "GetAll")) {
        PropertyDict properties = CallMethod<PropertyDict>(call, client, mInterface.c_str());
        std::lock_guard<std::mutex> lock(mCacheMutex);
        mProperties = std::move(properties);
    }
    gDebugTracer.TraceLine(-1, "%s:%d found object %s", "BluetoothObject", __LINE__, mPath.c_str());
}

LBluetooth::BluetoothObject::~BluetoothObject()
{
    gDebugTracer.TraceLine(-1, "%s:%d removing object %s", "~BluetoothObject", __LINE__, mPath.c_str());
    Leave();
}

void LBluetooth::BluetoothObject::Leave()
{
    // A second call finds no filter and returns.
    mOwner->mClient->RemoveSignalFilter(mPath.c_str(), kProperties, "PropertiesChanged", this);
}

bool LBluetooth::BluetoothObject::Signal(DBusMessagePtr& message)
{
    gDebugTracer.TraceLine(-1, "%s:%d properties changed on %s", "Signal", __LINE__, mPath.c_str());
    Signal_UIThread(message);
    return true;
}

bool LBluetooth::BluetoothObject::ReadChange(DBusMessagePtr& message)
{
    // Anyone on the bus may send a signal on BlueZ's paths: only BlueZ's
    // own change a cache (a forged one could fake a pass).
    DBusMessageIter iter;
    std::string interface;
    bool ok = mOwner->IsFromBlueZ(message.Get(), false) && dbus_message_iter_init(message.Get(), &iter) &&
              ConvertArg(&iter, interface) && dbus_message_iter_next(&iter);
    PropertyDict changed;
    std::vector<std::string> invalidated;
    if (ok) {
        changed = ConvertDict<Variant>(&iter);
        ok = dbus_message_iter_next(&iter) && ConvertArg(&iter, invalidated);
    }
    if (!ok || interface != mInterface) {
        gDebugTracer.TraceLine(-1, "%s:%d Failed to extract signal arguments", "Signal_UIThread", __LINE__);
        return false;
    }
    std::lock_guard<std::mutex> lock(mCacheMutex);
    for (auto& entry : changed)
        mProperties[entry.first] = entry.second;
    for (const std::string& name : invalidated)
        mProperties.erase(name);
    return true;
}

void LBluetooth::BluetoothObject::Signal_UIThread(DBusMessagePtr& message)
{
    ReadChange(message);
}

bool LBluetooth::BluetoothObject::GetProperty(const char* name, bool fallback) const
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto entry = mProperties.find(name);
    return entry != mProperties.end() && entry->second.GetType() == Variant::kBool ? entry->second.ToBool()
                                                                                   : fallback;
}

String LBluetooth::BluetoothObject::GetProperty(const char* name, const String& fallback) const
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto entry = mProperties.find(name);
    return entry != mProperties.end() && entry->second.GetType() == Variant::kString
               ? String(entry->second.GetString())
               : fallback;
}

uint32_t LBluetooth::BluetoothObject::GetProperty(const char* name, uint32_t fallback) const
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto entry = mProperties.find(name);
    return entry != mProperties.end() && entry->second.GetType() == Variant::kUInt32
               ? entry->second.ToUInt32()
               : fallback;
}

int16_t LBluetooth::BluetoothObject::GetProperty(const char* name, int16_t fallback) const
{
    std::lock_guard<std::mutex> lock(mCacheMutex);
    const auto entry = mProperties.find(name);
    return entry != mProperties.end() && entry->second.GetType() == Variant::kInt16 ? entry->second.ToInt16()
                                                                                    : fallback;
}

void LBluetooth::BluetoothObject::SetProperty(const char* name, bool value)
{
    DBusMessagePtr call;
    if (!call.NewMethodCall(kBlueZ, mPath.c_str(), kProperties, "Set"))
        return;
    Variant v;
    v.SetBool(value);
    CallMethod<void>(call, *mOwner->mClient, mInterface.c_str(), name, v);
}

void LBluetooth::BluetoothObject::Invoke(const char* method)
{
    DBusMessagePtr call;
    if (call.NewMethodCall(kBlueZ, mPath.c_str(), mInterface.c_str(), method))
        CallMethod<void>(call, *mOwner->mClient);
}

LBluetooth::Adapter::Adapter(const RCPtr<LBluetooth>& owner, const std::string& path)
    : BluetoothObject(owner, path, kAdapterInterface)
{
}

void LBluetooth::Adapter::Signal_UIThread(DBusMessagePtr& message)
{
    BluetoothObject::Signal_UIThread(message);
    if (RCPtr<LIBluetoothListener> listener = mOwner->Listener())
        listener->OnAdapterChanged();
}

LBluetooth::LDevice::LDevice(const RCPtr<LBluetooth>& owner, const std::string& path)
    : BluetoothObject(owner, path, kDeviceInterface)
{
}

void LBluetooth::LDevice::Signal_UIThread(DBusMessagePtr& message)
{
    BluetoothObject::Signal_UIThread(message);
    if (RCPtr<LIBluetoothListener> listener = mOwner->Listener())
        listener->OnDeviceChanged(RCPtr<LIBluetoothDevice>(this));
}

// ---- the manager

RCPtr<LBluetooth> LBluetooth::Create(const RCPtr<LDBusClient>& client)
{
    RCPtr<LBluetooth> manager(new LBluetooth(client));
    manager->Populate();
    return manager;
}

LBluetooth::LBluetooth(const RCPtr<LDBusClient>& client) : mClient(client) {}

void LBluetooth::Shutdown()
{
    if (mFiltering)
        mClient->RemoveFilter(kObjectManagerRule);
    mFiltering = false;
    std::unordered_map<std::string, std::shared_ptr<Adapter>> adapters;
    std::unordered_map<std::string, RCPtr<LDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        adapters.swap(mAdapters);
        devices.swap(mDevices);
        mListener = RCPtr<LIBluetoothListener>();
    }
    // Released here, outside the lock: each object leaves the bus.
}

LBluetooth::~LBluetooth()
{
    if (mFiltering)
        mClient->RemoveFilter(kObjectManagerRule);
}

void LBluetooth::LearnBlueZOwner() const
{
    std::string owner;
    DBusMessagePtr call;
    if (call.NewMethodCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetNameOwner")) {
        const char* name = kBlueZ;
        dbus_message_append_args(call.Get(), DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        DBusError error;
        dbus_error_init(&error);
        DBusMessagePtr reply = mClient->SendWithReplyAndBlock(call, &error, 5000);
        dbus_error_free(&error);
        const char* text = nullptr;
        if (reply &&
            dbus_message_get_args(reply.Get(), nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
            owner = text;
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mBlueZOwner = owner;
}

bool LBluetooth::IsFromBlueZ(DBusMessage* message, bool askOwner) const
{
    const char* sender = dbus_message_get_sender(message);
    if (!sender)
        return false;
    if (askOwner)
        LearnBlueZOwner();
    std::lock_guard<std::mutex> lock(mMutex);
    return !mBlueZOwner.empty() && mBlueZOwner == sender;
}

void LBluetooth::Populate()
{
    LBluetooth* self = this;
    mFiltering = mClient->AddFilter(kObjectManagerRule,
                                    [self](DBusMessagePtr& message) { return self->MessageFilter(message); });
    LearnBlueZOwner();
    DBusMessagePtr call;
    if (!call.NewMethodCall(kBlueZ, "/", kObjectManager, "GetManagedObjects"))
        return;
    const ObjectDict objects = CallMethod<ObjectDict>(call, *mClient);
    for (const auto& object : objects)
        HandleInterfacesAdded(object.first, object.second);
}

DBusHandlerResult LBluetooth::MessageFilter(DBusMessagePtr& message)
{
    DBusMessage* m = message.Get();
    if (dbus_message_get_type(m) != DBUS_MESSAGE_TYPE_SIGNAL || !dbus_message_has_path(m, "/") ||
        !dbus_message_has_interface(m, kObjectManager))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const bool added = dbus_message_has_member(m, "InterfacesAdded");
    const bool removed = dbus_message_has_member(m, "InterfacesRemoved");
    if ((!added && !removed) || !IsFromBlueZ(m, true))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    DBusMessageIter iter;
    std::string path;
    gDebugTracer.TraceLine(
        -1, added ? "%s:%d received BlueZ InterfacesAdded" : "%s:%d received BlueZ InterfacesRemoved",
        "MessageFilter", __LINE__);
    if (!dbus_message_iter_init(m, &iter) || !ConvertArg(&iter, path) || !dbus_message_iter_next(&iter))
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    if (added)
        HandleInterfacesAdded(path, ConvertDict<PropertyDict>(&iter));
    else
        HandleInterfacesRemoved(path, ConvertArg<std::vector<std::string>>(&iter));
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void LBluetooth::HandleInterfacesAdded(const std::string& path, const InterfaceDict& interfaces)
{
    // The path goes into a match rule as it is: only a valid object path may.
    if (!dbus_validate_path(path.c_str(), nullptr)) {
        gDebugTracer.TraceLine(-1, "%s:%d skipping object with invalid path", "HandleInterfacesAdded",
                               __LINE__);
        return;
    }
    RCPtr<LBluetooth> self(this);
    if (interfaces.count(kAdapterInterface)) {
        bool present;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            present = mAdapters.count(path) != 0;
        }
        // Built outside the lock: its GetAll is a blocking call.
        if (!present) {
            auto adapter = std::make_shared<Adapter>(self, path);
            std::lock_guard<std::mutex> lock(mMutex);
            mAdapters.emplace(path, std::move(adapter));
        }
    }
    if (interfaces.count(kDeviceInterface)) {
        RCPtr<LDevice> device;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            const auto found = mDevices.find(path);
            if (found != mDevices.end())
                device = found->second;
        }
        if (!device) {
            RCPtr<LDevice> made(new LDevice(self, path));
            std::lock_guard<std::mutex> lock(mMutex);
            device = mDevices.emplace(path, made).first->second;
        }
        if (RCPtr<LIBluetoothListener> listener = Listener())
            listener->OnDeviceAdded(RCPtr<LIBluetoothDevice>(device.Get()));
    }
}

void LBluetooth::HandleInterfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces)
{
    for (const std::string& name : interfaces) {
        if (name == "org.bluez.AgentManager1")
            gDebugTracer.TraceLine(-1, "%s:%d BlueZ AgentManager has gone away!?", "HandleInterfacesRemoved",
                                   __LINE__);
        if (name == kAdapterInterface) {
            std::shared_ptr<Adapter> gone;
            std::lock_guard<std::mutex> lock(mMutex);
            const auto found = mAdapters.find(path);
            if (found != mAdapters.end()) {
                gone = std::move(found->second);
                mAdapters.erase(found);
            }
            // gone is released after the lock: its destructor reaches the client.
        }
        if (name == kDeviceInterface) {
            RCPtr<LDevice> gone;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                const auto found = mDevices.find(path);
                if (found == mDevices.end())
                    continue;
                gone = found->second;
                mDevices.erase(found);
            }
            if (RCPtr<LIBluetoothListener> listener = Listener())
                listener->OnDeviceRemoved(RCPtr<LIBluetoothDevice>(gone.Get()));
        }
    }
}

RCPtr<LIBluetoothListener> LBluetooth::Listener() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mListener;
}

std::vector<std::shared_ptr<LBluetooth::Adapter>> LBluetooth::Adapters() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<std::shared_ptr<Adapter>> adapters;
    for (const auto& entry : mAdapters)
        adapters.push_back(entry.second);
    return adapters;
}

bool LBluetooth::HasAdapter() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return !mAdapters.empty();
}

bool LBluetooth::IsPowered() const
{
    for (const auto& adapter : Adapters())
        if (adapter->GetProperty("Powered", false))
            return true;
    return false;
}

bool LBluetooth::SetPowered(bool requested)
{
    for (const auto& adapter : Adapters())
        adapter->SetProperty("Powered", requested);
    return IsPowered() == requested;
}

bool LBluetooth::IsDiscovering() const
{
    for (const auto& adapter : Adapters())
        if (adapter->GetProperty("Discovering", false))
            return true;
    return false;
}

bool LBluetooth::StartDiscovery()
{
    for (const auto& adapter : Adapters()) {
        adapter->SetProperty("Discoverable", true);
        adapter->SetProperty("Pairable", true);
        adapter->Invoke("StartDiscovery");
    }
    return IsDiscovering();
}

void LBluetooth::StopDiscovery()
{
    for (const auto& adapter : Adapters()) {
        adapter->SetProperty("Discoverable", false);
        adapter->SetProperty("Pairable", false);
        adapter->Invoke("StopDiscovery");
    }
}

std::vector<RCPtr<LIBluetoothDevice>> LBluetooth::GetDevices() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<RCPtr<LIBluetoothDevice>> devices;
    devices.reserve(mDevices.size());
    for (const auto& entry : mDevices)
        devices.push_back(RCPtr<LIBluetoothDevice>(entry.second.Get()));
    return devices;
}

RCPtr<LIBluetoothDevice> LBluetooth::FindDevice(const String& address) const
{
    for (const RCPtr<LIBluetoothDevice>& device : GetDevices())
        if (std::strcmp(device->GetAddress().GetCString(), address.GetCString()) == 0)
            return device;
    return RCPtr<LIBluetoothDevice>();
}

void LBluetooth::SetListener(const RCPtr<LIBluetoothListener>& listener)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mListener = listener;
}

void LBluetooth::GetListener(RCPtr<LIBluetoothListener>& listener) const
{
    listener = Listener();
}

} // namespace KB90
} // namespace QF
