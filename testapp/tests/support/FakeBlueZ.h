#pragma once

// A stand-in for the Bluetooth daemon on the private bus: owns "org.bluez",
// answers the object manager, property and discovery calls, and lets a test
// add, remove and change objects (each announced as BlueZ would).

#include <dbus/dbus.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm25ta {

class FakeBlueZ
{
public:
    struct Value
    {
        char type; // 's', 'o', 'u', 'b', 'n'
        std::string text;
        int64_t number;
        static Value S(const std::string& t) { return {'s', t, 0}; }
        static Value U(uint32_t n) { return {'u', "", n}; }
        static Value B(bool b) { return {'b', "", b}; }
        static Value N(int16_t n) { return {'n', "", n}; }
    };
    using Properties = std::map<std::string, Value>;
    using Interfaces = std::map<std::string, Properties>;

    // On the tests' private bus, started if it is not yet.
    FakeBlueZ();
    // On the bus at that address, started by someone else (a desktop run's).
    explicit FakeBlueZ(const char* busAddress);
    ~FakeBlueZ();
    bool IsConnected() const { return mConnection != nullptr; }

    // Present before the manager starts (no signal).
    void Put(const std::string& path, const std::string& interface, const Properties& properties);
    // Put for every line "path interface property type value" of a text
    // (type s, o, u, b or n as in Value; '#' begins a comment); false with the
    // first line that is none.
    bool PutAll(const std::string& text, std::string& wrongLine);
    // Announced with InterfacesAdded / InterfacesRemoved.
    void Add(const std::string& path, const Interfaces& interfaces);
    void Remove(const std::string& path, const std::vector<std::string>& interfaces);
    // PropertiesChanged on the path.
    void Change(const std::string& path, const std::string& interface, const Properties& changed,
                const std::vector<std::string>& invalidated = {});
    // "Member path [interface property value]" of each call, in order.
    std::vector<std::string> Calls() const;

    // Another bus client that sends signals on BlueZ's paths.
    static void Forge(DBusConnection* connection, const std::string& path, const std::string& interface,
                      const Properties& changed);

private:
    void Connect(const char* busAddress);
    static DBusHandlerResult Handle(DBusConnection* connection, DBusMessage* message, void* data);
    static void AppendProperties(DBusMessageIter* iter, const Properties& properties);
    static void AppendInterfaces(DBusMessageIter* iter, const Interfaces& interfaces);
    void Emit(DBusMessage* signal);

    DBusConnection* mConnection = nullptr;
    mutable std::mutex mMutex;
    std::map<std::string, Interfaces> mObjects;
    std::vector<std::string> mCalls;
    // The connection's wire, taken in turn by the dispatch loop and by a signal's flush.
    std::mutex mWire;
    std::atomic<int> mEmitters{0};
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

} // namespace qm25ta
