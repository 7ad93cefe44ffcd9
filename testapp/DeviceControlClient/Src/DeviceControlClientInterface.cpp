#include "DeviceControlClient/Inc/DeviceControlClientInterface.h"

#include <dlfcn.h>

namespace QF {

namespace {

template <class Fn> void Look(void* handle, const char* name, Fn& slot)
{
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
}

} // namespace

DeviceControlClientInterface::DeviceControlClientInterface(const char* libraryPath)
{
    // Immediate binding: a library whose symbols do not all resolve is
    // refused at once instead of failing inside a later call.
    mHandle = dlopen(libraryPath ? libraryPath : kDefaultLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!mHandle)
        return;
    Look(mHandle, "DVCI_FindDevices", mFindDevices);
    Look(mHandle, "DVCI_FindRemoteDevices", mFindRemoteDevices);
    Look(mHandle, "DVCI_ConnectDevice", mConnectDevice);
    Look(mHandle, "DVCI_RequestParamRanges", mRequestParamRanges);
    Look(mHandle, "DVCI_RequestParamValues", mRequestParamValues);
    Look(mHandle, "DVCI_GetParamRanges", mGetParamRanges);
    Look(mHandle, "DVCI_GetParamValues", mGetParamValues);
    Look(mHandle, "DVCI_GetParamValue", mGetParamValue);
    Look(mHandle, "DVCI_SetParamValue", mSetParamValue);
    Look(mHandle, "DVCI_SetParamValues", mSetParamValues);
    Look(mHandle, "DVCI_DisconnectDevice", mDisconnectDevice);
    Look(mHandle, "DVCI_IsDeviceConnected", mIsDeviceConnected);
    Look(mHandle, "DVCI_GetDeviceInfo", mGetDeviceInfo);
    Look(mHandle, "DVCI_ReleaseAll", mReleaseAll);
}

DeviceControlClientInterface::~DeviceControlClientInterface()
{
    if (!mHandle)
        return;
    if (mReleaseAll)
        mReleaseAll();
    dlclose(mHandle);
}

int32_t DeviceControlClientInterface::FindDevices(int32_t a, int32_t b, int32_t c)
{
    return mHandle && mFindDevices ? mFindDevices(a, b, c) : -1;
}

int32_t DeviceControlClientInterface::FindRemoteDevices(const GUID* filter, uint32_t count, Variant* result,
                                                        uint8_t oneShot)
{
    return mHandle && mFindRemoteDevices ? mFindRemoteDevices(filter, count, result, oneShot) : -1;
}

int32_t DeviceControlClientInterface::ConnectDevice(const Variant& device, DVCI_ParamValuesCallback callback,
                                                    void* context)
{
    return mHandle && mConnectDevice ? mConnectDevice(&device, callback, context) : -1;
}

int32_t DeviceControlClientInterface::RequestParamRanges(const Variant& device, const ParamRanges& ranges)
{
    return mHandle && mRequestParamRanges ? mRequestParamRanges(&device, &ranges) : -1;
}

int32_t DeviceControlClientInterface::RequestParamValues(const Variant& device,
                                                         const ParamDescriptors& descriptors)
{
    return mHandle && mRequestParamValues ? mRequestParamValues(&device, &descriptors) : -1;
}

int32_t DeviceControlClientInterface::RequestParamValuesFor(const Variant& device,
                                                            const ParamDescriptor* descriptor)
{
    if (!mHandle || !mRequestParamValues)
        return -1;
    ParamDescriptors one;
    if (descriptor)
        one.Set(descriptor, 1);
    return mRequestParamValues(&device, &one);
}

int32_t DeviceControlClientInterface::GetParamRanges(const Variant& device, int32_t a, int32_t b)
{
    return mHandle && mGetParamRanges ? mGetParamRanges(&device, a, b) : -1;
}

int32_t DeviceControlClientInterface::GetParamValues(const Variant& device, int32_t a, int32_t b)
{
    return mHandle && mGetParamValues ? mGetParamValues(&device, a, b) : -1;
}

int32_t DeviceControlClientInterface::GetParamValue(const Variant& device, const ParamDescriptor& descriptor,
                                                    Variant& value)
{
    return mHandle && mGetParamValue ? mGetParamValue(&device, &descriptor, &value) : -1;
}

int32_t DeviceControlClientInterface::SetParamValue(const Variant& device, const ParamDescriptor& descriptor,
                                                    const Variant& value)
{
    return mHandle && mSetParamValue ? mSetParamValue(&device, &descriptor, &value) : -1;
}

int32_t DeviceControlClientInterface::SetParamValues(const Variant& device, const ParamValues& values)
{
    return mHandle && mSetParamValues ? mSetParamValues(&device, &values) : -1;
}

bool DeviceControlClientInterface::IsDeviceConnected(int32_t a)
{
    return mHandle && mIsDeviceConnected && mIsDeviceConnected(a) == 0;
}

int32_t DeviceControlClientInterface::DisconnectDevice(const Variant& device)
{
    return mHandle && mDisconnectDevice ? mDisconnectDevice(&device) : -1;
}

int32_t DeviceControlClientInterface::GetDeviceInfo(const Variant& device, DeviceInfo& info)
{
    return mHandle && mGetDeviceInfo ? mGetDeviceInfo(&device, &info) : -1;
}

} // namespace QF
