/*
 * Connects the root module to a device, forwards parameter changes to it, and posts values,
 * connection state and remote device counts to the default notification center. Initialize has to
 * run first, as it creates the device interface, the parameter cache and the root module that the
 * other methods use. Connecting and disconnecting only record what is wanted;
 * UpdateConnectionState derives the state from that and from the interface, and posts changes. A
 * worker thread retries remote connections, watches for their loss and keeps the remote device
 * list. The device variables and that list are shared between the threads under mMutex.
 */
#include "Engine/TestAppCommon/RootModuleEngine.h"

#include "QFFramework/Debug/DebugTracer.h"
#include "QFFramework/Notification/NotificationCenter.h"
#include "QFFramework/ObjectBase/Assert.h"
#include "QFFramework/ObjectBase/Exception.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/RootModule.h"
#include "QFFramework/System/Clock.h"
#include "Engine/TestAppCommon/DeviceCommunicationInterface.h"
#include "Engine/TestAppCommon/ParamCache.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

const char* const kFile = "Engine/TestAppCommon/RootModuleEngine";
constexpr int kWorkerPriority = 5;

// A function-local static is built on first use, so the source can be set even during static
// initialisation of other code.
std::mutex& SourceMutex()
{
    static std::mutex m;
    return m;
}

RootModuleEngineSource& Source()
{
    static RootModuleEngineSource source;
    return source;
}

void Sleep(std::chrono::milliseconds ms)
{
    std::this_thread::sleep_for(ms);
}

// Order counts: the same devices in another order make a different list.
bool SameList(const QF::Array<QF::Variant>& a, const QF::Array<QF::Variant>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (int32_t i = 0; i < a.GetCount(); ++i)
        if (!(*a.GetAt(i) == *b.GetAt(i)))
            return false;
    return true;
}

} // namespace

QF::RCPtr<LRootModuleEngine> GetRootModuleEngine()
{
    RootModuleEngineSource source;
    {
        // The source is copied under the lock and called after its release, so a source that
        // itself sets a new source does not deadlock.
        std::lock_guard<std::mutex> lock(SourceMutex());
        source = Source();
    }
    QF::RCPtr<LRootModuleEngine> engine = source ? source() : QF::RCPtr<LRootModuleEngine>();
    if (!engine)
        QF::AssertionFailure("../QFFramework/Include/../Application/ApplicationBaseJuce", 723);
    return engine;
}

void SetRootModuleEngineSource(RootModuleEngineSource source)
{
    std::lock_guard<std::mutex> lock(SourceMutex());
    Source() = std::move(source);
}

LRootModuleEngine::LRootModuleEngine() : mThreader(QF::String()) {}

LRootModuleEngine::~LRootModuleEngine()
{
    // Destroyed by its own worker's last release, the run is just ending.
    if (mThreader.IsRunning() && !mThreader.IsCurrentThread())
        QF::AssertionFailure(kFile, 35);
    // The root was given a plain pointer to this engine in Attach, and a caller of GetRootModule
    // may keep the root alive for longer, so it is detached before the engine goes.
    if (mRootModuleRCPtr)
        mRootModuleRCPtr->Detach();
    // The root goes before the interface it is the receiver of.
    mRootModuleRCPtr = nullptr;
    mParamCacheRCPtr = nullptr;
    mDeviceInterfaceRCPtr = nullptr;
}

QF::QFRESULT LRootModuleEngine::RemoveContainedReferences()
{
    // The worker uses the engine's members, so it is told to stop, and waited for when called from
    // another thread, before the base class lets go of its references.
    StopWorker();
    return LNotificationClient::RemoveContainedReferences();
}

QF::RCPtr<LRootModule> LRootModuleEngine::GetRootModule() const
{
    return mRootModuleRCPtr;
}

