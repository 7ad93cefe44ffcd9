#pragma once

// The tests' handle on the device-control stand-in: its hooks, found on the
// library the binding opened, and its call log split into lines.

#include "platform/devicecontrol-standin/DeviceControlStandIn.h"

#include <dlfcn.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qm25ta {

// One line of the call log: the first word, the thread number after it, and the rest of the line
// unparsed.
struct StandInCall
{
    std::string entry;
    uint64_t thread = 0;
    std::string arguments;
};

class StandInDevice
{
public:
    // Holds a reference of its own, so the stand-in's state (and log)
    // outlives a binding that closes it.
    explicit StandInDevice(const char* path) : mHandle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        // After a failed open the hooks stay null, so a test must check IsOpen before it calls
        // one, Calls or Entries.
        if (!mHandle)
            return;
        Look("DVCIStandIn_Reset", reset);
        Look("DVCIStandIn_SetRemoteDevices", setRemoteDevices);
        Look("DVCIStandIn_SetRemoteResult", setRemoteResult);
        Look("DVCIStandIn_InjectReport", injectReport);
        Look("DVCIStandIn_ForceStatus", forceStatus);
        Look("DVCIStandIn_HoldDelivery", holdDelivery);
        Look("DVCIStandIn_WaitDelivered", waitDelivered);
        Look("DVCIStandIn_SetEcho", setEcho);
        Look("DVCIStandIn_SetReadyAfterRequests", setReadyAfterRequests);
        Look("DVCIStandIn_CallLog", callLog);
        Look("DVCIStandIn_ClearCallLog", clearCallLog);
        Look("DVCIStandIn_ThreadNumber", threadNumber);
        Look("DVCIStandIn_CallbackCount", callbackCount);
        // The state is the library's and not this object's, so what an earlier test left there is
        // cleared first.
        reset();
    }
    ~StandInDevice()
    {
        if (mHandle) {
            // Must come before dlclose, because the hook's code may be unmapped with the last
            // reference.
            reset();
            dlclose(mHandle);
        }
    }
    StandInDevice(const StandInDevice&) = delete;
    StandInDevice& operator=(const StandInDevice&) = delete;

    bool IsOpen() const { return mHandle != nullptr; }

    std::vector<StandInCall> Calls() const
    {
        // The call without a buffer asks for the length, and one more character leaves room for a
        // terminator. The second call's result then cuts the string to the text itself.
        std::string text(callLog(nullptr, 0) + 1, '\0');
        text.resize(callLog(&text[0], static_cast<uint32_t>(text.size())));
        std::vector<StandInCall> calls;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            StandInCall call;
            std::istringstream words(line);
            words >> call.entry >> call.thread;
            // Skipping the blanks first keeps the separator out of the arguments. A line with two
            // words leaves them empty.
            std::getline(words >> std::ws, call.arguments);
            calls.push_back(call);
        }
        return calls;
    }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> out;
        for (const auto& c : Calls())
            out.push_back(c.entry);
        return out;
    }

    DVCIStandIn_ResetFn reset = nullptr;
    DVCIStandIn_SetRemoteDevicesFn setRemoteDevices = nullptr;
    DVCIStandIn_SetRemoteResultFn setRemoteResult = nullptr;
    DVCIStandIn_InjectReportFn injectReport = nullptr;
    DVCIStandIn_ForceStatusFn forceStatus = nullptr;
    DVCIStandIn_HoldDeliveryFn holdDelivery = nullptr;
    DVCIStandIn_WaitDeliveredFn waitDelivered = nullptr;
    DVCIStandIn_SetEchoFn setEcho = nullptr;
    DVCIStandIn_SetReadyAfterRequestsFn setReadyAfterRequests = nullptr;
    DVCIStandIn_CallLogFn callLog = nullptr;
    DVCIStandIn_ClearCallLogFn clearCallLog = nullptr;
    DVCIStandIn_ThreadNumberFn threadNumber = nullptr;
    DVCIStandIn_CallbackCountFn callbackCount = nullptr;

private:
    template <class Fn> void Look(const char* name, Fn& slot)
    {
        slot = reinterpret_cast<Fn>(dlsym(mHandle, name));
    }
    void* mHandle = nullptr;
};

// Waits for a condition with a deadline, never a bare sleep of fixed length.
template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    // The condition is tested before the clock, so one that already holds gives true even with a
    // deadline of zero. The steady clock keeps the wait independent of changes to the system time.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace qm25ta
