#pragma once

#include "QFFramework/Notification/NotificationDistributor.h"

#include <map>

namespace QF {

using NotificationHandlerResultCode = int32_t;

// Maps (source, name) to member functions of its owner, an LNotificationClient.
// Subscribe subscribes; AddHandler only records (source null).
template <class T> class LNotificationHandler : public virtual LRefCountedObject
{
public:
    using Method = NotificationHandlerResultCode (T::*)(const RCPtr<LNotificationDistributor>&,
                                                        const ConstRCPtr<LNotification>&);

    explicit LNotificationHandler(T* owner) : mOwner(owner) {}

    QFRESULT Subscribe(Method method, const RCPtr<LNotificationDistributor>& distributor, const char* name,
                       uint32_t flags = 0)
    {
        if (!distributor)
            return QF_E_INVALIDARG;
        if (!mOwner->LNotificationClient::Subscribe(distributor, name, flags))
            return QF_E_FAIL;
        mMap.emplace(Receivable(distributor, name), method); // the first method for a key stays
        return QF_S_OK;
    }

    void AddHandler(Method method, const char* name)
    {
        mMap.emplace(Receivable(static_cast<const LNotificationDistributor*>(nullptr), name), method);
    }

    bool Remove(const RCPtr<LNotificationDistributor>& distributor, const char* name)
    {
        return mMap.erase(Receivable(distributor, name)) > 0;
    }

    QFRESULT Unsubscribe(const RCPtr<LNotificationDistributor>& distributor, const char* name)
    {
        const QFRESULT r = mOwner->LNotificationClient::Unsubscribe(distributor, name);
        return Remove(distributor, name) ? r : QF_E_FAIL;
    }

    NotificationHandlerResultCode Handle(const RCPtr<LNotificationDistributor>& source,
                                         const ConstRCPtr<LNotification>& notification)
    {
        const Receivable key(source, notification->GetName());
        auto it = mMap.find(key);
        if (it == mMap.end())
            return 0;
        if (!(it->first == key))
            AssertionFailure("Notification/NotificationHandler.h", 92);
        return (mOwner->*(it->second))(source, notification);
    }

private:
    T* mOwner;
    std::map<Receivable, Method> mMap;
};

} // namespace QF