// Subscribes to change requests, creates the parts, publishes the starting values and then tries
// the first local device. A missing notification center or a failed subscription throws before the
// device interface is created.
QF::QFRESULT LRootModuleEngine::Initialize(int32_t firstParamId)
{
    mNotificationHandlerRCPtr = new QF::LNotificationHandler<LRootModuleEngine>(this);
    QF::QFRESULT r = QF::QF_S_OK;
    QF::RCPtr<QF::LNotificationCenter> center = QF::GetDefaultNotificationCenter();
    if (!center)
        r = QF::QF_E_INVALIDARG;
    else if (mNotificationHandlerRCPtr->Subscribe(&LRootModuleEngine::OnParamModuleChangeRequest,
                                                  QF::RCPtr<QF::LNotificationDistributor>(center.Get()),
                                                  kNID_PARAM_MODULE_CHANGE_REQ, 0) < 0)
        r = QF::QF_E_FAIL;
    if (r != 0)
        QF::ThrowFailedResult(
            QF::BuildExceptionMessage("Failed Result", QF::ResultToString(r).c_str(), kFile, 237));

    mDeviceInterfaceRCPtr = new LDeviceCommunicationInterface;
    mParamCacheRCPtr = new LParamCache(kParamCount);
    mLibraryUnavailable = false;
    QF::Array<QF::Variant> localDevices;
    // A client library that fails to load is not an error here. The root is created with that
    // fact, its values are still published, and only the connection attempt is left out.
    if (mDeviceInterfaceRCPtr->LoadClientLibrary() < 0) {
        mLibraryUnavailable = true;
    } else {
        QF::Array<QF::GUID> filter;
        mDeviceInterfaceRCPtr->FindDevices(filter, localDevices);
    }
    mRootModuleRCPtr = LRootModule::Create(mLibraryUnavailable);
    mRootModuleRCPtr->Attach(&LRootModuleEngine::PublishParamValues, this, mParamCacheRCPtr,
                             mDeviceInterfaceRCPtr, firstParamId);
    // From here on ReceiveNotification passes requests on. The subscription was made earlier, and
    // a request arriving before the root exists is dropped by this flag.
    mInitialized = true;

    QF::ParamRanges ranges;
    // The range starts at the root's own first ID, so this must come after Attach has been given
    // firstParamId.
    const QF::ParamRange all{GetFirstParamId(), kParamCount};
    ranges.Set(&all, 1);
    QF::ParamDescriptors descriptors;
    QF::ParamDescriptors::FromRanges(descriptors, ranges);
    ReadAllParamValues(descriptors);

    // Only the first device found is tried. With allowRemote false a failure leaves no device
    // selected and no retry running.
    if (!mLibraryUnavailable && localDevices.GetCount() > 0)
        ConnectDevice(*localDevices.GetAt(0), false);
    return 0;
}

// Reads the value for each descriptor from the root and publishes them together; an empty list
// publishes nothing.
int32_t LRootModuleEngine::ReadAllParamValues(const QF::ParamDescriptors& descriptors)
{
    QF::Array<QF::ParamValue> values;
    uint32_t offset = 0;
    QF::Variant element;
    // One walk over the list, never an indexed read per element.
    while (descriptors.GetNextElement(offset, element) == 0) {
        QF::ParamValue entry;
        QF::Variant parts[2];
        uint32_t inner = 0;
        int32_t id = -1;
        // A descriptor is a sequence of exactly two parts, an integer ID and a key. An element of
        // another shape leaves the entry's ID and key at their defaults, yet is still looked up
        // and added, so there is one value per element.
        if (element.GetNextElement(inner, parts[0]) == 0 && element.GetNextElement(inner, parts[1]) == 0 &&
            inner == element.GetSize() && QF::ReadParamInteger(parts[0], id)) {
            entry.ParamID = id;
            entry.Key = parts[1];
        }
        mRootModuleRCPtr->GetParamValue(QF::ParamDescriptor(entry.ParamID, entry.Key), entry.Value);
        values.Add(entry);
    }
    if (values.GetCount() == 0)
        return 0;
    PublishParamValues(values);
    return 0;
}

// The callback given to Attach; the engine pointer passed along with it leads back to the object.
void LRootModuleEngine::PublishParamValues(LRootModuleEngine* engine,
                                           const QF::IArray<QF::ParamValue>& values)
{
    if (engine)
        engine->PublishParamValues(values);
}

