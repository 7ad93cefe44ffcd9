#pragma once

#include "network/nfs/veyNfsMessages.h"
#include "core/refcount/Refcounted.h"

#include <QObject>

#include <atomic>
#include <mutex>

class veyNfsHost;

// Something of a peer that this player uses (a remote directory, file or path record),
// addressed by the object id the file-sharing service gave it: every request carries the
// id, and every answer with the id comes to messageReceived. Never keeps its peer alive.
class veyNfsObject : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    veyNfsObject(const vey::refptr<veyNfsHost>& host, quint32 objectId);
    ~veyNfsObject() override = 0;

    quint32 objectId() const { return m_objectId; }
    // Also true once the peer is gone, removed or out of reach.
    bool isUnavailable() const;
    vey::refptr<veyNfsHost> host() const;

    virtual bool isComplete() const { return false; }
    // While the object is fetching data from its peer, or sending data to it.
    virtual bool isReceiving() const { return false; }
    virtual bool isTransmitting() const { return false; }
    virtual void messageReceived(const veyNfsMessages::Message& message);
    // For good: the peer no longer serves the object.
    virtual void setIsUnavailable();

private:
    const quint32 m_objectId;
    std::atomic<bool> m_unavailable{false};
    mutable std::mutex m_hostMutex;
    vey::WeakRef<veyNfsHost> m_host;
};
