#pragma once

// The one channel to the device-control library. Calls run on the caller's
// thread; only the library's value reports take a detour: the library's
// thread copies and queues them, a worker thread of the interface hands them
// to the one receiver (the root module).

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/ObjectBase/Result.h"
#include "DeviceControlClient/Inc/ParamContainers.h"
#include "QFFramework/Utilities/Storage/Array.h"

#include <cstdint>

namespace QF {
class DeviceControlClientInterface;
}

class DeviceCommunicationReceiver
{
public:
    virtual ~DeviceCommunicationReceiver() = default;
    virtual int32_t OnParamValuesReceived(const QF::ParamValues& report) = 0;
    virtual int32_t GetReceiverStatus() = 0;
};

struct LDeviceCommunicationInterfaceData;

class LDeviceCommunicationInterface : public virtual QF::LRefCountedObject
{
public:
    // Device-level parameters the interface gives meaning to.
    enum : int32_t
    {
        kParamDeviceReady = -2,
        kParamLocalReport = -4,
        kParamDeviceValue = -8,
        kParamManufacturer = -9,
        kParamProduct = -10,
    };
    static constexpr int32_t kNoBinding = -1;
    static constexpr int32_t kNotConnected = -3;

    LDeviceCommunicationInterface();

    // Test seam: the library file LoadClientLibrary opens (null: the
    // built-in name). Process-wide; tests set it before creating engines.
    static void SetClientLibraryPath(const char* path);

    // 0 created, 1 already there, 0x80000008 no object. A missing file still
    // gives 0: the binding then answers -1.
    virtual QF::QFRESULT LoadClientLibrary();
    virtual bool GetStatusFlag();
    virtual bool ReportLocalParamValue(int64_t value);
    virtual QF::QFRESULT WaitUntilIdle();
    virtual void NotifyAttached();
    virtual QF::QFRESULT FindDevices(const QF::IArray<QF::GUID>& filter, QF::IArray<QF::Variant>& devices);
    // 0 changed, 1 unchanged until the time-out, 0x80000008 search failed,
    // -1 no binding.
    virtual QF::QFRESULT PollRemoteDevices(const QF::IArray<QF::GUID>& filter,
                                           QF::IArray<QF::Variant>& devices, uint32_t timeoutMs);
    virtual int32_t FindRemoteDevices(const QF::IArray<QF::GUID>& filter, QF::IArray<QF::Variant>& devices);
    virtual int32_t ConnectDevice(const QF::Variant& device);
    virtual int32_t RequestParamRanges(const QF::ParamRanges& ranges);
    virtual int32_t RequestParamValues(const QF::ParamDescriptors& descriptors);
    virtual int32_t RequestParamValuesFor(const QF::ParamDescriptor& descriptor);
    virtual int32_t GetParamRanges(int32_t a, int32_t b);
    virtual int32_t GetParamValues(int32_t a, int32_t b);
    virtual int32_t GetParamValue(const QF::ParamDescriptor& descriptor, QF::Variant& value);
    virtual int32_t SetParamValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value);
    virtual int32_t SetParamValues(const QF::ParamValues& values);
    virtual bool IsDeviceConnected();
    virtual int32_t GetConnectedDevice(QF::Variant& device);
    virtual int32_t DisconnectDevice();
    virtual int32_t GetDeviceInfo(const QF::Variant& device, QF::DeviceInfo& info);
    virtual int32_t GetParamNeg8(QF::Variant& value);
    virtual int32_t SetParamNeg8(const QF::Variant& value);
    virtual int32_t GetReservedValue(int32_t& value);
    ~LDeviceCommunicationInterface() override;
    QF::QFRESULT RemoveContainedReferences() override;

    void SetReceiver(DeviceCommunicationReceiver* receiver);
    DeviceCommunicationReceiver* GetReceiver() const;
    bool AreCallbacksEnabled() const;
    // Switching off waits for a delivery in progress: on return no report
    // is being handed to the receiver.
    void EnableCallbacks(bool enable);

    // The library's report callback; copies, queues, wakes the worker.
    static void OnLibraryParamValues(void* context, int32_t reserved, const QF::ParamValues* report);
    // Worker side: hands every queued report to the receiver.
    void DeliverQueuedReports();

private:
    QF::Variant CopyDeviceId() const;

    LDeviceCommunicationInterfaceData* mData;
};
