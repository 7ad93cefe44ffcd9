#pragma once

// The Bluetooth stack as BlueZ shows it on the system bus: every adapter and
// device object mirrored with a cache of its properties that follows BlueZ's
// change signals.

#include "Engine/KB90Common/DBus/DBusArgs.h"
#include "Engine/KB90Common/DBus/DBusClient.h"
#include "QFFramework/Utilities/Storage/StringT.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace QF {
namespace KB90 {

class LIBluetoothDevice : public virtual LRefCountedObject
{
public:
    virtual String GetAddress() const = 0;
    virtual String GetName() const = 0;
    virtual String GetAlias() const = 0;
    virtual uint32_t GetClass() const = 0;
    virtual String GetIcon() const = 0;
    virtual bool IsConnected() const = 0;
    virtual bool IsPaired() const = 0;
    virtual int16_t GetRSSI() const = 0;
    ~LIBluetoothDevice() override = default;
};

class LIBluetoothListener : public virtual LRefCountedObject
{
public:
    virtual void OnAdapterChanged() = 0;
    virtual void OnDeviceChanged(const RCPtr<LIBluetoothDevice>& device) = 0;
    virtual void OnDeviceAdded(const RCPtr<LIBluetoothDevice>& device) = 0;
    virtual void OnDeviceRemoved(const RCPtr<LIBluetoothDevice>& device) = 0;
};

class LIBluetooth : public virtual LRefCountedObject
{
public:
    virtual bool HasAdapter() const { return false; }
    virtual bool IsPowered() const { return false; }
    virtual bool SetPowered(bool) { return false; }
    virtual bool IsDiscovering() const { return false; }
    virtual bool StartDiscovery() { return false; }
    virtual void StopDiscovery() {}
    virtual std::vector<RCPtr<LIBluetoothDevice>> GetDevices() const { return {}; }
    virtual RCPtr<LIBluetoothDevice> FindDevice(const String&) const { return RCPtr<LIBluetoothDevice>(); }
    virtual void SetListener(const RCPtr<LIBluetoothListener>&) {}
    virtual void GetListener(RCPtr<LIBluetoothListener>& listener) const
    {
        listener = RCPtr<LIBluetoothListener>();
    }
};

class LBluetooth : public LIBluetooth
{
public:
    // Reads BlueZ's objects; without BlueZ the manager starts empty and
    // fills from later announcements.
    static RCPtr<LBluetooth> Create(const RCPtr<LDBusClient>& client);
    explicit LBluetooth(const RCPtr<LDBusClient>& client);
    ~LBluetooth() override;
    const RCPtr<LDBusClient>& GetClient() const { return mClient; }
    // Every object holds the manager: this drops them (and the bus
    // subscriptions), so that the manager and its client can go.
    void Shutdown();

    bool HasAdapter() const override;
    bool IsPowered() const override;
    bool SetPowered(bool requested) override;
    bool IsDiscovering() const override;
    bool StartDiscovery() override;
    void StopDiscovery() override;
    std::vector<RCPtr<LIBluetoothDevice>> GetDevices() const override;
    RCPtr<LIBluetoothDevice> FindDevice(const String& address) const override;
    void SetListener(const RCPtr<LIBluetoothListener>& listener) override;
    void GetListener(RCPtr<LIBluetoothListener>& listener) const override;

    static constexpr const char* kObjectManagerRule =
        "type='signal',sender='org.bluez',path='/',interface='org.freedesktop.DBus.ObjectManager'";

    class BluetoothObject : public DBusSignalListener
    {
    public:
        BluetoothObject(const RCPtr<LBluetooth>& owner, const std::string& path, const char* interface);
        ~BluetoothObject() override;
        // Leaves the bus: a signal under way is delivered first, none comes after. The most
        // derived destructor calls it before its object is taken apart under a delivery.
        void Leave();
        bool Signal(DBusMessagePtr& message) override;
        virtual void Signal_UIThread(DBusMessagePtr& message);

        bool GetProperty(const char* name, bool fallback) const;
        String GetProperty(const char* name, const String& fallback) const;
        uint32_t GetProperty(const char* name, uint32_t fallback) const;
        int16_t GetProperty(const char* name, int16_t fallback) const;
        void SetProperty(const char* name, bool value);
        void Invoke(const char* method);
        const std::string& GetPath() const { return mPath; }

    protected:
        RCPtr<LBluetooth> mOwner;

    private:
        bool ReadChange(DBusMessagePtr& message);
        std::string mPath;
        std::string mInterface;
        mutable std::mutex mCacheMutex;
        PropertyDict mProperties;
    };

    class Adapter : public BluetoothObject
    {
    public:
        Adapter(const RCPtr<LBluetooth>& owner, const std::string& path);
        ~Adapter() override { Leave(); }
        void Signal_UIThread(DBusMessagePtr& message) override;
    };

    class LDevice : public LIBluetoothDevice, public BluetoothObject
    {
    public:
        LDevice(const RCPtr<LBluetooth>& owner, const std::string& path);
        ~LDevice() override { Leave(); }
        String GetAddress() const override { return GetProperty("Address", String()); }
        String GetName() const override { return GetProperty("Name", String()); }
        String GetAlias() const override { return GetProperty("Alias", String()); }
        uint32_t GetClass() const override { return GetProperty("Class", uint32_t(0)); }
        String GetIcon() const override { return GetProperty("Icon", String()); }
        bool IsConnected() const override { return GetProperty("Connected", false); }
        bool IsPaired() const override { return GetProperty("Paired", false); }
        int16_t GetRSSI() const override { return GetProperty("RSSI", int16_t(0)); }
        void Signal_UIThread(DBusMessagePtr& message) override;
    };

    // Whether the message comes from the bus client that owns "org.bluez":
    // any client could send a signal on BlueZ's paths. The owner is asked
    // again only where a blocking call cannot wait on a removal (the
    // client's dispatch thread, construction); the signal thread uses the
    // name last learnt.
    bool IsFromBlueZ(DBusMessage* message, bool askOwner) const;

private:
    void LearnBlueZOwner() const;
    void Populate();
    DBusHandlerResult MessageFilter(DBusMessagePtr& message);
    void HandleInterfacesAdded(const std::string& path, const InterfaceDict& interfaces);
    void HandleInterfacesRemoved(const std::string& path, const std::vector<std::string>& interfaces);
    RCPtr<LIBluetoothListener> Listener() const;
    std::vector<std::shared_ptr<Adapter>> Adapters() const;

    RCPtr<LDBusClient> mClient;
    mutable std::mutex mMutex;
    std::unordered_map<std::string, std::shared_ptr<Adapter>> mAdapters;
    std::unordered_map<std::string, RCPtr<LDevice>> mDevices;
    RCPtr<LIBluetoothListener> mListener;
    mutable std::string mBlueZOwner;
    bool mFiltering = false;
};

// The Bluetooth service of the application in charge, for the tests; null
// when start-up could not build it.
void SetBluetoothSource(std::function<RCPtr<LIBluetooth>()> source);
RCPtr<LIBluetooth> GetApplicationBluetooth();

} // namespace KB90
} // namespace QF
