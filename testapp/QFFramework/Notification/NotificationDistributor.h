#pragma once

#include "QFFramework/Notification/Notification.h"
#include "QFFramework/Utilities/Storage/RCPtrArray.h"
#include "QFFramework/Utilities/Threading/Mutex.h"

#include <functional>
#include <vector>

namespace QF {

class LNotificationDistributor;

class LNotificationReceiver : public virtual LRefCountedObject
{
public:
    virtual void ReceiveNotification(const RCPtr<LNotificationDistributor>& source,
                                     const ConstRCPtr<LNotification>& notification) = 0;
    // A distributor being torn down asks the receiver to drop its registration.
    virtual QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) = 0;
};

// Subscription flag: of the notifications of a name queued for a distributor,
// deliver only the last one.
constexpr uint32_t kNotificationLatestOnly = 1;

// Sends notifications; keeps per name a record of subscribed receivers and
// calls them, latest registered first, on the posting thread.
class LNotificationDistributor : public virtual LRefCountedObject
{
public:
    class LNotificationRegisteredClientInfo : public LRefCountedObject
    {
    public:
        RCPtr<LNotificationReceiver> mReceiver;
        ConstRCPtr<LNotification> mLatest;
        uint32_t mFlags = 0;
    };

    class LNotificationClientPool : public LRefCountedObject
    {
    public:
        explicit LNotificationClientPool(const char* name) : mName(name) {}
        QFRESULT AddClient(const RCPtr<LNotificationReceiver>& receiver, uint32_t flags);
        int32_t RemoveClient(const LNotificationReceiver* receiver);
        int32_t IndexOfReceiver(const LNotificationReceiver* receiver);
        // One cursor per delivery, so that deliveries of one name on several
        // threads never skip or repeat receivers.
        int32_t Deliver(LNotificationDistributor* source, int32_t index, const ConstRCPtr<LNotification>& n,
                        int32_t* cursor);
        int32_t DeliverToAll(LNotificationDistributor* source, const ConstRCPtr<LNotification>& n);
        // Delivers to each client that `accept` lets through, latest registered
        // first; `make` builds the one notification at the first accepted
        // client, so none is made when every client declines. Returns it.
        ConstRCPtr<LNotification> DeliverToAccepted(LNotificationDistributor* source,
                                                    const std::function<bool(LNotificationReceiver*)>& accept,
                                                    const std::function<ConstRCPtr<LNotification>()>& make);
        // Records n in the latest slot of every latest-only client.
        void RecordLatest(const ConstRCPtr<LNotification>& n);
        const char* GetName() const { return mName; }
        uint32_t GetFlags();
        int32_t GetClientCount();
        RCPtr<LNotificationRegisteredClientInfo> GetClient(int32_t index);

    private:
        uint32_t mFlags = 0;
        const char* mName;
        RCPtrArray<LNotificationRegisteredClientInfo, 1u, 0u> mClients;
        std::vector<int32_t*> mCursors;
        Mutex mMutex;
    };

    LNotificationDistributor() = default;
    ~LNotificationDistributor() override = default;

    QFRESULT Post(const ConstRCPtr<LNotification>& notification);
    RCPtr<LNotificationClientPool> FindRegistration(const char* internedName);
    QFRESULT Register(const RCPtr<LNotificationReceiver>& receiver, const char* name, uint32_t flags);
    QFRESULT Unregister(const RCPtr<LNotificationReceiver>& receiver, const char* name);
    int32_t UnregisterAll(const RCPtr<LNotificationReceiver>& receiver);
    QFRESULT GetClientFlags(const RCPtr<LNotificationReceiver>& receiver, const char* name, uint32_t& flags);
    bool HasClient(const LNotificationReceiver* receiver);
    QFRESULT RemoveAllClients();
    int32_t GetRegistrationCount();

    // The process-wide list of distributors with registered clients.
    static int32_t GetActiveDistributorCount();
    static bool IsActive(const LNotificationDistributor* distributor);

private:
    Mutex mMutex;
    RCPtrArray<LNotificationClientPool, 1u, 0u> mRecords;
    int32_t mRegistrationCount = 0;
};

// The process-wide list of distributors with registered clients, each held by
// a reference while it has clients. Distributors on different threads change
// it, so it has a mutex of its own; both live until the process ends.
extern RCPtrArray<LNotificationDistributor, 1u, 0u>& gDistributorsWithClients;
extern Mutex& gDistributorsWithClientsMutex;

// A receiver that keeps track of its own registrations and drops them all
// when its last outside reference goes.
class LNotificationClient : public LNotificationReceiver
{
public:
    void ReceiveNotification(const RCPtr<LNotificationDistributor>&,
                             const ConstRCPtr<LNotification>&) override
    {
    }
    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name) override;
    QFRESULT RemoveContainedReferences() override;

    const char* Subscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name,
                          uint32_t flags = 0);
    const char* Subscribe(const String& centreName, const char* name, uint32_t flags = 0);
    QFRESULT Unsubscribe(const String& centreName, const char* name);
    int32_t UnsubscribeAll();
    int32_t GetRegistrationCount() const { return mRegistrationCount; }

private:
    int32_t mRegistrationCount = 0;
    Array<LNotificationDistributor*> mDistributors;
};

} // namespace QF
