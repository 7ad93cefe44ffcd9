/*
 * Passes device and parameter calls to the library binding on the caller's thread and brings the
 * library's reports back through a queue and a worker thread. LoadClientLibrary has to create the
 * binding first; ConnectDevice then stores the device identifier that later calls send along and
 * registers the report callback. The callback copies a report, queues it and signals the worker,
 * which hands it on only while callbacks are enabled and a receiver is set. Separate mutexes guard
 * the identifier, the queue and a running delivery, so a slow receiver does not block the
 * library's thread at the queue.
 */
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"

#include "DeviceControlClient/Inc/DeviceControlClientInterface.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/Utilities/Storage/RCPtrQueue.h"
#include "QFFramework/Utilities/Threading/Event.h"
#include "QFFramework/Utilities/Threading/Mutex.h"
#include "QFFramework/Utilities/Threading/Threader.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

const char* const kFile = "Engine/TestAppCommon/DeviceCommunicationInterface";

using Report = QF::LWrapper<QF::ParamValues, QF::LRefCountedObject>;

// Holds the caller's pointer, not a copy of the text, so the string must stay valid until the last
// LoadClientLibrary call that reads it.
std::atomic<const char*> gClientLibraryPath{nullptr};

class LDeviceCommunicationThreadWorker : public QF::LThreadWorker
{
public:
    int32_t Run(const QF::RCPtr<QF::LRefCountedObject>& parameter) override
    {
        // No counted reference of our own: should the owner's last outside
        // reference go while a delivery runs, releasing ours here would start
        // the teardown on this very thread, which the threader cannot join.
        // The threader's reference keeps the owner alive, since the teardown
        // joins this thread before dropping it.
        auto* owner = dynamic_cast<LDeviceCommunicationInterface*>(parameter.Get());
        // The cast must be dynamic because LRefCountedObject is a virtual base, from which
        // static_cast cannot go down. It gives null for an empty or foreign parameter, and the run
        // then ends without work.
        if (!owner)
            return 0;
        owner->DeliverQueuedReports();
        return 0;
    }
};

} // namespace

struct LDeviceCommunicationInterfaceData
{
    // Guards the device identifier and is also held while a local report is with the receiver;
    // WaitUntilIdle relies on the latter.
    QF::Mutex stateMutex;
    QF::RCPtr<QF::LEventGatedThreader> threader;
    QF::RCPtr<QF::LEvent> wake;
    // Declared before the queue, which is given its address: the mutex is constructed first and
    // destroyed last.
    QF::Mutex queueMutex;
    QF::RCPtrQueue<Report> queue{&queueMutex};
    // Held for a whole delivery run, so that taking it once is enough to wait for that run to end.
    QF::Mutex deliveryMutex;
    QF::RCPtr<QF::LThreadWorker> worker;
    QF::DeviceControlClientInterface* binding = nullptr;
    QF::Variant device;
    // Written by the root module's thread, read by the worker thread.
    std::atomic<bool> callbacksEnabled{false};
    std::atomic<DeviceCommunicationReceiver*> receiver{nullptr};
    LDeviceCommunicationInterface* owner = nullptr;
};

void LDeviceCommunicationInterface::SetClientLibraryPath(const char* path)
{
    gClientLibraryPath = path;
}

LDeviceCommunicationInterface::LDeviceCommunicationInterface() : mData(new LDeviceCommunicationInterfaceData)
{
    mData->owner = this;
    mData->worker = new LDeviceCommunicationThreadWorker;
    mData->wake = new QF::LEvent(true);
    mData->threader =
        new QF::LEventGatedThreader(mData->wake, mData->worker, QF::RCPtr<QF::LRefCountedObject>(this), 5);
    // The threader's reference to this interface is a contained one: the
    // interface goes when the last outside reference does. Counted only now,
    // so the temporary reference above cannot start the teardown.
    AdjustContainedRefCount(1);
}

// The order matters: deliveries are stopped first, then the library is disconnected while the
// queue and the event its callback uses still exist, and mData goes last. The library holds a
// plain pointer to this object, so nothing else would keep a late callback from reaching freed
// memory.
LDeviceCommunicationInterface::~LDeviceCommunicationInterface()
{
    EnableCallbacks(false);
    if (mData->binding) {
        mData->binding->DisconnectDevice(CopyDeviceId());
        delete mData->binding;
        mData->binding = nullptr;
    }
    mData->receiver = nullptr;
    delete mData;
}

