/*
 * Checks Wi-Fi from the bus upwards and gives up at the first stage that fails: the sdio0 clock,
 * the wlan0 interface, then connman's list of services. Before the listing it lifts the rfkill
 * soft blocks, restarts connman, enables Wi-Fi and starts a scan, so the order of these steps
 * matters.
 */
#include "Engine/KB90Common/Platform/WiFiTest.h"

#include "Engine/KB90Common/Platform/KB90Platform.h"
#include "Engine/KB90Common/Platform/KB90SystemStatus.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace QF {
namespace KB90 {

int32_t LWiFiCMTest::RunTest()
{
    Log(String("Checking sdio0 clock rate"));
    String word;
    // An unreadable clock file only skips this check; a rate that is read and too low, such as
    // 24999999, fails the test.
    if (ReadFileValue(String(kClockFile), word)) {
        // Leading digits only; none read as 0.
        const int32_t clock = static_cast<int32_t>(std::strtol(word.GetCString(), nullptr, 10));
        Log(String::FormatString("sdio0 clock rate is %d, required >= %d", clock, kMinimumClock));
        if (clock < kMinimumClock)
            return Failed;
    } else {
        Log(String::FormatString("Failed to read %s", kClockFile));
        Log(String("Checking sdio0 clock rate skipped"));
    }

    Log(String("Checking for wlan0 interface"));
    int32_t status = -1;
    if (!ExecuteCommand(String("ip link show wlan0"), status))
        return Failed;
    if (status != 0) {
        Log(String("Could not find wlan0 interface"));
        return Failed;
    }

    Log(String("Disabling all rfkill devices"));
    SetAllRfkillSoftStates(0);

    // Only a tool that cannot run fails these steps; their status is not judged.
    const struct
    {
        const char* command;
        int32_t pauseMs;
    } steps[] = {{"systemctl restart connman", 3000},
                 {"connmanctl enable wifi", 1000},
                 {"connmanctl scan wifi", 1000}};
    for (const auto& step : steps) {
        if (!ExecuteCommand(String(step.command), status))
            return Failed;
        Sleep(step.pauseMs);
    }

    for (int32_t attempt = 1; attempt <= kListingAttempts; ++attempt) {
        // The wait grows by a factor of e and is cut to whole milliseconds: 1000, 2718, then 7389.
        const int32_t delay = static_cast<int32_t>(std::exp(static_cast<double>(attempt - 1)) * 1000.0);
        Log(String::FormatString("Attempt #%d, delay %d ms", attempt, delay));
        Sleep(delay);
        ExternalCommand listing(String("connmanctl services"), true);
        // Reset so that a status left by an earlier command cannot pass the check below.
        status = -1;
        // Unlike the steps above, a listing that cannot run only uses up one attempt.
        if (ExecuteCommand(listing, status) && status >= 0) {
            if (std::strstr(listing.GetOutput().GetCString(), "wifi_")) {
                Log(String("Some WiFi networks found"));
                return Succeeded;
            }
            Log(String("No WiFi networks found"));
        }
    }
    return Failed;
}

} // namespace KB90
} // namespace QF
