#pragma once

// The process's one client of the system message bus, in the least form the
// start-up needs: connected once, shared by everything that talks to system
// services (Bluetooth).

#include "ObjectBase/RefCountedObject.h"

struct DBusConnection;

namespace QF {
namespace KB90 {

class LDBusClient : public LRefCountedObject
{
public:
    // Connects on the first call; throws the runtime error with the bus
    // library's message when there is no system bus (and keeps no instance).
    static RCPtr<LDBusClient> GetInstance();
    ~LDBusClient() override;

    DBusConnection* GetConnection() const { return mConnection; }

private:
    explicit LDBusClient(DBusConnection* connection) : mConnection(connection) {}

    DBusConnection* mConnection;
};

} // namespace KB90
} // namespace QF
