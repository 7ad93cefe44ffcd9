#pragma once

#include "network/nfs/veyNfsMessages.h"
#include "core/refcount/Refcounted.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <map>
#include <mutex>
#include <vector>

class veyNfsHost;
namespace veyNetworkExchange {
class Host;
}

// Something of this player that peers use (the root of the shares, a shared folder, a
// served file); the root hands it the requests that name it. Lives on the file-sharing
// service's thread.
class veyNfsLocalObject : public QObject, public vey::refcounted
{
    Q_OBJECT
public:
    // True when the service must run its processing step.
    virtual bool processRequest(const veyNfsMessages::Message& message, veyNfsHost* host) = 0;
    virtual QUrl url() const = 0;
    // Whether the peer still uses this object under that id.
    virtual bool serves(const veyNfsHost* host, quint32 objectId) const = 0;
};

// A served folder: the peers that list it, each under the object ids it chose, and the
// sending of its names to them.
class veyNfsLocalDirectory : public veyNfsLocalObject
{
    Q_OBJECT
public:
    // Peers still listening learn that their ids are gone.
    ~veyNfsLocalDirectory() override;

    // Handles eDirectoryRelease.
    bool processRequest(const veyNfsMessages::Message& message, veyNfsHost* host) override;
    virtual void registerListeningHost(const vey::refptr<veyNfsHost>& host, quint32 objectId);
    virtual void releaseListener(const vey::refptr<veyNfsHost>& host, quint32 objectId);
    virtual void unregisterListeningHost(const vey::refptr<veyNfsHost>& host);
    // Forgets the first listener whose peer is that exchange host.
    virtual void removeHost(const vey::refptr<veyNetworkExchange::Host>& host);
    virtual int listeningHostCount() const;
    // The ids under which the peer listens.
    int listenerIdCount(const veyNfsHost* host) const;
    bool serves(const veyNfsHost* host, quint32 objectId) const override;
    virtual QStringList entryList(QDir::Filters filters) const = 0;
    // Sends what is pending; moreWork tells whether another step is needed.
    virtual void process(bool* moreWork);

    // The sub-folders, then the files, in at most two messages to each id of the host.
    void sendDirectoryContents(const vey::refptr<veyNfsHost>& host);

signals:
    void changed();

protected:
    using Listeners = std::map<vey::refptr<veyNfsHost>, std::vector<quint32>>;
    Listeners listeners() const;
    mutable std::mutex m_listenerLock;
    Listeners m_listeners;
};