// Lets go of the threader, and with it the worker's use of this object, before taking back the
// contained count the constructor added.
QF::QFRESULT LDeviceCommunicationInterface::RemoveContainedReferences()
{
    QF::RCPtr<QF::LEventGatedThreader> threader = std::move(mData->threader);
    threader = nullptr;
    AdjustContainedRefCount(-1);
    return LRefCountedObject::RemoveContainedReferences();
}

QF::QFRESULT LDeviceCommunicationInterface::LoadClientLibrary()
{
    if (mData->binding)
        return 1;
    mData->binding = new QF::DeviceControlClientInterface(gClientLibraryPath.load());
    return mData->binding ? 0 : QF::QF_E_FAIL;
}

bool LDeviceCommunicationInterface::GetStatusFlag()
{
    return true;
}

// Builds a report of one element, for kParamLocalReport, whose value is the list of the number and
// the status flag; 7 gives the pair (7, true). It goes to the receiver directly on the caller's
// thread, past the queue and without regard to callbacksEnabled.
bool LDeviceCommunicationInterface::ReportLocalParamValue(int64_t value)
{
    if (!mData->receiver)
        return false;
    QF::MutexLock lock(mData->stateMutex);
    const bool flag = GetStatusFlag();
    QF::Variant parts[2];
    parts[0].SetInt64(value);
    parts[1].SetBool(flag);
    QF::Variant pair;
    pair.SetList(parts, 2);
    QF::Variant element;
    QF::MakeParamValueElement(pair, kParamLocalReport, QF::Variant(), element);
    QF::ParamValues report;
    report.SetList(&element, 1);
    // Read again because SetReceiver takes no lock and may have cleared the pointer since the
    // check at the top.
    if (DeviceCommunicationReceiver* receiver = mData->receiver)
        receiver->OnParamValuesReceived(report);
    return flag;
}

// Taking and releasing the mutex waits for a local report that is still with the receiver. Queued
// library reports are not waited for; they run under deliveryMutex.
QF::QFRESULT LDeviceCommunicationInterface::WaitUntilIdle()
{
    mData->stateMutex.Lock();
    mData->stateMutex.Unlock();
    return 0;
}

void LDeviceCommunicationInterface::NotifyAttached() {}

QF::QFRESULT LDeviceCommunicationInterface::FindDevices(const QF::IArray<QF::GUID>&,
                                                        QF::IArray<QF::Variant>& devices)
{
    // The local device only; the library is not asked.
    devices.SetCount(1);
    return 0;
}

