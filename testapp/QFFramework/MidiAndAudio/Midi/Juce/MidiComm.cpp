/*
 * Carries MIDI messages between named ports and the framework's notification clients. An incoming
 * message is copied into a record on the device's input thread, queued to the communication
 * object's thread pool and distributed from Run, where a client's filter decides whether that
 * client gets it. Outgoing bytes go through a render port to the device in the caller's thread.
 * Open ports are listed in the communication object and shared by name; a port refers back to that
 * object and takes itself off the list in RemoveContainedReferences.
 */
#include "QFFramework/MidiAndAudio/Midi/Juce/MidiComm.h"

#include "QFFramework/ObjectBase/Assert.h"

#include <cmath>
#include <cstring>

namespace QF {

namespace {
constexpr const char* kFile = "MidiAndAudio/Midi/Juce/MidiComm";
constexpr const char* kCapturedName = "NID_MIDI_DATA_CAPTURED";
constexpr int32_t kCapturePriority = 5;
} // namespace

// --- capture records ----------------------------------------------------------

LMidiCaptureNotificationData::Pool& LMidiCaptureNotificationData::GetPool()
{
    // Never destroyed: a port's input thread may release a record during exit.
    static Pool* pool = new Pool(true);
    return *pool;
}

// This and the delete below must stay a pair on the same pool: memory taken from the pool can't go
// to the global delete.
void* LMidiCaptureNotificationData::operator new(size_t size)
{
    return GetPool().Allocate(size);
}

void LMidiCaptureNotificationData::operator delete(void* p)
{
    GetPool().Free(p);
}

// --- the interface: filters and distribution -----------------------------------

RCPtr<LMidiCommInterface> LMidiCommInterface::Create()
{
    return LMidiComm::Create();
}

QFRESULT LMidiCommInterface::GetCapturePortNames(StringArrayT& names)
{
    names = GetMidiDeviceAccess()->GetInputNames();
    return QF_S_OK;
}

QFRESULT LMidiCommInterface::GetRenderPortNames(StringArrayT& names)
{
    names = GetMidiDeviceAccess()->GetOutputNames();
    return QF_S_OK;
}

// The caller must hold mFilterMutex, and keep it while using the index, which is good only as long
// as the list can't change. Clients are told apart by address.
int32_t LMidiCommInterface::FindFilterEntry(const LNotificationReceiver* client) const
{
    for (size_t i = 0; i < mFilterEntries.size(); ++i)
        if (static_cast<const LNotificationReceiver*>(mFilterEntries[i].mClient) == client)
            return static_cast<int32_t>(i);
    return -1;
}

// Hands out a copy, so that changing it doesn't touch the filter in use. Null means that the
// client has no filter.
RCPtr<LIMidiFilter> LMidiCommInterface::GetMidiFilter(const RCPtr<LNotificationClient>& client)
{
    MutexLock lock(mFilterMutex);
    const int32_t i = FindFilterEntry(client.Get());
    if (i < 0)
        return nullptr;
    RCPtr<LRefCountedObject> copy = mFilterEntries[i].mFilter->CreateCopy();
    return RCPtr<LIMidiFilter>(dynamic_cast<LIMidiFilter*>(copy.Get()));
}

QFRESULT LMidiCommInterface::SetMidiFilter(const RCPtr<LNotificationClient>& client,
                                           const RCPtr<LIMidiFilter>& filter)
{
    // A copy is stored, so the caller's later changes take effect only when set again.
    RCPtr<LIMidiFilter> copy;
    if (filter) {
        // Keeps the new object alive until the cast pointer has taken its own reference.
        RCPtr<LRefCountedObject> made = filter->CreateCopy();
        copy = dynamic_cast<LIMidiFilter*>(made.Get());
    }
    MutexLock lock(mFilterMutex);
    const int32_t i = FindFilterEntry(client.Get());
    // A null filter removes the client's entry, after which it receives everything again; for a
    // client without an entry it does nothing.
    if (i >= 0) {
        if (copy)
            mFilterEntries[i].mFilter = copy;
        else
            mFilterEntries.erase(mFilterEntries.begin() + i);
    } else if (copy) {
        mFilterEntries.push_back(MidiFilterEntry{client.Get(), copy});
    }
    return QF_S_OK;
}

QFRESULT LMidiCommInterface::DistributeCapturedData(const RCPtr<LMidiCaptureNotificationData>& record)
{
    RCPtr<LNotificationClientPool> registration = FindRegistration(InternNotificationName(kCapturedName));
    // Without a registration for this notification there is nobody to deliver to, and 1 tells this
    // apart from QF_S_OK.
    if (!registration)
        return 1;
    // Keeps this object alive during the delivery, even if a receiver gives up the last other
    // reference to it.
    RCPtr<LNotificationDistributor> self(this);
    // Held for the whole delivery, because the function below indexes the filter entries for each
    // receiver it is asked about.
    MutexLock lock(mFilterMutex);
    registration->DeliverToAccepted(
        this,
        [&](LNotificationReceiver* receiver) {
            // A receiver without a filter accepts everything, and a null record is accepted
            // without asking the filter, as there are no bytes to judge.
            const int32_t i = FindFilterEntry(receiver);
            if (i < 0 || !record)
                return true;
            return mFilterEntries[i].mFilter->Accept(record->mMessage.GetData(),
                                                     static_cast<uint32_t>(record->mMessage.GetCount()));
        },
        [&]() { return ConstRCPtr<LNotification>(LNotification::Create(kCapturedName, record)); });
    return QF_S_OK;
}

// --- capture port ----------------------------------------------------------------

RCPtr<LMidiCapturePort> LMidiCapturePort::Create(const String& name, const RCPtr<LMidiComm>& owner)
{
    // Wrong arguments raise an assertion, whereas a name that no device carries just gives null
    // below.
    if (name.IsEmpty() || !owner) {
        AssertionFailure(kFile, 209);
        return nullptr;
    }
    RCPtr<LMidiCapturePort> port(new LMidiCapturePort(name, owner));
    if (!port->Open())
        return nullptr;
    return port;
}

LMidiCapturePort::~LMidiCapturePort()
{
    Close();
}

// The name must match a device exactly, unlike the looser search among open ports in OpenPort. If
// two devices share the name, the first is taken.
bool LMidiCapturePort::Open()
{
    std::shared_ptr<MidiDeviceAccess> access = GetMidiDeviceAccess();
    const StringArrayT names = access->GetInputNames();
    int index = -1;
    for (int32_t i = 0; i < names.GetCount() && index < 0; ++i)
        if (names[i] == mName)
            index = i;
    if (index < 0)
        return false;
    mDevice = access->OpenInput(index, this);
    if (!mDevice)
        return false;
    // Messages may arrive on another thread from here on, so mDevice is set before.
    mDevice->Start();
    return true;
}

void LMidiCapturePort::Close()
{
    if (!mDevice)
        return;
    // Stopped before it is destroyed, so that deliveries to this port end first. A closed port can
    // be opened again, as OpenPort does.
    mDevice->Stop();
    mDevice.reset();
}

// Runs on the device's input thread, so it only copies the message and queues it; filters and
// clients run later in the pool and can't hold up the input.
void LMidiCapturePort::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    // The time stamp is the millisecond counter × 0.001: round it back, a
    // plain truncation loses a millisecond for some counts.
    const uint32_t stampMs = static_cast<uint32_t>(std::llround(message.getTimeStamp() * 1000.0));
    RCPtr<LMidiCaptureNotificationData> record(new LMidiCaptureNotificationData);
    // The record names its source by port and by name, because clients are notified by the
    // communication object and not by the port.
    record->mCapturePort = static_cast<LRefCountedObject*>(this);
    record->mPortName = mName;
    record->mTimeStampMs = stampMs;
    const int size = message.getRawDataSize();
    record->mMessage.SetCount(size);
    if (size > 0)
        std::memcpy(record->mMessage.GetData(), message.getRawData(), static_cast<size_t>(size));
    // The owner is itself the worker: the pool calls its Run with this record.
    mOwner->mThreadPool->QueueWork(RCPtr<LThreadWorker>(mOwner.Get()), RCPtr<LRefCountedObject>(record.Get()),
                                   kCapturePriority);
}

