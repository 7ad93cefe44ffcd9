#pragma once

#include "QFFramework/ObjectBase/RefCountedObject.h"
#include "QFFramework/Utilities/Storage/StringT.h"

namespace QF {

class Mutex;
class LNotification;
class LNotificationDistributor;
template <class T, uint32_t G, uint32_t S> class RCPtrArray;

// The free pool of notifications by their process-wide names; touch the pool
// and the flag only under the pool mutex. They live until the process ends,
// so a notification released by a static destructor still finds them.
extern Mutex& gNotificationPoolMutex;
extern RCPtrArray<LNotification, 1u, 0u>& gNotificationPool;
extern bool& gNotificationPoolingEnabled;

// Interned address of a notification name, null for a null or empty name.
// Names compare by pointer once interned.
const char* InternNotificationName(const char* name);
StringArrayT& GetNotificationNameTable(); // hold GetNotificationMutex() while using it
Mutex& GetNotificationMutex();

class LNotification : public virtual LRefCountedObject
{
public:
    static RCPtr<LNotification> Create(const char* name, const RCPtr<LRefCountedObject>& payload = nullptr);
    // Switching pooling off empties the free pool.
    static void SetPoolingEnabled(bool enabled);
    static bool IsPoolingEnabled();
    static int32_t GetPoolSize();

    QFRESULT SetName(const char* name);
    QFRESULT SetPayload(const RCPtr<LRefCountedObject>& payload);
    const char* GetName() const { return mName; }
    const RCPtr<LRefCountedObject>& GetPayload() const { return mPayload; }
    String GetNameString() const;

    int32_t Release() override;

    // Set by a queue from acceptance until delivery or drop; frozen meanwhile.
    bool IsPosted() const { return mPosted.load(); }
    void SetPosted(bool posted) { mPosted.store(posted); }

    ~LNotification() override = default;

protected:
    LNotification() = default;

private:
    static RCPtr<LNotification> CreateNew(const char* name, const RCPtr<LRefCountedObject>& payload);
    void Recycle();

    const char* mName = nullptr;
    RCPtr<LRefCountedObject> mPayload;
    std::atomic<bool> mPosted{false};
    bool mRecycling = false;
};

// Handler-table key: the sending distributor (no reference held) and the
// interned name.
class Receivable
{
public:
    Receivable(const RCPtr<LNotificationDistributor>& source, const char* name);
    Receivable(const LNotificationDistributor* source, const char* name);
    virtual ~Receivable() = default;
    bool operator<(const Receivable& o) const
    {
        if (mSource != o.mSource)
            return reinterpret_cast<uintptr_t>(mSource) < reinterpret_cast<uintptr_t>(o.mSource);
        return reinterpret_cast<uintptr_t>(mName) < reinterpret_cast<uintptr_t>(o.mName);
    }
    bool operator==(const Receivable& o) const { return mSource == o.mSource && mName == o.mName; }
    const LNotificationDistributor* GetSource() const { return mSource; }
    const char* GetName() const { return mName; }

private:
    const LNotificationDistributor* mSource;
    const char* mName;
};

} // namespace QF
