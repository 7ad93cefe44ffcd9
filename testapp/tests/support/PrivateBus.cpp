/*
 * Runs a dbus-daemon of the tests' own under the sysroot and connects a scriptable client to it.
 * The BusPeer constructor first makes sure the daemon runs, then opens and registers its
 * connection, and last starts a thread that dispatches incoming messages to Handle(). EmitSignal()
 * and Call() use that same connection from the test's thread. If any step up to registration
 * fails, the connection stays null, which IsConnected() reports.
 */
#include "tests/support/PrivateBus.h"

#include "tests/support/GuardedCommandRunner.h"
#include "tests/support/Interlock.h"
#include "core/sysroot/SysRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qm25ta {

bool StartPrivateSystemBus()
{
    // Set only after a complete start, so a failed attempt can be repeated by the next caller. The
    // mutex makes concurrent callers wait instead of starting a second daemon.
    static bool started = false;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    if (started)
        return true;
    const std::string root = qm25::sysroot::root();
    std::filesystem::create_directories(root + "/run/dbus");
    std::ofstream(root + "/system-bus.conf")
        << "<busconfig><type>system</type><listen>unix:path=" << root
        << "/run/dbus/system_bus_socket</listen>"
        << "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
        << "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow receive_sender=\"*\"/></policy>"
        << "</busconfig>\n";
    // --fork sends the daemon to the background so that the command can end, and the two print
    // options put its address and then its pid on the output.
    GuardedCommandRunner guarded;
    std::string output;
    guarded.Run("dbus-daemon --config-file=" + root +
                    "/system-bus.conf --fork --print-address=1 --print-pid=1",
                [&](const char* data, size_t size) { output.append(data, size); });
    std::istringstream lines(output);
    std::string address;
    pid_t pid = 0;
    // The address line is read only to get past it: "unix:path=...\n1234\n" yields pid 1234.
    // Missing or non-numeric output counts as a failed start.
    if (!std::getline(lines, address) || !(lines >> pid)) {
        ADD_FAILURE() << "private bus did not start: " << output;
        return false;
    }
    // The forked daemon outlives the command that launched it, so its pid has to be handed over
    // for it to be stopped at exit.
    RegisterChildProcess(pid);
    started = true;
    return true;
}

BusPeer::BusPeer()
{
    // Returning here leaves no connection and no thread; the destructor copes with both.
    if (!StartPrivateSystemBus())
        return;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), &error);
    if (!connection || !dbus_bus_register(connection, &error)) {
        ADD_FAILURE() << "peer: " << (error.message ? error.message : "no connection");
        dbus_error_free(&error);
        // Opening may have worked with only the registration failing. A private connection has to
        // be closed before its last reference is dropped.
        if (connection) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
        }
        return;
    }
    // Losing the bus must not end the test process.
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    dbus_bus_request_name(connection, kName, DBUS_NAME_FLAG_REPLACE_EXISTING, &error);
    dbus_error_free(&error);
    static const DBusObjectPathVTable table = {nullptr, Handle, nullptr, nullptr, nullptr, nullptr};
    // `this` comes back to Handle() as its `data` argument.
    dbus_connection_register_object_path(connection, kPath, &table, this);
    // Set before the thread starts, because the thread's loop reads it.
    mConnection = connection;
    mThread = std::thread([this] {
        // The 20 ms timeout bounds how long an idle loop takes to notice mStop; a disconnect ends
        // the loop too.
        while (!mStop && dbus_connection_read_write_dispatch(mConnection, 20)) {
        }
    });
}

BusPeer::~BusPeer()
{
    // The thread must be finished before the connection it dispatches on is closed and released.
    mStop = true;
    if (mThread.joinable())
        mThread.join();
    if (mConnection) {
        dbus_connection_close(mConnection);
        dbus_connection_unref(mConnection);
    }
}

DBusHandlerResult BusPeer::Handle(DBusConnection* connection, DBusMessage* message, void* data)
{
    if (dbus_message_is_method_call(message, kInterface, "Echo")) {
        // Stays "" when the call carries no string, so the reply then holds an empty one.
        const char* text = "";
        dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        DBusMessage* reply = dbus_message_new_method_return(message);
        dbus_message_append_args(reply, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
        // Sending only queues the reply, and the connection takes its own reference, so ours can
        // be dropped at once.
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(message, kInterface, "Fail")) {
        DBusMessage* reply = dbus_message_new_error(message, "org.qm25.Error.Failed", "it failed");
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_method_call(message, kInterface, "Silent")) {
        // Claiming the message as handled without replying leaves the caller waiting until its
        // timeout; "not yet handled" would make libdbus answer with an unknown-method error.
        ++static_cast<BusPeer*>(data)->mSilentCalls;
        return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void BusPeer::EmitSignal(const char* path, const char* interface, const char* member)
{
    DBusMessage* signal = dbus_message_new_signal(path, interface, member);
    dbus_connection_send(mConnection, signal, nullptr);
    // Writes the queued signal out before returning instead of leaving it to the dispatch thread.
    dbus_connection_flush(mConnection);
    dbus_message_unref(signal);
}

std::string BusPeer::Call(const char* destination, const char* path, const char* interface,
                          const char* member)
{
    DBusMessage* call = dbus_message_new_method_call(destination, path, interface, member);
    DBusError error;
    dbus_error_init(&error);
    // Blocks for at most 5000 ms. An error reply also comes back as null with `error` filled in,
    // so a peer's "Fail" gives "org.qm25.Error.Failed".
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(mConnection, call, 5000, &error);
    dbus_message_unref(call);
    std::string result;
    if (!reply) {
        result = error.name ? error.name : "no reply";
    } else {
        // The text points into the reply, so it is copied before the reply is released. A reply
        // that does not start with a string gives "".
        const char* text = nullptr;
        if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
            result = text;
        dbus_message_unref(reply);
    }
    dbus_error_free(&error);
    return result;
}

std::string BusPeer::GetUniqueName() const
{
    // The bus assigns this name during registration, so call it only on a connected peer.
    return dbus_bus_get_unique_name(mConnection);
}

} // namespace qm25ta
