#pragma once

// The one object through which the test application reaches the device
// under test: it owns the device interface, the parameter cache and the
// root of the parameter tree, keeps the connection state, publishes every
// parameter change as "NID_PARAM_MODULE_STATE_CHANGE" and runs a worker that
// retries remote connections and watches the remote device list.

#include "QFFramework/Notification/NotificationHandler.h"
#include "QFFramework/ObjectBase/Pair.h"
#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/ObjectBase/Result.h"
#include "DeviceControlClient/Inc/ParamContainers.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/Threader.h"

#include <atomic>
#include <cstdint>
#include <functional>

class LDeviceCommunicationInterface;
class LParamCache;
class LRootModule;

constexpr const char* kNID_PARAM_MODULE_STATE_CHANGE = "NID_PARAM_MODULE_STATE_CHANGE";
constexpr const char* kNID_DEVICE_CONNECTION_STATE_CHANGE = "NID_DEVICE_CONNECTION_STATE_CHANGE";
constexpr const char* kNID_REMOTE_DEVICE_LIST_CHANGE = "NID_REMOTE_DEVICE_LIST_CHANGE";
constexpr const char* kNID_PARAM_MODULE_CHANGE_REQ = "NID_PARAM_MODULE_CHANGE_REQ";

using ParamChangePayload = QF::LPair<QF::ParamDescriptor, QF::Variant, &QF::ParamDescriptorToString>;
using ParamValuesPayload = QF::LWrapper<QF::ParamValues, QF::LRefCountedObject>;

class LRootModuleEngine : public QF::LNotificationClient, public QF::LThreadWorker
{
public:
    enum DeviceConnectionState : int32_t
    {
        Disconnected = 0,
        Connecting = 1,
        Reconnecting = 2,
        Connected = 3,
    };
    static constexpr int32_t kParamCount = 96;

    static QF::RCPtr<LRootModuleEngine> Create()
    {
        return QF::RCPtr<LRootModuleEngine>(new LRootModuleEngine);
    }
    LRootModuleEngine();

    // Throws the failed result when the change requests cannot be subscribed.
    QF::QFRESULT Initialize(int32_t firstParamId);
    int32_t ConnectDevice(const QF::Variant& device, bool allowRemote);
    int32_t DisconnectDevice();
    void UpdateConnectionState();
    int32_t SetRemoteDeviceSearch(bool enable);
    int32_t GetRemoteDevices(QF::Array<QF::Variant>& devices);
    int32_t FindDevices(QF::Array<QF::Variant>& devices);
    int32_t GetDeviceParamValue(const QF::ParamDescriptor& descriptor, QF::Variant& value);
    int32_t SetParamValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value);
    int32_t GetFirstParamId() const;
    int32_t GetDeviceInfo(const QF::Variant& device, QF::DeviceInfo& info);
    void GetCurrentDeviceId(QF::Variant& device);
    DeviceConnectionState GetConnectionState();
    void SetKeepConnection(bool keep);
    int32_t ReadParamValues(const QF::ParamRange& range, QF::Array<QF::ParamValue>& values,
                            int32_t startIndex);
    int32_t RequestParamValue(const QF::ParamDescriptor& descriptor);
    // The root module's change callback.
    static void PublishParamValues(LRootModuleEngine* engine, const QF::IArray<QF::ParamValue>& values);
    void PublishParamValues(const QF::IArray<QF::ParamValue>& values);
    QF::QFRESULT PublishParamValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value);
    int32_t StartWorker();
    bool StopWorker();
    void StopWorkerIfIdle();

    bool IsLibraryUnavailable() const { return mLibraryUnavailable; }
    QF::RCPtr<LRootModule> GetRootModule() const;

    void ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>& source,
                             const QF::ConstRCPtr<QF::LNotification>& notification) override;
    ~LRootModuleEngine() override;
    QF::QFRESULT RemoveContainedReferences() override;
    int32_t Run(const QF::RCPtr<QF::LRefCountedObject>& parameter) override;

private:
    int32_t ReadAllParamValues(const QF::ParamDescriptors& descriptors);
    bool IsDeviceRemote(const QF::Variant& device);
    bool IsCurrentDeviceRemote();
    void PostConnectionState(DeviceConnectionState state);
    void PostRemoteDeviceCount(uint32_t count);
    QF::NotificationHandlerResultCode
    OnParamModuleChangeRequest(const QF::RCPtr<QF::LNotificationDistributor>& source,
                               const QF::ConstRCPtr<QF::LNotification>& notification);

    QF::RCPtr<QF::LNotificationHandler<LRootModuleEngine>> mNotificationHandlerRCPtr;
    // Flags and state read by several threads without the mutex.
    std::atomic<bool> mInitialized{false};
    std::atomic<bool> mLibraryUnavailable{false};
    std::atomic<bool> mStopRequested{true};
    std::atomic<bool> mRemoteConnection{false};
    std::atomic<bool> mKeepConnection{false};
    std::atomic<bool> mRemoteSearch{false};
    std::atomic<bool> mRemoteSearchPrepared{false};
    std::atomic<bool> mConnecting{false};
    int32_t mRemoteSearchProbeResult = 0;
    std::atomic<int32_t> mConnectionState{Disconnected};
    QF::Array<QF::Variant> mRemoteDevices;
    QF::Variant mCurrentDevice;
    QF::RCPtr<LDeviceCommunicationInterface> mDeviceInterfaceRCPtr;
    QF::RCPtr<LParamCache> mParamCacheRCPtr;
    QF::RCPtr<LRootModule> mRootModuleRCPtr;
    QF::RetriggerableThreader mThreader;
    QF::Variant mReconnectDevice;
    QF::Mutex mMutex;
    QF::Array<QF::ParamDescriptor> mRequestedParams;
    int32_t mRequestInterval = 67;
    uint32_t mLastRequestTime = 0;
};

// The engine of the running application. Without one: an assertion and
// null.
QF::RCPtr<LRootModuleEngine> GetRootModuleEngine();
// Where GetRootModuleEngine looks: the application sets it; tests set their
// own engine (null restores nothing: there is no engine then).
using RootModuleEngineSource = std::function<QF::RCPtr<LRootModuleEngine>()>;
void SetRootModuleEngineSource(RootModuleEngineSource source);
