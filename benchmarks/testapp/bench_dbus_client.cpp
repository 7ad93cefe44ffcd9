// The system-bus client on a private bus of the benchmark's own: a forwarded
// call's round trip (goal: median under 2 ms, p99 under 20 ms over 1000
// calls; baseline: the same call made directly with libdbus's blocking
// send), and the CPU an idle client uses over 2 s (goal: under 1 %).
#include "testapp/Engine/KB90Common/DBus/DBusClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A daemon on a socket in a temporary folder and an echoing peer on it.
struct PrivateBus
{
    // Holds the daemon's configuration and socket; the destructor removes it with its contents.
    std::string folder;
    pid_t pid = 0;
    DBusConnection* peer = nullptr;
    // Written by the destructor and read by the peer's thread, hence atomic.
    std::atomic<bool> stop{false};
    std::thread thread;

    // Each step needs the one before. The configuration must be on disk when the daemon starts,
    // the address it prints goes into the environment and to the peer, and the peer must be set up
    // before the thread begins to dispatch on it.
    PrivateBus()
    {
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable string.
        std::string pattern = (fs::temp_directory_path() / "bench-bus-XXXXXX").string();
        folder = ::mkdtemp(&pattern[0]);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the daemon reads it.
        std::ofstream(folder + "/bus.conf")
            << "<busconfig><type>system</type><listen>unix:path=" << folder << "/socket</listen>"
            << "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
            << "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n";
        const std::string command =
            "dbus-daemon --config-file=" + folder + "/bus.conf --fork --print-address=1 --print-pid=1";
        FILE* out = ::popen(command.c_str(), "r");
        char address[512] = {};
        // The address comes on the first line and the process id after it. The id is kept because
        // the forked daemon outlives the shell that popen started and has to be ended by signal.
        if (!out || !std::fgets(address, sizeof address, out) || std::fscanf(out, "%d", &pid) != 1)
            std::abort();
        ::pclose(out);
        // fgets keeps the newline, which would otherwise become part of the address.
        address[std::strcspn(address, "\n")] = 0;
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address, 1);
        DBusError error;
        dbus_error_init(&error);
        peer = dbus_connection_open_private(address, &error);
        if (!peer || !dbus_bus_register(peer, &error))
            std::abort();
        dbus_bus_request_name(peer, "org.qm25.Bench", 0, &error);
        static const DBusObjectPathVTable table = {nullptr, Echo, nullptr, nullptr, nullptr, nullptr};
        dbus_connection_register_object_path(peer, "/bench", &table, nullptr);
        // The 20 ms timeout bounds how long an idle peer waits before it looks at stop again.
        thread = std::thread([this] {
            while (!stop && dbus_connection_read_write_dispatch(peer, 20)) {
            }
        });
    }
    // The thread is joined first because it dispatches on the connection. A private connection has
    // to be closed before its last reference is dropped. The folder goes last, after the daemon
    // has been told to end.
    ~PrivateBus()
    {
        stop = true;
        thread.join();
        dbus_connection_close(peer);
        dbus_connection_unref(peer);
        ::kill(pid, SIGTERM);
        fs::remove_all(folder);
    }
    // Answers with an empty return, whatever the message holds. Sending takes its own reference to
    // the reply, so the one from its creation is dropped here.
    static DBusHandlerResult Echo(DBusConnection* connection, DBusMessage* message, void*)
    {
        DBusMessage* reply = dbus_message_new_method_return(message);
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
};

// Started on first use and kept until exit, so the benchmarks share one daemon. Call it before
// fetching the client: the constructor puts the private address into the environment variable
// where libdbus looks for the system bus.
PrivateBus& Bus()
{
    static PrivateBus bus;
    return bus;
}

QF::KB90::DBusMessagePtr NewCall()
{
    QF::KB90::DBusMessagePtr call;
    call.NewMethodCall("org.qm25.Bench", "/bench", "org.qm25.Bench", "Ping");
    return call;
}

// Sorts in place and picks by index: 1000 samples give entries 500 and 990. The list must not be
// empty.
void Report(benchmark::State& state, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_ForwardedCallRoundTrip1000(benchmark::State& state)
{
    Bus();
    QF::RCPtr<QF::KB90::LDBusClient> client = QF::KB90::LDBusClient::GetInstance();
    std::vector<double> micros;
    for (auto _ : state) {
        // Cleared on each pass, so the reported figures describe the last 1000 calls, not the 3000
        // of the three iterations.
        micros.clear();
        for (int i = 0; i < 1000; ++i) {
            QF::KB90::DBusMessagePtr call = NewCall();
            DBusError error;
            dbus_error_init(&error);
            // The clock starts once the message is built, so a sample covers the send and the wait
            // for the reply.
            const auto start = std::chrono::steady_clock::now();
            QF::KB90::DBusMessagePtr reply = client->SendWithReplyAndBlock(call, &error, 5000);
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            if (!reply)
                state.SkipWithError("no reply");
            dbus_error_free(&error);
        }
    }
    Report(state, micros);
}
BENCHMARK(BM_ForwardedCallRoundTrip1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Baseline_DirectBlockingCall1000(benchmark::State& state)
{
    Bus();
    DBusError error;
    dbus_error_init(&error);
    // A private connection is not shared with the client under test. It has to register with the
    // bus before it can send calls to other peers.
    DBusConnection* own = dbus_connection_open_private(std::getenv("DBUS_SYSTEM_BUS_ADDRESS"), &error);
    dbus_bus_register(own, &error);
    std::vector<double> micros;
    for (auto _ : state) {
        micros.clear();
        for (int i = 0; i < 1000; ++i) {
            QF::KB90::DBusMessagePtr call = NewCall();
            const auto start = std::chrono::steady_clock::now();
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(own, call.Get(), 5000, &error);
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            if (reply)
                dbus_message_unref(reply);
        }
    }
    Report(state, micros);
    dbus_connection_close(own);
    dbus_connection_unref(own);
}
BENCHMARK(BM_Baseline_DirectBlockingCall1000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Adds the user and system time of the whole process, with its threads; dividing by 1e6 turns the
// microsecond parts into seconds.
double ProcessCpuSeconds()
{
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_IdleClientCpuOver2s(benchmark::State& state)
{
    Bus();
    QF::RCPtr<QF::KB90::LDBusClient> client = QF::KB90::LDBusClient::GetInstance();
    double percent = 0;
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // CPU seconds over 2 s of sleep: 0.02 s used gives 1 %. The peer's thread runs in this
        // process, so its wake-ups count too, while the forked daemon's do not.
        percent = (ProcessCpuSeconds() - before) / 2.0 * 100.0;
    }
    state.counters["cpu_percent"] = percent;
}
BENCHMARK(BM_IdleClientCpuOver2s)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