void LRootModuleEngine::PublishParamValues(const QF::IArray<QF::ParamValue>& values)
{
    const int32_t n = values.GetCount();
    // One or two values go out as separate notifications, three or more as a single
    // ParamValuesPayload. Both use the same notification ID, so receivers have to tell the payload
    // types apart.
    if (n <= 2) {
        for (int32_t i = 0; i < n; ++i) {
            const QF::ParamValue& v = *values.GetAt(i);
            PublishParamValue(QF::ParamDescriptor(v.ParamID, v.Key), v.Value);
        }
        return;
    }
    QF::RCPtr<ParamValuesPayload> payload(new ParamValuesPayload);
    payload->Assign(values.GetData(), static_cast<uint32_t>(n));
    if (QF::RCPtr<QF::LNotificationCenter> center = QF::GetDefaultNotificationCenter())
        center->Post(kNID_PARAM_MODULE_STATE_CHANGE, QF::RCPtr<QF::LRefCountedObject>(payload.Get()));
}

QF::QFRESULT LRootModuleEngine::PublishParamValue(const QF::ParamDescriptor& descriptor,
                                                  const QF::Variant& value)
{
    QF::RCPtr<ParamChangePayload> payload(new ParamChangePayload(descriptor, value));
    QF::RCPtr<QF::LNotificationCenter> center = QF::GetDefaultNotificationCenter();
    return center
               ? center->Post(kNID_PARAM_MODULE_STATE_CHANGE, QF::RCPtr<QF::LRefCountedObject>(payload.Get()))
               : QF::QF_E_FAIL;
}

// Both callers hold mMutex while they set the state and post it, so the posts follow the order of
// the changes.
void LRootModuleEngine::PostConnectionState(DeviceConnectionState state)
{
    if (QF::RCPtr<QF::LNotificationCenter> center = QF::GetDefaultNotificationCenter())
        center->Post(kNID_DEVICE_CONNECTION_STATE_CHANGE,
                     QF::RCPtr<QF::LRefCountedObject>(new QF::LHolder<DeviceConnectionState>(state)));
}

// Only the count travels; while the search is on, listeners can fetch the list with
// GetRemoteDevices.
void LRootModuleEngine::PostRemoteDeviceCount(uint32_t count)
{
    if (QF::RCPtr<QF::LNotificationCenter> center = QF::GetDefaultNotificationCenter())
        center->Post(kNID_REMOTE_DEVICE_LIST_CHANGE,
                     QF::RCPtr<QF::LRefCountedObject>(new QF::LHolder<unsigned int>(count)));
}

int32_t LRootModuleEngine::ConnectDevice(const QF::Variant& device, bool allowRemote)
{
    // Makes the DisconnectDevice call below skip its own state update and idle check, so switching
    // devices does not itself report a disconnect in between. It also keeps StopWorkerIfIdle from
    // ending the worker.
    mConnecting = true;
    DisconnectDevice();
    int32_t r;
    {
        QF::MutexLock lock(mMutex);
        r = mRootModuleRCPtr ? mRootModuleRCPtr->Connect(device) : QF::QF_E_FAIL;
        if (r >= 0) {
            mCurrentDevice = device;
            // A remote link needs the worker even when it is already up, because the worker is
            // what notices its loss.
            if (IsDeviceRemote(mCurrentDevice))
                StartWorker();
        } else if (!allowRemote) {
            mCurrentDevice.Clear();
        } else if (IsDeviceRemote(device)) {
            // The device stays selected and the worker keeps trying it. The caller still gets the
            // negative result, while the state becomes Connecting.
            mRemoteConnection = true;
            mCurrentDevice = device;
            StartWorker();
        } else {
            QF::AssertionFailure(kFile, 164);
        }
    }
    // Has to be reset before the two calls below, since StopWorkerIfIdle does nothing while it is
    // set.
    mConnecting = false;
    UpdateConnectionState();
    StopWorkerIfIdle();
    return r;
}

