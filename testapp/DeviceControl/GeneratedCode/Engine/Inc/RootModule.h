#pragma once

// The root of the engine-side parameter tree: owns the device module, keeps
// every value of its 96 ids in the parameter cache, reports changes to the
// engine, writes to the device and, as the device interface's receiver,
// dispatches what the device sends to the modules that own it.

#include "DeviceControl/GeneratedCode/Engine/Inc/GeneratedModules.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/ParamCache.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

class LRootModuleEngine;

class LRootModule : public IRootModule, public DeviceCommunicationReceiver
{
public:
    static constexpr int32_t kParamCount = 96;
    // The engine's change callback; the list is reused for every change.
    using ChangeCallback = void (*)(LRootModuleEngine* engine, const QF::IArray<QF::ParamValue>& values);

    static QF::RCPtr<LRootModule> Create(bool offline);

    int32_t Attach(ChangeCallback callback, LRootModuleEngine* engine, const QF::RCPtr<LParamCache>& cache,
                   const QF::RCPtr<LDeviceCommunicationInterface>& deviceInterface, int32_t firstParamId);
    int32_t Connect(const QF::Variant& device);
    int32_t Detach();

    void Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index) override;
    QF::RCPtr<LParameterizedModule> FindModule(int32_t id) override;
    int32_t ForwardSetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value,
                            bool fromDevice) override;
    QF::Variant ForwardGetValue(const QF::ParamDescriptor& descriptor) override;
    void OnDeviceReady() override;
    void OnDeviceReleased() override;
    int32_t SetParamValueCached(const QF::ParamDescriptor& descriptor, const QF::Variant& value) override;
    QF::Variant GetParamValueCached(const QF::ParamDescriptor& descriptor) override;

    int32_t OnParamValueChanged(const QF::ParamDescriptor& descriptor, const QF::Variant& value) override;
    QF::RCPtr<LDeviceCommunicationInterface> GetDeviceCommunicationInterface() override;
    QF::RCPtr<LParameterizedModule> GetSystemParamModule() override;
    int32_t SetParamValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value) override;
    int32_t GetParamValue(const QF::ParamDescriptor& descriptor, QF::Variant& value) override;
    QF::RCPtr<IDevice> GetDevice() override;

    virtual QF::RCPtr<LParamCache> GetParamCache();
    int32_t OnParamValuesReceived(const QF::ParamValues& report) override;
    int32_t GetReceiverStatus() override;
    virtual void NotifyEngine(const QF::IArray<QF::ParamValue>& values);
    ~LRootModule() override;

protected:
    explicit LRootModule(bool offline);
    virtual void CreateChildren();

private:
    bool InSpace(int32_t id) const;

    QF::RCPtr<LDevice> mDeviceRCPtr;
    ChangeCallback mChangeCallback = nullptr;
    LRootModuleEngine* mEngine = nullptr;
    QF::RCPtr<LDeviceCommunicationInterface> mDeviceInterfaceRCPtr;
    QF::RCPtr<LParamCache> mParamCacheRCPtr;
    QF::Mutex mChangeMutex;
    QF::Array<QF::ParamValue> mLastChange;
};
