/*
 * Plays the BlueZ service on a D-Bus bus, so that client code can be tested without a Bluetooth
 * adapter. Connect claims the service name and starts a thread that dispatches calls to Handle,
 * which answers from mObjects and logs to mCalls. Put and PutAll fill the objects silently, while
 * Add, Remove and Change update them and then announce it with a signal through Emit. mMutex
 * guards the objects and the log; mWire makes the dispatch thread and Emit take turns on the
 * connection.
 */
#include "tests/support/FakeBlueZ.h"

#include "tests/support/PrivateBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace qm25ta {

FakeBlueZ::FakeBlueZ()
{
    // Without a private bus nothing is connected and no thread starts; the destructor copes with
    // that state.
    if (StartPrivateSystemBus())
        Connect(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"));
}

FakeBlueZ::FakeBlueZ(const char* busAddress)
{
    Connect(busAddress);
}

void FakeBlueZ::Connect(const char* busAddress)
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with other libdbus users in the process, so it is closed
    // here and not merely released.
    DBusConnection* connection = busAddress ? dbus_connection_open_private(busAddress, &error) : nullptr;
    // Each step runs only if the one before it worked. DO_NOT_QUEUE refuses the name when it is
    // already owned instead of queueing for it. That outcome, like a null address, sets no error
    // message, hence the "no name" text.
    if (!connection || !dbus_bus_register(connection, &error) ||
        dbus_bus_request_name(connection, "org.bluez", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
        ADD_FAILURE() << "fake BlueZ: " << (error.message ? error.message : "no name");
        dbus_error_free(&error);
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        return;
    }
    // With this left on, libdbus would end the whole test process when the bus goes away.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    static const DBusObjectPathVTable table = {nullptr, Handle, nullptr, nullptr, nullptr, nullptr};
    // A fallback on "/" receives the calls for all object paths, so objects can come and go
    // without being registered. The last argument comes back to the static Handle as its data.
    dbus_connection_register_fallback(connection, "/", &table, this);
    // Set only after all steps worked, so a failed Connect leaves it null, and before the thread
    // that reads it starts.
    mConnection = connection;
    mThread = std::thread([this] {
        for (;;) {
            // A signal waiting to be flushed goes first: libdbus hands its wire to whichever
            // thread asks next, and this loop, asking again at once, would keep it for ever.
            while (mEmitters.load() > 0 && !mStop)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Handle runs while this lock is held, so it must send directly; calling Emit from
            // there would deadlock.
            std::lock_guard<std::mutex> turn(mWire);
            // Waits at most 20 ms for traffic, so a stop request or a waiting Emit is not held up
            // for long. The call returns false once the connection is closed, which ends the loop
            // too.
            if (mStop || !dbus_connection_read_write_dispatch(mConnection, 20))
                break;
        }
    });
}

FakeBlueZ::~FakeBlueZ()
{
    // The thread uses the connection, so it has to be joined before the connection is closed.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mConnection) {
        dbus_connection_close(mConnection);
        dbus_connection_unref(mConnection);
    }
}

void FakeBlueZ::AppendProperties(DBusMessageIter* iter, const Properties& properties)
{
    // Builds an a{sv} dictionary. Containers are closed in the reverse order of opening, and the
    // parent must not be written to while a child is open.
    DBusMessageIter dict;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (const auto& property : properties) {
        DBusMessageIter entry, variant;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* name = property.first.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        const Value& v = property.second;
        // The type character doubles as the variant's D-Bus signature, so the branch taken below
        // must append a value of exactly that type.
        const char signature[2] = {v.type, 0};
        dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
        if (v.type == 's' || v.type == 'o') {
            const char* text = v.text.c_str();
            dbus_message_iter_append_basic(&variant, v.type, &text);
        } else if (v.type == 'u') {
            dbus_uint32_t n = static_cast<dbus_uint32_t>(v.number);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &n);
        } else if (v.type == 'b') {
            // libdbus reads a 32-bit dbus_bool_t through the pointer; the address of a C++ bool
            // would be too small.
            dbus_bool_t b = v.number ? TRUE : FALSE;
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &b);
        } else {
            // What remains is 'n', a signed 16-bit number.
            dbus_int16_t n = static_cast<dbus_int16_t>(v.number);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT16, &n);
        }
        dbus_message_iter_close_container(&entry, &variant);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(iter, &dict);
}

void FakeBlueZ::AppendInterfaces(DBusMessageIter* iter, const Interfaces& interfaces)
{
    // Same nesting one level up: each interface name maps to its property dictionary.
    // GetManagedObjects and InterfacesAdded both carry this form.
    DBusMessageIter dict;
    dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sa{sv}}", &dict);
    for (const auto& interface : interfaces) {
        DBusMessageIter entry;
        dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
        const char* name = interface.first.c_str();
        dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
        AppendProperties(&entry, interface.second);
        dbus_message_iter_close_container(&dict, &entry);
    }
    dbus_message_iter_close_container(iter, &dict);
}