namespace {

// Copies the filter into contiguous storage for the library call. Without data the result is
// empty, and the callers then pass a null pointer with count 0.
std::vector<QF::GUID> FilterOf(const QF::IArray<QF::GUID>& filter)
{
    std::vector<QF::GUID> out;
    const QF::GUID* data = filter.GetData();
    for (int32_t i = 0; data && i < filter.GetCount(); ++i)
        out.push_back(data[i]);
    return out;
}

// The identifiers of a search result; none for anything but a list.
int32_t FillDevices(const QF::Variant& result, QF::IArray<QF::Variant>& devices)
{
    std::vector<QF::Variant> ids;
    uint32_t offset = 0;
    QF::Variant id;
    while (result.GetNextElement(offset, id) == 0)
        ids.push_back(id);
    devices.SetCount(static_cast<int32_t>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        *devices.GetAt(static_cast<int32_t>(i)) = ids[i];
    return static_cast<int32_t>(ids.size());
}

} // namespace

// Searches every 250 ms until the result differs from what the caller passed in devices, which
// each successful search overwrites. The comparison goes by position, so the same devices in
// another order count as a change.
QF::QFRESULT LDeviceCommunicationInterface::PollRemoteDevices(const QF::IArray<QF::GUID>& filter,
                                                              QF::IArray<QF::Variant>& devices,
                                                              uint32_t timeoutMs)
{
    if (!mData->binding)
        return kNoBinding;
    // The caller's list must be saved before the first search, since FillDevices replaces it.
    std::vector<QF::Variant> previous;
    for (int32_t i = 0; i < devices.GetCount(); ++i)
        previous.push_back(*devices.GetAt(i));
    const std::vector<QF::GUID> guids = FilterOf(filter);
    // Only the pauses count towards the time-out, not the searches, and it is checked after a
    // search. A time-out of 600 searches at 0, 250, 500 and 750 and then returns 1; a time-out of
    // 0 searches once.
    for (uint32_t elapsed = 0;; elapsed += 250) {
        QF::Variant result;
        if (mData->binding->FindRemoteDevices(guids.empty() ? nullptr : guids.data(),
                                              static_cast<uint32_t>(guids.size()), &result, 0) < 0)
            return QF::QF_E_FAIL;
        const int32_t count = FillDevices(result, devices);
        if (static_cast<size_t>(count) != previous.size())
            return 0;
        for (int32_t i = 0; i < count; ++i) {
            const QF::Variant& now = *devices.GetAt(i);
            if (now.GetType() > QF::Variant::kList)
                QF::AssertionFailure("Utilities/Storage/Variant.h", 764);
            // A type beyond kList counts as a change, and the short circuit keeps it out of the
            // comparison.
            if (now.GetType() > QF::Variant::kList || !(now == previous[static_cast<size_t>(i)]))
                return 0;
        }
        if (elapsed >= timeoutMs)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

int32_t LDeviceCommunicationInterface::FindRemoteDevices(const QF::IArray<QF::GUID>& filter,
                                                         QF::IArray<QF::Variant>& devices)
{
    if (!mData->binding)
        return kNoBinding;
    const std::vector<QF::GUID> guids = FilterOf(filter);
    QF::Variant result;
    const int32_t r = mData->binding->FindRemoteDevices(guids.empty() ? nullptr : guids.data(),
                                                        static_cast<uint32_t>(guids.size()), &result, 1);
    // On a failed search the caller's list stays as it was.
    if (r >= 0)
        FillDevices(result, devices);
    return r;
}

// The identifier is stored before the binding is checked, so it is kept even when the answer is
// kNoBinding or the connection fails. The lock is released before the library is called.
int32_t LDeviceCommunicationInterface::ConnectDevice(const QF::Variant& device)
{
    {
        QF::MutexLock lock(mData->stateMutex);
        mData->device = device;
    }
    if (!mData->binding)
        return kNoBinding;
    return mData->binding->ConnectDevice(device, &LDeviceCommunicationInterface::OnLibraryParamValues, this);
}

int32_t LDeviceCommunicationInterface::RequestParamRanges(const QF::ParamRanges& ranges)
{
    // Unlike the other requests, this one treats a missing binding as a programming error and
    // asserts before it answers kNoBinding.
    if (!mData->binding) {
        QF::AssertionFailure(kFile, 523);
        return kNoBinding;
    }
    return mData->binding->RequestParamRanges(CopyDeviceId(), ranges);
}

int32_t LDeviceCommunicationInterface::RequestParamValues(const QF::ParamDescriptors& descriptors)
{
    return mData->binding ? mData->binding->RequestParamValues(CopyDeviceId(), descriptors) : kNoBinding;
}

int32_t LDeviceCommunicationInterface::RequestParamValuesFor(const QF::ParamDescriptor& descriptor)
{
    return mData->binding ? mData->binding->RequestParamValuesFor(CopyDeviceId(), &descriptor) : kNoBinding;
}

int32_t LDeviceCommunicationInterface::GetParamRanges(int32_t a, int32_t b)
{
    return mData->binding ? mData->binding->GetParamRanges(CopyDeviceId(), a, b) : kNoBinding;
}

int32_t LDeviceCommunicationInterface::GetParamValues(int32_t a, int32_t b)
{
    return mData->binding ? mData->binding->GetParamValues(CopyDeviceId(), a, b) : kNoBinding;
}

// With a binding the library answers for every parameter, even those listed below. The local
// answers stand in only without one, and kParamDeviceValue then ends in kNoBinding through
// GetParamNeg8.
int32_t LDeviceCommunicationInterface::GetParamValue(const QF::ParamDescriptor& descriptor,
                                                     QF::Variant& value)
{
    if (mData->binding)
        return mData->binding->GetParamValue(CopyDeviceId(), descriptor, value);
    switch (descriptor.ParamID) {
    case kParamDeviceReady:
        value.SetBool(GetStatusFlag());
        return 0;
    case kParamDeviceValue:
        return GetParamNeg8(value);
    case kParamManufacturer:
        value.SetString("MARLOW DJ");
        return 0;
    case kParamProduct:
        value.SetString("QM25TestApp");
        return 0;
    default:
        return QF::QF_E_FAIL;
    }
}

// Needs a receiver for any parameter, even one that would go to the library. A local report and
// the three refused identifiers are settled before the binding is looked at, so they never reach
// the library.
int32_t LDeviceCommunicationInterface::SetParamValue(const QF::ParamDescriptor& descriptor,
                                                     const QF::Variant& value)
{
    if (!mData->receiver)
        return QF::QF_E_FAIL;
    switch (descriptor.ParamID) {
    case kParamLocalReport:
        return ReportLocalParamValue(value.ToInt64()) ? 0 : 1;
    case -240:
    case -241:
    case -242:
        return QF::QF_E_FAIL;
    default:
        break;
    }
    if (mData->binding)
        return mData->binding->SetParamValue(CopyDeviceId(), descriptor, value);
    // Reached only without a binding: kParamDeviceValue gives kNoBinding, any other parameter
    // QF_E_FAIL.
    return descriptor.ParamID == kParamDeviceValue ? SetParamNeg8(value) : QF::QF_E_FAIL;
}

int32_t LDeviceCommunicationInterface::SetParamValues(const QF::ParamValues& values)
{
    return mData->binding ? mData->binding->SetParamValues(CopyDeviceId(), values) : kNoBinding;
}

bool LDeviceCommunicationInterface::IsDeviceConnected()
{
    return true;
}

// Returns the identifier last given to ConnectDevice, which DisconnectDevice does not clear.
// IsDeviceConnected is true here, so kNotConnected can come only from an override.
int32_t LDeviceCommunicationInterface::GetConnectedDevice(QF::Variant& device)
{
    if (!mData->binding)
        return kNoBinding;
    if (!IsDeviceConnected())
        return kNotConnected;
    device = CopyDeviceId();
    return 0;
}

int32_t LDeviceCommunicationInterface::DisconnectDevice()
{
    return mData->binding ? mData->binding->DisconnectDevice(CopyDeviceId()) : kNoBinding;
}

int32_t LDeviceCommunicationInterface::GetDeviceInfo(const QF::Variant& device, QF::DeviceInfo& info)
{
    return mData->binding ? mData->binding->GetDeviceInfo(device, info) : kNoBinding;
}

int32_t LDeviceCommunicationInterface::GetParamNeg8(QF::Variant& value)
{
    return mData->binding
               ? mData->binding->GetParamValue(CopyDeviceId(), QF::ParamDescriptor(kParamDeviceValue), value)
               : kNoBinding;
}

int32_t LDeviceCommunicationInterface::SetParamNeg8(const QF::Variant& value)
{
    return mData->binding
               ? mData->binding->SetParamValue(CopyDeviceId(), QF::ParamDescriptor(kParamDeviceValue), value)
               : kNoBinding;
}

int32_t LDeviceCommunicationInterface::GetReservedValue(int32_t& value)
{
    value = 0;
    return 0;
}

void LDeviceCommunicationInterface::SetReceiver(DeviceCommunicationReceiver* receiver)
{
    mData->receiver = receiver;
}

DeviceCommunicationReceiver* LDeviceCommunicationInterface::GetReceiver() const
{
    return mData->receiver;
}

bool LDeviceCommunicationInterface::AreCallbacksEnabled() const
{
    return mData->callbacksEnabled;
}

void LDeviceCommunicationInterface::EnableCallbacks(bool enable)
{
    mData->callbacksEnabled = enable;
    if (!enable) {
        // The flag is cleared before this wait: a run already under way finishes or sees the flag,
        // and a later run sees it from the start. Without the wait a report could still be with
        // the receiver on return.
        mData->deliveryMutex.Lock();
        mData->deliveryMutex.Unlock();
    }
}

void LDeviceCommunicationInterface::OnLibraryParamValues(void* context, int32_t,
                                                         const QF::ParamValues* report)
{
    auto* self = static_cast<LDeviceCommunicationInterface*>(context);
    if (!self)
        return;
    // A null report is queued too, as a default-constructed one, so the receiver is still called
    // for it.
    QF::RCPtr<Report> copy(new Report);
    if (report)
        copy->Variant::Assign(*report);
    self->mData->queue.Push(copy);
    // Signalled only after the push, so that the woken worker finds the report.
    self->mData->wake->Signal();
}

// Empties the queue in one run, including reports pushed meanwhile. Holding deliveryMutex makes
// this the only consumer, so the count cannot drop between the check and the Pop.
void LDeviceCommunicationInterface::DeliverQueuedReports()
{
    QF::MutexLock lock(mData->deliveryMutex);
    while (mData->queue.GetCount() > 0) {
        QF::RCPtr<Report> report = mData->queue.Pop();
        DeviceCommunicationReceiver* receiver = mData->receiver;
        // Flag and receiver are read anew for each report. One that finds callbacks off or no
        // receiver is dropped, not kept for later.
        if (report && mData->callbacksEnabled && receiver)
            receiver->OnParamValuesReceived(*report);
    }
}

// Returns a copy made under the lock, so callers enter the library without holding stateMutex.
QF::Variant LDeviceCommunicationInterface::CopyDeviceId() const
{
    QF::MutexLock lock(mData->stateMutex);
    return mData->device;
}
