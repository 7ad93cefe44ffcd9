#pragma once

// The binding to the device-control library: opens it once, looks its entry
// points up once and forwards every call unchanged. A missing file or entry
// turns only the calls that need it into -1, so the program runs without
// the library.

#include "DeviceControlClient/Inc/DeviceControlClientEntries.h"

namespace QF {

class DeviceControlClientInterface
{
public:
    // The built-in name goes to the loader bare, so its search path applies.
    static constexpr const char* kDefaultLibraryName = "DeviceControlClient.dylib";

    explicit DeviceControlClientInterface(const char* libraryPath = nullptr);
    virtual ~DeviceControlClientInterface();
    DeviceControlClientInterface(const DeviceControlClientInterface&) = delete;
    DeviceControlClientInterface& operator=(const DeviceControlClientInterface&) = delete;

    virtual int32_t FindDevices(int32_t a, int32_t b, int32_t c);
    virtual int32_t FindRemoteDevices(const GUID* filter, uint32_t count, Variant* result, uint8_t oneShot);
    virtual int32_t ConnectDevice(const Variant& device, DVCI_ParamValuesCallback callback, void* context);
    virtual int32_t RequestParamRanges(const Variant& device, const ParamRanges& ranges);
    virtual int32_t RequestParamValues(const Variant& device, const ParamDescriptors& descriptors);
    // A null descriptor sends an empty value, not an empty list.
    virtual int32_t RequestParamValuesFor(const Variant& device, const ParamDescriptor* descriptor);
    virtual int32_t GetParamRanges(const Variant& device, int32_t a, int32_t b);
    virtual int32_t GetParamValues(const Variant& device, int32_t a, int32_t b);
    virtual int32_t GetParamValue(const Variant& device, const ParamDescriptor& descriptor, Variant& value);
    virtual int32_t SetParamValue(const Variant& device, const ParamDescriptor& descriptor,
                                  const Variant& value);
    virtual int32_t SetParamValues(const Variant& device, const ParamValues& values);
    // True only for the entry's 0.
    virtual bool IsDeviceConnected(int32_t a);
    virtual int32_t DisconnectDevice(const Variant& device);
    virtual int32_t GetDeviceInfo(const Variant& device, DeviceInfo& info);

    bool IsLoaded() const { return mHandle != nullptr; }

private:
    void* mHandle = nullptr;
    DVCI_FindDevicesFn mFindDevices = nullptr;
    DVCI_FindRemoteDevicesFn mFindRemoteDevices = nullptr;
    DVCI_ConnectDeviceFn mConnectDevice = nullptr;
    DVCI_RequestParamRangesFn mRequestParamRanges = nullptr;
    DVCI_RequestParamValuesFn mRequestParamValues = nullptr;
    DVCI_GetParamRangesFn mGetParamRanges = nullptr;
    DVCI_GetParamValuesFn mGetParamValues = nullptr;
    DVCI_GetParamValueFn mGetParamValue = nullptr;
    DVCI_SetParamValueFn mSetParamValue = nullptr;
    DVCI_SetParamValuesFn mSetParamValues = nullptr;
    DVCI_DisconnectDeviceFn mDisconnectDevice = nullptr;
    DVCI_IsDeviceConnectedFn mIsDeviceConnected = nullptr;
    DVCI_GetDeviceInfoFn mGetDeviceInfo = nullptr;
    DVCI_ReleaseAllFn mReleaseAll = nullptr;
};

} // namespace QF