int32_t LRootModuleEngine::DisconnectDevice()
{
    int32_t r;
    {
        QF::MutexLock lock(mMutex);
        // All three are cleared so that UpdateConnectionState can find neither a pending
        // connection nor a lost one to restore.
        mRemoteConnection = false;
        mReconnectDevice.Clear();
        mCurrentDevice.Clear();
        r = mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->DisconnectDevice() : -1;
    }
    if (!mConnecting) {
        UpdateConnectionState();
        StopWorkerIfIdle();
    }
    return r;
}

// Takes the first case that holds: an interface that is connected, a remote connection still
// pending, a lost remote device that is to be kept, and otherwise Disconnected.
void LRootModuleEngine::UpdateConnectionState()
{
    QF::MutexLock lock(mMutex);
    DeviceConnectionState next = Disconnected;
    if (mDeviceInterfaceRCPtr && mDeviceInterfaceRCPtr->IsDeviceConnected()) {
        next = Connected;
    } else if (mRemoteConnection) {
        next = Connecting;
        if (mCurrentDevice.IsEmpty() || !IsDeviceRemote(mCurrentDevice))
            QF::AssertionFailure(kFile, 485);
    } else if (mKeepConnection && IsDeviceRemote(mCurrentDevice)) {
        // The device is remembered only on the step out of Connected. If the link drops, the first
        // call stores it and gives Reconnecting; later calls find it still stored and stay there
        // until the worker succeeds or the device is cleared.
        if (mConnectionState == Connected)
            mReconnectDevice = mCurrentDevice;
        next = mReconnectDevice.IsEmpty() ? Disconnected : Reconnecting;
    }
    // The worker calls this on each pass for a remote device, so only a real change is posted.
    if (next != mConnectionState) {
        mConnectionState = next;
        PostConnectionState(next);
    }
}

int32_t LRootModuleEngine::SetRemoteDeviceSearch(bool enable)
{
    if (enable == mRemoteSearch)
        return 0;
    // Set before StopWorkerIfIdle, which leaves the worker alone as long as the search is on.
    mRemoteSearch = enable;
    if (!enable) {
        StopWorkerIfIdle();
        return 0;
    }
    // The probe runs once and its result is kept, so later calls that switch the search on reuse
    // it, a failure included.
    if (!mRemoteSearchPrepared) {
        QF::Array<QF::GUID> filter;
        QF::Array<QF::Variant> devices;
        mRemoteSearchProbeResult =
            mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->PollRemoteDevices(filter, devices, 0) : -1;
        mRemoteSearchPrepared = true;
    }
    if (mRemoteSearchProbeResult < 0) {
        // Taken back so that the next attempt is not dismissed as no change and reports the error
        // again.
        mRemoteSearch = false;
        return mRemoteSearchProbeResult;
    }
    StartWorker();
    return mRemoteSearchProbeResult;
}

int32_t LRootModuleEngine::GetRemoteDevices(QF::Array<QF::Variant>& devices)
{
    QF::MutexLock lock(mMutex);
    // While the search is on the worker owns the list, so a copy taken under the lock is enough.
    if (mRemoteSearch) {
        devices = mRemoteDevices;
        return 0;
    }
    mRemoteDevices.RemoveAll();
    QF::Array<QF::GUID> filter;
    const int32_t r =
        mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->PollRemoteDevices(filter, mRemoteDevices, 0) : -1;
    return r < 0 ? r : 0;
}

int32_t LRootModuleEngine::FindDevices(QF::Array<QF::Variant>& devices)
{
    QF::Array<QF::GUID> filter;
    return mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->FindDevices(filter, devices) : -1;
}

int32_t LRootModuleEngine::GetDeviceParamValue(const QF::ParamDescriptor& descriptor, QF::Variant& value)
{
    return mRootModuleRCPtr ? mRootModuleRCPtr->GetParamValue(descriptor, value) : QF::QF_E_FAIL;
}

