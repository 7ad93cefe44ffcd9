/*
 * Creates notifications, turns their names into process-wide addresses that compare by pointer,
 * and recycles finished notifications through a free pool. Create takes one from the pool or
 * builds a new one; Release notices the last reference going and, with pooling on, lets the pool
 * take the object over. The name table and the pool share one mutex, and Create holds it while
 * calling the interning code, which locks it again, so it has to be recursive.
 */
#include "QFFramework/Notification/Notification.h"

#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <cstring>

namespace QF {

namespace {

struct NotificationStatics
{
    Mutex mutex;
    RCPtrArray<LNotification, 1u, 0u> pool;
    bool pooling = false;
};

NotificationStatics& Statics()
{
    // Never destroyed: notifications may be released by other statics at exit.
    static NotificationStatics* statics = new NotificationStatics;
    return *statics;
}

} // namespace

Mutex& gNotificationPoolMutex = Statics().mutex;
RCPtrArray<LNotification, 1u, 0u>& gNotificationPool = Statics().pool;
bool& gNotificationPoolingEnabled = Statics().pooling;

Mutex& GetNotificationMutex()
{
    return Statics().mutex;
}

StringArrayT& GetNotificationNameTable()
{
    // Pooled strings keep their characters in shared blocks that do not move
    // when the array grows, so interned addresses stay valid.
    static StringArrayT* table = new StringArrayT;
    return *table;
}

const char* InternNotificationName(const char* name)
{
    if (!name || !*name) {
        AssertionFailure("Notification/Notification.h", 75);
        return nullptr;
    }
    MutexLock lock(GetNotificationMutex());
    StringArrayT& table = GetNotificationNameTable();
    // An address that is already interned is recognised here without comparing characters; only
    // other pointers reach the strcmp pass below.
    for (int32_t i = table.GetCount() - 1; i >= 0; --i)
        if (table[i].GetCString() == name)
            return name;
    for (int32_t i = 0; i < table.GetCount(); ++i)
        if (std::strcmp(table[i].GetCString(), name) == 0)
            return table[i].GetCString();
    table.Add(String(name));
    // Hands out the table's own characters, not the caller's pointer, which may belong to a
    // temporary string.
    return table[table.GetCount() - 1].GetCString();
}

RCPtr<LNotification> LNotification::CreateNew(const char* name, const RCPtr<LRefCountedObject>& payload)
{
    const char* interned = InternNotificationName(name);
    if (!interned)
        return nullptr;
    RCPtr<LNotification> n(new LNotification);
    n->mName = interned;
    n->mPayload = payload;
    return n;
}

RCPtr<LNotification> LNotification::Create(const char* name, const RCPtr<LRefCountedObject>& payload)
{
    NotificationStatics& s = Statics();
    MutexLock lock(s.mutex);
    if (s.pooling && s.pool.GetCount() > 0) {
        RCPtr<LNotification> n;
        s.pool.RemoveLast(n);
        // Recycle cleared the posted flag, so only a null or empty name fails here; the object
        // then goes back to the pool unused.
        if (n->SetName(name) != QF_S_OK) {
            s.pool.Add(n);
            return nullptr;
        }
        n->SetPayload(payload);
        return n;
    }
    return CreateNew(name, payload);
}

void LNotification::SetPoolingEnabled(bool enabled)
{
    NotificationStatics& s = Statics();
    // Declared outside the lock's scope: these extra references keep RemoveAll from releasing the
    // last one, so destructors run after the mutex is free.
    RCPtrArray<LNotification, 1u, 0u> dropped;
    {
        MutexLock lock(s.mutex);
        s.pooling = enabled;
        if (!enabled)
            for (int32_t i = 0; i < s.pool.GetCount(); ++i)
                dropped.Add(s.pool.GetData()[i]);
        s.pool.RemoveAll();
    }
    // Released here, pooling off, so they are destroyed.
}

bool LNotification::IsPoolingEnabled()
{
    MutexLock lock(Statics().mutex);
    return Statics().pooling;
}

int32_t LNotification::GetPoolSize()
{
    MutexLock lock(Statics().mutex);
    return Statics().pool.GetCount();
}

QFRESULT LNotification::SetName(const char* name)
{
    // A queued notification is frozen, so its receivers see the name it was posted with.
    if (IsPosted())
        return QF_E_FAIL;
    const char* interned = InternNotificationName(name);
    if (!interned)
        return QF_E_INVALIDARG;
    mName = interned;
    return QF_S_OK;
}

QFRESULT LNotification::SetPayload(const RCPtr<LRefCountedObject>& payload)
{
    if (IsPosted())
        return QF_E_FAIL;
    mPayload = payload;
    return QF_S_OK;
}

String LNotification::GetNameString() const
{
    MutexLock lock(GetNotificationMutex());
    StringArrayT& table = GetNotificationNameTable();
    // mName is an interned address, so comparing pointers is enough. A notification that was never
    // named ends in the assertion and an empty string.
    for (int32_t i = table.GetCount() - 1; i >= 0; --i)
        if (table[i].GetCString() == mName)
            return table[i];
    AssertionFailure("Notification/Notification.h", 55);
    return String();
}

int32_t LNotification::Release()
{
    // With pooling on, Recycle raises the count from 1 to 2 through the pool's reference, and the
    // base Release lowers it to 1, so the object lives on. With pooling off it drops to 0. The
    // flag stops the temporary reference inside Recycle from starting this again.
    if (!mRecycling && GetRefCount() == 1) {
        mRecycling = true;
        Recycle();
        mRecycling = false;
    }
    return LRefCountedObject::Release();
}

void LNotification::Recycle()
{
    // The payload goes before this method takes the mutex, since its destructor may run arbitrary
    // code.
    mPayload = nullptr;
    mPosted = false;
    NotificationStatics& s = Statics();
    MutexLock lock(s.mutex);
    if (s.pooling)
        s.pool.Add(RCPtr<LNotification>(this));
}

Receivable::Receivable(const RCPtr<LNotificationDistributor>& source, const char* name)
    : Receivable(source.Get(), name)
{
}

// Interning makes keys built from equal text at different addresses compare equal. A null or empty
// name gives a null key name.
Receivable::Receivable(const LNotificationDistributor* source, const char* name)
    : mSource(source), mName(InternNotificationName(name))
{
}

} // namespace QF
