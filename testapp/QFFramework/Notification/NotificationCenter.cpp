/*
 * Queues notifications and delivers them later, on the thread that calls ProcessNotifications, to
 * the distributor the queue was opened on. A centre is a queue whose target is itself, so what is
 * posted to it reaches its own clients. The manager finds centres by name, creates them on demand
 * and drains them all in one call. A queue and its posting receiver refer to each other, and a
 * centre also to itself; Close and RemoveContainedReferences break these cycles.
 */
#include "QFFramework/Notification/NotificationCenter.h"

namespace QF {

namespace {

const char* const kCenterFile = "Notification/NotificationCenter.cpp";

Mutex& QueueMutex()
{
    // Every ring shares this lock; never destroyed so that statics may post at exit.
    static Mutex* mutex = new Mutex;
    return *mutex;
}

RCPtr<LNotificationCenterManager>& ManagerSlot()
{
    static RCPtr<LNotificationCenterManager>* instance = new RCPtr<LNotificationCenterManager>;
    return *instance;
}

} // namespace

Mutex& gNotificationQueueMutex = QueueMutex();
RCPtr<LNotificationCenterManager>& gNotificationCenterManager = ManagerSlot();

void LNotificationQueue::LPostingReceiver::ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                                                               const ConstRCPtr<LNotification>& notification)
{
    if (!mQueue) {
        AssertionFailure("Notification/NotificationCenter.h", 67);
        return;
    }
    // Posts a new notification with the same name and payload, because the received one may still
    // be marked as posted by the queue delivering it, and Post refuses those.
    mQueue->Post(LNotification::Create(notification->GetName(), notification->GetPayload()));
}

LNotificationQueue::LNotificationQueue() : mRing(&QueueMutex())
{
    mPostingReceiver = new LPostingReceiver(this);
    // The receiver just made refers back to this queue; counting that reference as contained keeps
    // it from passing for an outside owner.
    AdjustContainedRefCount(+1);
    mIdleNotification = LNotification::Create("NID_IDLE");
}

LNotificationQueue::~LNotificationQueue()
{
    // Clears the posted flag on whatever is still queued, so that others holding those
    // notifications can change or post them again.
    Clear();
}

QFRESULT LNotificationQueue::Open(const RCPtr<LNotificationDistributor>& target)
{
    // A queue opens once: a second target is refused, and so is reopening after Close.
    if (mTarget || mClosed) {
        AssertionFailure(kCenterFile, 55);
        return QF_E_FAIL;
    }
    mTarget = target;
    return QF_S_OK;
}

void LNotificationQueue::Close()
{
    Clear();
    // From here on Post returns QF_E_FAIL.
    mTarget = nullptr;
    if (mPostingReceiver) {
        // The back reference stops counting as contained before it goes, so
        // that its release does not look like a last outside reference.
        AdjustContainedRefCount(-1);
        // Others may still hold the receiver; with a null queue it asserts and returns instead of
        // posting. A second Close skips this block, so the contained count is lowered once.
        mPostingReceiver->mQueue = nullptr;
        mPostingReceiver = nullptr;
    }
    mClosed = true;
}

bool LNotificationQueue::Clear()
{
    // The count is taken once, so notifications posted meanwhile are not chased; the result is
    // true if some remain.
    const int32_t n = mRing.GetCount();
    for (int32_t i = 0; i < n; ++i) {
        RCPtr<LNotification> popped = mRing.Pop();
        if (!popped) {
            AssertionFailure(kCenterFile, 79);
            continue;
        }
        popped->SetPosted(false);
    }
    return mRing.GetCount() != 0;
}

QFRESULT LNotificationQueue::Post(const ConstRCPtr<LNotification>& notification)
{
    // One flag cannot stand for two places in a queue, so a notification still waiting for
    // delivery cannot be posted again.
    if (!notification || notification->IsPosted()) {
        AssertionFailure(kCenterFile, 87);
        return QF_E_INVALIDARG;
    }
    if (!mTarget)
        return QF_E_FAIL;
    // The registration records the notification at posting time, ahead of its delivery.
    RCPtr<LNotificationDistributor::LNotificationClientPool> record =
        mTarget->FindRegistration(notification->GetName());
    if (record)
        record->RecordLatest(notification);
    // Set before the push: otherwise a draining thread could deliver the notification and clear
    // the flag first, and it would then stay frozen.
    notification.Get()->SetPosted(true);
    return mRing.Push(RCPtr<LNotification>(notification.Get()));
}

QFRESULT LNotificationQueue::Post(const char* name, const RCPtr<LRefCountedObject>& payload)
{
    return Post(LNotification::Create(name, payload));
}

bool LNotificationQueue::ProcessNotifications(bool idle)
{
    // A receiver that calls this during delivery does not start a second drain, so the outer loop
    // keeps the order.
    if (!mProcessing) {
        // A receiver that throws must not leave the queue undrainable.
        struct ProcessingScope
        {
            bool& flag;
            explicit ProcessingScope(bool& f) : flag(f) { flag = true; }
            ~ProcessingScope() { flag = false; }
        } scope(mProcessing);
        // What receivers post during the pass waits for the next one. With 3 queued and 1 added by
        // a receiver, this pass delivers 3 and returns true.
        const int32_t n = mRing.GetCount();
        for (int32_t i = 0; i < n; ++i) {
            RCPtr<LNotification> popped = mRing.Pop();
            if (!popped) {
                AssertionFailure(kCenterFile, 129);
                continue;
            }
            // Destroyed before popped, so the object still exists when its flag is cleared, even
            // if a receiver throws.
            struct PostedScope
            {
                LNotification* n;
                ~PostedScope() { n->SetPosted(false); }
            } posted{popped.Get()};
            // The local reference keeps the target alive during Post even if a receiver closes
            // this queue.
            RCPtr<LNotificationDistributor> target = mTarget;
            if (target)
                target->Post(popped);
        }
    }
    // Idle follows the queued notifications and goes straight to the target without entering the
    // ring. A nested call sends it too.
    if (idle && mTarget) {
        RCPtr<LNotificationDistributor> target = mTarget;
        target->Post(mIdleNotification);
    }
    return mRing.GetCount() != 0;
}