// Undoes what OpenPort did when it listed the port: the list entry goes, and so does the contained
// count of one. The local reference keeps the port alive meanwhile, and the inner block releases
// it before the base class goes on.
QFRESULT LMidiCapturePort::RemoveContainedReferences()
{
    {
        RCPtr<LMidiCapturePort> self(this);
        mOwner->RemoveCapturePort(self);
        AdjustContainedRefCount(-1);
    }
    return LRefCountedObject::RemoveContainedReferences();
}

// --- render port -----------------------------------------------------------------

RCPtr<LMidiRenderPort> LMidiRenderPort::Create(const String& name, const RCPtr<LMidiComm>& owner)
{
    if (name.IsEmpty() || !owner) {
        AssertionFailure(kFile, 331);
        return nullptr;
    }
    RCPtr<LMidiRenderPort> port(new LMidiRenderPort(name, owner));
    if (!port->Open())
        return nullptr;
    return port;
}

LMidiRenderPort::~LMidiRenderPort()
{
    Close();
}

// No start is needed here as for a capture port: the device can send as soon as it is open.
bool LMidiRenderPort::Open()
{
    std::shared_ptr<MidiDeviceAccess> access = GetMidiDeviceAccess();
    const StringArrayT names = access->GetOutputNames();
    for (int32_t i = 0; i < names.GetCount(); ++i)
        if (names[i] == mName) {
            mDevice = access->OpenOutput(i);
            return mDevice != nullptr;
        }
    return false;
}

