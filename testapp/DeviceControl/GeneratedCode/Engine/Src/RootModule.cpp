#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/ObjectBase/Assert.h"

namespace {
const char* const kSourceFile = "../DeviceControl/GeneratedCode/Engine/Src/RootModule";
const char* const kHeaderFile = "../DeviceControl/GeneratedCode/Engine/Inc/RootModule";
} // namespace

QF::RCPtr<LRootModule> LRootModule::Create(bool offline)
{
    QF::RCPtr<LRootModule> root(new LRootModule(offline));
    root->CreateChildren();
    return root;
}

LRootModule::LRootModule(bool offline) : IRootModule(offline), mLastChange(QF::ParamValue()) {}

LRootModule::~LRootModule()
{
    if (mDeviceInterfaceRCPtr) {
        mDeviceInterfaceRCPtr->EnableCallbacks(false);
        mDeviceInterfaceRCPtr->DisconnectDevice();
        // The interface outlives the root only by its pointer: never leave
        // it a receiver that is gone.
        if (mDeviceInterfaceRCPtr->GetReceiver() == this)
            mDeviceInterfaceRCPtr->SetReceiver(nullptr);
    }
}

void LRootModule::CreateChildren()
{
    mDeviceRCPtr = LDevice::Create();
}

int32_t LRootModule::Attach(ChangeCallback callback, LRootModuleEngine* engine,
                            const QF::RCPtr<LParamCache>& cache,
                            const QF::RCPtr<LDeviceCommunicationInterface>& deviceInterface,
                            int32_t firstParamId)
{
    mEngine = engine;
    mChangeCallback = callback;
    mParamCacheRCPtr = cache;
    mDeviceInterfaceRCPtr = deviceInterface;
    Init(nullptr, firstParamId, 0);
    if (mParamCacheRCPtr) {
        for (int32_t i = 0; i < kParamCount; ++i) {
            QF::RCPtr<LParameterizedModule> owner = FindModule(GetFirstParamID() + i);
            if (owner)
                mParamCacheRCPtr->SetValue(QF::ParamDescriptor(i),
                                           owner->GetDefaultValue(GetFirstParamID() + i), false);
        }
        mParamCacheRCPtr->OnInitialValuesLoaded(true);
    }
    if (mDeviceInterfaceRCPtr) {
        mDeviceInterfaceRCPtr->SetReceiver(this);
        mDeviceInterfaceRCPtr->EnableCallbacks(true);
        mDeviceInterfaceRCPtr->NotifyAttached();
    }
    return 0;
}

int32_t LRootModule::Connect(const QF::Variant& device)
{
    if (!mDeviceInterfaceRCPtr) {
        offline = true;
        return -1;
    }
    mDeviceInterfaceRCPtr->DisconnectDevice();
    const int32_t r = mDeviceInterfaceRCPtr->ConnectDevice(device);
    if (r < 0) {
        offline = true;
        return r;
    }
    offline = false;
    QF::ParamRanges ranges;
    const QF::ParamRange all{GetFirstParamID(), kParamCount};
    ranges.Set(&all, 1);
    mDeviceInterfaceRCPtr->RequestParamRanges(ranges);
    mDeviceInterfaceRCPtr->RequestParamValuesFor(
        QF::ParamDescriptor(LDeviceCommunicationInterface::kParamDeviceValue));
    return r;
}

int32_t LRootModule::Detach()
{
    if (mDeviceInterfaceRCPtr)
        mDeviceInterfaceRCPtr->EnableCallbacks(false);
    return 0;
}

void LRootModule::Init(LParameterizedModule* parent, int32_t firstParamId, int32_t index)
{
    LParameterizedModule::Init(parent, firstParamId, index);
    if (mDeviceRCPtr)
        mDeviceRCPtr->Init(this, firstParamId, 0);
}

bool LRootModule::InSpace(int32_t id) const
{
    return static_cast<uint32_t>(id - GetFirstParamID()) < static_cast<uint32_t>(kParamCount);
}

QF::RCPtr<LParameterizedModule> LRootModule::FindModule(int32_t id)
{
    if (!InSpace(id))
        return OutOfSpan(3805);
    return mDeviceRCPtr ? mDeviceRCPtr->FindModule(id) : QF::RCPtr<LParameterizedModule>();
}

int32_t LRootModule::ForwardSetValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value, bool)
{
    return SetParamValueCached(descriptor, value);
}

QF::Variant LRootModule::ForwardGetValue(const QF::ParamDescriptor& descriptor)
{
    return GetParamValueCached(descriptor);
}

void LRootModule::OnDeviceReady()
{
    if (mDeviceRCPtr)
        mDeviceRCPtr->OnDeviceReady();
}

void LRootModule::OnDeviceReleased()
{
    if (mDeviceRCPtr)
        mDeviceRCPtr->OnDeviceReleased();
}

int32_t LRootModule::SetParamValueCached(const QF::ParamDescriptor& descriptor, const QF::Variant& value)
{
    if (!InSpace(descriptor.ParamID)) {
        QF::AssertionFailure(kHeaderFile, 129);
        return -1;
    }
    const QF::ParamDescriptor index(descriptor.ParamID - GetFirstParamID(), descriptor.Key);
    QF::Variant cached;
    if (mParamCacheRCPtr)
        mParamCacheRCPtr->GetValue(index, cached);
    // Same type and content: no change. Another type is a change even when
    // the numbers agree.
    if (cached.GetType() == value.GetType() && cached == value)
        return 0;
    if (value.IsEmpty()) {
        QF::gDebugTracer.TraceLine(1, "SetParamValueCached received value T_NONE for ParamID = %d",
                                   descriptor.ParamID);
        return 0;
    }
    if (mParamCacheRCPtr)
        mParamCacheRCPtr->SetValue(index, value, true);
    OnParamValueChanged(descriptor, value);
    return 0;
}