int32_t LRootModuleEngine::SetParamValue(const QF::ParamDescriptor& descriptor, const QF::Variant& value)
{
    if (mConnectionState != Connected || !mRootModuleRCPtr) {
        QF::gDebugTracer.TraceLine(
            1, "LRootModuleEngine::SetParamValue failed because device is not connected.");
        return QF::QF_E_FAIL;
    }
    const int32_t r = mRootModuleRCPtr->SetParamValue(descriptor, value);
    // A failed write may mean that the link is gone, so the state is derived anew; for a remote
    // device that is to be kept this can lead to Reconnecting.
    if (r < 0) {
        QF::gDebugTracer.TraceLine(1,
                                   "LRootModuleEngine::SetParamValue failed. - Updating Connection State.");
        UpdateConnectionState();
    }
    return r;
}

int32_t LRootModuleEngine::GetFirstParamId() const
{
    return mRootModuleRCPtr ? mRootModuleRCPtr->GetFirstParamID() : 0;
}

int32_t LRootModuleEngine::GetDeviceInfo(const QF::Variant& device, QF::DeviceInfo& info)
{
    return mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->GetDeviceInfo(device, info) : -1;
}

void LRootModuleEngine::GetCurrentDeviceId(QF::Variant& device)
{
    QF::MutexLock lock(mMutex);
    device = mCurrentDevice;
}

LRootModuleEngine::DeviceConnectionState LRootModuleEngine::GetConnectionState()
{
    QF::MutexLock lock(mMutex);
    return static_cast<DeviceConnectionState>(mConnectionState.load());
}

void LRootModuleEngine::SetKeepConnection(bool keep)
{
    if (keep) {
        mKeepConnection = true;
        return;
    }
    // The exchange lets only the call that really switches the setting off go on. Clearing the
    // device leaves the worker nothing to retry, and its next state update turns Reconnecting into
    // Disconnected.
    if (mKeepConnection.exchange(false) && mThreader.IsRunning()) {
        QF::MutexLock lock(mMutex);
        mReconnectDevice.Clear();
    }
}

// Writes one entry per ID in the range. A negative startIndex empties the array and starts at 0;
// otherwise entries are written from startIndex on, and the array grows if needed but never
// shrinks. With 5 entries, startIndex 4 and a count of 3, it grows to 7 and entries 4 to 6 are
// written.
int32_t LRootModuleEngine::ReadParamValues(const QF::ParamRange& range, QF::Array<QF::ParamValue>& values,
                                           int32_t startIndex)
{
    if (startIndex < 0) {
        values.RemoveAll();
        startIndex = 0;
    }
    const int32_t count = std::max(range.count, 0);
    if (values.GetCount() < startIndex + count)
        values.SetCount(startIndex + count);
    for (int32_t k = 0; k < count; ++k) {
        QF::ParamValue& entry = values[startIndex + k];
        entry.ParamID = range.first + k;
        entry.Key.Clear();
        GetDeviceParamValue(QF::ParamDescriptor(entry.ParamID), entry.Value);
    }
    return 0;
}

int32_t LRootModuleEngine::RequestParamValue(const QF::ParamDescriptor& descriptor)
{
    QF::AssertionFailure(kFile, 340);
    QF::ParamDescriptors request;
    {
        QF::MutexLock lock(mMutex);
        QF::ParamDescriptor* begin = mRequestedParams.GetData();
        QF::ParamDescriptor* end = begin ? begin + mRequestedParams.GetCount() : begin;
        // Keeps the list sorted and free of duplicates: an equal descriptor is overwritten in
        // place, a new one is inserted where it belongs.
        QF::ParamDescriptor* at = std::lower_bound(begin, end, descriptor);
        const int32_t index = static_cast<int32_t>(at - begin);
        if (at != end && !(descriptor < *at))
            *at = descriptor;
        else
            mRequestedParams.InsertAt(index, descriptor);
        if (mConnectionState != Connected)
            return 1;
        const uint32_t now = QF::GetMillisecondCounter();
        // Returning 1 means the descriptor is listed but nothing was sent yet. The unsigned
        // difference stays right when the counter wraps: from 0xFFFFFFFB to 5 is 10 milliseconds.
        // A last time of 0 stands for no request so far.
        if (mLastRequestTime != 0 && now - mLastRequestTime <= static_cast<uint32_t>(mRequestInterval))
            return 1;
        mLastRequestTime = now;
        request.Set(mRequestedParams.GetData(), static_cast<uint32_t>(mRequestedParams.GetCount()));
    }
    const int32_t r = mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->RequestParamValues(request) : -1;
    return r < 0 ? r : 0;
}