RCPtr<LNotificationCenter> LNotificationCenter::Create(const String& name)
{
    RCPtr<LNotificationCenter> centre(new LNotificationCenter(name));
    centre->Open(RCPtr<LNotificationDistributor>(centre.Get()));
    // Open made the centre hold a reference to itself; without this it would look as if someone
    // outside still used it.
    centre->AdjustContainedRefCount(+1);
    return centre;
}

QFRESULT LNotificationCenter::RemoveContainedReferences()
{
    // Close settles the contained count of the posting receiver itself, which leaves only the
    // self-reference to settle below.
    RemoveAllClients();
    Close();
    // The self-target was dropped by Close; its release found the guard set.
    AdjustContainedRefCount(-1);
    return LRefCountedObject::RemoveContainedReferences();
}

QFRESULT LNotificationCenter::PostNotification(const ConstRCPtr<LNotification>& n,
                                               const RCPtr<LNotificationCenter>& centre)
{
    if (!centre)
        return QF_E_INVALIDARG;
    // The qualified name picks the queue's Post, which stores the notification; the distributor's
    // Post would deliver it at once.
    return centre->LNotificationQueue::Post(n);
}

QFRESULT LNotificationCenter::PostNotification(const char* name, const RCPtr<LRefCountedObject>& payload,
                                               const RCPtr<LNotificationCenter>& centre)
{
    if (!centre)
        return QF_E_INVALIDARG;
    RCPtr<LNotification> n = LNotification::Create(name, payload);
    // A null or empty name ends here with an error code, before the queue's Post would assert on a
    // null notification.
    if (!n)
        return QF_E_INVALIDARG;
    return centre->LNotificationQueue::Post(n);
}

QFRESULT LNotificationCenter::PostNotification(const ConstRCPtr<LNotification>& n, const String& centreName)
{
    // An empty centre name means "application". A name not used before creates its centre.
    return PostNotification(n,
                            GetNotificationCenter(centreName.IsEmpty() ? String("application") : centreName));
}

QFRESULT LNotificationCenter::PostNotification(const char* name, const RCPtr<LRefCountedObject>& payload,
                                               const String& centreName)
{
    return PostNotification(name, payload,
                            GetNotificationCenter(centreName.IsEmpty() ? String("application") : centreName));
}

RCPtr<LNotificationCenterManager>& LNotificationCenterManager::GetInstance()
{
    RCPtr<LNotificationCenterManager>& instance = ManagerSlot();
    static Mutex* creation = new Mutex;
    // Covers the test and the creation, so that concurrent first callers get the same manager.
    MutexLock lock(creation);
    if (!instance)
        instance = new LNotificationCenterManager;
    return instance;
}

RCPtr<LNotificationCenter> LNotificationCenterManager::Find(const String& name)
{
    MutexLock lock(mMutex);
    for (int32_t i = 0; i < mCenters.GetCount(); ++i) {
        const RCPtr<LNotificationCenter>& centre = mCenters.GetData()[i];
        if (centre->GetName() == name)
            return centre;
    }
    return nullptr;
}

RCPtr<LNotificationCenter> LNotificationCenterManager::GetCenter(const String& name)
{
    if (name.IsEmpty()) {
        AssertionFailure(kCenterFile, 153);
        return nullptr;
    }
    // Held over look-up and creation, so two threads asking for the same new name get one centre.
    // Find locks the same mutex again, which therefore has to be recursive.
    MutexLock lock(mMutex);
    RCPtr<LNotificationCenter> centre = Find(name);
    if (centre)
        return centre;
    centre = LNotificationCenter::Create(name);
    mCenters.Add(centre);
    return centre;
}

bool LNotificationCenterManager::ProcessNotifications(bool idle)
{
    // The centres are drained from a copy, outside the lock, so receivers may look up or create
    // centres. The copy also keeps each one alive; a centre created meanwhile waits for the next
    // pass.
    RCPtrArray<LNotificationCenter, 1u, 0u> centres;
    {
        MutexLock lock(mMutex);
        centres = mCenters;
    }
    bool pending = false;
    // The call stands left of the ||, so every centre is drained even once pending is true. The
    // newest goes first.
    for (int32_t i = centres.GetCount() - 1; i >= 0; --i)
        pending = centres.GetData()[i]->ProcessNotifications(idle) || pending;
    return pending;
}

int32_t LNotificationCenterManager::GetCenterCount()
{
    MutexLock lock(mMutex);
    return mCenters.GetCount();
}

RCPtr<LNotificationCenter> GetNotificationCenter(const String& name)
{
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    return manager->GetCenter(name);
}

RCPtr<LNotificationCenter> GetDefaultNotificationCenter()
{
    return GetNotificationCenter(String("application"));
}

RCPtr<LNotificationCenter> FindNotificationCenter(const String& name)
{
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    // An unknown name gives null here, where GetNotificationCenter would create the centre.
    return manager->Find(name);
}

bool ProcessAllNotificationCenters(bool idle)
{
    RCPtr<LNotificationCenterManager> manager = LNotificationCenterManager::GetInstance();
    // True means that some queue still holds notifications and another pass is needed.
    return manager->ProcessNotifications(idle);
}

} // namespace QF