QF::Variant LRootModule::GetParamValueCached(const QF::ParamDescriptor& descriptor)
{
    QF::Variant value;
    const QF::ParamDescriptor index(descriptor.ParamID - GetFirstParamID(), descriptor.Key);
    if (!mParamCacheRCPtr || mParamCacheRCPtr->GetValue(index, value) < 0) {
        QF::AssertionFailure(kHeaderFile, 190);
        return QF::Variant();
    }
    return value;
}

int32_t LRootModule::OnParamValueChanged(const QF::ParamDescriptor& descriptor, const QF::Variant& value)
{
    QF::ParamValue& last = mLastChange[0];
    last.ParamID = descriptor.ParamID;
    last.Key = descriptor.Key;
    last.Value = value;
    NotifyEngine(mLastChange);
    return 0;
}

QF::RCPtr<LDeviceCommunicationInterface> LRootModule::GetDeviceCommunicationInterface()
{
    return mDeviceInterfaceRCPtr;
}

QF::RCPtr<LParameterizedModule> LRootModule::GetSystemParamModule()
{
    return QF::RCPtr<LParameterizedModule>();
}

int32_t LRootModule::SetParamValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value)
{
    QF::MutexLock lock(mChangeMutex);
    const int32_t id = descriptor.ParamID;
    if (id == LDeviceCommunicationInterface::kParamLocalReport)
        return mDeviceInterfaceRCPtr && mDeviceInterfaceRCPtr->ReportLocalParamValue(value.ToInt64()) ? 0 : 1;
    if (offline)
        return SetParamValueCached(descriptor, value);
    if (id >= 0) {
        QF::RCPtr<LParameterizedModule> owner = FindModule(id);
        if (!owner)
            QF::AssertionFailure(kRootModuleInterfaceFile, 3874);
        else
            owner->SetValue(descriptor, value, false);
    }
    // Cache first, then the device (system ids go to the device only).
    return mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->SetParamValue(descriptor, value) : -1;
}

int32_t LRootModule::GetParamValue(const QF::ParamDescriptor& descriptor, QF::Variant& value)
{
    QF::MutexLock lock(mChangeMutex);
    if (descriptor.ParamID < 0)
        return mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->GetParamValue(descriptor, value) : -1;
    if (!InSpace(descriptor.ParamID)) {
        // Refused in both modes: an offline read must not pass an empty value
        // off as the parameter's.
        QF::AssertionFailure(kSourceFile, 160);
        FindModule(descriptor.ParamID);
        QF::AssertionFailure(kRootModuleInterfaceFile, 3912);
        return QF::QF_E_FAIL;
    }
    if (offline) {
        value = GetParamValueCached(descriptor);
        return 0;
    }
    QF::RCPtr<LParameterizedModule> owner = FindModule(descriptor.ParamID);
    if (!owner) {
        QF::AssertionFailure(kRootModuleInterfaceFile, 3912);
        return QF::QF_E_FAIL;
    }
    value = owner->GetValue(descriptor);
    return 0;
}

QF::RCPtr<IDevice> LRootModule::GetDevice()
{
    return QF::RCPtr<IDevice>(mDeviceRCPtr.Get());
}

QF::RCPtr<LParamCache> LRootModule::GetParamCache()
{
    return mParamCacheRCPtr;
}

int32_t LRootModule::OnParamValuesReceived(const QF::ParamValues& report)
{
    QF::MutexLock lock(mChangeMutex);
    // One walk over the report; a bad entry reaches the engine as id -1.
    uint32_t offset = 0;
    QF::Variant entry;
    while (report.GetNextElement(offset, entry) == 0) {
        QF::Variant value;
        QF::ParamDescriptor descriptor;
        QF::ReadParamValueElement(entry, value, descriptor);
        const int32_t id = descriptor.ParamID;
        QF::RCPtr<LParameterizedModule> target;
        if (id >= 0) {
            target = FindModule(id);
            if (!target)
                QF::AssertionFailure(kSourceFile, 115);
        } else if (IsModuleSystemParam(id)) {
            target = GetSystemParamModule();
        } else if (id == LDeviceCommunicationInterface::kParamDeviceReady && value.ToBool()) {
            OnDeviceReady();
        }
        if (target)
            target->SetValue(descriptor, value, true);
        else
            OnParamValueChanged(QF::ParamDescriptor(id), value);
    }
    if ((report.GetType() == QF::Variant::kList && offset != report.GetSize()) ||
        (report.GetType() != QF::Variant::kList && !report.IsEmpty())) {
        // The rest of the report cannot be read; say so once, as a bad entry.
        OnParamValueChanged(QF::ParamDescriptor(-1), QF::Variant());
    }
    return 0;
}

int32_t LRootModule::GetReceiverStatus()
{
    return QF::QF_E_FAIL;
}

void LRootModule::NotifyEngine(const QF::IArray<QF::ParamValue>& values)
{
    if (mChangeCallback)
        mChangeCallback(mEngine, values);
}