// An empty device, a missing interface or a failed info read all count as local. It takes no lock
// itself; callers passing mCurrentDevice hold mMutex.
bool LRootModuleEngine::IsDeviceRemote(const QF::Variant& device)
{
    if (device.IsEmpty() || !mDeviceInterfaceRCPtr)
        return false;
    QF::DeviceInfo info;
    if (mDeviceInterfaceRCPtr->GetDeviceInfo(device, info) < 0)
        return false;
    return info.bytes[QF::DeviceInfo::kRemoteFlagOffset] != 0;
}

bool LRootModuleEngine::IsCurrentDeviceRemote()
{
    QF::MutexLock lock(mMutex);
    return IsDeviceRemote(mCurrentDevice);
}

// Returns 1 when a worker is already running and has not been told to stop. One that has been told
// to stop is waited out first, and a new run is then triggered.
int32_t LRootModuleEngine::StartWorker()
{
    if (mThreader.IsRunning()) {
        if (!mStopRequested)
            return 1;
        StopWorker();
        if (mThreader.IsRunning()) {
            QF::AssertionFailure(kFile, 534);
            return QF::QF_E_FAIL;
        }
    }
    mStopRequested = false;
    // The threader's reference to the engine is contained from the trigger
    // until the run ends, so that the last outside release stops the worker
    // even before the run has begun.
    AdjustContainedRefCount(1);
    // Run gives the contained count back at its end, so it is taken back here only when no run was
    // started.
    if (mThreader.Trigger(QF::RCPtr<QF::LThreadWorker>(this), QF::RCPtr<QF::LRefCountedObject>(),
                          kWorkerPriority) < 0)
        AdjustContainedRefCount(-1);
    return 0;
}

// Returns true once no worker is running, and false when called on the worker itself or when the
// wait runs out.
bool LRootModuleEngine::StopWorker()
{
    if (!mThreader.IsRunning())
        return true;
    mStopRequested = true;
    // The worker cannot wait for its own end.
    if (mThreader.IsCurrentThread())
        return false;
    // Waits at least ten seconds, 10000 sleeps of a millisecond or more. The worker may be in a
    // 1.5 second sleep and sees the flag only after it.
    for (int i = 0; i < 10000; ++i) {
        if (!mThreader.IsRunning())
            return true;
        Sleep(std::chrono::milliseconds(1));
    }
    return !mThreader.IsRunning();
}

// Only sets the flag and does not wait. The worker is still needed during a search, while
// connecting or reconnecting, and for a connected remote device.
void LRootModuleEngine::StopWorkerIfIdle()
{
    if (!mThreader.IsRunning() || mStopRequested || mRemoteSearch || mConnecting)
        return;
    const int32_t state = mConnectionState;
    if (state == Disconnected || (state == Connected && !IsCurrentDeviceRemote()))
        mStopRequested = true;
}

