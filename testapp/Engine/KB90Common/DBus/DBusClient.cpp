#include "KB90Common/DBus/DBusClient.h"

#include "ObjectBase/Exception.h"

#include <dbus/dbus.h>

#include <mutex>
#include <string>

namespace QF {
namespace KB90 {

namespace {

std::mutex& InstanceMutex()
{
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// Never destroyed: the client outlives every static that may still hold it.
RCPtr<LDBusClient>& Instance()
{
    static RCPtr<LDBusClient>* instance = new RCPtr<LDBusClient>;
    return *instance;
}

} // namespace

RCPtr<LDBusClient> LDBusClient::GetInstance()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    if (!Instance()) {
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* connection = dbus_bus_get(DBUS_BUS_SYSTEM, &error);
        if (dbus_error_is_set(&error) || !connection) {
            const std::string message = error.message ? error.message : "no system bus";
            dbus_error_free(&error);
            ThrowRuntimeError(message.c_str());
        }
        // A bus that goes away must not end the program.
        dbus_connection_set_exit_on_disconnect(connection, FALSE);
        Instance() = new LDBusClient(connection);
    }
    return Instance();
}

// The shared connection belongs to the bus library; it is left as it is.
LDBusClient::~LDBusClient() = default;

} // namespace KB90
} // namespace QF