void LMidiRenderPort::Close()
{
    mDevice.reset();
}

// Fails when the port has no device, as after Close or a failed reopening. QF_S_OK only means that
// the bytes were handed to the device, since SendNow reports nothing back.
QFRESULT LMidiRenderPort::Send(const void* data, uint32_t size)
{
    if (!mDevice || size == 0)
        return QF_E_FAIL;
    mDevice->SendNow(data, static_cast<int>(size));
    return QF_S_OK;
}

QFRESULT LMidiRenderPort::RemoveContainedReferences()
{
    {
        // Same steps as for the capture port: hold the port, unlist it, then take back the
        // contained count.
        RCPtr<LMidiRenderPort> self(this);
        mOwner->RemoveRenderPort(self);
        AdjustContainedRefCount(-1);
    }
    return LRefCountedObject::RemoveContainedReferences();
}

// --- the communication object ----------------------------------------------------

RCPtr<LMidiComm> LMidiComm::Create()
{
    return RCPtr<LMidiComm>(new LMidiComm);
}

LMidiComm::LMidiComm() : mThreadPool(new LThreadPool(1, 7)) {}

LMidiComm::~LMidiComm()
{
    // The pool's work calls Run on this object, so it has to end before the members are destroyed.
    mThreadPool->Stop();
}

// Looks for a listed port whose name contains the wanted text, ignoring case and starting from the
// end of the list: "jog" finds an open "Jog Wheel". Only if there is none is a port created, and
// then the name must be a device's exact name.
template <class Port>
QFRESULT LMidiComm::OpenPort(RCPtrArray<Port, 1u, 0u>& ports, const String& name,
                             RCPtr<LRefCountedObject>& port)
{
    // Held from the search to the listing, so that two callers can't both create a port for the
    // same name.
    MutexLock lock(mPortsMutex);
    const String wanted = name.ToLower();
    for (int32_t i = ports.GetCount() - 1; i >= 0; --i) {
        RCPtr<Port> listed = ports.GetData()[i];
        if (listed->GetName().ToLower().Find(wanted) < 0)
            continue;
        // A device lost since it was opened is opened again by name.
        bool ok = true;
        if (!listed->HasDevice() || !listed->IsConnected()) {
            listed->Close();
            ok = listed->Open();
        }
        // Set even when the reopening failed: the caller then gets QF_E_FAIL together with the
        // listed port.
        port = static_cast<LRefCountedObject*>(listed.Get());
        return ok ? QF_S_OK : QF_E_FAIL;
    }
    RCPtr<Port> created = Port::Create(name, RCPtr<LMidiComm>(this));
    if (!created)
        return QF_E_FAIL;
    ports.Add(created);
    // Counts the list's own reference as a contained one; the port's RemoveContainedReferences
    // takes the count back.
    created->AdjustContainedRefCount(1);
    port = static_cast<LRefCountedObject*>(created.Get());
    return QF_S_OK;
}