// Each pass refreshes the state, retries a pending connection, and then either sleeps or looks for
// remote devices. It ends when a stop is requested, or at once without a notification center.
int32_t LRootModuleEngine::Run(const QF::RCPtr<QF::LRefCountedObject>&)
{
    QF::RCPtr<QF::LNotificationCenter> center = QF::GetDefaultNotificationCenter();
    QF::Array<QF::Variant> local;
    int quickWaits = 0;
    bool repeatFullSearch = false;
    const QF::Array<QF::GUID> filter;
    while (center && !mStopRequested) {
        if (IsCurrentDeviceRemote())
            UpdateConnectionState();
        {
            // The attempt is made under the lock, so ConnectDevice and DisconnectDevice cannot
            // change the chosen device halfway through.
            QF::MutexLock lock(mMutex);
            const int32_t state = mConnectionState;
            if (state == Connecting || state == Reconnecting) {
                const QF::Variant device = state == Connecting ? mCurrentDevice : mReconnectDevice;
                if (!device.IsEmpty() && mRootModuleRCPtr && mRootModuleRCPtr->Connect(device) >= 0) {
                    // What made the connection pending is cleared, or UpdateConnectionState would
                    // return to Connecting or keep an old device to reconnect to.
                    if (state == Reconnecting)
                        mReconnectDevice.Clear();
                    else
                        mRemoteConnection = false;
                    mConnectionState = Connected;
                    PostConnectionState(Connected);
                }
            }
        }
        if (!mRemoteSearch) {
            Sleep(std::chrono::milliseconds(1500));
            continue;
        }
        // The counter rises before each quick poll, so eight polls run with it at 0 to 7 and the
        // ninth pass does a full search.
        if (quickWaits > 7 || repeatFullSearch) {
            local.RemoveAll();
            const int32_t r =
                mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->FindRemoteDevices(filter, local) : -1;
            // A stop requested during the search discards its result, so no list change is posted
            // after it.
            if (mStopRequested) {
                quickWaits = 0;
                continue;
            }
            if (r < 0) {
                Sleep(std::chrono::milliseconds(1500));
                quickWaits = 0;
                continue;
            }
            // A result of 1 makes the next pass a full search again instead of a quick poll.
            repeatFullSearch = r == 1;
            bool changed;
            uint32_t count;
            {
                QF::MutexLock lock(mMutex);
                // A full search always returns a list, so it is compared and posted only if it
                // differs. The post itself comes after the lock is released.
                changed = !SameList(local, mRemoteDevices);
                if (changed)
                    mRemoteDevices = local;
                count = static_cast<uint32_t>(mRemoteDevices.GetCount());
            }
            if (changed)
                PostRemoteDeviceCount(count);
            Sleep(std::chrono::milliseconds(1500));
            quickWaits = 0;
            continue;
        }
        {
            // The poll works on a copy of the known list, so the lock is not held while it runs
            // and other threads can still read the list.
            QF::MutexLock lock(mMutex);
            local = mRemoteDevices;
        }
        ++quickWaits;
        const int32_t r =
            mDeviceInterfaceRCPtr ? mDeviceInterfaceRCPtr->PollRemoteDevices(filter, local, 1500) : -1;
        // Only a result of 0 replaces the list and is posted, here without a comparison.
        if (r == 0 && !mStopRequested) {
            uint32_t count;
            {
                QF::MutexLock lock(mMutex);
                mRemoteDevices = local;
                count = static_cast<uint32_t>(mRemoteDevices.GetCount());
            }
            PostRemoteDeviceCount(count);
        }
        repeatFullSearch = false;
    }
    center = nullptr;
    // Balances the increment in StartWorker. The threader's reference is an ordinary one from here
    // on, so its release can be the last and destroy the engine on this thread.
    AdjustContainedRefCount(-1);
    return 0;
}

void LRootModuleEngine::ReceiveNotification(const QF::RCPtr<QF::LNotificationDistributor>& source,
                                            const QF::ConstRCPtr<QF::LNotification>& notification)
{
    if (mInitialized && mNotificationHandlerRCPtr && notification)
        mNotificationHandlerRCPtr->Handle(source, notification);
}

QF::NotificationHandlerResultCode
LRootModuleEngine::OnParamModuleChangeRequest(const QF::RCPtr<QF::LNotificationDistributor>&,
                                              const QF::ConstRCPtr<QF::LNotification>& notification)
{
    // The cast gives null both for a missing payload and for one of another type, so either ends
    // in the assertion. The handler returns 1 in each case, whatever SetParamValue reports.
    auto* pair = dynamic_cast<const ParamChangePayload*>(notification->GetPayload().Get());
    if (!pair) {
        QF::AssertionFailure(kFile, 408);
        return 1;
    }
    SetParamValue(pair->first, pair->second);
    return 1;
}
