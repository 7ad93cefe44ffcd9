#pragma once

#include "QFFramework/Notification/NotificationDistributor.h"
#include "QFFramework/Utilities/Storage/RCPtrQueue.h"

namespace QF {

// Holds notifications for later delivery through its target distributor on
// the thread that drains it (the message thread).
class LNotificationQueue : public virtual LRefCountedObject
{
public:
    class LPostingReceiver : public LNotificationReceiver
    {
    public:
        explicit LPostingReceiver(LNotificationQueue* queue) : mQueue(queue) {}
        void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                 const ConstRCPtr<LNotification>& notification) override;
        QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>&, const char*) override
        {
            return QF_E_FAIL;
        }
        RCPtr<LNotificationQueue> mQueue;
    };

    LNotificationQueue();
    ~LNotificationQueue() override;

    QFRESULT Open(const RCPtr<LNotificationDistributor>& target);
    void Close();
    bool Clear();
    QFRESULT Post(const ConstRCPtr<LNotification>& notification);
    QFRESULT Post(const char* name, const RCPtr<LRefCountedObject>& payload);
    // Drains what is queued now, then (idle) delivers "NID_IDLE"; true when
    // notifications are still queued.
    bool ProcessNotifications(bool idle);

    int32_t GetQueuedCount() const { return mRing.GetCount(); }
    int32_t GetRingCapacity() const { return mRing.Capacity(); }
    const RCPtr<LNotificationDistributor>& GetTarget() const { return mTarget; }

private:
    bool mProcessing = false;
    RCPtrQueue<LNotification> mRing;
    RCPtr<LNotificationDistributor> mTarget;
    RCPtr<LPostingReceiver> mPostingReceiver;
    ConstRCPtr<LNotification> mIdleNotification;
    bool mClosed = false;
};

// A named distributor that is also a queue targeting itself.
class LNotificationCenter : public LNotificationDistributor, public LNotificationQueue
{
public:
    static RCPtr<LNotificationCenter> Create(const String& name);
    static QFRESULT PostNotification(const ConstRCPtr<LNotification>& n,
                                     const RCPtr<LNotificationCenter>& centre);
    static QFRESULT PostNotification(const char* name, const RCPtr<LRefCountedObject>& payload,
                                     const RCPtr<LNotificationCenter>& centre);
    static QFRESULT PostNotification(const ConstRCPtr<LNotification>& n, const String& centreName);
    static QFRESULT PostNotification(const char* name, const RCPtr<LRefCountedObject>& payload,
                                     const String& centreName);

    QFRESULT RemoveContainedReferences() override;
    const String& GetName() const { return mName; }
    // Post with a notification delivers at once (distributor); with a name it queues.
    using LNotificationDistributor::Post;
    QFRESULT Post(const char* name, const RCPtr<LRefCountedObject>& payload)
    {
        return LNotificationQueue::Post(name, payload);
    }

private:
    explicit LNotificationCenter(const String& name) : mName(name) {}
    String mName;
};

class LNotificationCenterManager : public virtual LRefCountedObject
{
public:
    // The process-wide manager, made on first use; reset it to release every centre.
    static RCPtr<LNotificationCenterManager>& GetInstance();

    RCPtr<LNotificationCenter> Find(const String& name);
    RCPtr<LNotificationCenter> GetCenter(const String& name);
    bool ProcessNotifications(bool idle);
    int32_t GetCenterCount();

private:
    Mutex mMutex; // serialises creation and lookup of centres
    RCPtrArray<LNotificationCenter, 1u, 0u> mCenters;
};

// The lock of every notification queue, and the manager (null until first
// asked for, and again once the framework application has released it), by
// their process-wide names. Both live until the process ends.
extern Mutex& gNotificationQueueMutex;
extern RCPtr<LNotificationCenterManager>& gNotificationCenterManager;

RCPtr<LNotificationCenter> GetNotificationCenter(const String& name);
RCPtr<LNotificationCenter> GetDefaultNotificationCenter();
RCPtr<LNotificationCenter> FindNotificationCenter(const String& name);
bool ProcessAllNotificationCenters(bool idle);

} // namespace QF