DBusHandlerResult FakeBlueZ::Handle(DBusConnection* connection, DBusMessage* message, void* data)
{
    auto* self = static_cast<FakeBlueZ*>(data);
    // Signals also arrive here and are left to libdbus.
    if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    const std::string path = dbus_message_get_path(message);
    const std::string member = dbus_message_get_member(message);
    // A method without a branch below still gets this empty success reply and a log entry, not an
    // error.
    DBusMessage* reply = dbus_message_new_method_return(message);
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    // Held while the reply is filled from the objects and the call is logged, then released before
    // sending.
    std::unique_lock<std::mutex> lock(self->mMutex);
    // Log entries read like "GetAll /org/bluez/hci0 org.bluez.Adapter1"; tests that compare
    // entries depend on this format.
    std::string call = member + " " + path;
    DBusMessage* change = nullptr;
    if (member == "GetManagedObjects") {
        DBusMessageIter dict;
        dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{oa{sa{sv}}}", &dict);
        for (const auto& object : self->mObjects) {
            DBusMessageIter entry;
            dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
            const char* p = object.first.c_str();
            dbus_message_iter_append_basic(&entry, DBUS_TYPE_OBJECT_PATH, &p);
            AppendInterfaces(&entry, object.second);
            dbus_message_iter_close_container(&dict, &entry);
        }
        dbus_message_iter_close_container(&out, &dict);
    } else if (member == "GetAll") {
        const char* interface = "";
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
        call += std::string(" ") + interface;
        // An unknown path or interface is created empty by the lookup, so the answer is an empty
        // dictionary.
        AppendProperties(&out, self->mObjects[path][interface]);
    } else if (member == "Set") {
        DBusMessageIter in, variant;
        dbus_message_iter_init(message, &in);
        const char *interface = "", *name = "";
        dbus_message_iter_get_basic(&in, &interface);
        dbus_message_iter_next(&in);
        dbus_message_iter_get_basic(&in, &name);
        dbus_message_iter_next(&in);
        dbus_message_iter_recurse(&in, &variant);
        dbus_bool_t value = FALSE;
        // Only booleans are taken over; a value of another type is stored and logged as false.
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN)
            dbus_message_iter_get_basic(&variant, &value);
        call += std::string(" ") + interface + " " + name + " " + (value ? "true" : "false");
        self->mObjects[path][interface][name] = Value::B(value);
        change =
            dbus_message_new_signal(path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged");
        DBusMessageIter args;
        dbus_message_iter_init_append(change, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface);
        AppendProperties(&args, {{name, Value::B(value)}});
        // PropertiesChanged has three arguments: interface, changed values and invalidated names.
        // The last must be present even when it is empty.
        DBusMessageIter none;
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &none);
        dbus_message_iter_close_container(&args, &none);
    } else if (member == "StartDiscovery" || member == "StopDiscovery") {
        const bool on = member == "StartDiscovery";
        // Starting or stopping discovery shows up as the adapter's Discovering property, stored
        // first and then announced.
        self->mObjects[path]["org.bluez.Adapter1"]["Discovering"] = Value::B(on);
        change =
            dbus_message_new_signal(path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged");
        DBusMessageIter args, none;
        dbus_message_iter_init_append(change, &args);
        const char* interface = "org.bluez.Adapter1";
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface);
        AppendProperties(&args, {{"Discovering", Value::B(on)}});
        dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &none);
        dbus_message_iter_close_container(&args, &none);
    }
    // Logged before the reply is sent, so a client that has its answer can count on finding the
    // call in Calls.
    self->mCalls.push_back(call);
    lock.unlock();
    // The property change goes out before the reply, as BlueZ's does.
    if (change) {
        dbus_connection_send(connection, change, nullptr);
        dbus_message_unref(change);
    }
    // Sending only queues the message; the dispatch loop writes it out.
    dbus_connection_send(connection, reply, nullptr);
    dbus_message_unref(reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

void FakeBlueZ::Emit(DBusMessage* signal)
{
    // Raised before asking for the lock, which makes the dispatch loop stand back, and lowered
    // only after the flush. Emit takes over the caller's reference to the signal and drops it at
    // the end.
    ++mEmitters;
    {
        std::lock_guard<std::mutex> turn(mWire);
        dbus_connection_send(mConnection, signal, nullptr);
        dbus_connection_flush(mConnection);
    }
    --mEmitters;
    dbus_message_unref(signal);
}

void FakeBlueZ::Put(const std::string& path, const std::string& interface, const Properties& properties)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Replaces the interface's whole property set, where Change merges. No signal goes out, so
    // clients see it only when they ask.
    mObjects[path][interface] = properties;
}

