#pragma once

// A private message bus where the interlock points the system bus, and a
// peer on it with a private connection of its own: methods to call, signals
// to send. Nothing reaches the machine's buses.

#include <dbus/dbus.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qm25ta {

// Starts the daemon once per process (stopped by the interlock at exit);
// false with a test failure when it cannot start.
bool StartPrivateSystemBus();

class BusPeer
{
public:
    static constexpr const char* kName = "org.qm25.TestPeer";
    static constexpr const char* kPath = "/peer";
    static constexpr const char* kInterface = "org.qm25.TestPeer";

    // Methods of kInterface at kPath: "Echo" (s → s), "Fail" (an error
    // reply "org.qm25.Error.Failed" / "it failed"), "Silent" (no reply ever).
    BusPeer();
    ~BusPeer();
    bool IsConnected() const { return mConnection != nullptr; }
    void EmitSignal(const char* path, const char* interface, const char* member);
    // Calls a method of another bus client; the reply's first string, or the
    // error name.
    std::string Call(const char* destination, const char* path, const char* interface, const char* member);
    std::string GetUniqueName() const;
    DBusConnection* GetConnection() const { return mConnection; }
    int GetSilentCalls() const { return mSilentCalls.load(); }

private:
    static DBusHandlerResult Handle(DBusConnection* connection, DBusMessage* message, void* data);
    DBusConnection* mConnection = nullptr;
    std::atomic<bool> mStop{false};
    std::atomic<int> mSilentCalls{0};
    std::thread mThread;
};

} // namespace qm25ta
