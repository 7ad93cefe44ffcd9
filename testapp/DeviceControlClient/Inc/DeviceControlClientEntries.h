#pragma once

// The C entry points of the device-control library. Values cross by address
// as framework variants, so the library must be built against the same
// framework headers as the program that loads it.

#include "DeviceControlClient/Inc/ParamContainers.h"

#include <cstdint>

extern "C" {

// Reports of the connected device; the report is valid only during the call.
typedef void (*DVCI_ParamValuesCallback)(void* context, int32_t reserved, const QF::ParamValues* report);

typedef int32_t (*DVCI_FindDevicesFn)(int32_t, int32_t, int32_t);
typedef int32_t (*DVCI_FindRemoteDevicesFn)(const QF::GUID* filter, uint32_t filterCount, QF::Variant* result,
                                            uint8_t oneShot);
typedef int32_t (*DVCI_ConnectDeviceFn)(const QF::Variant* device, DVCI_ParamValuesCallback callback,
                                        void* context);
typedef int32_t (*DVCI_RequestParamRangesFn)(const QF::Variant* device, const QF::ParamRanges* ranges);
typedef int32_t (*DVCI_RequestParamValuesFn)(const QF::Variant* device,
                                             const QF::ParamDescriptors* descriptors);
typedef int32_t (*DVCI_GetParamRangesFn)(const QF::Variant* device, int32_t, int32_t);
typedef int32_t (*DVCI_GetParamValuesFn)(const QF::Variant* device, int32_t, int32_t);
typedef int32_t (*DVCI_GetParamValueFn)(const QF::Variant* device, const QF::ParamDescriptor* descriptor,
                                        QF::Variant* value);
typedef int32_t (*DVCI_SetParamValueFn)(const QF::Variant* device, const QF::ParamDescriptor* descriptor,
                                        const QF::Variant* value);
typedef int32_t (*DVCI_SetParamValuesFn)(const QF::Variant* device, const QF::ParamValues* values);
typedef int32_t (*DVCI_DisconnectDeviceFn)(const QF::Variant* device);
typedef int32_t (*DVCI_IsDeviceConnectedFn)(int32_t);
typedef int32_t (*DVCI_GetDeviceInfoFn)(const QF::Variant* device, QF::DeviceInfo* info);
typedef void (*DVCI_ReleaseAllFn)();
}