bool FakeBlueZ::PutAll(const std::string& text, std::string& wrongLine)
{
    std::istringstream lines(text);
    // Each line holds path, interface, property, type and value, for example "/org/bluez/hci0
    // org.bluez.Adapter1 Powered b true". Everything is collected here first, so a wrong line
    // leaves the served objects untouched.
    std::map<std::string, Interfaces> objects;
    for (std::string line; std::getline(lines, line);) {
        // Cuts the line at the first '#', even inside a value. Without one, find gives npos and
        // the whole line is kept.
        std::istringstream words(line.substr(0, line.find('#')));
        std::string path, interface, property, value;
        char type = 0;
        if (!(words >> path))
            continue;
        // Skipping blanks here lets getline take the rest of the line as the value, so "s My
        // Phone" yields "My Phone" with its inner space.
        words >> interface >> property >> type >> std::ws;
        std::getline(words, value);
        char* end = nullptr;
        const long long number = std::strtoll(value.c_str(), &end, 10);
        // The whole text must be digits with an optional sign: "12x" stops at the x and is
        // refused. Numbers too large for strtoll are clamped and then fail the range checks below.
        const bool isNumber = !value.empty() && end && *end == '\0';
        Value v;
        if ((type == 's' || type == 'o') && !value.empty())
            v = {type, value, 0};
        else if (type == 'b' && (value == "true" || value == "false"))
            v = Value::B(value == "true");
        else if (type == 'u' && isNumber && number >= 0 && number <= 0xFFFFFFFFll)
            v = Value::U(static_cast<uint32_t>(number));
        else if (type == 'n' && isNumber && number >= INT16_MIN && number <= INT16_MAX)
            v = Value::N(static_cast<int16_t>(number));
        else {
            wrongLine = line;
            return false;
        }
        if (path[0] != '/' || interface.empty() || property.empty()) {
            wrongLine = line;
            return false;
        }
        // When a property is given twice, the later line wins.
        objects[path][interface][property] = v;
    }
    for (const auto& object : objects)
        for (const auto& interface : object.second)
            Put(object.first, interface.first, interface.second);
    return true;
}

void FakeBlueZ::Add(const std::string& path, const Interfaces& interfaces)
{
    {
        // The lock ends with this block, before Emit. The dispatch thread takes mMutex while
        // holding mWire, so waiting for mWire with mMutex held could deadlock.
        std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& interface : interfaces)
            mObjects[path][interface.first] = interface.second;
    }
    // The signal comes from the object manager at "/"; the new object's path travels as an
    // argument.
    DBusMessage* signal =
        dbus_message_new_signal("/", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded");
    DBusMessageIter args;
    dbus_message_iter_init_append(signal, &args);
    const char* p = path.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &p);
    AppendInterfaces(&args, interfaces);
    Emit(signal);
}

void FakeBlueZ::Remove(const std::string& path, const std::vector<std::string>& interfaces)
{
    {
        // The objects change before the signal goes out, so a client that asks again on hearing it
        // gets the new state.
        std::lock_guard<std::mutex> lock(mMutex);
        for (const std::string& interface : interfaces)
            mObjects[path].erase(interface);
    }
    DBusMessage* signal =
        dbus_message_new_signal("/", "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved");
    DBusMessageIter args, list;
    dbus_message_iter_init_append(signal, &args);
    const char* p = path.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_OBJECT_PATH, &p);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
    for (const std::string& interface : interfaces) {
        const char* name = interface.c_str();
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &name);
    }
    dbus_message_iter_close_container(&args, &list);
    Emit(signal);
}

namespace {
// Makes only the empty signal. The caller appends the three arguments and owns the message until
// Emit or its own unref.
DBusMessage* PropertiesChanged(const std::string& path)
{
    DBusMessage* signal =
        dbus_message_new_signal(path.c_str(), "org.freedesktop.DBus.Properties", "PropertiesChanged");
    return signal;
}
} // namespace

void FakeBlueZ::Change(const std::string& path, const std::string& interface, const Properties& changed,
                       const std::vector<std::string>& invalidated)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Merges the changed values and leaves other properties alone. Invalidated names are only
        // announced; their stored values stay.
        for (const auto& property : changed)
            mObjects[path][interface][property.first] = property.second;
    }
    DBusMessage* signal = PropertiesChanged(path);
    DBusMessageIter args, list;
    dbus_message_iter_init_append(signal, &args);
    const char* name = interface.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
    AppendProperties(&args, changed);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
    for (const std::string& gone : invalidated) {
        const char* g = gone.c_str();
        dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &g);
    }
    dbus_message_iter_close_container(&args, &list);
    Emit(signal);
}

void FakeBlueZ::Forge(DBusConnection* connection, const std::string& path, const std::string& interface,
                      const Properties& changed)
{
    // Sent on the caller's connection, so the bus names that connection as the sender. The stored
    // objects are not touched, and mWire is not needed because the fake's own connection is not
    // used.
    DBusMessage* signal = PropertiesChanged(path);
    DBusMessageIter args, list;
    dbus_message_iter_init_append(signal, &args);
    const char* name = interface.c_str();
    dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
    AppendProperties(&args, changed);
    dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &list);
    dbus_message_iter_close_container(&args, &list);
    dbus_connection_send(connection, signal, nullptr);
    dbus_connection_flush(connection);
    dbus_message_unref(signal);
}

std::vector<std::string> FakeBlueZ::Calls() const
{
    // Returns a copy, so a test can look through it while the dispatch thread goes on logging.
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

} // namespace qm25ta
