#include "QFFramework/Notification/NotificationDistributor.h"

#include "QFFramework/Notification/NotificationCenter.h"

#include <algorithm>

namespace QF {

namespace {

struct ActiveDistributors
{
    Mutex mutex; // the list is shared by every distributor
    RCPtrArray<LNotificationDistributor, 1u, 0u> list;
};

ActiveDistributors& Active()
{
    static ActiveDistributors* active = new ActiveDistributors;
    return *active;
}

} // namespace

RCPtrArray<LNotificationDistributor, 1u, 0u>& gDistributorsWithClients = Active().list;
Mutex& gDistributorsWithClientsMutex = Active().mutex;

namespace {

const char* const kDistributorFile = "Notification/NotificationDistributor.cpp";
const char* const kClientFile = "Notification/NotificationClient.cpp";

// Removes a delivery cursor however the receiver leaves.
struct CursorScope
{
    Mutex& mutex;
    std::vector<int32_t*>& cursors;
    int32_t* cursor;
    CursorScope(Mutex& m, std::vector<int32_t*>& c, int32_t* p) : mutex(m), cursors(c), cursor(p)
    {
        MutexLock lock(mutex);
        cursors.push_back(cursor);
    }
    ~CursorScope()
    {
        MutexLock lock(mutex);
        cursors.erase(std::find(cursors.begin(), cursors.end(), cursor));
    }
};

} // namespace

// --- per-name record -------------------------------------------------------

QFRESULT
LNotificationDistributor::LNotificationClientPool::AddClient(const RCPtr<LNotificationReceiver>& receiver,
                                                             uint32_t flags)
{
    if (!receiver) {
        AssertionFailure(kDistributorFile, 228);
        return QF_E_INVALIDARG;
    }
    MutexLock lock(mMutex);
    for (int32_t i = mClients.GetCount() - 1; i >= 0; --i) {
        LNotificationRegisteredClientInfo* info = mClients.GetData()[i].Get();
        if (info->mReceiver.Get() != receiver.Get())
            continue;
        if (info->mFlags != flags) {
            info->mFlags = flags;
            mFlags = 0;
            for (int32_t k = 0; k < mClients.GetCount(); ++k)
                mFlags |= mClients.GetData()[k]->mFlags;
        }
        return QF_S_OK;
    }
    RCPtr<LNotificationRegisteredClientInfo> info(new LNotificationRegisteredClientInfo);
    info->mReceiver = receiver;
    info->mFlags = flags;
    mClients.Add(info);
    mFlags |= flags;
    return QF_S_OK;
}

int32_t LNotificationDistributor::LNotificationClientPool::RemoveClient(const LNotificationReceiver* receiver)
{
    MutexLock lock(mMutex);
    for (int32_t i = mClients.GetCount() - 1; i >= 0; --i) {
        if (mClients.GetData()[i]->mReceiver.Get() != receiver)
            continue;
        RCPtr<LNotificationRegisteredClientInfo> removed;
        mClients.RemoveAt(i, removed);
        for (int32_t* cursor : mCursors)
            if (i < *cursor)
                --*cursor;
        return 0;
    }
    return 1;
}

int32_t
LNotificationDistributor::LNotificationClientPool::IndexOfReceiver(const LNotificationReceiver* receiver)
{
    MutexLock lock(mMutex);
    for (int32_t i = 0; i < mClients.GetCount(); ++i)
        if (mClients.GetData()[i]->mReceiver.Get() == receiver)
            return i;
    return -1;
}

uint32_t LNotificationDistributor::LNotificationClientPool::GetFlags()
{
    MutexLock lock(mMutex);
    return mFlags;
}

int32_t LNotificationDistributor::LNotificationClientPool::GetClientCount()
{
    MutexLock lock(mMutex);
    return mClients.GetCount();
}

RCPtr<LNotificationDistributor::LNotificationRegisteredClientInfo>
LNotificationDistributor::LNotificationClientPool::GetClient(int32_t index)
{
    MutexLock lock(mMutex);
    if (index < 0 || index >= mClients.GetCount())
        return nullptr;
    return mClients.GetData()[index];
}

void LNotificationDistributor::LNotificationClientPool::RecordLatest(const ConstRCPtr<LNotification>& n)
{
    MutexLock lock(mMutex);
    if (!(mFlags & kNotificationLatestOnly))
        return;
    for (int32_t i = mClients.GetCount() - 1; i >= 0; --i) {
        LNotificationRegisteredClientInfo* info = mClients.GetData()[i].Get();
        if (info->mFlags & kNotificationLatestOnly)
            info->mLatest = n;
    }
}

int32_t LNotificationDistributor::LNotificationClientPool::Deliver(LNotificationDistributor* source,
                                                                   int32_t index,
                                                                   const ConstRCPtr<LNotification>& n,
                                                                   int32_t* cursor)
{
    RCPtr<LNotificationRegisteredClientInfo> info;
    {
        MutexLock lock(mMutex);
        if (index >= mClients.GetCount())
            return mClients.GetCount();
        info = mClients.GetData()[index];
        if (info->mFlags & kNotificationLatestOnly) {
            if (info->mLatest.Get() != n.Get())
                return index; // only the last one queued reaches it
            info->mLatest = nullptr;
        }
        *cursor = index;
    }
    RCPtr<LNotificationReceiver> receiver = info->mReceiver;
    receiver->ReceiveNotification(RCPtr<LNotificationDistributor>(source), n);
    MutexLock lock(mMutex);
    return *cursor;
}

int32_t LNotificationDistributor::LNotificationClientPool::DeliverToAll(LNotificationDistributor* source,
                                                                        const ConstRCPtr<LNotification>& n)
{
    int32_t i = GetClientCount();
    if (i == 0)
        return 1;
    int32_t cursor = i;
    CursorScope scope(mMutex, mCursors, &cursor);
    while (i - 1 >= 0)
        i = Deliver(source, i - 1, n, &cursor);
    return 0;
}

ConstRCPtr<LNotification> LNotificationDistributor::LNotificationClientPool::DeliverToAccepted(
    LNotificationDistributor* source, const std::function<bool(LNotificationReceiver*)>& accept,
    const std::function<ConstRCPtr<LNotification>()>& make)
{
    ConstRCPtr<LNotification> made;
    int32_t i = GetClientCount();
    int32_t cursor = i;
    CursorScope scope(mMutex, mCursors, &cursor);
    while (i - 1 >= 0) {
        RCPtr<LNotificationRegisteredClientInfo> info = GetClient(i - 1);
        if (!info) { // clients went away meanwhile
            i = GetClientCount();
            continue;
        }
        if (!accept(info->mReceiver.Get())) {
            --i;
            continue;
        }
        if (!made)
            made = make();
        i = Deliver(source, i - 1, made, &cursor);
    }
    return made;
}

// --- distributor -------------------------------------------------------------

QFRESULT LNotificationDistributor::Post(const ConstRCPtr<LNotification>& notification)
{
    if (!notification)
        return QF_E_INVALIDARG;
    RCPtr<LNotificationClientPool> record = FindRegistration(notification->GetName());
    if (!record)
        return 1;
    RCPtr<LNotificationDistributor> self(this); // receivers may drop the last outside reference
    return record->DeliverToAll(this, notification);
}

RCPtr<LNotificationDistributor::LNotificationClientPool>
LNotificationDistributor::FindRegistration(const char* internedName)
{
    MutexLock lock(mMutex);
    for (int32_t i = 0; i < mRecords.GetCount(); ++i)
        if (mRecords.GetData()[i]->GetName() == internedName)
            return mRecords.GetData()[i];
    return nullptr;
}

QFRESULT LNotificationDistributor::Register(const RCPtr<LNotificationReceiver>& receiver, const char* name,
                                            uint32_t flags)
{
    if (!receiver) {
        AssertionFailure(kDistributorFile, 31);
        return QF_E_INVALIDARG;
    }
    const char* interned = InternNotificationName(name);
    if (!interned)
        return 1;
    MutexLock lock(mMutex);
    RCPtr<LNotificationClientPool> record = FindRegistration(interned);
    QFRESULT result = 1;
    if (!record || record->IndexOfReceiver(receiver.Get()) < 0) {
        AddRef();
        AdjustContainedRefCount(+1);
        if (mRegistrationCount++ == 0) {
            ActiveDistributors& active = Active();
            MutexLock activeLock(active.mutex);
            if (active.list.IndexOf(this) >= 0)
                AssertionFailure(kDistributorFile, 50);
            active.list.Add(RCPtr<LNotificationDistributor>(this));
            AdjustContainedRefCount(+1);
        }
        result = 0;
    }
    if (!record) {
        record = new LNotificationClientPool(interned);
        mRecords.Add(record);
    }
    record->AddClient(receiver, flags);
    return result;
}

QFRESULT LNotificationDistributor::Unregister(const RCPtr<LNotificationReceiver>& receiver, const char* name)
{
    if (!receiver) {
        AssertionFailure(kDistributorFile, 70);
        return QF_E_INVALIDARG;
    }
    const char* interned = InternNotificationName(name);
    if (!interned)
        return QF_E_INVALIDARG;
    RCPtr<LNotificationDistributor> dropped; // released after the lock
    {
        MutexLock lock(mMutex);
        RCPtr<LNotificationClientPool> record = FindRegistration(interned);
        if (!record || record->RemoveClient(receiver.Get()) != 0)
            return 1;
        if (--mRegistrationCount == 0) {
            ActiveDistributors& active = Active();
            MutexLock activeLock(active.mutex);
            const int32_t at = active.list.IndexOf(this);
            if (at < 0) {
                AssertionFailure(kDistributorFile, 91);
            } else {
                AdjustContainedRefCount(-1);
                active.list.RemoveAt(at, dropped);
            }
        }
        AdjustContainedRefCount(-1);
    }
    dropped = nullptr;
    Release(); // the registration's reference
    return 0;
}

int32_t LNotificationDistributor::UnregisterAll(const RCPtr<LNotificationReceiver>& receiver)
{
    if (!receiver) {
        AssertionFailure(kDistributorFile, 143);
        return QF_E_INVALIDARG;
    }
    RCPtr<LNotificationDistributor> self(this);
    MutexLock lock(mMutex);
    int32_t count = 0;
    for (int32_t i = mRecords.GetCount() - 1; i >= 0; --i) {
        const char* name = mRecords.GetData()[i]->GetName();
        if (!name) {
            AssertionFailure(kDistributorFile, 151);
            continue;
        }
        if (Unregister(receiver, name) == 0)
            ++count;
    }
    return count;
}

QFRESULT LNotificationDistributor::GetClientFlags(const RCPtr<LNotificationReceiver>& receiver,
                                                  const char* name, uint32_t& flags)
{
    const char* interned = InternNotificationName(name);
    if (!interned)
        return QF_E_FAIL;
    MutexLock lock(mMutex);
    RCPtr<LNotificationClientPool> record = FindRegistration(interned);
    if (!record)
        return QF_E_FAIL;
    const int32_t at = record->IndexOfReceiver(receiver.Get());
    if (at < 0)
        return QF_E_FAIL;
    flags = record->GetClient(at)->mFlags;
    return QF_S_OK;
}

bool LNotificationDistributor::HasClient(const LNotificationReceiver* receiver)
{
    MutexLock lock(mMutex);
    for (int32_t i = 0; i < mRecords.GetCount(); ++i)
        if (mRecords.GetData()[i]->IndexOfReceiver(receiver) >= 0)
            return true;
    return false;
}

QFRESULT LNotificationDistributor::RemoveAllClients()
{
    RCPtr<LNotificationDistributor> self(this);
    MutexLock lock(mMutex);
    for (int32_t r = mRecords.GetCount() - 1; r >= 0; --r) {
        RCPtr<LNotificationClientPool> record = mRecords.GetData()[r];
        for (int32_t c = record->GetClientCount() - 1; c >= 0; --c) {
            RCPtr<LNotificationRegisteredClientInfo> info = record->GetClient(c);
            if (!info)
                continue;
            RCPtr<LNotificationReceiver> receiver = info->mReceiver;
            receiver->Unsubscribe(self, record->GetName());
        }
    }
    return QF_S_OK;
}

int32_t LNotificationDistributor::GetRegistrationCount()
{
    MutexLock lock(mMutex);
    return mRegistrationCount;
}

int32_t LNotificationDistributor::GetActiveDistributorCount()
{
    MutexLock lock(Active().mutex);
    return Active().list.GetCount();
}

bool LNotificationDistributor::IsActive(const LNotificationDistributor* distributor)
{
    MutexLock lock(Active().mutex);
    return Active().list.IndexOf(distributor) >= 0;
}

// --- client --------------------------------------------------------------------

const char* LNotificationClient::Subscribe(const RCPtr<LNotificationDistributor>& distributor,
                                           const char* name, uint32_t flags)
{
    if (!distributor) {
        AssertionFailure(kClientFile, 24);
        return nullptr;
    }
    const char* interned = InternNotificationName(name);
    if (!interned) {
        AssertionFailure(kClientFile, 29);
        return nullptr;
    }
    if (distributor->Register(RCPtr<LNotificationReceiver>(this), interned, flags) == 0) {
        AdjustContainedRefCount(+1);
        ++mRegistrationCount;
    }
    bool listed = false;
    for (int32_t i = 0; i < mDistributors.GetCount() && !listed; ++i)
        listed = mDistributors[i] == distributor.Get();
    if (!listed)
        mDistributors.Add(distributor.Get());
    return interned;
}

const char* LNotificationClient::Subscribe(const String& centreName, const char* name, uint32_t flags)
{
    RCPtr<LNotificationCenter> centre = GetNotificationCenter(centreName);
    if (!centre)
        return nullptr;
    return Subscribe(RCPtr<LNotificationDistributor>(centre.Get()), name, flags);
}

QFRESULT LNotificationClient::Unsubscribe(const RCPtr<LNotificationDistributor>& distributor,
                                          const char* name)
{
    if (mRegistrationCount == 0)
        return 1;
    if (!distributor) {
        AssertionFailure(kClientFile, 65);
        return QF_E_INVALIDARG;
    }
    if (!name) {
        AssertionFailure(kClientFile, 69);
        return QF_E_INVALIDARG;
    }
    RCPtr<LNotificationClient> self(this); // survives even when the distributor held the last reference
    const QFRESULT r = distributor->Unregister(RCPtr<LNotificationReceiver>(this), name);
    if (r == 0) {
        AdjustContainedRefCount(-1);
        --mRegistrationCount;
        if (!distributor->HasClient(this))
            for (int32_t i = 0; i < mDistributors.GetCount(); ++i)
                if (mDistributors[i] == distributor.Get()) {
                    mDistributors.RemoveRange(i, 1);
                    break;
                }
    }
    return r;
}

QFRESULT LNotificationClient::Unsubscribe(const String& centreName, const char* name)
{
    RCPtr<LNotificationCenter> centre = FindNotificationCenter(centreName);
    return Unsubscribe(RCPtr<LNotificationDistributor>(centre.Get()), name);
}

int32_t LNotificationClient::UnsubscribeAll()
{
    const int32_t n = mRegistrationCount;
    if (n <= 0)
        return 0;
    AdjustContainedRefCount(-n);
    int32_t sum = 0;
    const RCPtr<LNotificationReceiver> self(this);
    for (int32_t i = mDistributors.GetCount() - 1; i >= 0; --i) {
        RCPtr<LNotificationDistributor> distributor(mDistributors[i]);
        sum += distributor->UnregisterAll(self);
        mDistributors.RemoveRange(i, 1);
    }
    if (sum != n)
        AssertionFailure(kClientFile, 116);
    mRegistrationCount = 0;
    return sum;
}

QFRESULT LNotificationClient::RemoveContainedReferences()
{
    UnsubscribeAll();
    return LRefCountedObject::RemoveContainedReferences();
}

} // namespace QF
