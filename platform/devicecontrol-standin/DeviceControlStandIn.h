#pragma once

// Test hooks of the device-control stand-in, found with dlsym on the handle
// the binding opened. They steer what the stand-in's device does and read
// back what the program asked of it.

#include "testapp/DeviceControlClient/Inc/ParamContainers.h"

#include <cstdint>

extern "C" {

typedef void (*DVCIStandIn_ResetFn)();
// The remote devices a search finds, each with the flag written at byte 252
// of its device information.
typedef void (*DVCIStandIn_SetRemoteDevicesFn)(const QF::Variant* ids, const uint8_t* flags, uint32_t count);
// What the next remote searches return in place of the list of remote
// devices, list or not (null: the list again).
typedef void (*DVCIStandIn_SetRemoteResultFn)(const QF::Variant* result);
// A report delivered as it is, well formed or not.
typedef void (*DVCIStandIn_InjectReportFn)(const QF::Variant* report);
// The next call of the named entry returns `status` and does nothing else.
typedef void (*DVCIStandIn_ForceStatusFn)(const char* entry, int32_t status);
// While held, reports queue up and none is delivered.
typedef void (*DVCIStandIn_HoldDeliveryFn)(int32_t hold);
// Waits until no report is queued or being delivered; 0, or -1 on time-out.
typedef int32_t (*DVCIStandIn_WaitDeliveredFn)(uint32_t timeoutMs);
// Answer a write by reporting the written value back.
typedef void (*DVCIStandIn_SetEchoFn)(int32_t echo);
// Follow each request's report by a report of -2 = true.
typedef void (*DVCIStandIn_SetReadyAfterRequestsFn)(int32_t ready);
// The call log: one line per entry call, "<entry> <thread> <arguments>".
// The full length; at most capacity - 1 bytes are copied, NUL-terminated.
typedef uint32_t (*DVCIStandIn_CallLogFn)(char* buffer, uint32_t capacity);
typedef void (*DVCIStandIn_ClearCallLogFn)();
// The thread number the log gives the calling thread.
typedef uint64_t (*DVCIStandIn_ThreadNumberFn)();
// The number of callbacks made so far.
typedef uint64_t (*DVCIStandIn_CallbackCountFn)();
}
