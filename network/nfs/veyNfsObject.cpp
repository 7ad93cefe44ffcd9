/*
 * Holds a peer's host weakly and counts the object as unavailable once it was marked so, or the
 * host is gone, removed or unreachable.
 */
#include "network/nfs/veyNfsObject.h"

#include "network/exchange/Host.h"
#include "network/nfs/veyNfsHost.h"

veyNfsObject::veyNfsObject(const vey::refptr<veyNfsHost>& host, quint32 objectId)
    : m_objectId(objectId), m_host(host)
{
}

veyNfsObject::~veyNfsObject() = default;

vey::refptr<veyNfsHost> veyNfsObject::host() const
{
    // setIsUnavailable may replace m_host from another thread, so reading it needs the mutex.
    std::lock_guard<std::mutex> lock(m_hostMutex);
    return m_host.lock();
}

bool veyNfsObject::isUnavailable() const
{
    if (m_unavailable.load())
        return true;
    const vey::refptr<veyNfsHost> host = this->host();
    if (!host || host->isRemoved())
        return true;
    const vey::refptr<veyNetworkExchange::Host> peer = host->networkHost();
    return !peer || !peer->isReachable();
}

void veyNfsObject::messageReceived(const veyNfsMessages::Message&) {}

void veyNfsObject::setIsUnavailable()
{
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        m_host = vey::WeakRef<veyNfsHost>();
    }
    // Nothing here sets the flag back, so the object stays unavailable.
    m_unavailable = true;
}