QFRESULT LMidiComm::OpenCapturePort(const String& name, RCPtr<LRefCountedObject>& port)
{
    return OpenPort(mCapturePorts, name, port);
}

QFRESULT LMidiComm::OpenRenderPort(const String& name, RCPtr<LRefCountedObject>& port)
{
    return OpenPort(mRenderPorts, name, port);
}

QFRESULT LMidiComm::SendMessage(const RCPtr<LRefCountedObject>& port, const IArray<signed char>& bytes)
{
    // The cast gives null for a null handle and for a capture port, so both end as
    // QF_E_INVALIDARG. A render port that has lost its device gives QF_E_FAIL from Send instead.
    auto* render = dynamic_cast<LMidiRenderPort*>(port.Get());
    if (!render || bytes.GetCount() <= 0)
        return QF_E_INVALIDARG;
    return render->Send(bytes.GetData(), static_cast<uint32_t>(bytes.GetCount()));
}

QFRESULT LMidiComm::SendBuffer(const RCPtr<LRefCountedObject>& port, const RCPtr<LIBuffer>& buffer)
{
    auto* render = dynamic_cast<LMidiRenderPort*>(port.Get());
    if (!render || !buffer || buffer->GetSize() == 0)
        return QF_E_INVALIDARG;
    return render->Send(buffer->GetData(), buffer->GetSize());
}

// Called by the pool with a record queued by a capture port. A parameter of another type becomes a
// null record, which DistributeCapturedData passes to the receivers unfiltered.
int32_t LMidiComm::Run(const RCPtr<LRefCountedObject>& parameter)
{
    return DistributeCapturedData(
        RCPtr<LMidiCaptureNotificationData>(dynamic_cast<LMidiCaptureNotificationData*>(parameter.Get())));
}

// Finds the port by address, so that ports with similar names aren't confused. The line number
// only serves the assertion, which tells the two callers apart.
template <class Port>
QFRESULT LMidiComm::RemovePort(RCPtrArray<Port, 1u, 0u>& ports, const Port* port, int line)
{
    MutexLock lock(mPortsMutex);
    for (int32_t i = 0; i < ports.GetCount(); ++i)
        if (ports.GetData()[i].Get() == port) {
            // Receives the list's reference. The caller still holds its own, so the port isn't
            // destroyed here while the lock is held.
            RCPtr<Port> removed;
            ports.RemoveAt(i, removed);
            return QF_S_OK;
        }
    AssertionFailure(kFile, line);
    return QF_E_FAIL;
}

QFRESULT LMidiComm::RemoveCapturePort(const RCPtr<LMidiCapturePort>& port)
{
    return RemovePort(mCapturePorts, port.Get(), 171);
}

QFRESULT LMidiComm::RemoveRenderPort(const RCPtr<LMidiRenderPort>& port)
{
    return RemovePort(mRenderPorts, port.Get(), 184);
}

// Counts the ports on the list, including those whose device is lost, since an entry leaves only
// through RemoveCapturePort.
int32_t LMidiComm::GetCapturePortCount()
{
    MutexLock lock(mPortsMutex);
    return mCapturePorts.GetCount();
}

int32_t LMidiComm::GetRenderPortCount()
{
    MutexLock lock(mPortsMutex);
    return mRenderPorts.GetCount();
}

} // namespace QF
